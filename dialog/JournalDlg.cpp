#include "JournalDlg.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "CsvFile.h"
#include "Dpi.h"
#include "JournalCsv.h"
#include "JournalEntryDlg.h"
#include "JournalProblemTexts.h"
#include "JournalTexts.h"
#include "LineTexts.h"
#include "LocalTime.h"
#include "UniqueWinResource.h"
#include "Utf8.h"
#include "resource.h"

namespace {

struct JournalColumn {
    const wchar_t* title;
    int width;
};
constexpr JournalColumn kJournalColumns[] = {
    {L"Zeit", 150},
    {L"Programm", 90},
    {L"Aktion", 95},
    {L"Port", 75},
    {L"Ger\u00E4t", 125},
    {L"Serial vorher \u2192 nachher", 160},
    {L"Bezeichnung vorher \u2192 nachher", 250},
    {L"Ergebnis", 190},
};
constexpr int kColumnCount = static_cast<int>(std::size(kJournalColumns));
// The line's view has the station after the time.
constexpr JournalColumn kStationColumn{L"Station", 110};
constexpr int kStationAt = 1;

// The save button's menu when an entry is selected; TrackPopupMenu returns 0 for no choice.
constexpr UINT kSaveAll = 1;
constexpr UINT kSaveSerial = 2;

constexpr const wchar_t* kReadingText = L"Protokoll wird gelesen \u2026";
constexpr const wchar_t* kLineReadingText = L"Das Protokoll der Linie wird gelesen \u2026";
// An entry whose line looked whole but does not parse: shown, so no row is silently missing.
constexpr const wchar_t* kDamagedEntryText = L"besch\u00E4digte Zeile, nicht lesbar";

struct PopupMenuTraits {
    using Handle = HMENU;
    static bool IsValid(HMENU menu) { return menu != nullptr; }
    static void Release(HMENU menu) { ::DestroyMenu(menu); }
};

std::wstring Widened(const std::string& ascii) {
    return std::wstring(ascii.begin(), ascii.end());
}

std::wstring EntryCountText(std::size_t count) {
    return count == 1 ? L"1 Eintrag" : std::to_wstring(count) + L" Eintr\u00E4ge";
}

// Copies as much of `text` as the list's buffer takes, always terminated.
void HandOver(const std::wstring& text, LVITEMW& item) {
    if (item.pszText == nullptr || item.cchTextMax <= 0) return;
    const std::size_t room = static_cast<std::size_t>(item.cchTextMax) - 1;
    const std::size_t length = std::min(text.size(), room);
    std::copy_n(text.begin(), length, item.pszText);
    item.pszText[length] = L'\0';
}

}  // namespace

CJournalDlg::CJournalDlg(CWnd* parent, const IRewriteJournal& journal, const IAnsiCodec& codec,
                         IJournalRestorer& restorer, ILinePlatform* line,
                         const CLineForwarder* forwarder)
    : CDialog(IDD_JOURNAL, parent),
      m_journal(journal),
      m_codec(codec),
      m_restorer(restorer),
      m_line(line),
      m_forwarder(forwarder),
      m_loader(journal) {}

void CJournalDlg::LineForwarded() {
    if (!m_lineSetup || m_forwarder == nullptr) return;
    const LineForwarderState state = m_forwarder->State();
    m_lineState.Forwarded(state);
    ShowLineState();
    // Lines of this PC went to the line: the line's view shows them once it is read again.
    if (state.last.forwarding.sent > 0) StartLineRead();
}

void CJournalDlg::DoDataExchange() {
    BindControl(IDC_JOURNAL_LIST, m_list);
    BindControl(IDC_JOURNAL_SHOW_LOCAL, m_showLocalButton);
    BindControl(IDC_JOURNAL_SHOW_LINE, m_showLineButton);
    BindControl(IDC_JOURNAL_FILTER_LABEL, m_filterLabel);
    BindControl(IDC_JOURNAL_FILTER, m_filterEdit);
    BindControl(IDC_JOURNAL_LINE_STATE, m_lineStateText);
    BindControl(IDC_JOURNAL_DETAILS, m_detailsButton);
    BindControl(IDC_JOURNAL_RESTORE, m_restoreButton);
    BindControl(IDC_JOURNAL_SAVE, m_saveButton);
    BindControl(IDC_JOURNAL_STATUS, m_status);
}

BOOL CJournalDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    int column = 0;
    for (const JournalColumn& journalColumn : kJournalColumns) {
        m_list.InsertColumn(column++, journalColumn.title, LVCFMT_LEFT,
                            ScaleForWindowDpi(m_hWnd, journalColumn.width));
    }
    // Read once as the window opens: without a line set up it looks as it always did.
    if (m_line != nullptr) {
        LineSetup setup = LineSetupOf(*m_line);
        if (setup.settings.settings.LineSetUp() && !setup.settings.Damaged())
            m_lineSetup.emplace(std::move(setup));
    }
    if (m_lineSetup) ShowLineControls();
    // Entries that need a look carry the system's warning sign, not only a word or a colour.
    const int iconSize = ::GetSystemMetrics(SM_CXSMICON);
    if (const HIMAGELIST marks =
            ::ImageList_Create(iconSize, iconSize, ILC_COLOR32 | ILC_MASK, 1, 0);
        marks != nullptr) {
        ::ImageList_AddIcon(marks, ::LoadIconW(nullptr, IDI_WARNING));
        // The list destroys it with itself.
        m_list.SendMessage(LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(marks));
    }

    m_layout.Add(m_hWnd, IDC_JOURNAL_STATUS, CAnchorLayout::kStretchWidth);
    if (m_lineSetup) {
        m_layout.Add(m_hWnd, IDC_JOURNAL_LINE_STATE, CAnchorLayout::kStretchWidth);
    }
    m_layout.Add(m_hWnd, IDC_JOURNAL_LIST,
                 CAnchorLayout::kStretchWidth | CAnchorLayout::kStretchHeight);
    for (const int button : {IDC_JOURNAL_DETAILS, IDC_JOURNAL_RESTORE, IDC_JOURNAL_SAVE})
        m_layout.Add(m_hWnd, button, CAnchorLayout::kFollowBottom);
    m_layout.Add(m_hWnd, IDCANCEL, CAnchorLayout::kFollowRight | CAnchorLayout::kFollowBottom);

    StartReading();
    if (m_lineSetup) {
        // What the forwarder knows already, then the window's own look at the line.
        if (m_forwarder != nullptr) m_lineState.Forwarded(m_forwarder->State());
        ShowLineState();
        StartLineRead();
    }
    UpdateButtons();
    return TRUE;
}

void CJournalDlg::ShowLineControls() {
    // The line's rows above the status line: the status line and the list move down by them.
    RECT shift{0, 0, 0, 34};
    ::MapDialogRect(m_hWnd, &shift);
    for (const int id : {IDC_JOURNAL_STATUS, IDC_JOURNAL_LIST}) {
        const HWND control = ::GetDlgItem(m_hWnd, id);
        RECT place{};
        ::GetWindowRect(control, &place);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT*>(&place), 2);
        const int grow = id == IDC_JOURNAL_LIST ? -shift.bottom : 0;
        ::MoveWindow(control, place.left, place.top + shift.bottom, place.right - place.left,
                     place.bottom - place.top + grow, TRUE);
    }
    for (const int id : {IDC_JOURNAL_SHOW_LOCAL, IDC_JOURNAL_SHOW_LINE, IDC_JOURNAL_FILTER_LABEL,
                         IDC_JOURNAL_FILTER, IDC_JOURNAL_LINE_STATE})
        ::ShowWindow(::GetDlgItem(m_hWnd, id), SW_SHOWNA);
    ::SendMessageW(m_filterEdit.GetSafeHwnd(), EM_SETLIMITTEXT, 64, 0);
    m_showLocalButton.SendMessage(BM_SETCHECK, BST_CHECKED);
}

bool CJournalDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    switch (message) {
        case WM_JOURNAL_READ:
            OnJournalRead();
            *result = 0;
            return true;
        case WM_JOURNAL_SAVED:
            OnJournalSaved();
            *result = 0;
            return true;
        case WM_LINE_JOURNAL_READ:
            OnLineJournalRead();
            *result = 0;
            return true;
        case WM_SIZE:
            m_layout.Apply(m_hWnd);
            *result = 0;
            return true;
        case WM_GETMINMAXINFO:
            m_layout.LimitTracking(*reinterpret_cast<MINMAXINFO*>(lParam));
            *result = 0;
            return true;
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header == nullptr || header->idFrom != IDC_JOURNAL_LIST) return false;
            switch (header->code) {
                case LVN_GETDISPINFOW:
                    OnGetDisplayInfo(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
                    break;
                case LVN_ITEMCHANGED:
                    UpdateButtons();
                    break;
                case NM_DBLCLK:
                    OnDetails();
                    break;
                default:
                    return false;
            }
            *result = 0;
            return true;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == EN_CHANGE && LOWORD(wParam) == IDC_JOURNAL_FILTER &&
                m_lineSetup) {
                StartLineRead();
                *result = 0;
                return true;
            }
            if (HIWORD(wParam) != BN_CLICKED)
                return CDialog::OnWndMsg(message, wParam, lParam, result);
            switch (LOWORD(wParam)) {
                case IDC_JOURNAL_SHOW_LOCAL:
                    ShowView(false);
                    break;
                case IDC_JOURNAL_SHOW_LINE:
                    ShowView(true);
                    break;
                case IDC_JOURNAL_DETAILS:
                    OnDetails();
                    break;
                case IDC_JOURNAL_RESTORE:
                    OnRestore();
                    break;
                case IDC_JOURNAL_SAVE:
                    OnSave();
                    break;
                case IDOK:
                    // Enter on the list: the selected entry's details, never the window's end.
                    OnDetails();
                    break;
                default:
                    return CDialog::OnWndMsg(message, wParam, lParam, result);
            }
            *result = 0;
            return true;
        default:
            return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
}

void CJournalDlg::WorkerChanged(bool journalMayHaveGrown) {
    if (journalMayHaveGrown) {
        if (m_loader.Running()) {
            m_readAgain = true;
        } else {
            StartReading();
        }
    }
    UpdateButtons();
}

void CJournalDlg::StartReading() {
    if (m_loader.Running()) {
        m_readAgain = true;
        return;
    }
    m_localStatus = m_loader.Start(m_hWnd, WM_JOURNAL_READ)
                        ? kReadingText
                        : L"Das Protokoll l\u00E4sst sich gerade nicht lesen: kein Thread frei.";
    ShowStatus();
}

void CJournalDlg::OnJournalRead() {
    CJournalLoader::Result read = m_loader.Take();
    const std::wstring file = JournalFilePath(m_journal.Folder());
    std::optional<std::string> selectedId;
    if (const std::size_t selected =
            m_showingLine ? std::string_view::npos : EntryAt(m_list.GetSelectedItem());
        selected != std::string_view::npos) {
        selectedId = std::string(m_index->EntryId(selected));
    }

    std::wstring status;
    if (read.read && read.index) {
        m_index = std::move(read.index);
        m_parsed.clear();
        const std::size_t count = m_index->EntryCount();
        if (!m_showingLine) {
            m_list.SetVirtualItemCount(static_cast<int>(count));
            int reselect = -1;
            for (std::size_t entry = 0; selectedId && entry < count; ++entry) {
                if (m_index->EntryId(entry) == *selectedId)
                    reselect = static_cast<int>(count - 1 - entry);
            }
            m_list.SelectOnly(reselect);
        }
        status = EntryCountText(count) + L" in \u201E" + file + L"\u201C.";
        if (m_index->SkippedLines() > 0)
            status += L" " + JournalSkippedLinesText(file, m_index->SkippedLines());
    } else {
        status = L"Das Protokoll \u201E" + file + L"\u201C l\u00E4sst sich nicht lesen: " +
                 JournalProblemText(read.problem);
        // Said once in a box: an empty list alone would look like a journal without entries.
        if (!m_readOnce)
            MessageBox(status.c_str(), L"Pelvaro \u2013 Protokoll", MB_OK | MB_ICONWARNING);
    }
    m_readOnce = true;
    m_localStatus = status;
    ShowStatus();
    if (!m_showingLine) ::InvalidateRect(m_list.GetSafeHwnd(), nullptr, FALSE);
    if (m_readAgain) {
        m_readAgain = false;
        StartReading();
    }
    UpdateButtons();
}

void CJournalDlg::ShowView(bool showLine) {
    if (!m_lineSetup) return;
    m_showLocalButton.SendMessage(BM_SETCHECK, showLine ? BST_UNCHECKED : BST_CHECKED);
    m_showLineButton.SendMessage(BM_SETCHECK, showLine ? BST_CHECKED : BST_UNCHECKED);
    m_filterEdit.EnableWindow(showLine);
    if (showLine == m_showingLine) {
        // "Linie" once more: the line is tried again, as after a failure.
        if (showLine && !m_lineReader.Running()) StartLineRead();
        return;
    }
    m_showingLine = showLine;
    m_list.SelectOnly(-1);
    SetColumns();
    m_list.SetVirtualItemCount(
        static_cast<int>(showLine ? m_lineRows->size() : m_index->EntryCount()));
    ::InvalidateRect(m_list.GetSafeHwnd(), nullptr, FALSE);
    // A line that failed is tried again when its view is asked for.
    if (showLine && m_lineState.Unreachable() && !m_lineReader.Running()) StartLineRead();
    ShowStatus();
    UpdateButtons();
}

void CJournalDlg::SetColumns() {
    if (m_showingLine) {
        m_list.InsertColumn(kStationAt, kStationColumn.title, LVCFMT_LEFT,
                            ScaleForWindowDpi(m_hWnd, kStationColumn.width));
    } else {
        m_list.SendMessage(LVM_DELETECOLUMN, kStationAt);
    }
}

int CJournalDlg::ColumnCount() const {
    return m_showingLine ? kColumnCount + 1 : kColumnCount;
}

void CJournalDlg::StartLineRead() {
    if (!m_lineSetup) return;
    if (m_lineReader.Running()) {
        m_lineReadAgain = true;
        return;
    }
    const int length = ::GetWindowTextLengthW(m_filterEdit.GetSafeHwnd());
    std::wstring typed(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
    typed.resize(static_cast<std::size_t>(
        ::GetWindowTextW(m_filterEdit.GetSafeHwnd(), typed.data(), length + 1)));
    const std::size_t first = typed.find_first_not_of(L" \t");
    typed = first == std::wstring::npos
                ? std::wstring()
                : typed.substr(first, typed.find_last_not_of(L" \t") - first + 1);
    LineJournalRequest request;
    request.connectionString = ConnectionStringOf(*m_lineSetup);
    request.loginTimeout = m_lineSetup->loginTimeout;
    request.filter.newestAtMost = kLineEntriesShown;
    if (std::string bytes; !typed.empty()) {
        // A text with no 8-bit form is in no serial number: it can match nothing.
        request.filter.typed = m_codec.Encode(typed, bytes) ? LineTextOf(bytes) : "\x01";
    }
    const std::string typedRead = request.filter.typed;
    if (!m_lineReader.Start(std::move(request), m_hWnd, WM_LINE_JOURNAL_READ)) {
        m_lineStatus =
            L"Das Protokoll der Linie l\u00E4sst sich gerade nicht lesen: kein Thread "
            L"frei.";
        ShowStatus();
        return;
    }
    m_lineTypedRead = typedRead;
    // Until the line first gives its rows the view says it is being read; after that it shows
    // the rows it has until the new ones come.
    if (!m_lineReadOnce) m_lineStatus = kLineReadingText;
    ShowStatus();
    UpdateButtons();
}

void CJournalDlg::OnLineJournalRead() {
    LineJournalResult read = m_lineReader.Take();
    m_lineState.Read(read.failure);
    ShowLineState();
    if (m_lineReadAgain) {
        // Read for a filter that has changed since, or before new lines came: dropped.
        m_lineReadAgain = false;
        StartLineRead();
        return;
    }
    if (read.failure) {
        // What can be shown is this PC's journal: the window goes back to it, and the line's
        // rows read before are no longer shown as the line's; a later "Linie" reads anew.
        m_lineReadOnce = false;
        m_lineRows = std::make_shared<const std::vector<CentralJournalRow>>();
        ShowView(false);
        UpdateButtons();
        return;
    }
    m_lineReadOnce = true;
    std::optional<std::string> selectedId;
    if (const CentralJournalRow* selected =
            m_showingLine ? LineRowAt(m_list.GetSelectedItem()) : nullptr) {
        selectedId = selected->journalId + "/" + selected->record.entry.id;
    }
    m_lineRows = std::make_shared<const std::vector<CentralJournalRow>>(std::move(read.read.rows));
    m_lineMore = read.read.moreMatch;
    m_lineUnread = read.read.unreadLines;
    m_lineStatus =
        LineEntriesText(m_lineRows->size(), m_lineMore, m_lineUnread, !m_lineTypedRead.empty());
    if (m_showingLine) {
        const std::size_t count = m_lineRows->size();
        m_list.SetVirtualItemCount(static_cast<int>(count));
        int reselect = -1;
        for (std::size_t at = 0; selectedId && at < count; ++at) {
            const CentralJournalRow& row = (*m_lineRows)[at];
            if (row.journalId + "/" + row.record.entry.id == *selectedId)
                reselect = static_cast<int>(count - 1 - at);
        }
        m_list.SelectOnly(reselect);
        ::InvalidateRect(m_list.GetSafeHwnd(), nullptr, FALSE);
    }
    ShowStatus();
    UpdateButtons();
}

void CJournalDlg::ShowStatus() {
    const std::wstring& status = m_showingLine ? m_lineStatus : m_localStatus;
    ::SetWindowTextW(m_status.GetSafeHwnd(), status.c_str());
}

void CJournalDlg::ShowLineState() {
    if (!m_lineSetup) return;
    ::SetWindowTextW(m_lineStateText.GetSafeHwnd(),
                     m_lineState.Text(StationName(*m_lineSetup)).c_str());
}

std::size_t CJournalDlg::EntryAt(int row) const {
    const std::size_t count = m_index->EntryCount();
    if (m_showingLine || row < 0 || static_cast<std::size_t>(row) >= count)
        return std::string_view::npos;
    return count - 1 - static_cast<std::size_t>(row);
}

const CentralJournalRow* CJournalDlg::LineRowAt(int row) const {
    const std::size_t count = m_lineRows->size();
    if (!m_showingLine || row < 0 || static_cast<std::size_t>(row) >= count) return nullptr;
    return &(*m_lineRows)[count - 1 - static_cast<std::size_t>(row)];
}

const JournalRecord* CJournalDlg::RecordAt(int row) const {
    if (m_showingLine) {
        const CentralJournalRow* lineRow = LineRowAt(row);
        return lineRow != nullptr ? &lineRow->record : nullptr;
    }
    const std::size_t entry = EntryAt(row);
    if (entry == std::string_view::npos) return nullptr;
    auto found = m_parsed.find(entry);
    if (found == m_parsed.end()) found = m_parsed.emplace(entry, m_index->Record(entry)).first;
    return found->second ? &*found->second : nullptr;
}

const JournalRecord* CJournalDlg::SelectedRecord() const {
    return RecordAt(m_list.GetSelectedItem());
}

std::wstring CJournalDlg::CellText(const JournalRecord& record, int column) const {
    const JournalEntry& entry = record.entry;
    switch (column) {
        case 0:
            return LocalTimeText(entry.time);
        case 1:
            return Widened(entry.program);
        case 2:
            return JournalActionText(entry.action);
        case 3:
            return JournalPortText(entry.port);
        case 4:
            return JournalDeviceText(entry.deviceKind);
        case 5:
            return m_codec.Decode(entry.read.serialNumber) + L" \u2192 " +
                   m_codec.Decode(entry.write.serialNumber);
        case 6:
            return m_codec.Decode(entry.read.description) + L" \u2192 " +
                   m_codec.Decode(entry.write.description);
        case 7:
            return JournalOutcomeText(record);
        default:
            return {};
    }
}

void CJournalDlg::OnGetDisplayInfo(NMLVDISPINFOW& info) {
    LVITEMW& item = info.item;
    if (item.iSubItem < 0 || item.iSubItem >= ColumnCount()) return;
    if (m_showingLine) {
        const CentralJournalRow* row = LineRowAt(item.iItem);
        if (row == nullptr) return;
        if (item.mask & LVIF_TEXT) {
            if (item.iSubItem == kStationAt) {
                m_cell = FromUtf8(row->station);
            } else {
                m_cell = CellText(row->record,
                                  item.iSubItem > kStationAt ? item.iSubItem - 1 : item.iSubItem);
            }
            HandOver(m_cell, item);
        }
        if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0)
            item.iImage = JournalNeedsAttention(row->record) ? 0 : I_IMAGENONE;
        return;
    }
    if (EntryAt(item.iItem) == std::string_view::npos) return;
    // Scrolling through a large journal parses entry after entry: only the latest are kept.
    constexpr std::size_t kParsedKept = 4096;
    if (m_parsed.size() > kParsedKept) m_parsed.clear();
    const JournalRecord* record = RecordAt(item.iItem);
    if (item.mask & LVIF_TEXT) {
        if (record != nullptr) {
            m_cell = CellText(*record, item.iSubItem);
        } else {
            m_cell = item.iSubItem == kColumnCount - 1 ? kDamagedEntryText : L"";
        }
        HandOver(m_cell, item);
    }
    if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0)
        item.iImage = record == nullptr || JournalNeedsAttention(*record) ? 0 : I_IMAGENONE;
}

void CJournalDlg::UpdateButtons() {
    const JournalRecord* selected = SelectedRecord();
    const auto setEnabled = [](const CWnd& control, bool enabled) {
        if ((control.IsWindowEnabled() != FALSE) != enabled) control.EnableWindow(enabled);
    };
    setEnabled(m_detailsButton, selected != nullptr);
    // A read of the journal must not run beside the restore's own entry being written.
    setEnabled(m_restoreButton, selected != nullptr && JournalCanBeUndone(*selected) &&
                                    m_restorer.CanRestore() && !m_loader.Running());
    const bool anyShown = m_showingLine ? !m_lineRows->empty() : m_index->EntryCount() != 0;
    setEnabled(m_saveButton, anyShown && !m_saveJob.Running());
}

void CJournalDlg::OnDetails() {
    const JournalRecord* selected = SelectedRecord();
    if (selected == nullptr) return;
    // A copy: the journal may be read anew while the details are open.
    CJournalEntryDlg details(this, *selected, m_codec);
    details.DoModal();
}

void CJournalDlg::OnRestore() {
    const JournalRecord* selected = SelectedRecord();
    if (selected == nullptr || !JournalCanBeUndone(*selected) || !m_restorer.CanRestore() ||
        m_loader.Running()) {
        return;
    }
    // A copy: the question's loop may see the journal read anew. A line's entry is written back
    // as this PC's own: the main dialog finds it in the line's journal by its id.
    const JournalRecord record = *selected;
    m_restorer.RestoreJournalEntry(m_hWnd, record);
    UpdateButtons();
}

void CJournalDlg::OnSave() {
    if (m_showingLine) {
        SaveLineEntries();
        return;
    }
    if (m_index->EntryCount() == 0) return;
    std::optional<std::string> serialOnly;
    if (const JournalRecord* selected = SelectedRecord()) {
        const std::string serial = selected->entry.write.serialNumber;
        const std::wstring serialText = m_codec.Decode(serial);
        const win::UniqueWinResource<PopupMenuTraits> menu(::CreatePopupMenu());
        if (!menu) return;
        ::AppendMenuW(menu.Get(), MF_STRING, kSaveAll, L"Ganzes Protokoll \u2026");
        ::AppendMenuW(menu.Get(), MF_STRING, kSaveSerial,
                      (L"Nur Seriennummer " + serialText + L" \u2026").c_str());
        RECT button{};
        ::GetWindowRect(m_saveButton.GetSafeHwnd(), &button);
        const auto chosen =
            static_cast<UINT>(::TrackPopupMenu(menu.Get(), TPM_RETURNCMD | TPM_LEFTBUTTON,
                                               button.left, button.bottom, 0, m_hWnd, nullptr));
        if (chosen == 0) return;
        if (chosen == kSaveSerial) serialOnly = serial;
    }
    const std::wstring name =
        serialOnly ? L"pelvaro-protokoll-" + SafeFileName(m_codec.Decode(*serialOnly)) + L".csv"
                   : L"pelvaro-protokoll.csv";
    const std::optional<std::wstring> path = AskCsvPath(m_hWnd, name);
    if (!path) return;

    // The journal as the window has it now, even if it is read anew while the file is written;
    // parsed and written on a thread of its own, since a station's journal takes seconds.
    JournalQuery query;
    if (serialOnly) query.serialNumbers.push_back(*serialOnly);
    const std::shared_ptr<const CJournalIndex> index = m_index;
    const IAnsiCodec& codec = m_codec;
    StartSaving(*path, [index, query, &codec](const ByteSink& sink) {
        const std::vector<JournalRecord> saved = index->Records(query);
        WriteJournalCsv(saved, codec, sink);
        return saved.size();
    });
}

void CJournalDlg::SaveLineEntries() {
    if (m_lineRows->empty()) return;
    const std::optional<std::wstring> path = AskCsvPath(m_hWnd, L"pelvaro-linie.csv");
    if (!path) return;
    // The rows shown, oldest first with their stations, as "protokoll --zentral --csv" writes
    // them.
    const std::shared_ptr<const std::vector<CentralJournalRow>> rows = m_lineRows;
    const IAnsiCodec& codec = m_codec;
    StartSaving(*path, [rows, &codec](const ByteSink& sink) {
        std::vector<JournalRecord> records;
        std::vector<std::string> stations;
        records.reserve(rows->size());
        stations.reserve(rows->size());
        for (const CentralJournalRow& row : *rows) {
            records.push_back(row.record);
            stations.push_back(row.station);
        }
        WriteJournalCsv(records, codec, sink, &stations);
        return records.size();
    });
}

void CJournalDlg::StartSaving(const std::wstring& path,
                              std::function<std::size_t(const ByteSink&)> produce) {
    if (m_saveJob.Running()) return;
    m_saveResult = {};
    m_saveResult.path = path;
    SaveResult& result = m_saveResult;
    const bool started = m_saveJob.Start(
        [produce = std::move(produce), &result] {
            try {
                result.written = WriteWholeFile(
                    result.path, [&](const ByteSink& sink) { result.entries = produce(sink); },
                    result.problem);
            } catch (const std::exception&) {
                result.written = false;
                result.problem = L"Die Datei \u201E" + result.path +
                                 L"\u201C lie\u00DF sich nicht schreiben: zu wenig Speicher.";
            }
        },
        m_hWnd, WM_JOURNAL_SAVED);
    if (!started) {
        MessageBox(L"Das Protokoll l\u00E4sst sich gerade nicht speichern: kein Thread frei.",
                   L"Pelvaro \u2013 Protokoll", MB_OK | MB_ICONERROR);
        return;
    }
    ::SetWindowTextW(m_status.GetSafeHwnd(), L"Protokoll wird gespeichert \u2026");
    UpdateButtons();
}

void CJournalDlg::OnJournalSaved() {
    m_saveJob.Finish();
    UpdateButtons();
    if (!m_saveResult.written) {
        ShowStatus();
        MessageBox(m_saveResult.problem.c_str(), L"Pelvaro \u2013 Protokoll", MB_OK | MB_ICONERROR);
        return;
    }
    const std::wstring status = L"Gespeichert: \u201E" + m_saveResult.path + L"\u201C (" +
                                EntryCountText(m_saveResult.entries) + L").";
    ::SetWindowTextW(m_status.GetSafeHwnd(), status.c_str());
}
