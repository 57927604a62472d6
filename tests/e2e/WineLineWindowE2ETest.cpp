// pelvaro.exe under Wine with a line of stations, driven by window messages from this program:
// run-wine-line-window-e2e.sh has written one twin converter as station A and the other as
// station B with pelvaro-cli.exe, each journal sent to the tests' own PostgreSQL, and emptied the
// journal. The journal window's "Linie" lists both entries with their stations, "Zurückschreiben…"
// on station B's entry asks and writes back that twin (the script checks the bench field by
// field afterwards), the restore's entry shows once it is sent, and "Speichern unter…" saves the
// rows shown, which parse back to them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "CsvCells.h"
#include "ProgramProcess.h"
#include "WindowQueries.h"
#include "resource.h"

using ::testing::HasSubstr;
using testsupport::WaitUntil;

namespace {

constexpr std::chrono::seconds kDeadline(120);
constexpr const wchar_t* kJournalCaption = L"Pelvaro \u2013 Protokoll";
constexpr int kLineColumns = 9;

std::wstring Environment(const wchar_t* name) {
    wchar_t value[1024] = {};
    const DWORD length = ::GetEnvironmentVariableW(name, value, 1024);
    return length == 0 || length >= 1024 ? std::wstring() : std::wstring(value, length);
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                          size);
    return text;
}

std::wstring Text(HWND window, int id) {
    return testsupport::WindowText(::GetDlgItem(window, id));
}

// The rows of the window's list as two reads in a row give them: the list may be refilled
// between the reads of two cells.
std::vector<std::vector<std::wstring>> SteadyRows(HWND window) {
    const testsupport::RemoteListReader list(::GetDlgItem(window, IDC_JOURNAL_LIST));
    std::vector<std::vector<std::wstring>> rows = list.Rows(kLineColumns);
    for (int look = 0; look < 100; ++look) {
        std::vector<std::vector<std::wstring>> again = list.Rows(kLineColumns);
        if (again == rows) break;
        rows = std::move(again);
    }
    return rows;
}

std::vector<std::wstring> WideCells(const std::vector<std::string>& cells) {
    std::vector<std::wstring> wide;
    for (const std::string& cell : cells) wide.push_back(Wide(cell));
    return wide;
}

class WineLineWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(stationA.empty() || stationB.empty() || twin.empty() || csv.empty())
            << "run-wine-line-window-e2e.sh names the stations, the twins' serial number and "
               "the CSV file";
        ASSERT_TRUE(program.Started());
        dialog = program.Dialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return testsupport::ScanFinished(dialog); }, kDeadline));
    }

    HWND OpenJournalWindow() const {
        ::PostMessageW(dialog, WM_SYSCOMMAND, IDM_JOURNAL, 0);
        HWND window = nullptr;
        WaitUntil([&] {
            const auto found =
                testsupport::TopLevelWindows(program.ProcessId(), L"#32770", kJournalCaption);
            for (const HWND candidate : found)
                if (::GetDlgItem(candidate, IDC_JOURNAL_LIST) != nullptr) window = candidate;
            return window != nullptr;
        });
        return window;
    }

    // The boxes the program shows other than its two windows.
    std::vector<HWND> Boxes(HWND journalWindow) const {
        std::vector<HWND> boxes;
        for (const HWND box : testsupport::TopLevelWindows(program.ProcessId(), L"#32770"))
            if (box != dialog && box != journalWindow) boxes.push_back(box);
        return boxes;
    }

    // The line's rows once the read of what was typed shows at least `count` and row 0 is
    // `newest`'s: each step of the program's own, never of a read before it.
    std::vector<std::vector<std::wstring>> LineRows(
        HWND window, std::size_t count,
        const std::function<bool(const std::vector<std::wstring>&)>& newest) {
        std::vector<std::vector<std::wstring>> rows;
        const bool shown = WaitUntil(
            [&] {
                if (Text(window, IDC_JOURNAL_STATUS).find(L"der Linie passen") ==
                    std::wstring::npos)
                    return false;
                rows = SteadyRows(window);
                return rows.size() >= count && newest(rows[0]);
            },
            kDeadline);
        EXPECT_TRUE(shown) << ::testing::PrintToString(rows);
        return rows;
    }

    const std::wstring stationA = Environment(L"PELVARO_LINE_STATION_A");
    const std::wstring stationB = Environment(L"PELVARO_LINE_STATION_B");
    const std::wstring twin = Environment(L"PELVARO_LINE_TWIN");
    const std::wstring csv = Environment(L"PELVARO_LINE_CSV");
    const std::wstring shotMark = Environment(L"PELVARO_LINE_SCREENSHOT_MARK");
    const testsupport::ProgramProcess program{testsupport::FolderOfThisProgram() +
                                              L"pelvaro-line-window\\"};
    HWND dialog = nullptr;
};

TEST_F(WineLineWindow, ListsBothStationsWritesBackTheOtherStationsTwinAndSavesTheRows) {
    const HWND window = OpenJournalWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Text(window, IDC_JOURNAL_LINE_STATE).find(L"verbunden") != std::wstring::npos;
        },
        kDeadline))
        << testsupport::WindowText(::GetDlgItem(window, IDC_JOURNAL_LINE_STATE)).size();

    ::SendMessageW(::GetDlgItem(window, IDC_JOURNAL_SHOW_LINE), BM_CLICK, 0, 0);
    ::SendMessageW(::GetDlgItem(window, IDC_JOURNAL_FILTER), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(twin.c_str()));
    const auto rows = LineRows(window, 2, [&](const auto& row) { return row[1] == stationB; });
    ASSERT_GE(rows.size(), 2u);
    // Newest first, each with its station: station B wrote the second twin after station A
    // wrote the first.
    EXPECT_EQ(rows[0][1], stationB);
    EXPECT_EQ(rows[0][6], L"CD" + twin.substr(2) + L" \u2192 " + twin);
    EXPECT_EQ(rows[1][1], stationA);
    EXPECT_EQ(rows[1][6], L"AB" + twin.substr(2) + L" \u2192 " + twin);
    for (int row = 0; row < 2; ++row) EXPECT_EQ(rows[row][8], L"gepr\u00FCft");

    // For the picture in docs/ui.md: the script takes it while the window shows both stations.
    if (!shotMark.empty()) {
        // Wide enough for every column, then where it is on the screen, for the script to cut it
        // out once it has been drawn so.
        ::SetWindowPos(window, nullptr, 0, 0, 1240, 430, SWP_NOZORDER | SWP_NOACTIVATE);
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        RECT place{};
        ::GetWindowRect(window, &place);
        {
            std::ofstream shown(std::filesystem::path(shotMark + L".shown"));
            shown << place.right - place.left << "x" << place.bottom - place.top << "+"
                  << place.left << "+" << place.top << "\n";
        }
        EXPECT_TRUE(
            WaitUntil([&] { return std::filesystem::exists(shotMark + L".taken"); }, kDeadline));
    }

    // "Zurückschreiben…" on station B's entry: the question, owned by the window, names what the
    // entry replaced; "Ja" writes it back.
    const testsupport::RemoteListReader list(::GetDlgItem(window, IDC_JOURNAL_LIST));
    ASSERT_TRUE(list.Select(0));
    ASSERT_TRUE(
        WaitUntil([&] { return ::IsWindowEnabled(::GetDlgItem(window, IDC_JOURNAL_RESTORE)) != 0; },
                  kDeadline));
    ::PostMessageW(::GetDlgItem(window, IDC_JOURNAL_RESTORE), BM_CLICK, 0, 0);
    HWND question = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto found = testsupport::TopLevelWindows(program.ProcessId(), L"#32770",
                                                            L"Zur\u00FCckschreiben");
            question = found.empty() ? nullptr : found.front();
            return question != nullptr;
        },
        kDeadline));
    EXPECT_EQ(::GetWindow(question, GW_OWNER), window);
    EXPECT_THAT(testsupport::ChildTexts(question),
                ::testing::Contains(HasSubstr(L"CD" + twin.substr(2))));
    ::SendMessageW(::GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(question); }, kDeadline));

    // The restore's entry is this PC's, as station A: sent by the dialog's forwarder after the
    // worker, it shows on top once the window, told of the forwarding, has read the line again.
    std::vector<std::vector<std::wstring>> after;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // No box may come: a restore that is refused or fails says so in one.
            if (!Boxes(window).empty()) return true;
            after = SteadyRows(window);
            return after.size() >= 3 && after[0][3] == L"Zur\u00FCckschreiben";
        },
        kDeadline));
    for (const HWND box : Boxes(window))
        ADD_FAILURE() << ::testing::PrintToString(testsupport::WindowText(box)) << " "
                      << ::testing::PrintToString(testsupport::ChildTexts(box));
    ASSERT_GE(after.size(), 3u) << ::testing::PrintToString(after);
    EXPECT_EQ(after[0][1], stationA);
    EXPECT_EQ(after[0][6], twin + L" \u2192 CD" + twin.substr(2));
    EXPECT_TRUE(testsupport::ReadDialogState(dialog).Idle());

    // "Speichern unter…": the rows shown, oldest first, with their stations.
    const std::filesystem::path file(csv);
    std::filesystem::remove(file);
    ::PostMessageW(::GetDlgItem(window, IDC_JOURNAL_SAVE), BM_CLICK, 0, 0);
    HWND saveDialog = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto found = testsupport::TopLevelWindows(program.ProcessId(), L"#32770",
                                                            L"Protokoll speichern unter");
            saveDialog = found.empty() ? nullptr : found.front();
            return saveDialog != nullptr;
        },
        kDeadline));
    HWND nameField = nullptr;
    ASSERT_TRUE(WaitUntil(
        [&] {
            nameField = testsupport::SaveDialogNameField(saveDialog, L"pelvaro-linie.csv");
            return nameField != nullptr;
        },
        kDeadline));
    ::SendMessageW(nameField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(csv.c_str()));
    ::PostMessageW(::GetDlgItem(saveDialog, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil(
        [&] { return Text(window, IDC_JOURNAL_STATUS).starts_with(L"Gespeichert"); }, kDeadline));
    const std::vector<std::vector<std::wstring>> shown = SteadyRows(window);

    std::string saved;
    {
        std::ifstream in(file, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto csvRows = CsvRows(saved);
    ASSERT_TRUE(csvRows.has_value());
    std::vector<std::vector<std::wstring>> lines;
    for (const auto& cells : *csvRows) lines.push_back(WideCells(cells));
    ASSERT_EQ(lines.size(), shown.size() + 1);
    const auto column = [&lines](const std::wstring& name) {
        for (std::size_t at = 0; at < lines[0].size(); ++at)
            if (lines[0][at] == name) return at;
        return std::wstring::npos;
    };
    ASSERT_EQ(lines[0][0], L"Station");
    const std::size_t before = column(L"gelesen SerialNumber");
    const std::size_t written = column(L"geschrieben SerialNumber");
    const std::size_t action = column(L"Aktion");
    ASSERT_NE(before, std::wstring::npos);
    ASSERT_NE(written, std::wstring::npos);
    ASSERT_NE(action, std::wstring::npos);
    for (std::size_t row = 0; row < shown.size(); ++row) {
        const std::vector<std::wstring>& cells = lines[shown.size() - row];
        EXPECT_EQ(cells[0], shown[row][1]) << row;
        EXPECT_EQ(cells[action], shown[row][3]) << row;
        EXPECT_EQ(cells[before] + L" \u2192 " + cells[written], shown[row][6]) << row;
    }

    ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(window); }));
    ::PostMessageW(dialog, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
}

}  // namespace
