// The journal window of the main dialog's system menu: the real dialogs on their own thread
// against the in-memory bench and journal, driven by posted commands and button clicks, read by
// messages as a user's eyes would.
#include <commdlg.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "JournalCsv.h"
#include "JournalDlg.h"
#include "JournalProblemTexts.h"
#include "RestoreDialogFixture.h"
#include "Win32AnsiCodec.h"

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// The box that reports an unreadable journal has this caption too, so a caption alone does not
// tell the two apart; the journal window is the one with the list.
constexpr const wchar_t* kJournalCaption = L"Pelvaro \u2013 Protokoll";
constexpr const wchar_t* kEntryCaption = L"Pelvaro \u2013 Protokolleintrag";
// Column 0 is the local time, column 5 the serial number before and after, column 7 the outcome.
constexpr int kJournalColumns = 8;

// Finds the dialogs' windows by thread and caption and drives them from the test thread. Clicks
// that open another window are posted, since a sent click would not return until that window had
// closed.
class DialogJournalTest : public RestoreDialogFixture {
protected:
    // Closes from the inside out: entry windows first, then the journal windows, then the
    // fixture's own teardown. This matters when a test stops at a failed assertion with windows
    // still open; where nothing is open the loops find nothing.
    void TearDown() override {
        for (const HWND window : ThreadWindows(kEntryCaption))
            ::PostMessageW(window, WM_COMMAND, IDOK, 0);
        for (const HWND window : ThreadWindows(kJournalCaption))
            ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        RestoreDialogFixture::TearDown();
    }

    // The windows of the dialog's thread with this caption, shown or about to be.
    std::vector<HWND> ThreadWindows(const std::wstring& caption) const {
        // The callback is a plain function pointer and can capture nothing, so the caption sought
        // and the windows found travel through its LPARAM.
        struct Search {
            std::wstring caption;
            std::vector<HWND> found;
        } search{caption, {}};
        // A test that stopped before opening the dialog has no harness and so no thread to search.
        if (!harness) return {};
        ::EnumThreadWindows(
            harness->ThreadId(),
            [](HWND window, LPARAM parameter) -> BOOL {
                auto* wanted = reinterpret_cast<Search*>(parameter);
                if (testsupport::WindowText(window) == wanted->caption)
                    wanted->found.push_back(window);
                // TRUE keeps the enumeration going, so every match is collected and not just the
                // first.
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // Polls until the first match is visible. After a time-out the result is what the last poll
    // saw, either null or a window still hidden.
    HWND WaitForWindow(const std::wstring& caption) const {
        HWND found = nullptr;
        WaitUntil([&] {
            const auto windows = ThreadWindows(caption);
            found = windows.empty() ? nullptr : windows.front();
            return found != nullptr && ::IsWindowVisible(found);
        });
        return found;
    }

    // "Protokoll…" from the system menu; the window once its read of the journal is over.
    HWND OpenJournal() {
        ::PostMessageW(Window(), WM_SYSCOMMAND, IDM_JOURNAL, 0);
        const HWND window = WaitForWindow(kJournalCaption);
        EXPECT_NE(window, nullptr) << "the journal window did not appear";
        if (window == nullptr) return nullptr;
        // The status begins with "Protokoll wird" while the read is pending; rows and buttons are
        // worth checking only after it has changed.
        EXPECT_TRUE(WaitUntil([&] { return !Status(window).starts_with(L"Protokoll wird"); }));
        return window;
    }

    static std::wstring Status(HWND journalWindow) {
        return testsupport::WindowText(::GetDlgItem(journalWindow, IDC_JOURNAL_STATUS));
    }
    static HWND Item(HWND window, int id) { return ::GetDlgItem(window, id); }
    static bool Enabled(HWND window, int id) { return ::IsWindowEnabled(Item(window, id)) != 0; }

    static std::vector<std::vector<std::wstring>> ListRows(HWND journalWindow) {
        return testsupport::RemoteListReader(Item(journalWindow, IDC_JOURNAL_LIST))
            .Rows(kJournalColumns);
    }

    // Selects row `row` as a click would, and waits until the buttons follow it.
    void Select(HWND journalWindow, int row) {
        // The mask names the state bits to change and the state gives their new values; the row
        // itself goes in wParam, so iItem stays unset.
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(Item(journalWindow, IDC_JOURNAL_LIST), LVM_SETITEMSTATE,
                       static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
        // The send returns when the list has taken the new state; the marker posted after it also
        // waits out whatever the selection posted to that thread.
        harness->Sync();
    }

    // "Zurückschreiben…" on the selected entry, answered "Ja"; waits for the restore's worker,
    // answering its boxes (caption "Zurückschreiben") with OK; what they said.
    std::vector<std::wstring> RestoreSelected(HWND journalWindow, int writesBefore) {
        std::vector<std::wstring> said;
        // The button may still be disabled by a worker or by a selection not yet followed, and a
        // click on a disabled button does nothing.
        EXPECT_TRUE(WaitUntil([&] { return Enabled(journalWindow, IDC_JOURNAL_RESTORE); }));
        ::PostMessageW(Item(journalWindow, IDC_JOURNAL_RESTORE), BM_CLICK, 0, 0);
        const HWND question = WaitForQuestion();
        EXPECT_NE(question, nullptr);
        if (question == nullptr) return said;
        EXPECT_EQ(::GetWindow(question, GW_OWNER), journalWindow);
        ::SendMessageW(::GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
        // Each poll may list a box that is still closing. The set lets every box be read and
        // answered once, and it starts with the question because that was answered above.
        std::set<HWND> answered{question};
        EXPECT_TRUE(WaitUntil([&] {
            for (const HWND box : Questions()) {
                if (!answered.insert(box).second) continue;
                // Texts of 20 characters or fewer are dropped, which leaves out button captions
                // such as "OK" and keeps the message itself.
                for (const std::wstring& text : testsupport::ChildTexts(box))
                    if (text.size() > 20) said.push_back(text);
                ::PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
            // The total must pass the caller's number, and a refused restore raises it as well:
            // after a rewrite and a restore the caller passes 2, and after a refusal it passes 3
            // although nothing more was programmed.
            return harness->Dialog().writeEnds.load() > writesBefore &&
                   ReadDialogState(Window()).Idle();
        }));
        harness->Sync();
        return said;
    }
};

// The save dialog's file name field: the edit "edt1" or the combo box "cmb13", the ids the
// system's templates give it, wherever it sits among the dialog's windows.
HWND FileNameField(HWND saveDialog) {
    struct Search {
        HWND found = nullptr;
    } search;
    ::EnumChildWindows(
        saveDialog,
        [](HWND window, LPARAM parameter) -> BOOL {
            const int id = ::GetDlgCtrlID(window);
            // TRUE moves on to the next child and FALSE below ends the search at the first match;
            // with no match the result stays null.
            if (id != 0x480 && id != 0x47C) return TRUE;
            reinterpret_cast<Search*>(parameter)->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// A right-click restore after "QV setzen" gives the window its two entries.
class DialogJournalAfterRestoreTest : public DialogJournalTest {
protected:
    // Leaves the rewrite as record 0 and the restore as record 1, which the window shows the other
    // way round: row 0 the restore, row 1 the rewrite. A failed assertion in here ends only this
    // helper; the test that called it goes on.
    void RewriteAndRestore() {
        Open();
        Rewrite();
        // Taken before the restore, which overwrites converter 0.
        afterRewrite = bench.Converter(0);
        const HWND box = AskRestore(0);
        ASSERT_NE(box, nullptr);
        ::SendMessageW(::GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
        // The rewrite was the first write to end, the restore is the second.
        ASSERT_TRUE(harness->WaitForWritesEnded(2));
        harness->Sync();
        ASSERT_EQ(bench.Converter(0).serialNumber, "FT4X7Q2A");
        ASSERT_EQ(journal.Records().size(), 2u);
    }

    // Converter 0 as the rewrite left it, which is also what the restore replaced: the record
    // expected back when the restore's own entry is written back.
    ConverterState afterRewrite;
};

TEST_F(DialogJournalAfterRestoreTest, ListsEveryWriteNewestFirstWithItsOutcome) {
    RewriteAndRestore();
    const HWND window = OpenJournal();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::GetWindow(window, GW_OWNER), Window());
    EXPECT_THAT(Status(window), StartsWith(L"2 Eintr\u00E4ge in \u201E"));

    const auto rows = ListRows(window);
    ASSERT_EQ(rows.size(), 2u);
    // Day, month, year from 2000 to 2099, then the time. Only the form is checked, as the value
    // differs from run to run.
    const std::wregex localTime(L"\\d\\d\\.\\d\\d\\.20\\d\\d \\d\\d:\\d\\d:\\d\\d");
    for (const auto& row : rows) EXPECT_TRUE(std::regex_match(row[0], localTime)) << row[0];
    // Comparison starts at the second cell to leave out the time. The restore's row runs from
    // QV4X7Q2A back to FT4X7Q2A, the reverse of the rewrite's row below it.
    EXPECT_EQ(
        std::vector<std::wstring>(rows[0].begin() + 1, rows[0].end()),
        (std::vector<std::wstring>{L"pelvaro-test", L"Zur\u00FCckschreiben", L"COM3",
                                   L"Norvalt USB-Stick", L"QV4X7Q2A \u2192 FT4X7Q2A",
                                   L"Norvalt USB-Stick \u2192 USB Serial Port", L"gepr\u00FCft"}));
    EXPECT_EQ(
        std::vector<std::wstring>(rows[1].begin() + 1, rows[1].end()),
        (std::vector<std::wstring>{L"pelvaro-test", L"Umschreiben", L"COM3", L"Norvalt USB-Stick",
                                   L"FT4X7Q2A \u2192 QV4X7Q2A",
                                   L"USB Serial Port \u2192 Norvalt USB-Stick", L"gepr\u00FCft"}));
    // Nothing selected: nothing to show or write back; the journal can be saved.
    EXPECT_FALSE(Enabled(window, IDC_JOURNAL_DETAILS));
    EXPECT_FALSE(Enabled(window, IDC_JOURNAL_RESTORE));
    EXPECT_TRUE(Enabled(window, IDC_JOURNAL_SAVE));
}

TEST_F(DialogJournalAfterRestoreTest, DetailsShowTheThreeRecordsFieldByField) {
    RewriteAndRestore();
    const HWND window = OpenJournal();
    ASSERT_NE(window, nullptr);
    Select(window, 1);  // the rewrite
    ASSERT_TRUE(Enabled(window, IDC_JOURNAL_DETAILS));
    ::PostMessageW(Item(window, IDC_JOURNAL_DETAILS), BM_CLICK, 0, 0);
    const HWND details = WaitForWindow(kEntryCaption);
    ASSERT_NE(details, nullptr);

    // The id is widened character by character below, which is right only for an id of plain
    // ASCII.
    const std::string id = journal.Records()[0].entry.id;
    EXPECT_THAT(testsupport::WindowText(Item(details, IDC_ENTRY_ID)),
                HasSubstr(L"Eintrag " + std::wstring(id.begin(), id.end())));
    // Five cells a row: the field's name, its value in each of the three records, and a mark when
    // it changed.
    const auto fields = testsupport::RemoteListReader(Item(details, IDC_ENTRY_FIELDS)).Rows(5);
    const auto field = [&fields](const std::wstring& name) {
        // A field that is not listed gives an empty row, so the comparison fails with a message
        // instead of reading past the end.
        for (const auto& row : fields)
            if (row[0] == name) return row;
        return std::vector<std::wstring>{};
    };
    EXPECT_EQ(field(L"SerialNumber"),
              (std::vector<std::wstring>{L"SerialNumber", L"FT4X7Q2A", L"QV4X7Q2A", L"QV4X7Q2A",
                                         L"ge\u00E4ndert"}));
    // The later two values are taken from the converter itself, so this does not depend on which
    // value the rewrite chooses for Cbus1.
    EXPECT_EQ(field(L"Cbus1"), (std::vector<std::wstring>{
                                   L"Cbus1", L"2", std::to_wstring(afterRewrite.eeprom.Cbus1),
                                   std::to_wstring(afterRewrite.eeprom.Cbus1), L"ge\u00E4ndert"}));
    // The same value in all three records leaves the last cell empty.
    EXPECT_EQ(field(L"VendorId"),
              (std::vector<std::wstring>{L"VendorId", L"1027", L"1027", L"1027", L""}));
    ::PostMessageW(details, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(WaitUntil([&] { return !::IsWindow(details); }));
    // Closing the details must not take the journal window with it.
    EXPECT_TRUE(::IsWindow(window));
}

TEST_F(DialogJournalAfterRestoreTest, WritesBackTheSelectedEntryAndRefusesWhatIsNotAttached) {
    RewriteAndRestore();
    HWND window = OpenJournal();
    ASSERT_NE(window, nullptr);

    // The rewrite wrote QV4X7Q2A, which no converter shows any more: not attached, nothing
    // written.
    Select(window, 1);
    EXPECT_THAT(RestoreSelected(window, 2), Contains(RestoreNotListedText(L"QV4X7Q2A")));
    // Still the two programmings of the setup, the rewrite and the first restore.
    EXPECT_EQ(bench.ProgrammedCount(0), 2);
    EXPECT_EQ(journal.Records().size(), 2u);

    // The restore wrote FT4X7Q2A, which converter 0 shows: it gets back what the restore
    // replaced, field by field, and the window lists the new entry on top.
    Select(window, 0);
    EXPECT_THAT(RestoreSelected(window, 3), IsEmpty());
    ExpectSameEeprom(bench.Converter(0), afterRewrite);
    EXPECT_EQ(bench.ProgrammedCount(0), 3);
    // Polled, because the list may show the new entry only some time after the worker has ended.
    ASSERT_TRUE(WaitUntil([&] { return ListRows(window).size() == 3u; }));
    EXPECT_EQ(ListRows(window)[0][5], L"FT4X7Q2A \u2192 QV4X7Q2A");
    // Record 1 is the first restore, the entry selected above; the new entry must name it as the
    // one it undoes.
    EXPECT_EQ(journal.Records().back().entry.restores, journal.Records()[1].entry.id);

    // Changed since: a field of the converter is altered and seen by a scan; writing back the
    // newest entry is refused and nothing is written.
    ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
    // The next OpenJournal searches by caption and could otherwise pick up this window while it is
    // closing.
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(window); }));
    // Altered on the bench behind the dialog's back; the scan that follows lets the dialog see it.
    bench.Converter(0).eeprom.MaxPower = 64;
    ::SendMessageW(Control(IDC_SEARCH), BM_CLICK, 0, 0);
    ASSERT_TRUE(harness->WaitForScansEnded(2));
    window = OpenJournal();
    ASSERT_NE(window, nullptr);
    Select(window, 0);
    // Four writes have ended by now, two in the setup and two through RestoreSelected, one of them
    // refused. The refusal must name the field that differs.
    EXPECT_THAT(RestoreSelected(window, 4), Contains(HasSubstr(L"MaxPower")));
    EXPECT_EQ(bench.ProgrammedCount(0), 3);
    EXPECT_EQ(bench.Converter(0).eeprom.MaxPower, 64);
}

TEST_F(DialogJournalAfterRestoreTest, SavesTheJournalAsTheCsvItsRecordsMake) {
    RewriteAndRestore();
    const HWND window = OpenJournal();
    ASSERT_NE(window, nullptr);
    wchar_t temporary[MAX_PATH] = {};
    ASSERT_NE(::GetTempPathW(MAX_PATH, temporary), 0u);
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::path(temporary) /
                                         ("pelvaro-csv-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / L"protokoll.csv";
    // A file left by an earlier run with the same process id must not pass for the one saved here.
    std::filesystem::remove(file);

    // Nothing selected: the whole journal, straight to the system's save dialog.
    ::PostMessageW(Item(window, IDC_JOURNAL_SAVE), BM_CLICK, 0, 0);
    HWND saveDialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        const auto found = testsupport::TopLevelWindows(::GetCurrentProcessId(), L"#32770",
                                                        L"Protokoll speichern unter");
        saveDialog = found.empty() ? nullptr : found.front();
        return saveDialog != nullptr;
    }));
    // The file name field holds the name offered once the dialog is ready.
    const HWND nameField = FileNameField(saveDialog);
    ASSERT_NE(nameField, nullptr);
    // Typing waits for the offered name: text set earlier could be overwritten when the dialog
    // fills the field.
    ASSERT_TRUE(
        WaitUntil([&] { return testsupport::WindowText(nameField) == L"pelvaro-protokoll.csv"; }));
    ::SendMessageW(nameField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.wstring().c_str()));
    ::PostMessageW(::GetDlgItem(saveDialog, IDOK), BM_CLICK, 0, 0);
    // The file is read only after the window reports it saved, so a half-written one is not
    // compared.
    ASSERT_TRUE(WaitUntil([&] { return Status(window).starts_with(L"Gespeichert"); }));
    EXPECT_THAT(Status(window), HasSubstr(L"2 Eintr\u00E4ge"));
    EXPECT_THAT(Status(window), HasSubstr(file.wstring()));

    std::string saved;
    {
        // Binary mode keeps each CRLF as two bytes. The block closes the file before its folder is
        // removed.
        std::ifstream in(file, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string expected;
    const CWin32AnsiCodec codec;
    // The expected bytes come from the same writer, so this checks which records the window saves
    // and that they arrive unchanged; the layout is checked separately below.
    WriteJournalCsv(journal.Records(), codec,
                    [&expected](std::string_view bytes) { expected.append(bytes); });
    EXPECT_EQ(saved, expected);
    // Read back as a spreadsheet would: a header and one row per entry, oldest first.
    std::vector<std::string> lines;
    // Starts after the three bytes of the byte order mark and steps over each two-byte CRLF. A
    // last line without CRLF fails the test.
    for (std::size_t at = 3; at < saved.size();) {
        const std::size_t end = saved.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(saved.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(saved.substr(0, 3), "\xEF\xBB\xBF");
    const auto records = journal.Records();
    for (std::size_t row = 0; row < records.size(); ++row)
        EXPECT_THAT(lines[row + 1], StartsWith("\"" + records[row].entry.id + "\";"));
    EXPECT_FALSE(std::filesystem::exists(file.wstring() + L".teil"));
    // The next save dialog opens where this one saved.
    wchar_t remembered[MAX_PATH] = {};
    // The size is in bytes, not characters, and the call overwrites it with the length it read.
    DWORD size = sizeof(remembered);
    ASSERT_EQ(::RegGetValueW(HKEY_CURRENT_USER, L"Software\\Pelvaro", L"CsvOrdner", RRF_RT_REG_SZ,
                             nullptr, remembered, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::filesystem::path(remembered), folder);
    // With an error code the removal does not throw, so a folder that cannot be deleted does not
    // fail the test.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST_F(DialogJournalTest, DamagedLinesAreCountedAndTheRestIsShown) {
    Open();
    Rewrite();
    // Put straight into the store, past the journal's own writing: it starts like an entry but is
    // not valid JSON. The rewrite's entry before it must still be listed.
    journal.store.text += "{\"format\":3,\"type\":\"entry\",kaputt\n";
    const HWND window = OpenJournal();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ListRows(window).size(), 1u);
    EXPECT_THAT(Status(window), HasSubstr(L"1 besch\u00E4digte Zeile"));
    EXPECT_THAT(Status(window), HasSubstr(L"pelvaro-protokoll.jsonl"));
}

TEST_F(DialogJournalTest, AJournalThatCannotBeReadIsSaidInABoxNamingTheFile) {
    Open();
    // Set only after the dialog has opened, so that the journal window's read is the one that
    // fails.
    journal.store.failReads = true;
    ::PostMessageW(Window(), WM_SYSCOMMAND, IDM_JOURNAL, 0);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        const auto found =
            testsupport::TopLevelWindows(::GetCurrentProcessId(), L"#32770", kJournalCaption);
        // The journal window may be among the matches; the box is the one without the list
        // control.
        for (const HWND candidate : found)
            if (::GetDlgItem(candidate, IDC_JOURNAL_LIST) == nullptr) box = candidate;
        return box != nullptr;
    }));
    EXPECT_THAT(testsupport::ChildTexts(box),
                Contains(AllOf(HasSubstr(L"pelvaro-protokoll.jsonl"),
                               HasSubstr(JournalProblemText(CMemoryJournalStore::kReadProblem)))));
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    // The window still comes up once the box is answered, but empty and with nothing to save.
    const HWND window = WaitForWindow(kJournalCaption);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(ListRows(window).empty());
    EXPECT_FALSE(Enabled(window, IDC_JOURNAL_SAVE));
}

TEST_F(DialogJournalTest, NoRestoreWhileAWorkerRuns) {
    Open();
    Rewrite();
    // Closed before the click, so the scan's worker stops at its device count. Waiting for it to
    // arrive there makes sure that it is running when the journal is opened.
    bench.CloseGate(GatedConverterBench::Gate::DeviceCount);
    ::SendMessageW(Control(IDC_SEARCH), BM_CLICK, 0, 0);
    ASSERT_TRUE(bench.WaitForWaiter());
    const HWND window = OpenJournal();
    ASSERT_NE(window, nullptr);
    Select(window, 0);
    // Details need only the journal, so a running worker does not block them; writing back does
    // have to wait.
    EXPECT_TRUE(Enabled(window, IDC_JOURNAL_DETAILS));
    EXPECT_FALSE(Enabled(window, IDC_JOURNAL_RESTORE));
    bench.OpenGate();
    ASSERT_TRUE(harness->WaitForScansEnded(2));
    // The button must come back by itself when the scan ends, without the row being selected
    // again.
    EXPECT_TRUE(WaitUntil([&] { return Enabled(window, IDC_JOURNAL_RESTORE); }));
}

// A failed programming call can stop half-way, so its entry can be written back; the restore of
// a converter whose record could not be read has nothing to go back to.
TEST_F(DialogJournalTest, AFailedWriteIsMarkedAndCanBeWrittenBack) {
    Open();
    JournalEntry entry;
    entry.deviceKind = "stick";
    entry.read.serialNumber = "FT4X7Q2A";
    entry.write.serialNumber = "QV4X7Q2A";
    JournalProblem problem;
    ASSERT_TRUE(journal.journal.Append(entry, problem));
    JournalOutcomeLine outcome;
    // Read after Append, which fills in the id that ties the outcome to its entry.
    outcome.entryId = entry.id;
    outcome.outcome = JournalOutcome::ProgramFailed;
    ASSERT_TRUE(journal.journal.AppendOutcome(outcome, problem));
    // The same write again, but no outcome is appended for it, which is what the window shows as
    // "unvollendet".
    JournalEntry unfinished = entry;
    ASSERT_TRUE(journal.journal.Append(unfinished, problem));
    JournalEntry blind;
    blind.action = JournalAction::Restore;
    blind.restores = entry.id;
    blind.deviceKind = "stick";
    // Marks the record before the write as not known, which decides the last check below.
    blind.readUnknown = true;
    blind.write = entry.read;
    ASSERT_TRUE(journal.journal.Append(blind, problem));
    // The outcome object is used a second time, so both its id and its result have to be replaced.
    outcome.entryId = blind.id;
    outcome.outcome = JournalOutcome::Checked;
    ASSERT_TRUE(journal.journal.AppendOutcome(outcome, problem));

    const HWND window = OpenJournal();
    ASSERT_NE(window, nullptr);
    const auto rows = ListRows(window);
    ASSERT_EQ(rows.size(), 3u);
    // Newest first: row 0 is the blind restore, row 1 the unfinished write, row 2 the failed one.
    EXPECT_EQ(rows[1][7], L"unvollendet");
    EXPECT_EQ(rows[2][7], L"Programmieren fehlgeschlagen");
    // Both carry the warning sign, not only a word.
    for (int row = 1; row < 3; ++row) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = row;
        ASSERT_TRUE(::SendMessageW(Item(window, IDC_JOURNAL_LIST), LVM_GETITEMW, 0,
                                   reinterpret_cast<LPARAM>(&item)));
        EXPECT_EQ(item.iImage, 0) << row;
    }
    Select(window, 2);
    EXPECT_TRUE(Enabled(window, IDC_JOURNAL_RESTORE)) << "it may have stopped half-way";
    Select(window, 1);
    EXPECT_TRUE(Enabled(window, IDC_JOURNAL_RESTORE)) << "its write may have gone through";
    // Its outcome is Checked, so it is the missing record and not a failure that keeps the button
    // disabled.
    Select(window, 0);
    EXPECT_FALSE(Enabled(window, IDC_JOURNAL_RESTORE)) << "it kept no record to go back to";
}

TEST_F(DialogJournalTest, TheSystemMenuOffersTheJournalBesideTheAboutBox) {
    Open();
    // FALSE gives the window's menu as the program changed it; TRUE would reset it to the system's
    // default.
    const HMENU systemMenu = ::GetSystemMenu(Window(), FALSE);
    ASSERT_NE(systemMenu, nullptr);
    const int items = ::GetMenuItemCount(systemMenu);
    // Positions are counted from the end, down to items - 3, which must not become negative. With
    // nine items the journal is at position 7 and the separator at 6.
    ASSERT_GE(items, 3);
    EXPECT_EQ(::GetMenuItemID(systemMenu, items - 2), static_cast<UINT>(IDM_JOURNAL));
    wchar_t text[64] = {};
    ::GetMenuStringW(systemMenu, items - 2, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&Protokoll\u2026");
    EXPECT_TRUE(::GetMenuState(systemMenu, items - 3, MF_BYPOSITION) & MF_SEPARATOR);
}

}  // namespace
