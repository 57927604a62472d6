#pragma once
// The view the station hands to the shared write step: there is no list and no bar, and the
// messages the step shows are kept in its result, from which the station's line reports.
#include "DeviceView.h"

class CQuietView final : public IDeviceView {
public:
    void DeleteAllItems() override {}
    void InsertItem(int, const std::wstring&) override {}
    void SetItemText(int, int, const std::wstring&) override {}
    std::wstring GetItemText(int, int) override { return {}; }
    int GetItemCount() override { return 0; }
    void SetTotalRange(int, int) override {}
    void SetTotalPos(int) override {}
    void SetDeviceRange(int, int) override {}
    void SetDevicePos(int) override {}
    void ShowMessage(const std::wstring&, const std::wstring&, std::uint32_t) override {}
    void Sleep(std::uint32_t) override {}
    bool CloseRequested() override { return false; }
};
