/*
 * Fills the dialog once, in OnInitDialog, from the record handed to the constructor. The heading
 * joins parts of the entry with the outcome of the whole record; the list gets one row for each
 * field that JournalEntryFields returns. Nothing here changes the record afterwards.
 */
#include "JournalEntryDlg.h"

#include <utility>

#include "Dpi.h"
#include "JournalTexts.h"
#include "LocalTime.h"
#include "resource.h"

namespace {

// Widths are unscaled; OnInitDialog fits them to the window's DPI as it inserts the columns.
struct FieldColumn {
    const wchar_t* title;
    int width;
};
constexpr FieldColumn kFieldColumns[] = {
    {L"Feld", 105},        {L"gelesen", 125}, {L"geschrieben", 125}, {L"zur\u00FCckgelesen", 125},
    {L"Unterschied", 100},
};

// Shown where a field has no read-back, which keeps it apart from one read back as empty text.
constexpr const wchar_t* kNoReadBack = L"\u2013";

// Both flags give "geändert, weicht ab", the second alone "weicht ab" without the comma, neither
// an empty cell.
std::wstring DifferenceText(const JournalFieldRow& row) {
    std::wstring text;
    if (row.changedByWrite) text = L"ge\u00E4ndert";
    if (row.readBackDiffers) text += std::wstring(text.empty() ? L"" : L", ") + L"weicht ab";
    return text;
}

}  // namespace

// The dialog keeps a record of its own, so the caller's may go meanwhile; the codec is only
// referenced and must outlive the dialog.
CJournalEntryDlg::CJournalEntryDlg(CWnd* parent, JournalRecord record, const IAnsiCodec& codec)
    : CDialog(IDD_JOURNAL_ENTRY, parent), m_record(std::move(record)), m_codec(codec) {}

void CJournalEntryDlg::DoDataExchange() {
    BindControl(IDC_ENTRY_FIELDS, m_fields);
}

BOOL CJournalEntryDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    const JournalEntry& entry = m_record.entry;
    const std::wstring heading =
        L"Eintrag " + std::wstring(entry.id.begin(), entry.id.end()) + L"\n" +
        LocalTimeText(entry.time) + L" \u2013 " + JournalActionText(entry.action) + L" \u2013 " +
        JournalPortText(entry.port) + L" \u2013 " + JournalOutcomeText(m_record);
    ::SetDlgItemTextW(m_hWnd, IDC_ENTRY_ID, heading.c_str());

    m_fields.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    int column = 0;
    for (const FieldColumn& fieldColumn : kFieldColumns) {
        m_fields.InsertColumn(column++, fieldColumn.title, LVCFMT_LEFT,
                              ScaleForWindowDpi(m_hWnd, fieldColumn.width));
    }
    int row = 0;
    for (const JournalFieldRow& field : JournalEntryFields(m_record, m_codec)) {
        m_fields.InsertItem(row, field.name.c_str());
        m_fields.SetItemText(row, 1, field.read.c_str());
        m_fields.SetItemText(row, 2, field.written.c_str());
        m_fields.SetItemText(row, 3, field.readBack ? field.readBack->c_str() : kNoReadBack);
        m_fields.SetItemText(row, 4, DifferenceText(field).c_str());
        ++row;
    }
    return TRUE;
}
