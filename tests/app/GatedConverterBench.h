#pragma once
// The in-memory bench with gates: a worker that reaches a gated operation waits there until the
// test opens the gate, so a test can act while a scan is surely running.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ConverterLibrarySource.h"
#include "InMemoryConverterBench.h"

class GatedConverterBench : public InMemoryConverterBench {
public:
    enum class Gate { None, DeviceCount, EepromRead };

    void CloseGate(Gate gate) {
        std::lock_guard lock(m_mutex);
        m_gate = gate;
    }
    void OpenGate() {
        {
            std::lock_guard lock(m_mutex);
            m_gate = Gate::None;
        }
        m_changed.notify_all();
    }
    // True once a worker waits at the gate.
    bool WaitForWaiter(std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, deadline, [this] { return m_waiting > 0; });
    }

    int Waiting() {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

    FtStatus GetDeviceCount(std::uint32_t* count) override {
        Pass(Gate::DeviceCount);
        return InMemoryConverterBench::GetDeviceCount(count);
    }
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& data) override {
        Pass(Gate::EepromRead);
        return InMemoryConverterBench::ReadEeprom(handle, data);
    }

private:
    void Pass(Gate gate) {
        std::unique_lock lock(m_mutex);
        if (m_gate != gate) return;
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this, gate] { return m_gate != gate; });
        --m_waiting;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Gate m_gate = Gate::None;
    int m_waiting = 0;
};

// Hands the dialog a fixed library, or none with a reason.
class FixedLibrarySource : public IConverterLibrarySource {
public:
    explicit FixedLibrarySource(IConverterLibrary* library, std::wstring problem = {})
        : m_library(library), m_problem(std::move(problem)) {}
    IConverterLibrary* Acquire(std::wstring& problem) override {
        if (m_library == nullptr) problem = m_problem;
        return m_library;
    }

private:
    IConverterLibrary* m_library;
    std::wstring m_problem;
};
