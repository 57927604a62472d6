// Forwarding to the tests' own PostgreSQL and backing off from a line that is down: a failed
// try is recorded beside the journal, every later forwarding leaves the line alone until the
// back-off is over ("zentrale senden" excepted), and the first batch the line takes ends it.
// The forwarder sends on its own thread and ends at once when asked to, even while it waits.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "JournalEntry.h"
#include "LineForwarder.h"
#include "LineForwarding.h"
#include "MemoryForwardFiles.h"
#include "MemoryJournal.h"
#include "TestPostgres.h"

namespace {

using std::chrono::seconds;
using Clock = std::chrono::system_clock;

// The line's settings naming the test server, or its closed port.
class TestLinePlatform final : public ILinePlatform {
public:
    // The two kinds of platform differ in the port alone, so a failure in the tests comes from the
    // connection and not from other settings. The password is left to libpq's passfile and does
    // not stand in the connection.
    explicit TestLinePlatform(bool reachable) {
        // As a PC's settings name it: the program adds the time-out and the certificate check.
        const PostgresAddress& address = TheTestPostgres().address;
        const int port = reachable ? address.port : TheTestPostgres().closedPort;
        m_connection = "Driver={" + address.driver + "};Server=" + address.server +
                       ";Port=" + std::to_string(port) + ";Database=" + address.database +
                       ";Uid=" + address.user + ";pqopt={sslrootcert=" + address.caFile +
                       " passfile=" + address.passFile + "}";
    }
    CentralSettingsRead ReadSettings() override {
        CentralSettingsRead read;
        read.settings.connection = m_connection;
        read.settings.station = "Forwarder-Test";
        return read;
    }
    IForwardFiles& ForwardFiles() override { return files; }
    std::string ComputerName() override { return "pc"; }
    std::optional<SettingsSourceProblem> StorePassword(const std::string&, bool) override {
        return std::nullopt;
    }
    CMemoryForwardFiles files;

private:
    std::string m_connection;
};

// A void function because FAIL and ASSERT return from it. An ODBC failure is described in words
// first; the last check catches the other kinds of failure.
void SetUpSchema(ILinePlatform& platform) {
    const LineSchemaResult made = SetUpLineSchema(LineSetupOf(platform));
    if (made.failure)
        if (const auto* failure = std::get_if<OdbcFailure>(&*made.failure))
            FAIL() << Describe(*failure);
    ASSERT_FALSE(made.failure.has_value());
}

// The journal is built on the store, so the store has to be declared first: members are built in
// this order and destroyed in reverse.
struct TestJournal {
    CMemoryJournalStore store;
    CFileJournal journal{store, "pelvaro-cli", "1.0.0"};

    // Appends two lines per write, an entry and its outcome. The outcome takes entry.id after
    // Append because the test sets no id itself; building it earlier would leave the outcome
    // without its entry.
    void Write(int writes) {
        for (int i = 0; i < writes; ++i) {
            JournalEntry entry;
            entry.action = JournalAction::Rewrite;
            entry.read.serialNumber = "FT" + std::to_string(i);
            entry.write.serialNumber = "QV" + std::to_string(i);
            JournalProblem problem;
            ASSERT_TRUE(journal.Append(entry, problem));
            JournalOutcomeLine outcome;
            outcome.entryId = entry.id;
            outcome.outcome = JournalOutcome::Checked;
            ASSERT_TRUE(journal.AppendOutcome(outcome, problem));
        }
    }
};

// The delay is 5 s doubled for each further failure: the sixth gives 160 s, the seventh would give
// 320 s and is held at 300 s. The largest count must give the same limit and not overflow while
// doubling.
TEST(LineRetryDelayTest, DoublesFromFiveSecondsToFiveMinutes) {
    const std::pair<std::uint32_t, seconds> cases[] = {
        {0, seconds(0)},   {1, seconds(5)},   {2, seconds(10)},   {3, seconds(20)},
        {6, seconds(160)}, {7, seconds(300)}, {40, seconds(300)}, {UINT32_MAX, seconds(300)}};
    for (const auto& [attempts, delay] : cases)
        EXPECT_EQ(LineRetryDelay(attempts), delay) << attempts;
}

// The fields are bytes forwarded, failed tries and the time of the last failure. One failure waits
// 5 s, so one 6 s ago is over. A failure an hour ahead of now can only mean the clock was changed,
// and waiting for it would hold the line back for an hour.
TEST(LineRetryDelayTest, AClockSetBackIsNotWaitedOut) {
    const Clock::time_point now = Clock::now();
    const std::int64_t nowSeconds =
        std::chrono::duration_cast<seconds>(now.time_since_epoch()).count();
    EXPECT_FALSE(LineRetryAt({0, 0, 0}, now).has_value());
    EXPECT_TRUE(LineRetryAt({0, 1, nowSeconds}, now).has_value());
    EXPECT_FALSE(LineRetryAt({0, 1, nowSeconds - 6}, now).has_value()) << "over";
    EXPECT_FALSE(LineRetryAt({0, 1, nowSeconds + 3600}, now).has_value()) << "clock set back";
}

// Time is passed in with the attempt, so the back-off is stepped through without sleeping. The
// mark in the files carries the state from call to call; ForwardToLine gets nothing else from the
// earlier tries.
TEST(LineBackOffTest, ALineDownIsLeftAloneUntilTheBackOffIsOverAndTheFirstBatchEndsIt) {
    TestJournal journal;
    journal.Write(2);
    TestLinePlatform down(false);
    const Clock::time_point start = Clock::now();
    const auto at = [&](int secondsLater) {
        return ForwardAttempt{.now = start + seconds(secondsLater)};
    };

    const LineForwardResult failed = ForwardToLine(LineSetupOf(down), journal.journal, at(0));
    ASSERT_TRUE(failed.centralFailure.has_value());
    EXPECT_EQ(failed.forwarding.waiting, 4u);
    EXPECT_EQ(down.files.Mark().failedAttempts, 1u);
    ASSERT_TRUE(failed.retryAt.has_value());
    EXPECT_EQ(std::chrono::duration_cast<seconds>(*failed.retryAt - start), seconds(5));

    // Three seconds in, the 5 s are not over. Not trying must leave the count at 1, or asking
    // often would lengthen the back-off by itself.
    const LineForwardResult waited = ForwardToLine(LineSetupOf(down), journal.journal, at(3));
    EXPECT_TRUE(waited.backingOff);
    EXPECT_FALSE(waited.centralFailure.has_value()) << "not tried";
    EXPECT_EQ(waited.forwarding.waiting, 4u);
    EXPECT_EQ(down.files.Mark().failedAttempts, 1u);

    // Past the 5 s the line is tried again; the second failure makes the next wait 10 s.
    const LineForwardResult again = ForwardToLine(LineSetupOf(down), journal.journal, at(6));
    EXPECT_FALSE(again.backingOff);
    EXPECT_TRUE(again.centralFailure.has_value());
    EXPECT_EQ(down.files.Mark().failedAttempts, 2u);

    // At second 7 the line would still be left alone until about second 16. The try by hand goes
    // ahead anyway, and its failure counts like any other: the third, with a wait of 20 s.
    ForwardAttempt byHand = at(7);
    byHand.evenWhileBackingOff = true;
    EXPECT_TRUE(ForwardToLine(LineSetupOf(down), journal.journal, byHand).centralFailure);
    EXPECT_EQ(down.files.Mark().failedAttempts, 3u);

    // The line back, the same files: the back-off still holds, the hand-made try sends all.
    TestLinePlatform up(true);
    SetUpSchema(up);
    // The journal id and the mark are carried over, so the reachable line meets the state the
    // failures left: three failed tries, the last at second 7.
    up.files.id = down.files.id;
    up.files.Save(down.files.Mark());
    EXPECT_TRUE(ForwardToLine(LineSetupOf(up), journal.journal, at(8)).backingOff);
    byHand = at(8);
    byHand.evenWhileBackingOff = true;
    const LineForwardResult sent = ForwardToLine(LineSetupOf(up), journal.journal, byHand);
    EXPECT_FALSE(sent.centralFailure.has_value());
    EXPECT_EQ(sent.forwarding.sent, 4u);
    // The success clears the count, so second 9 is free although the last back-off would have run
    // to about second 27.
    EXPECT_EQ(up.files.Mark().failedAttempts, 0u);
    EXPECT_FALSE(ForwardToLine(LineSetupOf(up), journal.journal, at(9)).backingOff);
}

// Told of each forwarding's end, to wait for it.
struct Forwardings {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;

    void Ended() {
        std::lock_guard lock(mutex);
        ++count;
        ended.notify_all();
    }
    // Waits for a total since the start and not for the next end. A forwarding that ended before
    // the wait began is still seen, because the count is checked under the lock first. Returns
    // false after two minutes, so a stuck forwarder fails the test instead of hanging it.
    bool WaitFor(int total) {
        std::unique_lock lock(mutex);
        return ended.wait_for(lock, std::chrono::minutes(2), [&] { return count >= total; });
    }
};

TEST(LineForwarderTest, SendsOnItsOwnThreadWhatWaitsWhenAsked) {
    TestJournal journal;
    journal.Write(3);
    TestLinePlatform up(true);
    SetUpSchema(up);
    // Declared before the forwarder, whose callback uses it, so that it is destroyed after the
    // forwarder has ended.
    Forwardings forwardings;
    CLineForwarder forwarder(up, journal.journal, [&] { forwardings.Ended(); });
    forwarder.Request();
    ASSERT_TRUE(forwardings.WaitFor(1));
    LineForwarderState state = forwarder.State();
    // sentInAll adds up over the forwarder's life: three writes make 6 lines, one more makes 8,
    // the last makes 10.
    EXPECT_EQ(state.sentInAll, 6u);
    EXPECT_EQ(state.last.forwarding.waiting, 0u);

    journal.Write(1);
    forwarder.Request();
    ASSERT_TRUE(forwardings.WaitFor(2));
    state = forwarder.State();
    EXPECT_EQ(state.sentInAll, 8u);
    EXPECT_FALSE(state.lastFailure.has_value());

    // A program that ends sends what it asked for last.
    journal.Write(1);
    forwarder.Request();
    // Finish has to return after the last lines are sent, since the state is read right after it
    // with no wait for the callback.
    forwarder.Finish();
    EXPECT_EQ(forwarder.State().sentInAll, 10u);
}

TEST(LineForwarderTest, NoBatchBeginsWhileAConverterIsOpen) {
    TestJournal journal;
    journal.Write(2);
    TestLinePlatform up(true);
    SetUpSchema(up);
    Forwardings forwardings;
    // The forwarder gets a pointer to this counter, so it too must outlive the forwarder.
    std::atomic<int> convertersOpen = 1;
    CLineForwarder forwarder(
        up, journal.journal, [&] { forwardings.Ended(); }, &convertersOpen);
    forwarder.Request();
    // The forwarding still runs to its end and calls back; it just begins no batch while the
    // counter is 1. With no failure recorded there is no back-off, so the next request can send at
    // once.
    ASSERT_TRUE(forwardings.WaitFor(1));
    LineForwarderState state = forwarder.State();
    EXPECT_EQ(state.sentInAll, 0u);
    EXPECT_EQ(state.last.forwarding.waiting, 4u);
    EXPECT_FALSE(state.last.centralFailure.has_value())
        << "waiting for the converter is no failure";
    EXPECT_EQ(up.files.Mark().failedAttempts, 0u);

    // Lowering the counter is followed by a new request; the test does not count on the forwarder
    // noticing the change by itself.
    convertersOpen = 0;
    forwarder.Request();
    ASSERT_TRUE(forwardings.WaitFor(2));
    EXPECT_EQ(forwarder.State().sentInAll, 4u);
}

// A single failure starts a wait of 5 s, and the test ends the forwarder within it. The inner
// scope runs the destructor, after which the mark and the count can be read with no thread still
// working on them.
TEST(LineForwarderTest, ALineDownIsNamedAndTheForwarderEndsWhileItWaitsToTryAgain) {
    TestJournal journal;
    journal.Write(1);
    TestLinePlatform down(false);
    Forwardings forwardings;
    {
        CLineForwarder forwarder(down, journal.journal, [&] { forwardings.Ended(); });
        forwarder.Request();
        ASSERT_TRUE(forwardings.WaitFor(1));
        const LineForwarderState state = forwarder.State();
        EXPECT_TRUE(state.lastFailure.has_value());
        EXPECT_EQ(state.last.forwarding.waiting, 2u);
        EXPECT_TRUE(state.last.retryAt.has_value());
        // Asks while it backs off are one ask, answered once the back-off is over.
        forwarder.Request();
        forwarder.Request();
    }  // ends here, without waiting out the back-off
    // Still one failure and one ended forwarding: the two requests made during the back-off were
    // not tried on the way out.
    EXPECT_EQ(down.files.Mark().failedAttempts, 1u);
    EXPECT_EQ(forwardings.count, 1);

    // Finishing does not wait out the back-off either, nor tries the line again.
    CLineForwarder finishing(down, journal.journal, [&] { forwardings.Ended(); });
    // The new forwarder reads the same files, so it finds the failure recorded by the first and
    // backs off without trying the line. That forwarding also calls back, which brings the total
    // to 2.
    finishing.Request();
    ASSERT_TRUE(forwardings.WaitFor(2));
    EXPECT_TRUE(finishing.State().last.backingOff);
    finishing.Request();
    finishing.Finish();
    EXPECT_EQ(down.files.Mark().failedAttempts, 1u);
}

}  // namespace
