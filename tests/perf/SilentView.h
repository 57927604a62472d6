#pragma once
// A view that shows nothing and does not pause: for work a benchmark prepares or measures
// without the scan's pauses and messages.
#include <cstdint>
#include <string>

#include "DeviceView.h"

namespace perf {

class SilentView : public IDeviceView {
public:
    void DeleteAllItems() override {}
    void InsertItem(int, const std::wstring&) override {}
    void SetItemText(int, int, const std::wstring&) override {}
    void SetTotalRange(int, int) override {}
    void SetTotalPos(int) override {}
    void SetDeviceRange(int, int) override {}
    void SetDevicePos(int) override {}
    void ShowMessage(const std::wstring&, const std::wstring&, std::uint32_t) override {}
    void Sleep(std::uint32_t) override {}
    bool CloseRequested() override { return false; }
};

}  // namespace perf
