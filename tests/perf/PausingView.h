#pragma once
// The dialog's view without a window: the scan's pauses are real, everything else is dropped.
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "SilentView.h"
#include "TimeTally.h"

namespace perf {

// The silent view with the scan's pauses real and its messages counted.
class PausingView final : public SilentView {
public:
    explicit PausingView(TimeTally& tally) : m_tally(tally) {}

    void ShowMessage(const std::wstring&, const std::wstring&, std::uint32_t) override {
        ++messages;
    }
    void Sleep(std::uint32_t milliseconds) override {
        const Clock::time_point start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        m_tally.AddPause(milliseconds, Clock::now() - start);
    }

    int messages = 0;

private:
    TimeTally& m_tally;
};

}  // namespace perf
