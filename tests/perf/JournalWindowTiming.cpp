// pelvaro-journal-window-benchmark (Windows, run under Wine): how the dialog's journal window
// behaves on a station's large journal. Writes the benchmark's journal of 100,000 rewrites into a
// folder of its own, opens the real journal window over it (the program's journal store and
// codec) and measures how long until the window is shown and until its list holds every entry,
// how long the first screen of rows takes to draw its texts, and how long the CSV of every entry
// takes. With --hold FILE the window, once filled, writes FILE.bereit and stays open until FILE
// exists (for a screenshot). Not a test:
// the numbers belong to the machine.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "FileJournal.h"
#include "JournalCsv.h"
#include "JournalDlg.h"
#include "LargeJournal.h"
#include "Win32AnsiCodec.h"
#include "Win32JournalStore.h"
#include "WindowQueries.h"
#include "resource.h"

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class NoRestore final : public IJournalRestorer {
public:
    bool CanRestore() const override { return false; }
    void RestoreJournalEntry(HWND, const JournalRecord&) override {}
};

// The journal window, timed: shown when its initialisation is over, filled when the read's
// result has reached the list.
class TimedJournalDlg final : public CJournalDlg {
public:
    TimedJournalDlg(const IRewriteJournal& journal, const IAnsiCodec& codec,
                    IJournalRestorer& restorer, std::wstring holdFile)
        : CJournalDlg(nullptr, journal, codec, restorer), m_holdFile(std::move(holdFile)) {}

    Clock::time_point opened;
    double shownMs = 0;
    double filledMs = 0;
    double firstScreenMs = 0;
    int rows = 0;

protected:
    BOOL OnInitDialog() override {
        const BOOL focus = CJournalDlg::OnInitDialog();
        shownMs = MillisecondsSince(opened);
        return focus;
    }
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        const bool handled = CJournalDlg::OnWndMsg(message, wParam, lParam, result);
        if (message == WM_JOURNAL_READ) {
            filledMs = MillisecondsSince(opened);
            const HWND list = ::GetDlgItem(m_hWnd, IDC_JOURNAL_LIST);
            rows = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
            // What drawing the first screen asks of the window: every cell of 30 rows.
            const auto start = Clock::now();
            wchar_t text[512];
            for (int row = 0; row < 30 && row < rows; ++row) {
                for (int column = 0; column < 8; ++column) {
                    LVITEMW item{};
                    item.iSubItem = column;
                    item.pszText = text;
                    item.cchTextMax = 512;
                    ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                   reinterpret_cast<LPARAM>(&item));
                }
            }
            firstScreenMs = MillisecondsSince(start);
            if (!m_holdFile.empty()) {
                // Drawn first, then said to be filled; then waits for the caller's picture.
                ::RedrawWindow(m_hWnd, nullptr, nullptr,
                               RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                { std::ofstream(std::filesystem::path(m_holdFile + L".bereit")).put('\n'); }
                testsupport::WaitUntil([this] { return std::filesystem::exists(m_holdFile); },
                                       std::chrono::seconds(120));
            }
            EndDialog(IDOK);
        }
        return handled;
    }

private:
    std::wstring m_holdFile;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    std::wstring holdFile;
    if (argc == 3 && std::wstring(argv[1]) == L"--hold") holdFile = argv[2];

    wchar_t temporary[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temporary);
    const std::filesystem::path folder =
        std::filesystem::path(temporary) /
        ("pelvaro-journal-window-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const Sizes sizes = WriteJournal(folder / kJournalFileName);

    CWin32JournalStore store(folder.wstring());
    const CFileJournal journal(store, "pelvaro.exe", "1.0.0");
    const CWin32AnsiCodec codec;
    NoRestore restorer;
    TimedJournalDlg window(journal, codec, restorer, holdFile);
    window.opened = Clock::now();
    window.DoModal();

    std::vector<JournalRecord> records;
    JournalProblem problem;
    journal.ReadAll(records, problem);
    const auto csvStart = Clock::now();
    std::size_t csvBytes = 0;
    WriteJournalCsv(records, codec,
                    [&csvBytes](std::string_view bytes) { csvBytes += bytes.size(); });
    const double csvMs = MillisecondsSince(csvStart);

    std::printf("journal: %d entries, %.1f MB\n", kEntries, static_cast<double>(sizes.total) / 1e6);
    std::printf("| row | ms |\n| --- | ---: |\n");
    std::printf("| window shown (reading starts on its own thread) | %.0f |\n", window.shownMs);
    std::printf("| list holds every entry (%d rows) | %.0f |\n", window.rows, window.filledMs);
    std::printf("| texts of the first screen (30 rows, 8 columns) | %.1f |\n",
                window.firstScreenMs);
    std::printf("| CSV of every entry (%.1f MB) | %.0f |\n", static_cast<double>(csvBytes) / 1e6,
                csvMs);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return window.rows == kEntries ? 0 : 1;
}
