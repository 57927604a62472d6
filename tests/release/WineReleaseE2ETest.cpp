// The program as delivered in the release zip, unpacked by run-release-e2e.sh into the folder
// "pelvaro-e2e" beside this test program, with 32-bit vendor libraries beside it: it must name
// the mismatch, write nothing and stay usable; and it runs with common controls version 6, as its
// manifest asks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "ProgramProcess.h"
#include "WindowQueries.h"
#include "resource.h"

using ::testing::HasSubstr;
using testsupport::WaitUntil;

namespace {

std::wstring Lower(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return text;
}

// The path of the comctl32.dll that the process has loaded, empty if none.
std::wstring LoadedCommonControls(DWORD processId) {
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (process == nullptr) return {};
    std::vector<HMODULE> modules(1024);
    DWORD bytes = 0;
    std::wstring found;
    if (::EnumProcessModules(process, modules.data(),
                             static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &bytes)) {
        modules.resize(std::min<std::size_t>(bytes / sizeof(HMODULE), modules.size()));
        for (HMODULE module : modules) {
            wchar_t path[MAX_PATH] = {};
            if (::GetModuleFileNameExW(process, module, path, MAX_PATH) == 0) continue;
            const std::wstring lower = Lower(path);
            if (lower.size() >= 13 &&
                lower.compare(lower.size() - 13, 13, L"\\comctl32.dll") == 0) {
                found = path;
            }
        }
    }
    ::CloseHandle(process);
    return found;
}

// Whether a loaded comctl32.dll is the one of the side-by-side assembly of common controls 6.0,
// which only a manifest brings in (without one, System32's version 5 is loaded). Its own version
// resource is no help: Wine's says 5.80 in both places.
bool IsCommonControls6(const std::wstring& path) {
    const std::wstring lower = Lower(path);
    return lower.find(L"\\winsxs\\") != std::wstring::npos &&
           lower.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0.") !=
               std::wstring::npos;
}

// The FT-Fehler box the program shows, its text, and OK pressed as a user would.
std::wstring AnswerFtErrorBox(const testsupport::ProgramProcess& program, HWND dialog) {
    const HWND box = program.WaitForBox(L"FT-Fehler");
    if (box == nullptr) return L"(no box)";
    std::wstring said;
    for (const std::wstring& text : testsupport::ChildTexts(box)) {
        if (!text.empty() && text != L"OK") said += text;
    }
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    WaitUntil([&] { return !::IsWindow(box); });
    WaitUntil([&] { return testsupport::ReadDialogState(dialog).Idle(); });
    return said;
}

TEST(DeliveredProgram, NamesLibrariesOfTheWrongArchitectureWritesNothingAndStaysUsable) {
    const testsupport::ProgramProcess program(testsupport::FolderOfThisProgram() +
                                              L"pelvaro-e2e\\");
    ASSERT_TRUE(program.Started());
    const HWND dialog = program.Dialog();
    ASSERT_NE(dialog, nullptr);

    // The automatic scan finds the 32-bit FTD2XX.dll first, in the program's own folder.
    const std::wstring folder = testsupport::FolderOfThisProgram() + L"pelvaro-e2e";
    const std::wstring said = AnswerFtErrorBox(program, dialog);
    EXPECT_THAT(said, HasSubstr(L"FTD2XX.dll im Ordner"));
    EXPECT_THAT(Lower(said), HasSubstr(Lower(folder)));
    EXPECT_THAT(said, HasSubstr(L"32 Bit (x86)"));
    EXPECT_THAT(said, HasSubstr(L"64 Bit (x64)"));
    EXPECT_THAT(said, HasSubstr(L"64-Bit-Treiber"));
    EXPECT_TRUE(testsupport::ReadDialogState(dialog).Idle());
    EXPECT_EQ(testsupport::ReadDialogState(dialog).rows, 0);

    // Still usable: "QV suchen" and "QV setzen" each end in the same message, nothing else.
    for (const int button : {IDC_SEARCH, IDC_SET}) {
        ::PostMessageW(::GetDlgItem(dialog, button), BM_CLICK, 0, 0);
        EXPECT_THAT(AnswerFtErrorBox(program, dialog), HasSubstr(L"32 Bit (x86)")) << button;
        EXPECT_EQ(testsupport::ReadDialogState(dialog).rows, 0);
    }
    EXPECT_THAT(program.OpenBoxTexts(dialog), ::testing::IsEmpty());

    // Common controls version 6, from the manifest in the program's image.
    const std::wstring commonControls = LoadedCommonControls(program.ProcessId());
    EXPECT_TRUE(IsCommonControls6(commonControls)) << commonControls.c_str();

    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
}

}  // namespace
