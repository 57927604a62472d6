// pelvaro-probe: reads what a running Pelvaro shows, by window messages only.
//   pelvaro-probe [--timeout SECONDS]   waits for the window "Pelvaro" and the end of its scan,
//                                       prints the device list (UTF-8, one row per line, cells
//                                       separated by " | ") and any open "FT-Fehler" box; does
//                                       nothing else
//   pelvaro-probe --close [--timeout S] asks Pelvaro to close (WM_CLOSE) and waits until it has
// Exit codes: 0 done, 2 no Pelvaro window, 3 the scan (or the close) did not end in time.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "WindowQueries.h"
#include "resource.h"

namespace {

void PrintUtf8(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(),
                          size, nullptr, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

HWND FindPelvaro(std::chrono::seconds deadline) {
    HWND found = nullptr;
    testsupport::WaitUntil(
        [&] {
            const auto windows = testsupport::TopLevelWindowsOfAnyProcess(L"#32770", L"Pelvaro");
            found = windows.empty() ? nullptr : windows.front();
            return found != nullptr;
        },
        deadline);
    return found;
}

void PrintOpenErrorBoxes(HWND dialog) {
    DWORD processId = 0;
    ::GetWindowThreadProcessId(dialog, &processId);
    for (HWND box : testsupport::TopLevelWindows(processId, L"#32770", L"FT-Fehler")) {
        for (const std::wstring& text : testsupport::ChildTexts(box)) {
            if (!text.empty() && text != L"OK")
                PrintUtf8(L"Meldung \"FT-Fehler\": " + text + L"\n");
        }
    }
}

int PrintList(HWND dialog, std::chrono::seconds deadline) {
    const bool finished =
        testsupport::WaitUntil([dialog] { return testsupport::ScanFinished(dialog); }, deadline);
    if (!finished) {
        PrintUtf8(L"Der Suchlauf ist nicht rechtzeitig zu Ende gegangen.\n");
        PrintOpenErrorBoxes(dialog);
    }
    const testsupport::RemoteListReader list(::GetDlgItem(dialog, IDC_DEVICE_LIST));
    PrintUtf8(L"Port | Typ | Aktuelle Bezeichnung | Zukünftige Bezeichnung | Serial\n");
    for (const auto& row : list.Rows()) {
        std::wstring line;
        for (std::size_t column = 0; column < row.size(); ++column) {
            if (column > 0) line += L" | ";
            line += row[column];
        }
        PrintUtf8(line + L"\n");
    }
    return finished ? 0 : 3;
}

int Close(HWND dialog, std::chrono::seconds deadline) {
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    return testsupport::WaitUntil([dialog] { return !::IsWindow(dialog); }, deadline) ? 0 : 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    bool close = false;
    std::chrono::seconds deadline(120);
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--close") {
            close = true;
        } else if (argument == L"--timeout" && i + 1 < argc) {
            deadline = std::chrono::seconds(std::wcstol(argv[++i], nullptr, 10));
        } else {
            std::fputs("usage: pelvaro-probe [--close] [--timeout SECONDS]\n", stderr);
            return 64;
        }
    }
    const HWND dialog = FindPelvaro(deadline);
    if (dialog == nullptr) {
        PrintUtf8(L"Kein Pelvaro-Fenster gefunden.\n");
        return 2;
    }
    return close ? Close(dialog, deadline) : PrintList(dialog, deadline);
}
