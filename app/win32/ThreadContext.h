#pragma once
// The block every worker gets: filled once during the dialog's initialisation, it lives inside
// the dialog. The worker procedures read only the dialog and reach the rest through it.
class CPelvaroDlg;
class CProgressCtrl;
class CListCtrl;

struct ThreadContext {
    CPelvaroDlg* pDialog = nullptr;
    CProgressCtrl* pTotalProgress = nullptr;
    CProgressCtrl* pDeviceProgress = nullptr;
    CListCtrl* pDeviceList = nullptr;
};
