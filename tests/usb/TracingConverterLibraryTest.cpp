// The traced converter library: every call reaches the library unchanged, and the trace holds it
// with its arguments, its result and the record moved, in our own form. (The Windows program's
// trace of the vendor's calls and records: tests/usb/win/StubLibraryTest.cpp.)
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

// Every field of the table by name, as the trace follows the strings with them.
std::string FieldsText(const EepromRecord& record) {
    std::string text;
    for (const Ft232rFieldRow& row : Ft232rFieldRows())
        text += " " + std::string(row.name) + "=" + std::to_string(record.fields[row.field]);
    return text;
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
    FtHandle handle;
    EXPECT_EQ(library.Open(0, &handle), FT_OK);
    PortName port;
    EXPECT_EQ(library.GetPortName(handle, &port), FT_OK);
    EXPECT_EQ(port, Com(7));
    EXPECT_EQ(library.Close(handle), FT_OK);
    FtHandle none;
    EXPECT_NE(library.Open(5, &none), FT_OK);

    EXPECT_EQ(bench.OpenCount(0), 1);
    EXPECT_EQ(bench.CloseCount(0), 1);
    const std::string h = HandleText(handle).substr(std::string("handle=").size());
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(WithoutStamp(lines[0]), "t1 library.GetDeviceCount() = status=0 count=2");
    EXPECT_EQ(WithoutStamp(lines[1]), "t1 library.Open(index=0) = status=0 handle=" + h);
    EXPECT_EQ(WithoutStamp(lines[2]),
              "t1 library.GetComPortNumber(handle=" + h + ") = status=0 port=\"COM7\"");
    EXPECT_EQ(WithoutStamp(lines[3]), "t1 library.Close(handle=" + h + ") = status=0");
    EXPECT_EQ(WithoutStamp(lines[4]).rfind("t1 library.Open(index=5) = status=", 0), 0u)
        << lines[4];
    EXPECT_NE(WithoutStamp(lines[4]), "t1 library.Open(index=5) = status=0 handle=0x0");
}

// The line names the vendor's call (FT_GetComPortNumber) and the port's name, "none" for a
// converter without one, and no name when the query failed.
TEST_F(TracingConverterLibraryTest, PortQueryShowsTheNameOrNone) {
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
        FtHandle handle;
        ASSERT_EQ(library.Open(c.index, &handle), FT_OK);
        PortName port = NamedPort("unread");
        EXPECT_EQ(library.GetPortName(handle, &port), c.status);
        EXPECT_EQ(port, c.port);
        const auto lines = Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(WithoutStamp(lines.back()), "t1 library.GetComPortNumber(" + HandleText(handle) +
                                                  ") = status=" + std::to_string(c.status) +
                                                  c.shown);
        EXPECT_EQ(library.Close(handle), FT_OK);
    }
}

TEST_F(TracingConverterLibraryTest, ReadAndProgramShowTheStringsAndEveryField) {
    FtHandle handle;
    ASSERT_EQ(library.Open(1, &handle), FT_OK);
    EepromRecord record;
    ASSERT_EQ(library.ReadEeprom(handle, record), FT_OK);
    EXPECT_EQ(record.description, "Norvalt USB-Stick");
    const std::string fieldsRead = FieldsText(record);

    record.description = "KP-Einrichter";
    record.fields[Ft232rField::Cbus0] = 9;
    ASSERT_EQ(library.ProgramEeprom(handle, record), FT_OK);
    EXPECT_EQ(bench.Converter(1).description, "KP-Einrichter");
    EXPECT_EQ(bench.Converter(1).eeprom.Cbus0, 9);
    bench.SetFailure(1, ConverterOperation::Read, true);
    EepromRecord unread;
    EXPECT_EQ(library.ReadEeprom(handle, unread), ft_status::kEepromReadFailed);

    const std::string h = HandleText(handle);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(WithoutStamp(lines[1]),
              "t1 library.ReadEeprom(" + h +
                  ") = status=0 Manufacturer=\"FTDI\" ManufacturerId=\"FT\" "
                  "Description=\"Norvalt USB-Stick\" SerialNumber=\"FT000002\"" +
                  fieldsRead);
    EXPECT_NE(fieldsRead.find(" VendorId=1027 ProductId=24577 "), std::string::npos) << fieldsRead;
    EXPECT_EQ(WithoutStamp(lines[2]),
              "t1 library.ProgramEeprom(" + h +
                  " Manufacturer=\"FTDI\" ManufacturerId=\"FT\" Description=\"KP-Einrichter\" "
                  "SerialNumber=\"FT000002\"" +
                  FieldsText(record) + ") = status=0");
    EXPECT_EQ(WithoutStamp(lines[3]), "t1 library.ReadEeprom(" + h + ") = status=" +
                                          FtStatusText(ft_status::kEepromReadFailed));
}

}  // namespace
