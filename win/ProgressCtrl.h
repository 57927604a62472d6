#pragma once
// A progress bar bound to a dialog control.
#include <windows.h>

#include <commctrl.h>

#include "Wnd.h"

class CProgressCtrl : public CWnd {
public:
    // PBM_SETRANGE carries 16-bit bounds; wider ones go by PBM_SETRANGE32 so they are not cut.
    void SetRange(int lower, int upper) const {
        if (lower >= 0 && upper >= 0 && lower <= 0xFFFF && upper <= 0xFFFF) {
            SendMessage(PBM_SETRANGE, 0, MAKELPARAM(lower, upper));
        } else {
            SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(lower), static_cast<LPARAM>(upper));
        }
    }
    int SetPos(int position) const {
        return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(position)));
    }
};
