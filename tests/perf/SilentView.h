#pragma once
// A view that shows nothing and does not pause: for work a benchmark prepares or measures
// without the scan's pauses and messages.
#include <cstdint>
#include <string>

#include "DeviceView.h"

namespace perf {

class SilentView : public IDeviceView {
public:
    void ShowMessage(const std::wstring&, const std::wstring&, std::uint32_t) override {}
    void Sleep(std::uint32_t) override {}
    bool CloseRequested() override { return false; }
};

}  // namespace perf
