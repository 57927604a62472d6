#pragma once
// "Pelvaro – Protokoll": every write the journal holds, newest first, in a list that asks for
// each row's texts only as it draws it, over an index of the journal's lines in which an entry is
// parsed only when it is shown, so a station's hundred thousand entries open almost as fast as
// ten. The journal is read on a thread of its own, at the start and after every write. From here
// a technician sees an entry's three records, writes back what an entry replaced (the guarded
// restore of the main dialog) and saves the journal as CSV.
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "AnchorLayout.h"
#include "AnsiCodec.h"
#include "BackgroundJob.h"
#include "Button.h"
#include "Dialog.h"
#include "Journal.h"
#include "JournalIndex.h"
#include "JournalLoader.h"
#include "LineForwarder.h"
#include "LineForwarding.h"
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
    void OnGetDisplayInfo(NMLVDISPINFOW& info);
    std::wstring CellText(const JournalRecord& record, int column) const;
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
    CListCtrl m_list;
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
