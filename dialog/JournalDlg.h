#pragma once
// "Pelvaro – Protokoll": every write the journal holds, newest first, in a list that asks for
// each row's texts only as it draws it, over an index of the journal's lines in which an entry is
// parsed only when it is shown, so a station's hundred thousand entries open almost as fast as
// ten. The journal is read on a thread of its own, at the start and after every write. From here
// a technician sees an entry's three records, writes back what an entry replaced (the guarded
// restore of the main dialog) and saves the journal as CSV. Where a line of stations is set up,
// the window shows either this PC's journal or the line's, every station's entries with their
// station, found by serial number or chip ID as the user types; the line is read on a thread of
// its own as well, and the window names the line's state.
#include <windows.h>

#include <commctrl.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "AnchorLayout.h"
#include "AnsiCodec.h"
#include "BackgroundJob.h"
#include "Button.h"
#include "CentralJournalQuery.h"
#include "CsvFile.h"
#include "Dialog.h"
#include "Journal.h"
#include "JournalIndex.h"
#include "JournalLineState.h"
#include "JournalLoader.h"
#include "LineForwarder.h"
#include "LineForwarding.h"
#include "LineJournalReader.h"
#include "ListCtrl.h"

// What the journal window asks of the main dialog.
class IJournalRestorer {
public:
    virtual ~IJournalRestorer() = default;
    // No scan or write runs and the program is not closing: a restore may be started.
    virtual bool CanRestore() const = 0;
    // Asks (owned by `owner`) whether to write back what `record` replaced and, on "Ja", starts
    // the guarded restore of that converter.
    virtual void RestoreJournalEntry(HWND owner, const JournalRecord& record) = 0;
};

// Posted by the reading thread when the journal has been read.
inline constexpr UINT WM_JOURNAL_READ = WM_APP + 0x20;
// Posted by the saving thread when the CSV file has been written (or could not be).
inline constexpr UINT WM_JOURNAL_SAVED = WM_APP + 0x21;
// Posted by the line's reading thread when the line's journal has been read (or could not be).
inline constexpr UINT WM_LINE_JOURNAL_READ = WM_APP + 0x22;

// The most entries of the line the window holds: the newest that match.
inline constexpr std::size_t kLineEntriesShown = 10000;

class CJournalDlg : public CDialog {
public:
    // `line`: the line's settings and files, null without a line; `forwarder`: what the main
    // dialog's forwarder knows of the line, null without one.
    CJournalDlg(CWnd* parent, const IRewriteJournal& journal, const IAnsiCodec& codec,
                IJournalRestorer& restorer, ILinePlatform* line = nullptr,
                const CLineForwarder* forwarder = nullptr);

    // The main dialog's worker began or ended; after a write the journal is read again, so the
    // new entry shows.
    void WorkerChanged(bool journalMayHaveGrown);
    // The main dialog's forwarder has ended a forwarding: its state is new.
    void LineForwarded();

protected:
    void DoDataExchange() override;
    BOOL OnInitDialog() override;
    bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    void StartReading();
    void OnJournalRead();
    // Shows the line's controls and makes room for them above the list.
    void ShowLineControls();
    // "Dieser PC" or "Linie" as the radio buttons say, or as `showLine` says (they follow).
    void ShowView(bool showLine);
    void SetColumns();
    // Reads the line's journal with what the filter field holds, after the read running now.
    void StartLineRead();
    void OnLineJournalRead();
    void ShowStatus();
    void ShowLineState();
    int ColumnCount() const;
    void OnGetDisplayInfo(NMLVDISPINFOW& info);
    std::wstring CellText(const JournalRecord& record, int column) const;
    // The line view's row `row` (newest first); null for none.
    const CentralJournalRow* LineRowAt(int row) const;
    // The entry of list row `row` (newest first); npos for none.
    std::size_t EntryAt(int row) const;
    // The record of list row `row`, parsed when first asked for; null for no row or a line that
    // turned out damaged. Valid until the journal is read anew or the cache is emptied.
    const JournalRecord* RecordAt(int row) const;
    const JournalRecord* SelectedRecord() const;
    void UpdateButtons();
    void OnDetails();
    void OnRestore();
    void OnSave();
    void SaveLineEntries();
    // Writes what `produce` hands it to `path` on the saving thread; `entries` for the status.
    void StartSaving(const std::wstring& path, std::function<std::size_t(const ByteSink&)> produce);
    void OnJournalSaved();

    const IRewriteJournal& m_journal;
    const IAnsiCodec& m_codec;
    IJournalRestorer& m_restorer;
    ILinePlatform* m_line;
    const CLineForwarder* m_forwarder;
    CJournalLoader m_loader;
    // A write ended while a read ran: read once more when it is over.
    bool m_readAgain = false;
    bool m_readOnce = false;
    std::shared_ptr<const CJournalIndex> m_index = std::make_shared<const CJournalIndex>();
    // The entries parsed for the rows shown lately, by entry number.
    mutable std::unordered_map<std::size_t, std::optional<JournalRecord>> m_parsed;
    // The list keeps the pointer it is handed until it asks again: the text lives here.
    std::wstring m_cell;
    // The line's view, where the line is set up: its settings when the window opened, the
    // newest entries that match the filter (oldest first), what is known of the line.
    std::optional<LineSetup> m_lineSetup;
    bool m_showingLine = false;
    CLineJournalReader m_lineReader;
    // The filter changed, or the line took new lines, while a read ran: its rows are old.
    bool m_lineReadAgain = false;
    std::string m_lineTypedRead;
    std::shared_ptr<const std::vector<CentralJournalRow>> m_lineRows =
        std::make_shared<const std::vector<CentralJournalRow>>();
    bool m_lineMore = false;
    std::size_t m_lineUnread = 0;
    bool m_lineReadOnce = false;
    CJournalLineState m_lineState;
    std::wstring m_localStatus;
    std::wstring m_lineStatus;
    CListCtrl m_list;
    CButton m_showLocalButton;
    CButton m_showLineButton;
    CWnd m_filterLabel;
    CWnd m_filterEdit;
    CWnd m_lineStateText;
    CButton m_detailsButton;
    CButton m_restoreButton;
    CButton m_saveButton;
    CWnd m_status;
    CAnchorLayout m_layout;
    // What the saving thread did; read once it has finished.
    struct SaveResult {
        std::wstring path;
        bool written = false;
        std::size_t entries = 0;
        std::wstring problem;
    } m_saveResult;
    // Last, so it is destroyed first: a save still running finishes while the rest is there.
    CBackgroundJob m_saveJob;
};
