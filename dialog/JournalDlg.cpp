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
#include "LocalTime.h"
#include "UniqueWinResource.h"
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

// The save button's menu when an entry is selected; TrackPopupMenu returns 0 for no choice.
constexpr UINT kSaveAll = 1;
constexpr UINT kSaveSerial = 2;

constexpr const wchar_t* kReadingText = L"Protokoll wird gelesen \u2026";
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

void CJournalDlg::LineForwarded() {}

void CJournalDlg::DoDataExchange() {
    BindControl(IDC_JOURNAL_LIST, m_list);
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
    m_layout.Add(m_hWnd, IDC_JOURNAL_LIST,
                 CAnchorLayout::kStretchWidth | CAnchorLayout::kStretchHeight);
    for (const int button : {IDC_JOURNAL_DETAILS, IDC_JOURNAL_RESTORE, IDC_JOURNAL_SAVE})
        m_layout.Add(m_hWnd, button, CAnchorLayout::kFollowBottom);
    m_layout.Add(m_hWnd, IDCANCEL, CAnchorLayout::kFollowRight | CAnchorLayout::kFollowBottom);

    StartReading();
    UpdateButtons();
    return TRUE;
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
            if (HIWORD(wParam) != BN_CLICKED)
                return CDialog::OnWndMsg(message, wParam, lParam, result);
            switch (LOWORD(wParam)) {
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
    if (!m_loader.Start(m_hWnd, WM_JOURNAL_READ)) {
        ::SetWindowTextW(m_status.GetSafeHwnd(),
                         L"Das Protokoll l\u00E4sst sich gerade nicht lesen: kein Thread frei.");
        return;
    }
    ::SetWindowTextW(m_status.GetSafeHwnd(), kReadingText);
}

void CJournalDlg::OnJournalRead() {
    CJournalLoader::Result read = m_loader.Take();
    const std::wstring file = JournalFilePath(m_journal.Folder());
    std::optional<std::string> selectedId;
    if (const std::size_t selected = EntryAt(m_list.GetSelectedItem());
        selected != std::string_view::npos) {
        selectedId = std::string(m_index->EntryId(selected));
    }

    std::wstring status;
    if (read.read && read.index) {
        m_index = std::move(read.index);
        m_parsed.clear();
        const std::size_t count = m_index->EntryCount();
        m_list.SetVirtualItemCount(static_cast<int>(count));
        int reselect = -1;
        for (std::size_t entry = 0; selectedId && entry < count; ++entry) {
            if (m_index->EntryId(entry) == *selectedId)
                reselect = static_cast<int>(count - 1 - entry);
        }
        m_list.SelectOnly(reselect);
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
    ::SetWindowTextW(m_status.GetSafeHwnd(), status.c_str());
    ::InvalidateRect(m_list.GetSafeHwnd(), nullptr, FALSE);
    if (m_readAgain) {
        m_readAgain = false;
        StartReading();
    }
    UpdateButtons();
}

std::size_t CJournalDlg::EntryAt(int row) const {
    const std::size_t count = m_index->EntryCount();
    if (row < 0 || static_cast<std::size_t>(row) >= count) return std::string_view::npos;
    return count - 1 - static_cast<std::size_t>(row);
}

const JournalRecord* CJournalDlg::RecordAt(int row) const {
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
    if (EntryAt(item.iItem) == std::string_view::npos || item.iSubItem < 0 ||
        item.iSubItem >= kColumnCount) {
        return;
    }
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
    setEnabled(m_saveButton, m_index->EntryCount() != 0 && !m_saveJob.Running());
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
    // A copy: the question's loop may see the journal read anew.
    const JournalRecord record = *selected;
    m_restorer.RestoreJournalEntry(m_hWnd, record);
    UpdateButtons();
}

void CJournalDlg::OnSave() {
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

    if (m_saveJob.Running()) return;
    // The journal as the window has it now, even if it is read anew while the file is written;
    // parsed and written on a thread of its own, since a station's journal takes seconds.
    JournalQuery query;
    if (serialOnly) query.serialNumbers.push_back(*serialOnly);
    m_saveResult = {};
    m_saveResult.path = *path;
    const std::shared_ptr<const CJournalIndex> index = m_index;
    const IAnsiCodec& codec = m_codec;
    SaveResult& result = m_saveResult;
    const bool started = m_saveJob.Start(
        [index, query, &codec, &result] {
            try {
                const std::vector<JournalRecord> saved = index->Records(query);
                result.entries = saved.size();
                result.written = WriteWholeFile(
                    result.path, [&](const ByteSink& sink) { WriteJournalCsv(saved, codec, sink); },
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
        MessageBox(m_saveResult.problem.c_str(), L"Pelvaro \u2013 Protokoll", MB_OK | MB_ICONERROR);
        return;
    }
    const std::wstring status = L"Gespeichert: \u201E" + m_saveResult.path + L"\u201C (" +
                                EntryCountText(m_saveResult.entries) + L").";
    ::SetWindowTextW(m_status.GetSafeHwnd(), status.c_str());
}
