// pelvaro.exe itself, started as its own process beside the stand-in converter DLLs and driven
// from outside by window messages, as the demo and a user would.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "ProgramProcess.h"
#include "WindowQueries.h"
#include "resource.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testsupport::WaitUntil;

namespace {

using Program = testsupport::ProgramProcess;

// Gives each test a bench file path in the temp folder and deletes the file afterwards. The tests
// share one path within a process, so a test writes its own bench before it starts the program.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t folder[MAX_PATH] = {};
        ::GetTempPathW(MAX_PATH, folder);
        // GetTempPathW ends its result with a backslash, so the name follows directly. The process
        // id keeps two test runs at the same time apart: process 4120 uses
        // pelvaro-program-test-4120.json.
        m_benchPath = std::wstring(folder) + L"pelvaro-program-test-" +
                      std::to_wstring(::GetCurrentProcessId()) + L".json";
    }
    void TearDown() override { ::DeleteFileW(m_benchPath.c_str()); }

    void WriteBench(const std::string& json) {
        // Binary mode writes the JSON bytes unchanged, and trunc drops what an earlier test left.
        // The stream closes on return, so the content is on disk before the program is started.
        std::ofstream file(std::filesystem::path(m_benchPath), std::ios::binary | std::ios::trunc);
        file << json;
    }
    std::wstring WithDrivers() const {
        return testsupport::FolderOfThisProgram() + L"pelvaro-program\\";
    }
    std::wstring WithoutDrivers() const {
        return testsupport::FolderOfThisProgram() + L"pelvaro-program-without-drivers\\";
    }

    std::wstring m_benchPath;
};

const char* const kThreeConverters = R"({
  "converters": [
    { "serialNumber": "FT4X7Q2A", "description": "USB Serial Port", "comPort": 3 },
    { "serialNumber": "A9K2L7PX", "description": "Ger\u00e4t f\u00fcr Tests", "comPort": 14 },
    { "serialNumber": "AL05JX3C", "description": "FT232R USB UART", "comPort": null }
  ]
})";

TEST_F(ProgramTest, ListsTheBenchConvertersAndClosesCleanly) {
    WriteBench(kThreeConverters);
    const Program program(WithDrivers(), m_benchPath);
    ASSERT_TRUE(program.Started());
    const HWND dialog = program.Dialog();
    ASSERT_NE(dialog, nullptr);
    // The dialog exists before its list is complete, so the rows are read after the scan has
    // finished, and before WM_CLOSE takes the window away.
    ASSERT_TRUE(WaitUntil([dialog] { return testsupport::ScanFinished(dialog); }));

    const testsupport::RemoteListReader list(::GetDlgItem(dialog, IDC_DEVICE_LIST));
    ASSERT_TRUE(list.Ok());
    EXPECT_THAT(list.Rows(),
                ElementsAre(ElementsAre(L"0 Port: 3", L"0", L"USB Serial Port", L"", L"FT4X7Q2A"),
                            ElementsAre(L"1 Port: 14", L"0", L"Gerät für Tests", L"", L"A9K2L7PX"),
                            ElementsAre(L"Kein Port gefunden", L"0", L"FT232R USB UART", L"",
                                        L"AL05JX3C")));

    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    // WM_CLOSE is posted and returns at once. Comparing with an optional 0 fails both for another
    // exit code and for a timeout, which gives nullopt.
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
}

// Sets PELVARO_TRACE for the programs this test starts, and removes it again.
class TraceVariable {
public:
    // A child copies the environment when it starts, so this object has to be built before the
    // Program that should be traced.
    explicit TraceVariable(const std::wstring& path) {
        ::SetEnvironmentVariableW(L"PELVARO_TRACE", path.c_str());
    }
    ~TraceVariable() { ::SetEnvironmentVariableW(L"PELVARO_TRACE", nullptr); }
    // A copy's destructor would remove the variable while the original is still meant to hold it.
    TraceVariable(const TraceVariable&) = delete;
    TraceVariable& operator=(const TraceVariable&) = delete;
};

// A file that can't be opened gives an empty string, so a missing trace shows up as failed text
// checks.
std::string FileText(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST_F(ProgramTest, TracesEveryLibraryAndPortCallWhenAskedTo) {
    WriteBench(R"({"converters":[{"serialNumber":"FT4X7Q2A","description":"USB Serial Port",
                                  "comPort":3}]})");
    const std::wstring tracePath = m_benchPath + L".trace.txt";
    {
        // The inner block ends the program, by force if need be, and then removes the variable,
        // before the trace is read. Locals die in reverse order, so the process goes first.
        const TraceVariable trace(tracePath);
        const Program program(WithDrivers(), m_benchPath);
        ASSERT_TRUE(program.Started());
        const HWND dialog = program.Dialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(WaitUntil([dialog] { return testsupport::ScanFinished(dialog); }));
        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
    }
    const std::string text = FileText(tracePath);
    ::DeleteFileW(tracePath.c_str());
    EXPECT_THAT(text, HasSubstr("library.Acquire() = loaded"));
    EXPECT_THAT(text, HasSubstr("library.GetDeviceCount() = status=0 count=1"));
    // The text stops after "handle=" so that any handle value matches.
    EXPECT_THAT(text, HasSubstr("library.Open(index=0) = status=0 handle="));
    EXPECT_THAT(text, HasSubstr("SerialNumber=\"FT4X7Q2A\""));
    EXPECT_THAT(text, HasSubstr("library.GetComPortNumber(handle="));
    // The trace writes backslashes doubled: the port name \\.\COM3 appears as \\\\.\\COM3, and the
    // raw string spells it just that way.
    EXPECT_THAT(text, HasSubstr(R"(port.Open(name="\\\\.\\COM3"))"));
}

TEST_F(ProgramTest, TraceFileThatCannotBeOpenedLeavesTheProgramUntraced) {
    WriteBench(kThreeConverters);
    // Opening a file doesn't create its parent folder, and the test never makes this one, so the
    // trace can't be opened.
    const TraceVariable trace(m_benchPath + L".no-such-folder\\trace.txt");
    const Program program(WithDrivers(), m_benchPath);
    ASSERT_TRUE(program.Started());
    const HWND dialog = program.Dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(WaitUntil([dialog] { return testsupport::ScanFinished(dialog); }));
    const testsupport::RemoteListReader list(::GetDlgItem(dialog, IDC_DEVICE_LIST));
    ASSERT_TRUE(list.Ok());
    EXPECT_EQ(list.Rows().size(), 3u);
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
}

// The first converter's failing read raises a box in the middle of the scan, with a second
// converter still to come. The close arrives while that box is open.
TEST_F(ProgramTest, CloseDuringAnErrorBoxWaitsForTheScanToFinish) {
    WriteBench(R"({
      "converters": [
        { "serialNumber": "FT4X7Q2A", "description": "USB Serial Port", "comPort": 3,
          "fail": ["read"] },
        { "serialNumber": "A9K2L7PX", "description": "FT232R USB UART", "comPort": 4 }
      ]
    })");
    const Program program(WithDrivers(), m_benchPath);
    const HWND dialog = program.Dialog();
    ASSERT_NE(dialog, nullptr);
    // The worker waits in the box, between its EEPROM read and the close of the converter.
    const HWND box = program.WaitForBox(L"FT-Fehler");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), dialog);
    EXPECT_THAT(testsupport::ChildTexts(box), ::testing::Contains(L"Fehler bei FT_EE_Read"));

    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    // The close is remembered; the program is still there, showing the box.
    ASSERT_TRUE(WaitUntil([dialog] { return testsupport::WindowText(dialog) != L"Pelvaro"; }));
    // The changed caption proves that the dialog has already handled WM_CLOSE. Without that wait,
    // these two checks could pass merely because the message was still queued.
    EXPECT_FALSE(program.HasExited());
    EXPECT_TRUE(::IsWindow(box));

    ::SendMessageW(box, WM_COMMAND, IDOK, 0);
    // No second WM_CLOSE is sent: once the box is answered, the remembered close has to end the
    // program by itself.
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
}

TEST_F(ProgramTest, WithoutTheVendorLibrariesSaysSoInGerman) {
    WriteBench(kThreeConverters);
    const Program program(WithoutDrivers(), m_benchPath);
    const HWND dialog = program.Dialog();
    ASSERT_NE(dialog, nullptr);
    const HWND box = program.WaitForBox(L"FT-Fehler");
    ASSERT_NE(box, nullptr);
    // The texts of all the box's controls are joined, so the DLL name is found whichever control
    // holds it.
    std::wstring allTexts;
    for (const std::wstring& text : testsupport::ChildTexts(box)) allTexts += text + L"\n";
    EXPECT_THAT(allTexts, HasSubstr(L"FTD2XX.dll"));
    ::SendMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([dialog] { return testsupport::ReadDialogState(dialog).Idle(); }));
    // The list stays empty although the bench file names three converters.
    EXPECT_EQ(testsupport::ReadDialogState(dialog).rows, 0);
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
}

}  // namespace
