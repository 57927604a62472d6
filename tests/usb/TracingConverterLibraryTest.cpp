// The traced converter library: every call reaches the library unchanged, and the trace holds it
// with its arguments, its result and the record moved.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "ConverterState.h"
#include "FtProgramData.h"
#include "FtStatusCodes.h"
#include "InMemoryConverterBench.h"
#include "TestConverter.h"
#include "TestPortNames.h"
#include "TraceLines.h"
#include "TraceText.h"
#include "TraceWriter.h"
#include "TracingConverterLibrary.h"

namespace {

// Covers the struct's own bytes: the string members contribute their pointer values, not their
// text, so a changed string alone leaves this result as it was.
std::string RecordHex(const FT_PROGRAM_DATA& record) {
    return HexBytes(reinterpret_cast<const std::uint8_t*>(&record), sizeof record);
}

// Calls go in through `library`; their effects are checked on `bench` and their trace in `text`.
// Declaration order matters: `trace` is built on `text`, and `library` on `bench` and `trace`.
class TracingConverterLibraryTest : public testing::Test {
protected:
    TracingConverterLibraryTest() {
        // The tests rely on this order: index 0 has COM7, index 1 has no port. Both are added at
        // the bench directly, which leaves no trace line.
        bench.AddConverter(Converter("FT000001", "FT232R USB UART", 7));
        bench.AddConverter(Converter("FT000002", "Norvalt USB-Stick", std::nullopt));
    }
    // Splits the whole trace so far, so positions count from the first call of the test.
    std::vector<std::string> Lines() const { return TraceLines(text.str()); }

    InMemoryConverterBench bench;
    std::ostringstream text;
    CTraceWriter trace{text};
    CTracingConverterLibrary library{bench, trace};
};

TEST_F(TracingConverterLibraryTest, CountOpenComPortAndClose) {
    std::uint32_t count = 0;
    EXPECT_EQ(library.GetDeviceCount(&count), FT_OK);
    EXPECT_EQ(count, 2u);
    FtHandle handle = nullptr;
    EXPECT_EQ(library.Open(0, &handle), FT_OK);
    PortName port;
    EXPECT_EQ(library.GetPortName(handle, &port), FT_OK);
    EXPECT_EQ(port, Com(7));
    EXPECT_EQ(library.Close(handle), FT_OK);
    FtHandle none = nullptr;
    // Index 5 lies past the two converters. Which error comes back is left open, so the checks on
    // its line fix only the text before the status.
    EXPECT_NE(library.Open(5, &none), FT_OK);

    EXPECT_EQ(bench.OpenCount(0), 1);
    EXPECT_EQ(bench.CloseCount(0), 1);
    // The handle's value is known only at run time, so the expected lines are put together from
    // it.
    const std::string h = PointerText(handle);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(WithoutStamp(lines[0]), "t1 library.GetDeviceCount() = status=0 count=2");
    EXPECT_EQ(WithoutStamp(lines[1]), "t1 library.Open(index=0) = status=0 handle=" + h);
    EXPECT_EQ(WithoutStamp(lines[2]),
              "t1 library.GetComPortNumber(handle=" + h + ") = status=0 port=\"COM7\"");
    EXPECT_EQ(WithoutStamp(lines[3]), "t1 library.Close(handle=" + h + ") = status=0");
    EXPECT_EQ(WithoutStamp(lines[4]).rfind("t1 library.Open(index=5) = status=", 0), 0u)
        << lines[4];
    // The prefix check would also accept status=0; this one rules out a refused open that is
    // traced as a success.
    EXPECT_NE(WithoutStamp(lines[4]), "t1 library.Open(index=5) = status=0 handle=null");
}

// The line names the vendor's call (FT_GetComPortNumber) and the port's name, "none" for a
// converter without one, and no name when the query failed.
TEST_F(TracingConverterLibraryTest, PortQueryShowsTheNameOrNone) {
    // Only the port query of converter 0 fails, so opening and closing it must still succeed.
    bench.SetFailure(0, ConverterOperation::ComPort, true);
    const struct {
        std::int32_t index;
        FtStatus status;
        PortName port;
        std::string shown;
    } cases[] = {
        {1, FT_OK, PortName(), " port=none"},
        {0, ft_status::kIoError, NamedPort("unread"), " (FT_IO_ERROR)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        FtHandle handle = nullptr;
        ASSERT_EQ(library.Open(c.index, &handle), FT_OK);
        // Neither case starts from an empty name: success on converter 1 has to clear "unread",
        // and failure on converter 0 has to leave it.
        PortName port = NamedPort("unread");
        EXPECT_EQ(library.GetPortName(handle, &port), c.status);
        EXPECT_EQ(port, c.port);
        // Taken before Close, whose own line would otherwise be the last one.
        const auto lines = Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(WithoutStamp(lines.back()),
                  "t1 library.GetComPortNumber(handle=" + PointerText(handle) +
                      ") = status=" + std::to_string(c.status) + c.shown);
        EXPECT_EQ(library.Close(handle), FT_OK);
    }
}

TEST_F(TracingConverterLibraryTest, ReadAndProgramShowTheStringsAndTheWholeRecord) {
    FtHandle handle = nullptr;
    ASSERT_EQ(library.Open(1, &handle), FT_OK);
    FT_PROGRAM_DATA record{};
    FtProgramStrings strings{};
    // Ties the record to the buffers in `strings`, which is why the text read through the record
    // can be checked there.
    PrepareProgramData(record, strings);
    ASSERT_EQ(library.ReadEeprom(handle, &record), FT_OK);
    EXPECT_STREQ(strings.Description, "Norvalt USB-Stick");
    const std::string afterRead = RecordHex(record);

    // Four characters shorter than the text it replaces: "ick" stays behind the new terminator,
    // and the trace must stop before it.
    std::strcpy(strings.Description, "KP-Einrichter");
    ASSERT_EQ(library.ProgramEeprom(handle, &record), FT_OK);
    EXPECT_EQ(bench.Converter(1).description, "KP-Einrichter");
    EXPECT_EQ(library.ReadEeprom(handle, nullptr), bench.ReadEeprom(handle, nullptr));

    const std::string h = PointerText(handle);
    const auto lines = Lines();
    // Open, read, program and the read into null; the call made straight to the bench leaves no
    // line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(WithoutStamp(lines[1]),
              "t1 library.ReadEeprom(handle=" + h +
                  ") = status=0 Manufacturer=\"FTDI\" ManufacturerId=\"FT\" "
                  "Description=\"Norvalt USB-Stick\" SerialNumber=\"FT000002\" | " +
                  afterRead);
    EXPECT_EQ(WithoutStamp(lines[2]),
              "t1 library.ProgramEeprom(handle=" + h +
                  " Manufacturer=\"FTDI\" ManufacturerId=\"FT\" Description=\"KP-Einrichter\" "
                  "SerialNumber=\"FT000002\") = status=0 | " +
                  RecordHex(record));
    EXPECT_EQ(WithoutStamp(lines[3]).rfind("t1 library.ReadEeprom(handle=" + h + ") = status=", 0),
              0u);
    EXPECT_NE(lines[3].find("data=null"), std::string::npos);
}

TEST_F(TracingConverterLibraryTest, StringWithoutTerminatorIsShownOnlyToItsBufferEnd) {
    FT_PROGRAM_DATA record{};
    FtProgramStrings strings{};
    PrepareProgramData(record, strings);
    // Leaves no zero in the array, so only the length can end the text: 16 characters are
    // expected, then the closing quote.
    std::memset(strings.SerialNumber, 'S', sizeof strings.SerialNumber);
    FtHandle handle = nullptr;
    ASSERT_EQ(library.Open(0, &handle), FT_OK);
    // The status is not checked, since the line is due whether or not the bench takes such a
    // record.
    library.ProgramEeprom(handle, &record);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("SerialNumber=\"" + std::string(16, 'S') + "\")"), std::string::npos)
        << lines[1];
}

}  // namespace
