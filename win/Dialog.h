#pragma once
// A dialog from a template, run modally by a message loop of its own, so that every message for
// the dialog and its controls passes PreTranslateMessage before it is dispatched. While it runs,
// its owner (if any) is disabled, as a modal dialog's owner must be.
#include <windows.h>

#include "Wnd.h"

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);

    // Creates the dialog, runs it until EndDialog, destroys it; the value given to EndDialog, or
    // -1 when the dialog could not be created.
    INT_PTR DoModal();
    // Ends the modal loop after the message being handled; callable only on the dialog's thread.
    void EndDialog(INT_PTR result);
    bool IsEnding() const { return m_ending; }

protected:
    // Binds the control members to the template's controls (by id).
    virtual void DoDataExchange() {}
    // Sees every message for the dialog and its controls before dispatch; true swallows it.
    // The default gives the dialog manager its keyboard handling.
    virtual BOOL PreTranslateMessage(MSG* message);
    // The dialog's handlers: true when handled, with the result in *result. Messages left
    // unhandled get the system's default dialog handling.
    virtual bool OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    // WM_INITDIALOG: binds the controls; true lets the system set the focus.
    virtual BOOL OnInitDialog();

    void BindControl(int id, CWnd& control) const;

private:
    static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool IsOwnMessage(const MSG& message) const;

    UINT m_templateId;
    CWnd* m_parent;
    bool m_ending = false;
    INT_PTR m_result = -1;
};
