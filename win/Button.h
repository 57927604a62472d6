#pragma once
// A push button bound to a dialog control; the dialog only enables and disables it.
#include "Wnd.h"

class CButton : public CWnd {};
