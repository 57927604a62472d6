// One Pelvaro at a time: pelvaro.exe and pelvaro-cli.exe from one folder beside the stand-in
// converter DLLs, against the simulator that run-wine-instance-e2e.sh serves, started as a
// technician or a station script would start them while another one runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ProgramProcess.h"
#include "WindowQueries.h"
#include "resource.h"

using testsupport::WaitUntil;

namespace {

using Program = testsupport::ProgramProcess;

std::wstring Folder() {
    return testsupport::FolderOfThisProgram() + L"pelvaro-instance\\";
}

std::wstring TempFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, folder);
    const std::wstring path = std::wstring(folder) + L"pelvaro-instance-" +
                              std::to_wstring(::GetCurrentProcessId()) + L"-" + name;
    ::DeleteFileW(path.c_str());
    return path;
}

bool FileExists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The converter-library and port calls a trace holds (none when there is no trace at all).
int DeviceCallsIn(const std::wstring& tracePath) {
    std::ifstream file{std::filesystem::path(tracePath)};
    int calls = 0;
    for (std::string line; std::getline(file, line);)
        if (line.find(" library.") != std::string::npos || line.find(" port.") != std::string::npos)
            ++calls;
    return calls;
}

// An environment variable for the programs started while it lives.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::wstring& value) : m_name(name) {
        ::SetEnvironmentVariableW(name, value.c_str());
    }
    ~ScopedVariable() { ::SetEnvironmentVariableW(m_name, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* m_name;
};

HWND StartedDialog(const Program& program) {
    const HWND dialog = program.Dialog();
    if (dialog == nullptr) return nullptr;
    return WaitUntil([dialog] { return testsupport::ScanFinished(dialog); }) ? dialog : nullptr;
}

TEST(OnePelvaro, SecondDialogBringsTheFirstToTheFrontAndTouchesNothing) {
    const Program first(Folder());
    const HWND dialog = StartedDialog(first);
    ASSERT_NE(dialog, nullptr);
    ::PostMessageW(dialog, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitUntil([dialog] { return ::IsIconic(dialog) != FALSE; }));

    const std::wstring trace = TempFile(L"second.txt");
    {
        const ScopedVariable traced(L"PELVARO_TRACE", trace);
        const Program second(Folder());
        // It ends without a window of its own.
        EXPECT_EQ(second.WaitForExit(), std::optional<DWORD>(0));
    }
    EXPECT_TRUE(WaitUntil([dialog] { return ::IsIconic(dialog) == FALSE; }))
        << "the running dialog was not restored";
    EXPECT_EQ(testsupport::TopLevelWindows(first.ProcessId(), L"#32770", L"Pelvaro").size(), 1u);
    EXPECT_EQ(DeviceCallsIn(trace), 0);
    EXPECT_TRUE(testsupport::ScanFinished(dialog)) << "the first dialog scanned again";

    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(first.WaitForExit(), std::optional<DWORD>(0));
    ::DeleteFileW(trace.c_str());
}

// A dialog whose window this desktop does not have, as one in another user's session: the lock
// and the dialog's mark held by this test, no window. The second start says so and waits for the
// user instead of ending without a word.
TEST(OnePelvaro, ADialogOutOfReachIsNamedAndWaitedFor) {
    const HANDLE lock = ::CreateMutexW(nullptr, TRUE, L"Global\\Pelvaro-Wandler");
    const HANDLE mark = ::CreateMutexW(nullptr, FALSE, L"Global\\Pelvaro-Dialog");
    ASSERT_NE(lock, nullptr);
    ASSERT_NE(mark, nullptr);
    const std::wstring trace = TempFile(L"elsewhere.txt");
    const ScopedVariable traced(L"PELVARO_TRACE", trace);
    const Program second(Folder());
    const HWND box = second.WaitForBox(L"Pelvaro \u2013 Wandler belegt");
    ASSERT_NE(box, nullptr);
    bool named = false;
    for (const std::wstring& text : testsupport::ChildTexts(box))
        named = named || text.find(L"nicht zu erreichen") != std::wstring::npos;
    EXPECT_TRUE(named) << "the box does not say that the running Pelvaro is out of reach";
    EXPECT_EQ(DeviceCallsIn(trace), 0);

    ::ReleaseMutex(lock);
    ::CloseHandle(lock);
    ::CloseHandle(mark);
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDRETRY, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, IDRETRY)));
    const HWND dialog = StartedDialog(second);
    ASSERT_NE(dialog, nullptr) << "the retry did not start the dialog";
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(second.WaitForExit(), std::optional<DWORD>(0));
    ::DeleteFileW(trace.c_str());
}

TEST(OnePelvaro, ConsoleEndsWithFiveWhileTheDialogRunsAndWaitsWhenAsked) {
    const Program dialogProgram(Folder());
    const HWND dialog = StartedDialog(dialogProgram);
    ASSERT_NE(dialog, nullptr);

    const std::wstring trace = TempFile(L"console.txt");
    const Program refused(Folder(), L"pelvaro-cli.exe", L"liste --trace \"" + trace + L"\"", {});
    EXPECT_EQ(refused.WaitForExit(), std::optional<DWORD>(5));
    EXPECT_EQ(DeviceCallsIn(trace), 0);

    const Program waiting(Folder(), L"pelvaro-cli.exe", L"liste --wait 120", {});
    // It cannot get the lock while the dialog holds it.
    EXPECT_FALSE(waiting.WaitForExit(500).has_value());
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(dialogProgram.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_EQ(waiting.WaitForExit(120000), std::optional<DWORD>(0));
    ::DeleteFileW(trace.c_str());
}

TEST(OnePelvaro, DialogAsksWhileTheConsoleWritesAndScansOnlyAfterRetry) {
    const std::wstring holding = TempFile(L"holding");
    std::optional<Program> console;
    {
        const ScopedVariable held(L"PELVARO_STUB_HOLD_PROGRAM", holding);
        console.emplace(Folder(), L"pelvaro-cli.exe", L"setzen --serial FT8A1B2C", std::wstring{});
    }
    ASSERT_TRUE(WaitUntil([&holding] { return FileExists(holding); }))
        << "the console program did not reach its programming call";

    const std::wstring trace = TempFile(L"dialog.txt");
    const ScopedVariable traced(L"PELVARO_TRACE", trace);
    const Program dialogProgram(Folder());
    const HWND box = dialogProgram.WaitForBox(L"Pelvaro \u2013 Wandler belegt");
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(
        testsupport::TopLevelWindows(dialogProgram.ProcessId(), L"#32770", L"Pelvaro").empty());
    EXPECT_EQ(DeviceCallsIn(trace), 0);

    ::DeleteFileW(holding.c_str());
    EXPECT_EQ(console->WaitForExit(120000), std::optional<DWORD>(0));
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDRETRY, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, IDRETRY)));
    const HWND dialog = StartedDialog(dialogProgram);
    ASSERT_NE(dialog, nullptr);
    EXPECT_GT(DeviceCallsIn(trace), 0);
    // The scan shows what the console program wrote.
    const testsupport::RemoteListReader list(::GetDlgItem(dialog, IDC_DEVICE_LIST));
    ASSERT_TRUE(list.Ok());
    EXPECT_EQ(list.Text(0, 4), L"QV8A1B2C");
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(dialogProgram.WaitForExit(), std::optional<DWORD>(0));
}

}  // namespace
