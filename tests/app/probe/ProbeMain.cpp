// pelvaro-probe: reads what a running Pelvaro shows, by window messages only.
//   pelvaro-probe [--timeout SECONDS]   waits for the window "Pelvaro" and the end of its scan,
//                                       prints the device list (UTF-8, one row per line, cells
//                                       separated by " | ") and any open "FT-Fehler" box; does
//                                       nothing else
//   pelvaro-probe --click-set [--timeout S]
//                                       waits for the end of the scan, clicks "QV setzen" as a
//                                       user would, waits for the rewrite and the scan after it,
//                                       and prints the device list as above
//   pelvaro-probe --close [--timeout S] asks Pelvaro to close (WM_CLOSE) and waits until it has
// Exit codes: 0 done, 2 no Pelvaro window, 3 the scan (or the close) did not end in time, 4 the
// click was not taken or the list could not be reached.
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

bool WaitForScan(HWND dialog, std::chrono::seconds deadline) {
    const bool finished =
        testsupport::WaitUntil([dialog] { return testsupport::ScanFinished(dialog); }, deadline);
    if (!finished) {
        PrintUtf8(L"Der Suchlauf ist nicht rechtzeitig zu Ende gegangen.\n");
        PrintOpenErrorBoxes(dialog);
    }
    return finished;
}

void PrintRows(HWND dialog) {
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
}

int PrintList(HWND dialog, std::chrono::seconds deadline) {
    const bool finished = WaitForScan(dialog, deadline);
    PrintRows(dialog);
    return finished ? 0 : 3;
}

int ClickSet(HWND dialog, std::chrono::seconds deadline) {
    if (!WaitForScan(dialog, deadline)) return 3;
    using testsupport::SetClickOutcome;
    switch (testsupport::ClickSetAndWaitForRescan(dialog, deadline)) {
        case SetClickOutcome::Rescanned:
            PrintRows(dialog);
            return 0;
        case SetClickOutcome::TimedOut:
            PrintUtf8(
                L"\"QV setzen\" und der Suchlauf danach sind nicht rechtzeitig zu Ende "
                L"gegangen.\n");
            PrintOpenErrorBoxes(dialog);
            return 3;
        case SetClickOutcome::NotIdle:
            PrintUtf8(L"Pelvaro ist beschäftigt; \"QV setzen\" wurde nicht geklickt.\n");
            return 4;
        case SetClickOutcome::NoList:
            PrintUtf8(L"Die Geräteliste ist nicht erreichbar.\n");
            return 4;
        case SetClickOutcome::ClickRefused:
            PrintUtf8(L"Der Klick auf \"QV setzen\" wurde nicht angenommen.\n");
            return 4;
    }
    return 4;
}

int Close(HWND dialog, std::chrono::seconds deadline) {
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    return testsupport::WaitUntil([dialog] { return !::IsWindow(dialog); }, deadline) ? 0 : 3;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    enum class Action { PrintList, ClickSet, Close } action = Action::PrintList;
    std::chrono::seconds deadline(120);
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--close") {
            action = Action::Close;
        } else if (argument == L"--click-set") {
            action = Action::ClickSet;
        } else if (argument == L"--timeout" && i + 1 < argc) {
            deadline = std::chrono::seconds(std::wcstol(argv[++i], nullptr, 10));
        } else {
            std::fputs("usage: pelvaro-probe [--click-set | --close] [--timeout SECONDS]\n",
                       stderr);
            return 64;
        }
    }
    const HWND dialog = FindPelvaro(deadline);
    if (dialog == nullptr) {
        PrintUtf8(L"Kein Pelvaro-Fenster gefunden.\n");
        return 2;
    }
    switch (action) {
        case Action::ClickSet:
            return ClickSet(dialog, deadline);
        case Action::Close:
            return Close(dialog, deadline);
        case Action::PrintList:
            break;
    }
    return PrintList(dialog, deadline);
}
