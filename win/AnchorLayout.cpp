/*
 * Records where controls stand in a dialog and places them anew from that record at each resize.
 * Add has to run before Apply, while the dialog has its starting size, because growth is measured
 * against it. Working from the recorded rectangles keeps repeated resizing from adding up errors.
 */
#include "AnchorLayout.h"

void CAnchorLayout::Add(HWND dialog, int controlId, unsigned anchors) {
    const HWND control = ::GetDlgItem(dialog, controlId);
    if (control == nullptr) return;
    RECT client{};
    ::GetClientRect(dialog, &client);
    // Each Add overwrites both sizes, so a resize between two calls would leave earlier rectangles
    // measured against the wrong size.
    m_client = {client.right, client.bottom};
    RECT window{};
    ::GetWindowRect(dialog, &window);
    m_window = {window.right - window.left, window.bottom - window.top};
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    m_controls.push_back({controlId, anchors, rect});
}

void CAnchorLayout::Apply(HWND dialog) const {
    RECT client{};
    ::GetClientRect(dialog, &client);
    // Minimised: the client area is empty, and nothing should move.
    if (client.right == 0 && client.bottom == 0) return;
    // Negative when the dialog has shrunk. Recorded at 400 wide and now 460, it has grown by 60: a
    // control from 300 to 380 moves to 360–440 with kFollowRight, or spans 300–440 with
    // kStretchWidth.
    const int grownX = client.right - m_client.cx;
    const int grownY = client.bottom - m_client.cy;
    const HDWP moves = ::BeginDeferWindowPos(static_cast<int>(m_controls.size()));
    HDWP pending = moves;
    for (const Placed& placed : m_controls) {
        RECT rect = placed.rect;
        if (placed.anchors & kFollowRight) ::OffsetRect(&rect, grownX, 0);
        if (placed.anchors & kFollowBottom) ::OffsetRect(&rect, 0, grownY);
        if (placed.anchors & kStretchWidth) rect.right += grownX;
        if (placed.anchors & kStretchHeight) rect.bottom += grownY;
        const HWND control = ::GetDlgItem(dialog, placed.id);
        const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
        if (pending != nullptr) {
            // The returned handle may differ from the one passed in, so it must replace it.
            pending = ::DeferWindowPos(pending, control, nullptr, rect.left, rect.top,
                                       rect.right - rect.left, rect.bottom - rect.top, flags);
        } else {
            ::SetWindowPos(control, nullptr, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, flags);
        }
    }
    if (pending != nullptr) ::EndDeferWindowPos(pending);
    ::InvalidateRect(dialog, nullptr, TRUE);
}

void CAnchorLayout::LimitTracking(MINMAXINFO& limits) const {
    // Before the first Add the size is zero, and the system's own minimum stays.
    if (m_window.cx <= 0 || m_window.cy <= 0) return;
    limits.ptMinTrackSize.x = m_window.cx;
    limits.ptMinTrackSize.y = m_window.cy;
}
