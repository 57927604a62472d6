#pragma once
// Keeps a resizable dialog's controls in place as it is resized: each control keeps its distance
// to the left and top edges, or follows the right or bottom edge, or stretches with it. The
// dialog's size when the controls were added is the least it may be made.
#include <windows.h>

#include <vector>

class CAnchorLayout {
public:
    enum Anchor : unsigned {
        kFollowRight = 1,
        kFollowBottom = 2,
        kStretchWidth = 4,
        kStretchHeight = 8,
    };

    // Remembers the control's place and the dialog's client and window size as they are now.
    void Add(HWND dialog, int controlId, unsigned anchors);
    // WM_SIZE: moves and stretches every control by how far the client area has grown.
    void Apply(HWND dialog) const;
    // WM_GETMINMAXINFO: no smaller than the dialog was made.
    void LimitTracking(MINMAXINFO& limits) const;

private:
    struct Placed {
        int id;
        unsigned anchors;
        RECT rect;  // in client coordinates when added
    };
    std::vector<Placed> m_controls;
    SIZE m_client{};
    SIZE m_window{};
};
