// The station on a listing as Windows gives it: a converter is listed with the serial number it
// was plugged in with until it is plugged in again, one whose COM port is open may be listed
// without a serial number, and a listing may fail now and then.
#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "StationHarness.h"

namespace {

using StationListingTest = StationHarness;

// Asks the bench itself what it lists at an index, which can differ from the serial number the
// converter now holds. It returns a value, so it checks with EXPECT: a failed status marks the
// test as failed and the caller goes on with whatever the string holds.
std::string ListedSerial(InMemoryConverterBench& bench, std::uint32_t index) {
    std::string serial;
    EXPECT_EQ(bench.GetDeviceSerialNumber(index, serial), FT_OK);
    return serial;
}

// With twenty rounds after the line, the line itself does not stop the run; the twenty-first count
// after it does. Those rounds give the station time to take the converter a second time if it
// mistook it for a new one.
TEST_F(StationListingTest, AWrittenConverterStillListedUnderItsOldSerialIsDoneAndNotNew) {
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    const StationRun run = RunUntilLines(1, 20);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::WrittenAndChecked);
    EXPECT_EQ(run.converters[0].serialAfter, "QV5K2M8A");
    // The EEPROM holds QV5K2M8A by now, but this bench setting keeps listing the name from
    // plugging in, so the station has to know the old name as one it has finished with.
    EXPECT_EQ(ListedSerial(bench, 0), "FT5K2M8A");
    EXPECT_EQ(library.programCalls, 1);
    EXPECT_EQ(identifiers.AskedPorts(), (std::vector<PortName>{Com(51)}));
}

// Here FT5K2M8A vanishes from the listing and QV5K2M8A appears without anything being plugged in.
// A single line shows that the station reported neither a pulled-out converter nor a new one.
TEST_F(StationListingTest, WhereTheListingShowsTheNewSerialAtOnceTheConverterIsNotNewEither) {
    bench.SetListing({.listsCurrentSerial = true});
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    const StationRun run = RunUntilLines(1, 20);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::WrittenAndChecked);
    EXPECT_EQ(ListedSerial(bench, 0), "QV5K2M8A");
    EXPECT_EQ(library.programCalls, 1);
}

TEST_F(StationListingTest, AConverterListedWithoutSerialWhileItsDeviceIsAskedStaysTheSame) {
    bench.SetListing({.openPortListsNoSerial = true});
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    // The device answers once the station has listed the converter without its serial number
    // for some rounds; then its port is closed, as the identification closes it.
    std::mutex mutex;
    // The identification runs on its own thread in this test and blocks until the station has made
    // its rounds. On the station's thread it would hold up the very rounds it waits for. The mutex
    // guards portOpen and roundsWhileOpen, which both threads use.
    std::condition_variable roundSignal;
    bool portOpen = false;
    int roundsWhileOpen = 0;
    identifiers.onIdentify = [&](const PortName& port) {
        std::unique_lock<std::mutex> hold(mutex);
        bench.SetComPortOpen(port.ComNumber().value_or(-1), true);
        portOpen = true;
        // Waiting releases the mutex, so the round hook can count. The thirty seconds are a bound:
        // a station that makes no rounds fails the test here instead of hanging it.
        EXPECT_TRUE(roundSignal.wait_for(hold, std::chrono::seconds(30),
                                         [&] { return roundsWhileOpen >= 3; }));
        portOpen = false;
        bench.SetComPortOpen(port.ComNumber().value_or(-1), false);
    };
    // Runs before the count of its round, so when the third call signals, two counts have already
    // gone through with the port open.
    onRound = [&] {
        std::lock_guard<std::mutex> hold(mutex);
        if (!portOpen) return;
        ++roundsWhileOpen;
        roundSignal.notify_all();
    };
    const StationRun run = RunUntilLines(1, 20);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::WrittenAndChecked);
    // More than three is possible, as further rounds may pass between the signal and the waiting
    // thread taking the mutex again.
    EXPECT_GE(roundsWhileOpen, 3);
    EXPECT_EQ(library.programCalls, 1);
    EXPECT_EQ(identifiers.AskedPorts(), (std::vector<PortName>{Com(51)}));
}

TEST_F(StationListingTest, AConverterStillListedWithoutSerialAfterItsDeviceAnsweredIsWrittenLater) {
    bench.SetListing({.openPortListsNoSerial = true});
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    // Identification and rounds now share one thread, so the plain variables below need no lock,
    // and the port is left open when the device's answer comes back.
    IdentifyOnTheStationsThread();
    // The port is seen closed only some rounds after the device answered.
    bool opened = false;
    int roundsSince = 0;
    identifiers.onIdentify = [&](const PortName& port) {
        bench.SetComPortOpen(port.ComNumber().value_or(-1), true);
        opened = true;
    };
    onRound = [&] {
        // The equality closes the port once, at the third count after it was opened, while the
        // counter runs on.
        if (opened && ++roundsSince == 3) bench.SetComPortOpen(51, false);
    };
    const StationRun run = RunUntilLines(1);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::WrittenAndChecked);
    // The line stops the run, so three or more rounds show that the converter was still waiting
    // for its write when the port closed.
    EXPECT_GE(roundsSince, 3);
    EXPECT_EQ(library.programCalls, 1);
}

// Identification has to run on the station's thread here: otherwise a round of the watch could use
// up the one failure before the station gets to its write.
TEST_F(StationListingTest, AListingThatFailsBeforeTheWriteIsAskedAgainAtTheNextRound) {
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    IdentifyOnTheStationsThread();
    // The next listing after the device answered is the one before the write.
    identifiers.onIdentify = [&](const PortName&) { library.countFailures = 1; };
    const StationRun run = RunUntilLines(1);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::WrittenAndChecked);
    // Zero shows that the failing count really took place; without this check the test would also
    // pass if no listing were asked before the write.
    EXPECT_EQ(library.countFailures, 0);
    EXPECT_EQ(run.watchFailures, 0) << "it failed before the write, not in a round";
    EXPECT_EQ(library.programCalls, 1);
}

TEST_F(StationListingTest, AWrittenConverterPluggedInAgainIsListedAnewAndAlreadyRight) {
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    bench.AddConverter(Converter("A7QX4T1N", "FT232R USB UART", 52));
    // Once both are written, the first is pulled out and, a round later, plugged in again.
    ConverterState written;
    int roundsOut = 0;
    onLine = [&](const StationConverter&) {
        if (seen.size() != 2) return;
        // Copied before the removal and after the write, so the state that is plugged in again
        // carries the new serial number.
        written = bench.Converter(0);
        bench.RemoveConverter(0);
    };
    onRound = [&] {
        // The count comes first in the condition, so roundsOut grows only while one converter is
        // left. The first such round is listed without the pulled-out converter, the second puts
        // it back.
        if (bench.ConverterCount() == 1 && ++roundsOut == 2) bench.AddConverter(written);
    };
    const StationRun run = RunUntilLines(3, 20);
    ASSERT_EQ(run.converters.size(), 3u);
    EXPECT_EQ(run.converters[2].serialBefore, "QV5K2M8A");
    EXPECT_EQ(run.converters[2].outcome, StationOutcome::AlreadyRequired);
    EXPECT_EQ(library.programCalls, 2);
    // Expected in order of port, not of time: COM51 is asked again last, after COM52.
    EXPECT_EQ(identifiers.AskedPorts(), (std::vector<PortName>{Com(51), Com(51), Com(52)}));
}

TEST_F(StationListingTest, AConverterWrittenBeforeTheStartAndNotPluggedInSinceIsTakenAsItIs) {
    ConverterState prepared = Converter("QV3N7F5J", "Norvalt USB-Stick", 55);
    prepared.manufacturer = "Quarnefeld";
    prepared.manufacturerId = "QV";
    bench.AddConverter(prepared);
    // Set on the bench's own converter after adding it: the EEPROM holds the required values while
    // the listing still gives the old name. So serialBefore comes from the listing, and the
    // outcome from the contents.
    bench.Converter(0).pluggedInAs = PluggedInDescriptors{"FT3N7F5J", "FT232R USB UART"};
    const StationRun run = RunUntilLines(1, 20);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].serialBefore, "FT3N7F5J");
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::AlreadyRequired);
    EXPECT_EQ(library.programCalls, 0);
}

TEST_F(StationListingTest, AConverterPulledOutWhileListedWithoutSerialIsReportedAsPulledOut) {
    bench.SetListing({.openPortListsNoSerial = true});
    bench.AddConverter(Converter("FTS6R0VE", "FT232R USB UART", 54));
    identifiers.waitForAbortOn = {Com(54)};
    // Atomic because the identification's thread sets it and the station's thread reads it;
    // roundsWhileOpen stays on the station's thread.
    std::atomic<bool> portOpen{false};
    identifiers.onIdentify = [&](const PortName& port) {
        bench.SetComPortOpen(port.ComNumber().value_or(-1), true);
        portOpen = true;
    };
    int roundsWhileOpen = 0;
    onRound = [&] {
        // While the port is open, the entry without a serial number may stand for this converter.
        // Only when that entry goes too, after the third round, can it count as pulled out. The
        // check of the converter count keeps the removal from running twice.
        if (portOpen && bench.ConverterCount() == 1 && ++roundsWhileOpen == 3)
            bench.RemoveConverter(0);
    };
    const StationRun run = RunUntilLines(1);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::Unplugged);
    EXPECT_EQ(run.converters[0].step, StationStep::Identify);
    // The scripted device on COM54 waits until it is aborted, so the station must end that
    // identification itself.
    EXPECT_EQ(identifiers.AbortedWhileWaiting(), 1);
}

TEST_F(StationListingTest, TheStopCutsShortAWriteThatWaitsForItsConverterToBeListed) {
    bench.SetListing({.openPortListsNoSerial = true});
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    IdentifyOnTheStationsThread();
    // Its port stays open: it is never listed with its serial number again.
    bool opened = false;
    identifiers.onIdentify = [&](const PortName& port) {
        bench.SetComPortOpen(port.ComNumber().value_or(-1), true);
        opened = true;
    };
    int roundsSince = 0;
    onRound = [&] {
        // Stops the run from within the wait, before a line is out; the line the test then finds
        // is the one the stop produces.
        if (opened && ++roundsSince == 3) interrupted = true;
    };
    const StationRun run = RunUntilLines(1);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::CutShort);
    // The device has answered and programming has not begun, so the converter is cut short at the
    // check before the write.
    EXPECT_EQ(run.converters[0].step, StationStep::Check);
    EXPECT_EQ(library.programCalls, 0);
}

// Serial numbers in sequence differ in their last character: the listing hands each out whole, up
// to an EEPROM record's 16 characters, so two converters never stand for one.
TEST_F(StationListingTest, SerialNumbersOfEveryLengthAreListedWholeAndEachConverterWrittenOnce) {
    // Lengths 16, 16, 15 and 8. Cut to 15 characters, the first two would both read
    // FT0123456789ABC, the third one's whole serial number, and the three would be ambiguous. The
    // ports are ones for which the harness has a device; COM54 has none.
    const std::vector<std::pair<std::string, int>> converters = {{"FT0123456789ABCD", 51},
                                                                 {"FT0123456789ABCE", 55},
                                                                 {"FT0123456789ABC", 52},
                                                                 {"FT5K2M8A", 53}};
    for (const auto& [serial, port] : converters)
        bench.AddConverter(Converter(serial, "FT232R USB UART", port));
    const StationRun run = RunUntilLines(converters.size(), 20);
    ASSERT_EQ(run.converters.size(), converters.size());
    for (const auto& [serial, port] : converters) {
        // Looked up by serial number, since identifications on several threads may finish in a
        // different order from the one in which the converters were added.
        const StationConverter* line = LineOf(run, serial);
        ASSERT_NE(line, nullptr) << serial;
        EXPECT_EQ(line->outcome, StationOutcome::WrittenAndChecked) << serial;
        // The first two characters are replaced and the rest kept, so FT0123456789ABCD becomes
        // QV0123456789ABCD, still 16 characters long.
        EXPECT_EQ(line->serialAfter, "QV" + serial.substr(2)) << serial;
    }
    EXPECT_EQ(library.programCalls, static_cast<int>(converters.size()));
}

}  // namespace
