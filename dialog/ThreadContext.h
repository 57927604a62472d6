#pragma once
// The block every worker gets: filled once during the dialog's initialisation, it lives inside
// the dialog. The worker procedures read only pDialog and reach the controls through the
// dialog's view (CDialogDeviceView). The three control pointers are filled but read by nothing;
// they stay because the block's shape (four pointers, in this order) is the workers' fixed
// interface.
class CPelvaroDlg;
class CProgressCtrl;
class CListCtrl;

struct ThreadContext {
    CPelvaroDlg* pDialog = nullptr;
    CProgressCtrl* pTotalProgress = nullptr;
    CProgressCtrl* pDeviceProgress = nullptr;
    CListCtrl* pDeviceList = nullptr;
};
