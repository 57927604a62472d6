/*
 * Runs a dialog template modally on top of a modeless window. DoModal passes its object to
 * DialogProc, which ties it to the window at WM_INITDIALOG and sends later messages to OnWndMsg.
 * EndDialog only records the result and sets m_ending; the loop in DoModal sees the flag, and the
 * window is destroyed there.
 */
#include "Dialog.h"

#include "WinApp.h"

namespace {

// For these messages a dialog procedure returns the result itself instead of through
// DWLP_MSGRESULT.
bool ReturnsResultDirectly(UINT message) {
    switch (message) {
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON:
        case WM_INITDIALOG:
            return true;
        default:
            return false;
    }
}

}  // namespace

CDialog::CDialog(UINT templateId, CWnd* parent) : m_templateId(templateId), m_parent(parent) {}

INT_PTR CDialog::DoModal() {
    const HWND owner = m_parent != nullptr ? m_parent->GetSafeHwnd() : nullptr;
    // Reset before creation, because OnInitDialog runs inside CreateDialogParamW and may already
    // call EndDialog.
    m_ending = false;
    m_result = -1;
    const HWND window =
        ::CreateDialogParamW(GetResourceInstance(), MAKEINTRESOURCEW(m_templateId), owner,
                             &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
    if (window == nullptr) return -1;

    // EnableWindow returns nonzero if the window was disabled before. An owner that was already
    // disabled is therefore not enabled at the end.
    const bool ownerWasEnabled = owner != nullptr && !::EnableWindow(owner, FALSE);
    if (!m_ending) ::ShowWindow(window, SW_SHOWNORMAL);

    MSG message;
    while (!m_ending) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        // On an error the loop stops, and the result stays -1 unless EndDialog has set one.
        if (got == -1) break;
        if (got == 0) {
            // WM_QUIT belongs to the loop outside ours: leave it there.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        // Messages for the thread's other windows skip the dialog's handling but are still
        // dispatched here.
        if (IsOwnMessage(message) && PreTranslateMessage(&message)) continue;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }

    // Re-enable the owner before this window goes, so the owner gets the activation back.
    if (ownerWasEnabled) ::EnableWindow(owner, TRUE);
    if (owner != nullptr && ::GetActiveWindow() == window) ::SetActiveWindow(owner);
    ::DestroyWindow(window);
    // Cleared after DestroyWindow, since the messages it sends still reach OnWndMsg, which may
    // need the handle.
    m_hWnd = nullptr;
    return m_result;
}

// The window is left standing, so the handler that calls this can go on using it and its controls.
void CDialog::EndDialog(INT_PTR result) {
    m_result = result;
    m_ending = true;
    // Wake the loop if it waits in GetMessage.
    if (m_hWnd != nullptr) ::PostMessageW(m_hWnd, WM_NULL, 0, 0);
}

BOOL CDialog::PreTranslateMessage(MSG* message) {
    // This call dispatches the messages it accepts, so DoModal must not dispatch them a second
    // time.
    return ::IsDialogMessageW(m_hWnd, message);
}

bool CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM /*lParam*/, LRESULT* result) {
    switch (message) {
        case WM_COMMAND:
            // The low word is the control's id. Esc also arrives as IDCANCEL through the dialog
            // manager, so an override that wants to keep the dialog open must handle these ids
            // before calling this one.
            if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
                EndDialog(LOWORD(wParam));
                *result = 0;
                return true;
            }
            return false;
        case WM_CLOSE:
            EndDialog(IDCANCEL);
            *result = 0;
            return true;
        default:
            return false;
    }
}

BOOL CDialog::OnInitDialog() {
    DoDataExchange();
    return TRUE;
}

// Needs m_hWnd, so it works from OnInitDialog onwards but not in a constructor.
void CDialog::BindControl(int id, CWnd& control) const {
    control.Attach(::GetDlgItem(m_hWnd, id));
}

bool CDialog::IsOwnMessage(const MSG& message) const {
    return message.hwnd == m_hWnd || (message.hwnd != nullptr && ::IsChild(m_hWnd, message.hwnd));
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    CDialog* dialog = nullptr;
    if (message == WM_INITDIALOG) {
        // This is the object DoModal passed at creation; storing it in the window lets later
        // messages find it.
        dialog = reinterpret_cast<CDialog*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        // Set before OnInitDialog, which looks up the controls through this handle.
        dialog->m_hWnd = window;
        return dialog->OnInitDialog();
    }
    dialog = reinterpret_cast<CDialog*>(::GetWindowLongPtrW(window, DWLP_USER));
    if (dialog == nullptr) return FALSE;  // messages before WM_INITDIALOG (WM_SETFONT and such)

    LRESULT result = 0;
    if (!dialog->OnWndMsg(message, wParam, lParam, &result)) return FALSE;
    if (ReturnsResultDirectly(message)) return static_cast<INT_PTR>(result);
    ::SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
    return TRUE;
}
