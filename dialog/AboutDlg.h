#pragma once
// The about box: the template alone; OK, Escape and the close button end it.
#include "Dialog.h"
#include "resource.h"

class CAboutDlg : public CDialog {
public:
    explicit CAboutDlg(CWnd* parent = nullptr) : CDialog(IDD_ABOUTBOX, parent) {}
};
