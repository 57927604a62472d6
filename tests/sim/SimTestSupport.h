#pragma once
// Shared pieces of the simulator tests: a transcript kept in memory.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Device.h"

namespace devsim {

// Keeps every entry; safe to read from the test thread while the simulator's thread writes.
class MemoryLog final : public EventLog {
public:
    void Write(const Entry& entry) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.push_back(entry);
        m_changed.notify_all();
    }
    std::vector<Entry> Entries() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    // Entries of one event kind ("rx", "tx", ...), optionally of one port.
    std::vector<Entry> Events(const std::string& event, int port = 0) const {
        std::vector<Entry> found;
        for (const Entry& entry : Entries())
            if (entry["event"] == event && (port == 0 || entry.value("port", 0) == port))
                found.push_back(entry);
        return found;
    }
    // Waits until the predicate holds for the entries (true) or the time is up (false).
    bool WaitFor(const std::function<bool(const std::vector<Entry>&)>& predicate,
                 std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return predicate(m_entries); });
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::vector<Entry> m_entries;
};

// Counts entries with the given event (and port, when not 0).
inline std::size_t CountEvents(const std::vector<Entry>& entries, const std::string& event,
                               int port = 0) {
    std::size_t count = 0;
    for (const Entry& entry : entries)
        if (entry["event"] == event && (port == 0 || entry.value("port", 0) == port)) ++count;
    return count;
}

}  // namespace devsim
