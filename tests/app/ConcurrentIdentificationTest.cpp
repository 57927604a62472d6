// The engine that identifies several ports at once: the bound on threads, a thread that cannot
// be started, the stop, and every result handed over on the calling thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "ConcurrentIdentification.h"
#include "ScriptedIdentifier.h"

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

namespace {

// Records what it hears and on which thread.
class RecordingListener : public IIdentificationListener {
public:
    void AttemptEnded(std::size_t portIndex) override {
        NoteThread();
        attempts.push_back(portIndex);
    }
    void PortDone(std::size_t portIndex, const PortIdentification& outcome) override {
        NoteThread();
        done.push_back(portIndex);
        outcomes.push_back(outcome);
        if (stopAfterFirstDone) stop = true;
    }
    bool StopRequested() override {
        NoteThread();
        return stop.load();
    }

    // Filled without a lock: they rely on the engine calling the listener on one thread, which
    // `callsFromOtherThreads` checks.
    std::vector<std::size_t> attempts;
    std::vector<std::size_t> done;
    std::vector<PortIdentification> outcomes;
    // Atomic because tests set it inside `onIdentify`, which may run on a worker, while the engine
    // asks for it on the calling thread.
    std::atomic<bool> stop{false};
    bool stopAfterFirstDone = false;
    int callsFromOtherThreads = 0;

private:
    void NoteThread() {
        if (std::this_thread::get_id() != caller) ++callsFromOtherThreads;
    }
    // Taken at construction, so a test must create its listener on the same thread that calls the
    // engine.
    std::thread::id caller = std::this_thread::get_id();
};

// Consecutive numbers: PortsFrom(6, 3) gives Com(6), Com(7) and Com(8).
std::vector<PortName> PortsFrom(std::int32_t first, int count) {
    std::vector<PortName> ports;
    for (int i = 0; i < count; ++i) ports.push_back(Com(first + i));
    return ports;
}

TEST(ConcurrentIdentification, EveryPortOnceResultsAndAttemptsOnTheCallingThread) {
    ScriptedIdentifiers identifiers;
    // A device path among the COM ports: every port is known by its name alone.
    const PortName path = NamedPort("/dev/ttyUSB0");
    identifiers.typesByPort = {{Com(3), kDeviceTypeRadioStick}, {path, kDeviceTypeConfigTool}};
    identifiers.attemptsReported = 2;
    RecordingListener listener;
    const std::vector<PortName> ports{Com(3), Com(4), path};

    EXPECT_TRUE(IdentifyPortsConcurrently(identifiers, ports, listener));

    EXPECT_THAT(identifiers.AskedPorts(), ElementsAre(Com(3), Com(4), path));
    // Identifications run side by side and may finish in any order, so the indexes are compared as
    // a set.
    EXPECT_THAT(listener.done, UnorderedElementsAreArray({0u, 1u, 2u}));
    // Three ports with two attempts reported for each: 3 x 2 = 6.
    EXPECT_EQ(listener.attempts.size(), 6u);
    ASSERT_EQ(listener.outcomes.size(), 3u);
    for (const PortIdentification& outcome : listener.outcomes) {
        // Matched by port, not by position, since the outcomes stand in the order of finishing.
        // Com(4) has no scripted type, so it must come back as a failure with kDeviceTypeNone.
        const std::uint32_t expected = outcome.port == Com(3) ? kDeviceTypeRadioStick
                                       : outcome.port == path ? kDeviceTypeConfigTool
                                                              : kDeviceTypeNone;
        EXPECT_EQ(FAILED(outcome.result), expected == kDeviceTypeNone) << outcome.port.Text();
        EXPECT_EQ(outcome.type, expected) << outcome.port.Text();
    }
    EXPECT_EQ(listener.callsFromOtherThreads, 0);
}

TEST(ConcurrentIdentification, AtMostSixteenAtOnceTheRestInWaves) {
    ScriptedIdentifiers identifiers;
    std::mutex mutex;
    std::condition_variable changed;
    int active = 0;
    int mostActive = 0;
    // Each identification holds its place until sixteen have been running at the same time (or
    // every port has been started), so the bound is reached if the engine allows it.
    identifiers.onIdentify = [&](const PortName&) {
        std::unique_lock<std::mutex> hold(mutex);
        // Counted under the mutex; the wait below releases it, which lets the next identification
        // in to raise the count further.
        mostActive = std::max(mostActive, ++active);
        changed.notify_all();
        // `mostActive` never falls, so once sixteen have met, the later ones pass without waiting.
        // The time limit turns an engine that runs fewer at once into a failed expectation instead
        // of a hang.
        const bool reached = changed.wait_for(hold, std::chrono::seconds(30), [&] {
            return mostActive >= 16 || identifiers.AskedPorts().size() == 40;
        });
        EXPECT_TRUE(reached);
        --active;
    };
    RecordingListener listener;

    EXPECT_TRUE(IdentifyPortsConcurrently(identifiers, PortsFrom(1, 40), listener));

    // Exactly sixteen: less would mean the places are not all used, more that the bound is broken.
    // The other 24 of the 40 ports have to wait for a place.
    EXPECT_EQ(mostActive, 16);
    EXPECT_EQ(listener.done.size(), 40u);
    EXPECT_EQ(identifiers.AskedPorts(), PortsFrom(1, 40));
}

TEST(ConcurrentIdentification, PortWithoutAThreadIsIdentifiedOnTheCallingThread) {
    ScriptedIdentifiers identifiers;
    identifiers.typesByPort = {{Com(7), kDeviceTypeHandUnit}};
    std::mutex mutex;
    // Sized beforehand, so each identification fills a slot of its own and the vector never grows
    // while threads use it.
    std::vector<std::thread::id> identifyingThreads(3);
    identifiers.onIdentify = [&](const PortName& port) {
        std::lock_guard<std::mutex> hold(mutex);
        // The port number less 6 is the slot: Com(6) goes to 0, Com(7) to 1, Com(8) to 2.
        identifyingThreads[static_cast<std::size_t>(port.ComNumber().value_or(6) - 6)] =
            std::this_thread::get_id();
    };
    int starts = 0;
    const ThreadStarter refusingTheSecond = [&starts](std::function<void()> body) {
        // Refuses just the second start, which falls to Com(7), the second port in the list; the
        // starts before and after it succeed.
        if (++starts == 2) {
            // The error std::thread itself throws when the system cannot give it another thread.
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(body));
    };
    RecordingListener listener;

    EXPECT_TRUE(
        IdentifyPortsConcurrently(identifiers, PortsFrom(6, 3), listener, {}, refusingTheSecond));

    EXPECT_THAT(identifiers.AskedPorts(), ElementsAre(Com(6), Com(7), Com(8)));
    EXPECT_EQ(listener.done.size(), 3u);
    // Com(7) ran here, on the thread that called the engine. Com(8) still got a thread, so one
    // refusal does not end the attempts to start others.
    EXPECT_EQ(identifyingThreads[1], std::this_thread::get_id());
    EXPECT_NE(identifyingThreads[0], std::this_thread::get_id());
    EXPECT_NE(identifyingThreads[2], std::this_thread::get_id());
    for (const PortIdentification& outcome : listener.outcomes) {
        if (outcome.port == Com(7)) {
            EXPECT_EQ(outcome.type, kDeviceTypeHandUnit);
        }
    }
}

TEST(ConcurrentIdentification, StopWithoutThreadsAbortsThePortInHandAndOpensNoOther) {
    ScriptedIdentifiers identifiers;
    identifiers.attemptsReported = 4;
    RecordingListener listener;
    // The user closes while the first port is being identified, before its first attempt ends.
    identifiers.onIdentify = [&listener](const PortName&) { listener.stop = true; };
    const ThreadStarter neverAThread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };

    EXPECT_FALSE(
        IdentifyPortsConcurrently(identifiers, PortsFrom(1, 5), listener, {}, neverAThread));

    // One port of the five: the stop is seen before a second is opened.
    EXPECT_THAT(identifiers.AskedPorts(), ElementsAre(Com(1)));
    EXPECT_EQ(identifiers.AbortCalls(), 1);
    // Aborted after its first attempt, not run through all four.
    EXPECT_TRUE(listener.attempts.empty());
    // The port in hand was cut short, so it is not reported as done either.
    EXPECT_TRUE(listener.done.empty());
    EXPECT_EQ(listener.callsFromOtherThreads, 0);
}

TEST(ConcurrentIdentification, StopAbortsEveryRunningIdentificationAndStartsNoMore) {
    ScriptedIdentifiers identifiers;
    // Scripted to hold until they are aborted, so the call below can return in time only if the
    // engine aborts all three.
    identifiers.waitForAbortOn = {Com(1), Com(2), Com(3)};
    RecordingListener listener;
    // The close comes while the first three wait for their answers.
    identifiers.onIdentify = [&](const PortName& port) {
        // Com(3) takes the last of the three places, so at the stop Com(4) to Com(6) are still
        // waiting for one.
        if (port == Com(3)) listener.stop = true;
    };
    IdentificationLimits limits;
    limits.maxConcurrent = 3;

    // False tells the caller that the run was stopped and its results are incomplete.
    EXPECT_FALSE(IdentifyPortsConcurrently(identifiers, PortsFrom(1, 6), listener, limits));

    EXPECT_THAT(identifiers.AskedPorts(), ElementsAre(Com(1), Com(2), Com(3)));
    EXPECT_EQ(identifiers.AbortedWhileWaiting(), 3);
    EXPECT_TRUE(listener.done.empty()) << "results after the stop are not handed on";
}

TEST(ConcurrentIdentification, NoPortsNothingStarted) {
    ScriptedIdentifiers identifiers;
    RecordingListener listener;
    // An empty list counts as a run completed, not as one stopped, hence true.
    EXPECT_TRUE(IdentifyPortsConcurrently(identifiers, {}, listener));
    EXPECT_TRUE(identifiers.AskedPorts().empty());
}

}  // namespace
