#pragma once
// Sends the journal's waiting lines to the line on a thread of its own, so neither a front-end's
// thread nor the station's next converter ever waits for the line's database. Asked after a
// converter is closed (never between its opening and its closing); asks that come while it
// sends, or while the PC backs off from a line that failed, are one ask. After a failure it
// tries again by itself once the back-off is over.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "LineForwarding.h"

// What the forwarder knows of the line, as of its last forwarding.
struct LineForwarderState {
    bool forwarded = false;  // false: no forwarding has ended yet
    LineForwardResult last;  // the last forwarding's result (lineSetUp false: no line)
    // Why the line failed at this program's last try of it; none once it took a batch again.
    std::optional<CentralFailure> lastFailure;
    std::size_t sentInAll = 0;
};

class CLineForwarder {
public:
    // `changed` is told, on the forwarder's thread, after each forwarding. While
    // `convertersOpen` counts an open converter, no batch begins: what waits goes with the
    // next ask.
    CLineForwarder(ILinePlatform& platform, const IRewriteJournal& journal,
                   std::function<void()> changed = {},
                   const std::atomic<int>* convertersOpen = nullptr);
    ~CLineForwarder();
    CLineForwarder(const CLineForwarder&) = delete;
    CLineForwarder& operator=(const CLineForwarder&) = delete;

    // Forwarding is wanted soon; returns at once.
    void Request();
    // No batch begins after this; waits for the one being sent, then the thread ends.
    void Stop();
    // The forwarding being sent or asked for is sent whole (none is begun while the PC backs
    // off), then the thread ends: a program that ends sends what it journaled last.
    void Finish();
    LineForwarderState State() const;

private:
    void Run();

    ILinePlatform& m_platform;
    const IRewriteJournal& m_journal;
    std::function<void()> m_changed;
    const std::atomic<int>* m_convertersOpen;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_requested = false;
    bool m_finishing = false;
    std::atomic<bool> m_stop = false;
    LineForwarderState m_state;
    std::thread m_thread;
};

// The line's journal as the dialog's session asks it. A restore the user asked for always asks
// the line; the offers after each scan ask it only while the forwarder has not found it down,
// so a scan's end never waits out a connect time-out for a line known to be down.
class CLineJournalWhileReached final : public ILineJournal {
public:
    CLineJournalWhileReached(ILineJournal& line, const CLineForwarder& forwarder)
        : m_line(line), m_forwarder(forwarder) {}

    bool EntriesFor(const std::string& serialNumber, const std::string& entryId,
                    std::vector<JournalRecord>& records) override {
        return m_line.EntriesFor(serialNumber, entryId, records);
    }
    bool EntriesForChips(const std::vector<std::uint32_t>& chipIds,
                         std::vector<JournalRecord>& records) override;

private:
    ILineJournal& m_line;
    const CLineForwarder& m_forwarder;
};
