#pragma once
// The two bars of a scan, moved forward only. The overall bar counts converters whose row is
// complete; the device bar counts identification attempts that have ended over all COM ports.
#include <algorithm>

#include "DeviceView.h"

class CScanBars {
public:
    explicit CScanBars(IDeviceView& view) : m_view(view) {}

    // The scan begins: both bars at their start.
    void Begin(int converterCount) {
        m_view.SetTotalRange(0, converterCount);
        m_view.SetTotalPos(0);
        m_view.SetDevicePos(0);
    }
    void RowComplete() { m_view.SetTotalPos(++m_completeRows); }

    // Identification begins with `attempts` attempts at most (none: the bar goes to its end).
    void BeginIdentification(int attempts) {
        m_deviceEnd = std::max(attempts, 1);
        m_view.SetDeviceRange(0, m_deviceEnd);
        if (attempts == 0) DeviceTo(m_deviceEnd);
    }
    void DeviceTo(int position) {
        if (position <= m_devicePos) return;
        m_devicePos = std::min(position, m_deviceEnd);
        m_view.SetDevicePos(m_devicePos);
    }

private:
    IDeviceView& m_view;
    int m_completeRows = 0;
    int m_devicePos = 0;
    int m_deviceEnd = 0;
};
