#pragma once
// The dialog's view without a window: the scan's pauses are real, everything else is dropped.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "DeviceView.h"
#include "TimeTally.h"

namespace perf {

class PausingView final : public IDeviceView {
public:
    explicit PausingView(TimeTally& tally) : m_tally(tally) {}

    void DeleteAllItems() override {}
    void InsertItem(int, const std::wstring&) override {}
    void SetItemText(int, int, const std::wstring&) override {}
    void SetTotalRange(int, int) override {}
    void SetTotalPos(int) override {}
    void SetDeviceRange(int, int) override {}
    void SetDevicePos(int) override {}
    void ShowMessage(const std::wstring&, const std::wstring&, std::uint32_t) override {
        ++messages;
    }
    void Sleep(std::uint32_t milliseconds) override {
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        m_tally.AddPause(milliseconds, Clock::now() - start);
    }
    bool CloseRequested() override { return false; }

    int messages = 0;

private:
    TimeTally& m_tally;
};

}  // namespace perf
