#pragma once
// The main dialog as the workflows see it: every call sends a window message to a control (the
// user-interface thread carries it out while the worker waits) or shows a message box owned by
// the dialog. The rows reach the list's cells in the list's words (CListCellsView).
#include "AnsiCodec.h"
#include "ListCellsView.h"
#include "ListCtrl.h"
#include "ProgressCtrl.h"
#include "Wnd.h"

class CDialogDeviceView final : public CListCellsView {
public:
    CDialogDeviceView(const CWnd& dialog, const CListCtrl& deviceList,
                      const CProgressCtrl& totalProgress, const CProgressCtrl& deviceProgress,
                      const IAnsiCodec& codec)
        : CListCellsView(codec),
          m_dialog(dialog),
          m_deviceList(deviceList),
          m_totalProgress(totalProgress),
          m_deviceProgress(deviceProgress) {}

    void DeleteAllItems() override { m_deviceList.DeleteAllItems(); }
    void InsertItem(int row, const std::wstring& text) override {
        m_deviceList.InsertItem(row, text.c_str());
    }
    void SetItemText(int row, int column, const std::wstring& text) override {
        m_deviceList.SetItemText(row, column, text.c_str());
    }
    void SetTotalRange(int lower, int upper) override { m_totalProgress.SetRange(lower, upper); }
    void SetTotalPos(int position) override { m_totalProgress.SetPos(position); }
    void SetDeviceRange(int lower, int upper) override { m_deviceProgress.SetRange(lower, upper); }
    void SetDevicePos(int position) override { m_deviceProgress.SetPos(position); }
    void ShowMessage(const std::wstring& text, const std::wstring& caption,
                     std::uint32_t style) override {
        m_dialog.MessageBox(text.c_str(), caption.c_str(), style);
    }
    void Sleep(std::uint32_t milliseconds) override { ::Sleep(milliseconds); }
    // The dialog's close reaches the workflows as the session's stop.
    bool CloseRequested() override { return false; }

private:
    const CWnd& m_dialog;
    const CListCtrl& m_deviceList;
    const CProgressCtrl& m_totalProgress;
    const CProgressCtrl& m_deviceProgress;
};
