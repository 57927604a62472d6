#include "LineForwarder.h"

CLineForwarder::CLineForwarder(ILinePlatform& platform, const IRewriteJournal& journal,
                               std::function<void()> changed,
                               const std::atomic<int>* convertersOpen)
    : m_platform(platform),
      m_journal(journal),
      m_changed(std::move(changed)),
      m_convertersOpen(convertersOpen) {}

CLineForwarder::~CLineForwarder() {
    Stop();
}

void CLineForwarder::Request() {
    std::lock_guard lock(m_mutex);
    if (m_stop.load()) return;
    m_requested = true;
    // Started with the first ask: a program without a line never has the thread.
    if (!m_thread.joinable()) {
        m_thread = std::thread([this] { Run(); });
    } else {
        m_wake.notify_one();
    }
}

void CLineForwarder::Stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable()) m_thread.join();
}

void CLineForwarder::Finish() {
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
        m_wake.notify_one();
    }
    if (m_thread.joinable()) m_thread.join();
    m_stop = true;
}

LineForwarderState CLineForwarder::State() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

void CLineForwarder::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || m_stop.load() || m_finishing; });
        if (m_stop.load() || !m_requested) return;
        m_requested = false;
        lock.unlock();
        LineForwardResult result =
            ForwardToLine(LineSetupOf(m_platform), m_journal,
                          {.now = std::chrono::system_clock::now(), .mayBeginBatch = [this] {
                               return !m_stop.load() && (m_convertersOpen == nullptr ||
                                                         m_convertersOpen->load() == 0);
                           }});
        lock.lock();
        m_state.forwarded = true;
        m_state.sentInAll += result.forwarding.sent;
        if (result.centralFailure) {
            m_state.lastFailure = result.centralFailure;
        } else if (!result.backingOff && result.forwarding.sent > 0) {
            m_state.lastFailure.reset();
        }
        const auto retryAt = result.retryAt;
        const bool linesWait = result.forwarding.waiting > 0;
        m_state.last = std::move(result);
        if (m_changed) {
            lock.unlock();
            m_changed();
            lock.lock();
        }
        // The line failed: tried again once the back-off is over, whoever asks meanwhile.
        if (retryAt && linesWait) {
            m_wake.wait_until(lock, *retryAt, [this] { return m_stop.load() || m_finishing; });
            if (m_stop.load() || m_finishing) return;
            m_requested = true;
        }
    }
}

bool CLineJournalWhileReached::EntriesForChips(const std::vector<std::uint32_t>& chipIds,
                                               std::vector<JournalRecord>& records) {
    const LineForwarderState state = m_forwarder.State();
    if (state.lastFailure || state.last.backingOff) return false;
    return m_line.EntriesForChips(chipIds, records);
}
