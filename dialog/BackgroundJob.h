#pragma once
// One piece of work on a thread of its own, for a window that must not wait for it: when the
// work is over, `message` is posted to the window, whose handler then calls Finish. One job at a
// time; the destructor waits for a job still running, since its work may use what the window
// owns.
#include <windows.h>

#include <functional>
#include <thread>

class CBackgroundJob {
public:
    CBackgroundJob() = default;
    ~CBackgroundJob() { Finish(); }
    CBackgroundJob(const CBackgroundJob&) = delete;
    CBackgroundJob& operator=(const CBackgroundJob&) = delete;

    // Starts `work` unless a job runs; false then, or when no thread could be started. `work`
    // must not throw.
    bool Start(std::function<void()> work, HWND window, UINT message);
    bool Running() const { return m_thread.joinable(); }
    // After the message: the thread has ended or ends at once; what the work wrote may be read.
    void Finish() {
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
};
