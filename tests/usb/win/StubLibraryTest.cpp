// The real loader against the stand-in DLLs, which sit in this program's folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "BenchFile.h"
#include "RecordBuffers.h"
#include "TempDirectory.h"
#include "TestPortNames.h"
#include "VendorConverterLibrary.h"

namespace {

// The tests address these converters by index. The first is complete, with COM3 and its own EEPROM
// values; the second has no port and no "eeprom"; the third also lacks the manufacturer, so what
// is read from it there comes from defaults. The "device" objects have no place in the EEPROM
// record and must survive a rewrite of the file.
const char* const kBench = R"({
  "converters": [
    {
      "serialNumber": "FT4X7Q2A", "description": "USB Serial Port",
      "manufacturer": "FTDI", "manufacturerId": "FT", "comPort": 3,
      "device": { "kind": "stick", "mode": 2 },
      "eeprom": { "MaxPower": 100, "Cbus0": 2 }
    },
    {
      "serialNumber": "A9K2L7PX", "description": "FT232R USB UART",
      "manufacturer": "FTDI", "manufacturerId": "FT"
    },
    {
      "serialNumber": "FTB3M9QZ", "description": "USB Serial Port", "comPort": 12,
      "device": { "kind": "kpe" }
    }
  ]
})";

// Binary mode keeps line ends as they are, so two results can be compared byte for byte. A file
// that cannot be opened reads as an empty string.
std::string ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Replaces the whole content. The stream closes on return, so the next library call finds the
// finished file.
void WriteFileBytes(const std::filesystem::path& path, std::string_view text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

class StubLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        benchPath = directory.Path() / "bench.json";
        WriteFileBytes(benchPath, kBench);
        ASSERT_TRUE(SetEnvironmentVariableW(L"PELVARO_BENCH", benchPath.wstring().c_str()));
        VendorConverterLibrary::LoadResult loaded = VendorConverterLibrary::Load();
        // A fatal failure in SetUp keeps the test body from running, which is why the tests use
        // `library` without checking it.
        ASSERT_TRUE(loaded.status.Ok()) << static_cast<int>(loaded.status.problem) << " ordinal "
                                        << loaded.status.missingOrdinal;
        ASSERT_NE(loaded.library, nullptr);
        library = std::move(loaded.library);
    }
    // The variables belong to the process, not to the fixture: left set, they would point the next
    // test at a folder that is gone.
    void TearDown() override {
        SetEnvironmentVariableW(L"PELVARO_BENCH", nullptr);
        SetEnvironmentVariableW(L"PELVARO_OPEN_PORTS", nullptr);
    }

    // Uses EXPECT because ASSERT needs a function returning void; after a failed open the test
    // therefore goes on with a null handle.
    FtHandle OpenOrFail(std::int32_t index) {
        FtHandle handle = nullptr;
        EXPECT_EQ(library->Open(index, &handle), FT_OK);
        EXPECT_NE(handle, nullptr);
        return handle;
    }

    TempDirectory directory;
    std::filesystem::path benchPath;
    std::unique_ptr<VendorConverterLibrary> library;
};

TEST_F(StubLibraryTest, ServesCountRecordAndComPortOfEachConverter) {
    std::uint32_t count = 0;
    ASSERT_EQ(library->GetDeviceCount(&count), FT_OK);
    EXPECT_EQ(count, 3u);

    // Rows follow the order of kBench. The first takes 100 and 2 from its "eeprom" object; the
    // other two have none and show the defaults 90 and 3.
    const struct {
        const char* serial;
        const char* description;
        const char* port;  // empty: the converter has none (the library's -1)
        std::uint16_t maxPower;
        std::uint8_t cbus0;
    } expected[] = {{"FT4X7Q2A", "USB Serial Port", "COM3", 100, 2},
                    {"A9K2L7PX", "FT232R USB UART", "", 90, 3},
                    {"FTB3M9QZ", "USB Serial Port", "COM12", 90, 3}};
    for (std::int32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const auto& e = expected[index];
        FtHandle handle = OpenOrFail(index);
        // New buffers in each turn, so the strings of the previous converter cannot pass for those
        // of this one.
        SeparateRecordBuffers buffers;
        ASSERT_EQ(library->ReadEeprom(handle, &buffers.record), FT_OK);
        EXPECT_STREQ(buffers.record.SerialNumber, e.serial);
        EXPECT_STREQ(buffers.record.Description, e.description);
        EXPECT_STREQ(buffers.record.Manufacturer, "FTDI");
        EXPECT_STREQ(buffers.record.ManufacturerId, "FT");
        EXPECT_EQ(buffers.record.MaxPower, e.maxPower);
        EXPECT_EQ(buffers.record.Cbus0, e.cbus0);
        // No converter in kBench gives a vendor ID, so this value is a default as well.
        EXPECT_EQ(buffers.record.VendorId, 0x0403);
        // Preset so that the converter without a port proves something: a successful query must
        // replace "unread" with an empty name.
        PortName port = NamedPort("unread");
        EXPECT_EQ(library->GetPortName(handle, &port), FT_OK);
        EXPECT_EQ(port.Text(), e.port);
        EXPECT_EQ(library->Close(handle), FT_OK);
    }
    FtHandle handle = nullptr;
    // The valid indices are 0 to 2, so 3 is the first one past the end.
    EXPECT_NE(library->Open(3, &handle), FT_OK);
}

TEST_F(StubLibraryTest, RefusesStaleHandlesAndUnusableRecords) {
    FtHandle handle = OpenOrFail(0);
    SeparateRecordBuffers buffers;
    // One missing string buffer makes the record unusable for reading and for programming. The
    // refusals must not cost the handle, since the first Close below still succeeds.
    buffers.record.Description = nullptr;
    EXPECT_NE(library->ReadEeprom(handle, &buffers.record), FT_OK);
    EXPECT_NE(library->ProgramEeprom(handle, &buffers.record), FT_OK);
    EXPECT_NE(library->ReadEeprom(handle, nullptr), FT_OK);
    EXPECT_NE(library->GetPortName(handle, nullptr), FT_OK);
    EXPECT_EQ(library->Close(handle), FT_OK);
    EXPECT_NE(library->Close(handle), FT_OK);
    // A complete record, so the refusal can only come from the closed handle and not from the
    // missing buffer above.
    SeparateRecordBuffers fresh;
    EXPECT_NE(library->ReadEeprom(handle, &fresh.record), FT_OK);
}

TEST_F(StubLibraryTest, InjectedFailuresHitOnlyTheirOperation) {
    const char* const operations[] = {"open", "read", "program", "close", "comPort"};
    // Held as std::string so that the comparisons below compare text and not pointers.
    for (const std::string failing : operations) {
        SCOPED_TRACE(failing);
        // Starts from kBench in each turn, which takes back both the last injected failure and the
        // description programmed in the last turn.
        BenchResult<BenchSetup> setup = ParseBench(kBench);
        ASSERT_TRUE(setup.Ok());
        // The names in `operations` must be ones ConverterOperationFromName knows, since its
        // result is dereferenced unchecked.
        setup.value->converters[0].failingOperations = {*ConverterOperationFromName(failing)};
        WriteFileBytes(benchPath, *RenderBench(*setup.value, kBench).value);

        FtHandle handle = nullptr;
        const FtStatus open = library->Open(0, &handle);
        // Here and below, both sides are truth values that must agree. With "read" failing, for
        // example, only the ReadEeprom line has false on both sides; open, port query, program and
        // close have true.
        ASSERT_EQ(open == FT_OK, failing != "open");
        // Without a handle there is nothing further to call in this turn.
        if (open != FT_OK) continue;
        SeparateRecordBuffers buffers;
        // When the read fails the converter has not supplied the record, yet the program call
        // further down must still succeed with it.
        EXPECT_EQ(library->ReadEeprom(handle, &buffers.record) == FT_OK, failing != "read");
        // A failed query leaves the name as it was.
        PortName port = NamedPort("unread");
        EXPECT_EQ(library->GetPortName(handle, &port) == FT_OK, failing != "comPort");
        EXPECT_EQ(port, failing == "comPort" ? NamedPort("unread") : Com(3));
        std::strcpy(buffers.record.Description, "Norvalt USB-Stick");
        EXPECT_EQ(library->ProgramEeprom(handle, &buffers.record) == FT_OK, failing != "program");
        EXPECT_EQ(library->Close(handle) == FT_OK, failing != "close");
        // Only a successful program changes the file.
        const BenchResult<BenchSetup> after = LoadBenchFile(benchPath);
        ASSERT_TRUE(after.Ok()) << after.error;
        EXPECT_EQ(after.value->converters[0].description,
                  failing == "program" ? "USB Serial Port" : "Norvalt USB-Stick");
    }
}

TEST_F(StubLibraryTest, DeviceCountCanBeMadeToFail) {
    WriteFileBytes(benchPath, R"({"deviceCountFails": true, "converters": []})");
    // A value the bench could not yield, so a count written despite the failure would show.
    std::uint32_t count = 77;
    EXPECT_NE(library->GetDeviceCount(&count), FT_OK);
    EXPECT_EQ(count, 77u);
}

TEST_F(StubLibraryTest, ReadsTheBenchAnewForEveryScan) {
    std::uint32_t count = 0;
    ASSERT_EQ(library->GetDeviceCount(&count), FT_OK);
    ASSERT_EQ(count, 3u);
    // Swapped while the library stays loaded: the next count has to come from the new file.
    WriteFileBytes(benchPath, R"({"converters": [{"serialNumber": "Q1", "description": "neu"}]})");
    ASSERT_EQ(library->GetDeviceCount(&count), FT_OK);
    EXPECT_EQ(count, 1u);
    FtHandle handle = nullptr;
    // Index 1 was valid in the old bench, so its refusal shows that Open follows the new file too.
    EXPECT_NE(library->Open(1, &handle), FT_OK);
    handle = OpenOrFail(0);
    SeparateRecordBuffers buffers;
    ASSERT_EQ(library->ReadEeprom(handle, &buffers.record), FT_OK);
    EXPECT_STREQ(buffers.record.Description, "neu");
    EXPECT_EQ(library->Close(handle), FT_OK);
}

TEST_F(StubLibraryTest, ReadCutsLongStringsToTheCallersBuffers) {
    BenchSetup setup = *ParseBench(kBench).value;
    // Both are longer than the record allows: 100 characters against 64, and 40 against 16.
    setup.converters[0].description = std::string(100, 'D');
    setup.converters[0].serialNumber = std::string(40, 'S');
    WriteFileBytes(benchPath, *RenderBench(setup, kBench).value);
    FtHandle handle = OpenOrFail(0);
    SeparateRecordBuffers buffers;
    ASSERT_EQ(library->ReadEeprom(handle, &buffers.record), FT_OK);
    // Filled to the contracted size, as the vendor's library fills them: no terminator then, the
    // buffers' spare zero ends the text.
    EXPECT_EQ(std::string(buffers.record.Description), std::string(64, 'D'));
    EXPECT_EQ(std::string(buffers.record.SerialNumber), std::string(16, 'S'));
    EXPECT_EQ(buffers.record.SerialNumber[16], '\0') << "written past the contracted size";
    EXPECT_EQ(library->Close(handle), FT_OK);
}

TEST_F(StubLibraryTest, ProgramWritesTheBenchFileAndKeepsTheDevice) {
    FtHandle handle = OpenOrFail(0);
    SeparateRecordBuffers buffers;
    ASSERT_EQ(library->ReadEeprom(handle, &buffers.record), FT_OK);
    std::strcpy(buffers.record.Manufacturer, "Quarnefeld");
    std::strcpy(buffers.record.ManufacturerId, "QV");
    // Clears the whole field first, so nothing of the old description remains behind the new
    // terminator.
    std::memset(buffers.record.Description, 0, FtProgramStrings::kDescriptionSize);
    std::strcpy(buffers.record.Description, "Norvalt USB-Stick");
    // Overwrites two characters and adds no terminator: "FT4X7Q2A" becomes "QV4X7Q2A".
    std::memcpy(buffers.record.SerialNumber, "QV", 2);
    buffers.record.InvertDTR = 1;
    buffers.record.Cbus1 = 4;
    ASSERT_EQ(library->ProgramEeprom(handle, &buffers.record), FT_OK);
    EXPECT_EQ(library->Close(handle), FT_OK);

    const BenchResult<BenchSetup> after = LoadBenchFile(benchPath);
    ASSERT_TRUE(after.Ok()) << after.error;
    const ConverterState& stored = after.value->converters[0];
    EXPECT_EQ(stored.manufacturer, "Quarnefeld");
    EXPECT_EQ(stored.manufacturerId, "QV");
    EXPECT_EQ(stored.description, "Norvalt USB-Stick");
    EXPECT_EQ(stored.serialNumber, "QV4X7Q2A");
    EXPECT_EQ(stored.eeprom.InvertDTR, 1);
    EXPECT_EQ(stored.eeprom.Cbus1, 4);
    // Read from the converter and written back untouched. The port in the next check is not set
    // through the record at all, so it must be carried over from the file.
    EXPECT_EQ(stored.eeprom.MaxPower, 100);
    EXPECT_EQ(stored.comPort, 3);
    EXPECT_EQ(after.value->converters[1].description, "FT232R USB UART");
    // Looked for in the raw text, so these two checks also depend on the space after the colon.
    const std::string text = ReadFileBytes(benchPath);
    EXPECT_NE(text.find(R"("kind": "stick")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("kind": "kpe")"), std::string::npos) << text;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(directory.Path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";

    // The next scan reads what was programmed.
    handle = OpenOrFail(0);
    SeparateRecordBuffers again;
    ASSERT_EQ(library->ReadEeprom(handle, &again.record), FT_OK);
    EXPECT_STREQ(again.record.Description, "Norvalt USB-Stick");
    EXPECT_EQ(library->Close(handle), FT_OK);
}

// The first case has 10 + 31 = 41 characters in manufacturer and description. The second stays at
// 16 + 24 = 40 there, and the 7 of the serial number bring the sum of all three to 47. The third
// has short texts but a serial number that no zero ends.
TEST_F(StubLibraryTest, ProgramRefusesWhatAnFt232rCannotHoldAndLeavesTheFile) {
    const struct {
        const char* what;
        std::string manufacturer, description, serial;
        bool terminateSerial;
    } cases[] = {
        {"manufacturer + description 41", "Quarnefeld", std::string(31, 'D'), "QV4X7Q2A", true},
        {"all three 47", std::string(16, 'M'), std::string(24, 'D'), "QV4X7Q2", true},
        {"serial without terminator", "Quarnefeld", "Norvalt USB-Stick", std::string(17, 'Q'),
         false},
    };
    const std::string before = ReadFileBytes(benchPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtHandle handle = OpenOrFail(0);
        SeparateRecordBuffers buffers;
        ASSERT_EQ(library->ReadEeprom(handle, &buffers.record), FT_OK);
        std::strcpy(buffers.record.Manufacturer, c.manufacturer.c_str());
        std::strcpy(buffers.record.Description, c.description.c_str());
        // The third serial number fills 17 bytes, the contracted 16 and the spare one. strcpy
        // would add a zero as the eighteenth, past the heap block, so exactly 17 are copied.
        if (c.terminateSerial) {
            std::strcpy(buffers.record.SerialNumber, c.serial.c_str());
        } else {
            // Not even the spare byte ends it.
            std::memcpy(buffers.record.SerialNumber, c.serial.data(), 17);
        }
        EXPECT_NE(library->ProgramEeprom(handle, &buffers.record), FT_OK);
        EXPECT_EQ(library->Close(handle), FT_OK);
        // Compared after Close, so neither the refused program nor the closing may have touched
        // the file.
        EXPECT_EQ(ReadFileBytes(benchPath), before);
    }
}

TEST_F(StubLibraryTest, ProgramFailsWithoutWritingWhenTheFileWentBad) {
    FtHandle handle = OpenOrFail(0);
    SeparateRecordBuffers buffers;
    ASSERT_EQ(library->ReadEeprom(handle, &buffers.record), FT_OK);
    // Broken only after open and read have succeeded, so the program call is the first to meet it.
    WriteFileBytes(benchPath, "{ kaputt");
    std::strcpy(buffers.record.Description, "Norvalt USB-Stick");
    EXPECT_NE(library->ProgramEeprom(handle, &buffers.record), FT_OK);
    EXPECT_EQ(ReadFileBytes(benchPath), "{ kaputt");
    // The converter did not take the new description either.
    SeparateRecordBuffers again;
    // Still the first handle: an open converter can be read although its file no longer parses.
    ASSERT_EQ(library->ReadEeprom(handle, &again.record), FT_OK);
    EXPECT_STREQ(again.record.Description, "USB Serial Port");
    EXPECT_EQ(library->Close(handle), FT_OK);
}

TEST_F(StubLibraryTest, ProgramThatCannotReplaceTheFileChangesNothing) {
    FtHandle handle = OpenOrFail(0);
    SeparateRecordBuffers buffers;
    ASSERT_EQ(library->ReadEeprom(handle, &buffers.record), FT_OK);
    const std::string before = ReadFileBytes(benchPath);
    {
        // Another program holds the file without letting it be replaced.
        const HANDLE held = CreateFileW(benchPath.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::strcpy(buffers.record.Description, "Norvalt USB-Stick");
        EXPECT_NE(library->ProgramEeprom(handle, &buffers.record), FT_OK);
        // Released before the fixture ends, since an open handle would also keep the folder from
        // being removed.
        CloseHandle(held);
    }
    EXPECT_EQ(ReadFileBytes(benchPath), before);
    SeparateRecordBuffers again;
    ASSERT_EQ(library->ReadEeprom(handle, &again.record), FT_OK);
    EXPECT_STREQ(again.record.Description, "USB Serial Port");
    EXPECT_EQ(library->Close(handle), FT_OK);
    // No half-written temporary file is left beside the bench.
    for (const auto& entry : std::filesystem::directory_iterator(benchPath.parent_path()))
        EXPECT_EQ(entry.path(), benchPath) << "left behind: " << entry.path().string();
}

// Asks by index, without opening the converter. The buffer holds the 16 characters of a serial
// number and a terminator; an empty result still means that the call itself succeeded.
std::string ListedSerial(IConverterLibrary& library, std::uint32_t index) {
    char buffer[17] = {};
    EXPECT_EQ(library.GetDeviceSerialNumber(index, buffer, sizeof(buffer)), FT_OK);
    return buffer;
}

// Programs converter 0 in the maker's form, as a rewrite does.
void ProgramMakerForm(IConverterLibrary& library) {
    // A failed ASSERT in here leaves only this helper; the calling test goes on with its own
    // checks.
    FtHandle handle = nullptr;
    ASSERT_EQ(library.Open(0, &handle), FT_OK);
    SeparateRecordBuffers buffers;
    // Read first, so that fields not changed below are programmed back with the values the
    // converter had.
    ASSERT_EQ(library.ReadEeprom(handle, &buffers.record), FT_OK);
    std::memset(buffers.record.Description, 0, FtProgramStrings::kDescriptionSize);
    std::strcpy(buffers.record.Description, "Norvalt USB-Stick");
    std::memcpy(buffers.record.SerialNumber, "QV", 2);
    ASSERT_EQ(library.ProgramEeprom(handle, &buffers.record), FT_OK);
    EXPECT_EQ(library.Close(handle), FT_OK);
}

TEST_F(StubLibraryTest, ListsAWrittenConverterAsPluggedInUntilTheFileSaysOtherwise) {
    ProgramMakerForm(*library);
    // Programming changes what is stored, not what is listed. The file now holds "QV4X7Q2A" as
    // serial number and keeps "FT4X7Q2A" in pluggedInAs, and the listing shows the latter.
    EXPECT_EQ(ListedSerial(*library, 0), "FT4X7Q2A");
    EXPECT_EQ(ListedSerial(*library, 1), "A9K2L7PX");
    const BenchResult<BenchSetup> after = LoadBenchFile(benchPath);
    ASSERT_TRUE(after.Ok()) << after.error;
    EXPECT_EQ(after.value->converters[0].serialNumber, "QV4X7Q2A");
    EXPECT_EQ(after.value->converters[0].pluggedInAs,
              (PluggedInDescriptors{"FT4X7Q2A", "USB Serial Port"}));
    // A converter that was not programmed gets no such entry.
    EXPECT_EQ(after.value->converters[1].pluggedInAs, std::nullopt);

    // A second write keeps what it was plugged in with.
    ProgramMakerForm(*library);
    // By the second write the stored serial number is already "QV4X7Q2A"; recording that one as
    // plugged in would change the listing.
    EXPECT_EQ(ListedSerial(*library, 0), "FT4X7Q2A");

    // Told to list what each converter holds now.
    BenchSetup setup = *after.value;
    // The copy was loaded before the second write, but that write stored the same texts, so saving
    // it changes nothing except this switch.
    setup.listing.listsCurrentSerial = true;
    // SaveBenchFile returns an error text, which is empty on success.
    ASSERT_EQ(SaveBenchFile(benchPath, setup), "");
    EXPECT_EQ(ListedSerial(*library, 0), "QV4X7Q2A");

    // Plugged in again: the test takes away what it was plugged in with.
    setup.listing.listsCurrentSerial = false;
    setup.converters[0].pluggedInAs.reset();
    ASSERT_EQ(SaveBenchFile(benchPath, setup), "");
    // With the switch off and no pluggedInAs entry, the listing falls back to the stored serial
    // number.
    EXPECT_EQ(ListedSerial(*library, 0), "QV4X7Q2A");
}

TEST_F(StubLibraryTest, ListsAConverterWhosePortTheSimulatorHasOpenWithoutSerialWhenAsked) {
    const std::filesystem::path openPorts = directory.Path() / "open-ports.txt";
    // Holds the number of an open port: 3 belongs to converter 0, and 12, used further down, to
    // converter 2.
    WriteFileBytes(openPorts, "3\n");
    ASSERT_TRUE(SetEnvironmentVariableW(L"PELVARO_OPEN_PORTS", openPorts.wstring().c_str()));
    EXPECT_EQ(ListedSerial(*library, 0), "FT4X7Q2A") << "only when the bench asks for it";

    BenchSetup setup = *ParseBench(kBench).value;
    setup.listing.openPortListsNoSerial = true;
    ASSERT_EQ(SaveBenchFile(benchPath, setup), "");
    // The listing call must still report success; only the text is empty. Converter 2, whose port
    // is not open, keeps its serial number.
    EXPECT_EQ(ListedSerial(*library, 0), "");
    EXPECT_EQ(ListedSerial(*library, 2), "FTB3M9QZ");
    // Exchanging the number swaps the two results without a reload, so the file is read anew for
    // the listing.
    WriteFileBytes(openPorts, "12\n");
    EXPECT_EQ(ListedSerial(*library, 0), "FT4X7Q2A");
    EXPECT_EQ(ListedSerial(*library, 2), "");
    // No simulator keeping the file: no port is open.
    std::filesystem::remove(openPorts);
    EXPECT_EQ(ListedSerial(*library, 2), "FTB3M9QZ");
}

// Captures what the stand-ins write to stderr while `action` runs.
template <typename Action>
std::string CaptureStderr(const std::filesystem::path& file, Action action) {
    // CREATE_ALWAYS empties the file, so a case sees only its own output and not that of the one
    // before.
    const HANDLE capture = CreateFileW(file.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(capture, INVALID_HANDLE_VALUE);
    const HANDLE original = GetStdHandle(STD_ERROR_HANDLE);
    // Reaches code that fetches the handle from Windows when it writes; the C runtime's own stderr
    // keeps the one it took at startup. The setting is process-wide, so `action` must return
    // normally for the old handle to be put back.
    SetStdHandle(STD_ERROR_HANDLE, capture);
    action();
    SetStdHandle(STD_ERROR_HANDLE, original);
    CloseHandle(capture);
    return ReadFileBytes(file);
}

TEST_F(StubLibraryTest, WithoutAUsableBenchEveryCallFailsAndSaysWhy) {
    const auto missing = directory.Path() / "fehlt.json";
    const auto malformed = directory.Path() / "kaputt.json";
    // Well-formed JSON with a number where text is due, so the message can name the exact place,
    // converters[0].serialNumber.
    WriteFileBytes(malformed, R"({"converters": [{"serialNumber": 5}]})");
    // The expected texts begin at the file name because the folder before it has a random name.
    const struct {
        const char* what;
        std::optional<std::filesystem::path> bench;
        std::string expectedText;
    } cases[] = {
        {"missing file", missing, "fehlt.json\": nicht gefunden"},
        {"malformed file", malformed, "kaputt.json\": converters[0].serialNumber: Text erwartet"},
        {"no variable", std::nullopt, "PELVARO_BENCH ist nicht gesetzt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null value removes the variable. The library was loaded with a good bench in SetUp, so
        // a changed variable must take effect at the next call. The temporary wide string lives
        // until the end of this statement, long enough for its c_str().
        SetEnvironmentVariableW(L"PELVARO_BENCH", c.bench ? c.bench->wstring().c_str() : nullptr);
        std::uint32_t count = 0;
        FtHandle handle = nullptr;
        // Gathers the messages of both calls in one text, which must give the reason and name both
        // libraries.
        const std::string output = CaptureStderr(directory.Path() / "stderr.txt", [&] {
            EXPECT_NE(library->GetDeviceCount(&count), FT_OK);
            EXPECT_NE(library->Open(0, &handle), FT_OK);
        });
        EXPECT_EQ(handle, nullptr);
        EXPECT_NE(output.find(c.expectedText), std::string::npos) << output;
        EXPECT_NE(output.find("FTD2XX.dll"), std::string::npos) << output;
        EXPECT_NE(output.find("FTChipID.dll"), std::string::npos) << output;
    }
}

}  // namespace
