/*
 * Turns each list operation into one synchronous message, with a structure on the stack that has
 * to live only until SendMessage returns. Columns come first, then InsertItem makes a row with the
 * text of its first column, and SetItemText fills the other cells of that row. Row and column
 * numbers count from 0.
 */
#include "ListCtrl.h"

#include <vector>

int CListCtrl::InsertColumn(int column, const wchar_t* title, int format, int width) const {
    LVCOLUMNW lvColumn{};
    lvColumn.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    lvColumn.fmt = format;
    lvColumn.cx = width;
    // The same structure serves for reading texts back, so its pointer is not const; on insertion
    // the control only reads through it.
    lvColumn.pszText = const_cast<wchar_t*>(title);
    lvColumn.iSubItem = column;
    return static_cast<int>(SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                                        reinterpret_cast<LPARAM>(&lvColumn)));
}

BOOL CListCtrl::DeleteAllItems() const {
    return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS));
}

// Returns the index the row really got, or -1 on failure. A sorting list may place it elsewhere
// than asked, so use the result for SetItemText.
int CListCtrl::InsertItem(int item, const wchar_t* text) const {
    LVITEMW lvItem{};
    lvItem.mask = LVIF_TEXT;
    lvItem.iItem = item;
    lvItem.pszText = const_cast<wchar_t*>(text);
    return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&lvItem)));
}

BOOL CListCtrl::SetItemText(int item, int subItem, const wchar_t* text) const {
    LVITEMW lvItem{};
    lvItem.iSubItem = subItem;
    lvItem.pszText = const_cast<wchar_t*>(text);
    return static_cast<BOOL>(SendMessage(LVM_SETITEMTEXTW, static_cast<WPARAM>(item),
                                         reinterpret_cast<LPARAM>(&lvItem)));
}

std::wstring CListCtrl::GetItemText(int item, int subItem) const {
    // The control copies at most the buffer size less one and says how many it copied; a text
    // that fills the buffer may have been cut, so ask again with a larger one.
    for (std::size_t size = 256; size <= 65536; size *= 4) {
        std::vector<wchar_t> buffer(size, L'\0');
        LVITEMW lvItem{};
        lvItem.iSubItem = subItem;
        lvItem.pszText = buffer.data();
        lvItem.cchTextMax = static_cast<int>(size);
        const auto copied = static_cast<std::size_t>(SendMessage(
            LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lvItem)));
        // A text of 255 characters gives 255 + 1 = 256, which is not below 256, so it is read
        // again with 1024.
        if (copied + 1 < size) return std::wstring(buffer.data(), copied);
    }
    // Reached when 65535 or more characters were copied even into the largest buffer: the result
    // is empty, not a cut text.
    return {};
}

int CListCtrl::GetItemCount() const {
    return static_cast<int>(SendMessage(LVM_GETITEMCOUNT));
}

void CListCtrl::SetVirtualItemCount(int count) const {
    // LVSICF_NOSCROLL keeps the scroll position when the count changes.
    SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOSCROLL);
}

int CListCtrl::GetSelectedItem() const {
    return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

void CListCtrl::SelectOnly(int item) const {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = 0;
    // Index -1 addresses all rows, so the old selection is gone before the new one is set; a
    // negative `item` stops there and leaves nothing selected.
    SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
    if (item < 0) return;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
    SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(item), FALSE);
}

void CListCtrl::SetExtendedStyle(DWORD style) const {
    // The mask equals the styles, so these are switched on and others stay; with 0 Windows applies
    // the value to all styles and clears them.
    SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, style, style);
}
