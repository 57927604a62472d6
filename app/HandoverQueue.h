#pragma once
// Hands events from worker threads to the one thread that acts on them: workers push, the
// receiving thread takes everything queued, waiting a bounded time for the first event.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

template <typename Event>
class CHandoverQueue {
public:
    void Push(Event event) {
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_events.push_back(std::move(event));
        }
        m_arrived.notify_one();
    }

    // Everything queued, after waiting at most `timeout` for the first event.
    std::deque<Event> TakeAll(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_arrived.wait_for(hold, timeout, [this] { return !m_events.empty(); });
        return std::exchange(m_events, {});
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::deque<Event> m_events;
};
