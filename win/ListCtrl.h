#pragma once
// A list view in report mode bound to a dialog control. Every operation is a message to the
// control, so a worker thread may call it: the control's own thread carries it out.
#include <windows.h>

#include <commctrl.h>

#include <string>

#include "Wnd.h"

class CListCtrl : public CWnd {
public:
    int InsertColumn(int column, const wchar_t* title, int format, int width) const;
    BOOL DeleteAllItems() const;
    int InsertItem(int item, const wchar_t* text) const;
    BOOL SetItemText(int item, int subItem, const wchar_t* text) const;
    std::wstring GetItemText(int item, int subItem) const;
    int GetItemCount() const;
    // A list that holds no items of its own (LVS_OWNERDATA): how many rows it shows; it asks
    // its parent for each text as it draws it.
    void SetVirtualItemCount(int count) const;
    // The selected row, or -1.
    int GetSelectedItem() const;
    void SelectOnly(int item) const;
    void SetExtendedStyle(DWORD style) const;
};
