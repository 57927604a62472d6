// The station's loop on the in-memory bench: every kind of converter as it is plugged in, the
// lines and the bench after them, unplugging at each step, the guard against a converter
// changed since it was read, replugging, ambiguous serial numbers and the stop. The bench lists
// as Windows does: each converter as it was plugged in, and (where a test asks for it) one whose
// COM port is open without a serial number.
#include <gmock/gmock.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>

#include "GuardCases.h"
#include "StationHarness.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// One converter of each kind, a silent device, one without a port, one already prepared.
std::vector<ConverterState> EveryKind() {
    ConverterState prepared = Converter("QV3N7F5J", "Norvalt USB-Stick", 55);
    prepared.manufacturer = "Quarnefeld";
    prepared.manufacturerId = "QV";
    return {Converter("FT5K2M8A", "FT232R USB UART", 51),
            Converter("A7QX4T1N", "FT232R USB UART", 52),
            Converter("FTB8D3LW", "USB Serial Port", 53),
            Converter("FTS6R0VE", "FT232R USB UART", 54),
            Converter("AL9C4H2P", "FT232R USB UART", std::nullopt),
            prepared};
}

using StationTest = StationHarness;

TEST_F(StationTest, EachConverterPluggedInOneAfterAnotherEndsWithItsOutcome) {
    const std::vector<ConverterState> kinds = EveryKind();
    // The next converter is plugged in once the one before has its line.
    std::size_t plugged = 0;
    onRound = [&] {
        if (plugged == seen.size() && plugged < kinds.size()) bench.AddConverter(kinds[plugged++]);
    };
    // Some rounds more: the written ones, still listed as plugged in, are not new.
    const StationRun run = RunUntilLines(kinds.size(), 20);

    struct Expected {
        std::string serial;
        StationOutcome outcome;
        std::uint32_t type;
        std::string serialAfter;
    };
    const std::vector<Expected> expected{
        {"FT5K2M8A", StationOutcome::WrittenAndChecked, kDeviceTypeRadioStick, "QV5K2M8A"},
        {"A7QX4T1N", StationOutcome::WrittenAndChecked, kDeviceTypeHandUnit, "QVQX4T1N"},
        {"FTB8D3LW", StationOutcome::WrittenAndChecked, kDeviceTypeConfigTool, "QVB8D3LW"},
        {"FTS6R0VE", StationOutcome::NoDeviceKnown, kDeviceTypeNone, ""},
        {"AL9C4H2P", StationOutcome::NoDeviceKnown, kDeviceTypeNone, ""},
        {"QV3N7F5J", StationOutcome::AlreadyRequired, kDeviceTypeRadioStick, ""},
    };
    ASSERT_EQ(run.converters.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].serial);
        const StationConverter& line = run.converters[i];
        EXPECT_EQ(line.serialBefore, expected[i].serial);
        EXPECT_EQ(line.outcome, expected[i].outcome);
        EXPECT_EQ(line.deviceType, expected[i].type);
        EXPECT_EQ(line.serialAfter, expected[i].serialAfter);
        EXPECT_EQ(line.port, Com(kinds[i].comPort.value_or(-1)));
    }

    // The bench as the rewrite leaves it: the three written converters in the maker's form,
    // the others untouched.
    for (std::size_t i = 0; i < 3; ++i) {
        const ConverterState& converter = bench.Converter(i);
        EXPECT_EQ(converter.manufacturer, "Quarnefeld");
        EXPECT_EQ(converter.description, RequiredDescription(expected[i].type));
        EXPECT_EQ(converter.serialNumber, expected[i].serialAfter);
        EXPECT_EQ(bench.ProgrammedCount(i), 1);
    }
    for (std::size_t i = 3; i < kinds.size(); ++i) EXPECT_EQ(bench.ProgramCount(i), 0);

    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(records[i].entry.read.serialNumber, expected[i].serial);
        EXPECT_EQ(records[i].entry.deviceKind, DeviceKindName(expected[i].type));
        ASSERT_TRUE(records[i].outcome.has_value());
        EXPECT_EQ(records[i].outcome->outcome, JournalOutcome::Checked);
        EXPECT_EQ(run.converters[i].journalEntry, records[i].entry.id);
    }
}

TEST_F(StationTest, ConvertersPresentAtTheStartAreTakenSideBySide) {
    for (const ConverterState& converter : EveryKind()) bench.AddConverter(converter);
    // Each identification waits until all four ports with a device have been asked: they can
    // only all be asked if they run at the same time.
    std::mutex mutex;
    std::condition_variable allAsked;
    int asked = 0;
    identifiers.onIdentify = [&](const PortName&) {
        std::unique_lock<std::mutex> hold(mutex);
        ++asked;
        allAsked.notify_all();
        EXPECT_TRUE(allAsked.wait_for(hold, std::chrono::seconds(30), [&] { return asked >= 5; }));
    };
    const StationRun run = RunUntilLines(6);
    EXPECT_EQ(identifiers.AskedPorts(),
              (std::vector<PortName>{Com(51), Com(52), Com(53), Com(54), Com(55)}));
    std::map<StationOutcome, int> counts;
    for (const StationConverter& line : run.converters) ++counts[line.outcome];
    EXPECT_EQ(counts[StationOutcome::WrittenAndChecked], 3);
    EXPECT_EQ(counts[StationOutcome::AlreadyRequired], 1);
    EXPECT_EQ(counts[StationOutcome::NoDeviceKnown], 2);
}

TEST_F(StationTest, AConverterPulledOutWhileItsDeviceIsAskedIsReportedAtThatStepAndOthersFinish) {
    bench.AddConverter(Converter("FTS6R0VE", "FT232R USB UART", 54));
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    identifiers.waitForAbortOn = {Com(54)};
    onRound = [&] {
        // Pulled out once its device is being asked and the other one is done.
        const auto asked = identifiers.AskedPorts();
        if (bench.ConverterCount() == 2 && std::count(asked.begin(), asked.end(), Com(54)) == 1 &&
            seen.size() == 1)
            bench.RemoveConverter(0);
    };
    const StationRun run = RunUntilLines(2);
    ASSERT_EQ(run.converters.size(), 2u);
    EXPECT_EQ(run.converters[0].serialBefore, "FT5K2M8A");
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::WrittenAndChecked);
    EXPECT_EQ(run.converters[1].serialBefore, "FTS6R0VE");
    EXPECT_EQ(run.converters[1].outcome, StationOutcome::Unplugged);
    EXPECT_EQ(run.converters[1].step, StationStep::Identify);
    // Its identification was told to give up (and so gave its farewell).
    EXPECT_EQ(identifiers.AbortedWhileWaiting(), 1);
}

TEST_F(StationTest, AConverterPulledOutInItsProgrammingCallIsNotReportedAsDone) {
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    library.onProgram = [&] { bench.SetConverters({}); };
    const StationRun run = RunUntilLines(1);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::Unplugged);
    EXPECT_EQ(run.converters[0].step, StationStep::Write);
    EXPECT_EQ(run.converters[0].failure, WriteOutcome::ProgramFailed);
    EXPECT_TRUE(run.converters[0].serialAfter.empty());
    // The journal holds the entry with the failed programming, not a checked write.
    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].outcome.has_value());
    EXPECT_EQ(records[0].outcome->outcome, JournalOutcome::ProgramFailed);
}

TEST_F(StationTest, NothingIsWrittenToAConverterChangedSinceItWasRead) {
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    // While its device is asked, the converter is replaced by one with the same serial number
    // but other contents; the identification answers only once that is done.
    std::mutex mutex;
    std::condition_variable replacedSignal;
    bool replaced = false;
    identifiers.onIdentify = [&](const PortName&) {
        std::unique_lock<std::mutex> hold(mutex);
        EXPECT_TRUE(
            replacedSignal.wait_for(hold, std::chrono::seconds(30), [&] { return replaced; }));
    };
    onRound = [&] {
        if (identifiers.AskedPorts().empty()) return;
        std::lock_guard<std::mutex> hold(mutex);
        if (replaced) return;
        ConverterState other = Converter("FT5K2M8A", "FT232R USB UART", 51);
        other.eeprom.Cbus2 = 7;
        bench.SetConverters({other});
        replaced = true;
        replacedSignal.notify_all();
    };
    const StationRun run = RunUntilLines(1);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::Failed);
    EXPECT_EQ(run.converters[0].step, StationStep::Check);
    EXPECT_EQ(run.converters[0].failure, WriteOutcome::Guard);
    EXPECT_THAT(run.converters[0].differingFields, ElementsAre("Cbus2"));
    EXPECT_EQ(library.programCalls, 0);
    EXPECT_THAT(journal.Records(), IsEmpty());
}

TEST_F(StationTest, AConverterPluggedInAgainIsTakenAnew) {
    // Written, pulled out, and plugged in again under its new serial number: already right.
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    ConverterState written;
    onLine = [&](const StationConverter&) {
        if (seen.size() == 1) {
            written = bench.Converter(0);
            bench.SetConverters({});
        }
    };
    int emptyRounds = 0;
    onRound = [&] {
        if (seen.size() == 1 && bench.ConverterCount() == 0 && ++emptyRounds == 3)
            bench.SetConverters({written});
    };
    const StationRun run = RunUntilLines(2);
    ASSERT_EQ(run.converters.size(), 2u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::WrittenAndChecked);
    EXPECT_EQ(run.converters[1].serialBefore, "QV5K2M8A");
    EXPECT_EQ(run.converters[1].outcome, StationOutcome::AlreadyRequired);
    EXPECT_EQ(library.programCalls, 1);
    EXPECT_EQ(identifiers.AskedPorts(), (std::vector<PortName>{Com(51), Com(51)}));
}

TEST_F(StationTest, ConvertersWithoutAnUnambiguousSerialNumberAreLeftAlone) {
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 52));
    bench.AddConverter(Converter("", "FT232R USB UART", 53));
    // The one without a serial number is reported once it has stayed so for some rounds; each
    // only once.
    const StationRun run = RunUntilLines(2, 30);
    ASSERT_EQ(run.converters.size(), 2u);
    for (const StationConverter& line : run.converters)
        EXPECT_EQ(line.outcome, StationOutcome::SerialAmbiguous);
    EXPECT_EQ(run.converters[0].serialBefore, "FT5K2M8A");
    EXPECT_EQ(run.converters[1].serialBefore, "");
    EXPECT_EQ(library.programCalls, 0);
    EXPECT_THAT(identifiers.AskedPorts(), IsEmpty());
}

TEST_F(StationTest, AJournalThatCannotBeWrittenStopsTheWriteBeforeProgramming) {
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    journal.store.failAppends = true;
    const StationRun run = RunUntilLines(1);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::Failed);
    EXPECT_EQ(run.converters[0].step, StationStep::Write);
    EXPECT_EQ(run.converters[0].failure, WriteOutcome::JournalNotWritable);
    EXPECT_FALSE(run.converters[0].message.empty());
    EXPECT_EQ(library.programCalls, 0);
}

TEST_F(StationTest, AWriteTheLineRefusesOpensNothingAndWritesNothing) {
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    bench.AddConverter(Converter("FT4X7Q2A", "FT232R USB UART", 52));
    int asked = 0;
    writeRefusal = [&asked] {
        // The line is lost after the first write.
        return ++asked == 1 ? std::wstring() : std::wstring(L"Die Linie ist nicht erreichbar.");
    };
    IdentifyOnTheStationsThread();
    const StationRun run = RunUntilLines(2);
    ASSERT_EQ(run.converters.size(), 2u);
    const auto written = std::count_if(run.converters.begin(), run.converters.end(),
                                       [](const StationConverter& line) {
                                           return line.outcome == StationOutcome::WrittenAndChecked;
                                       });
    EXPECT_EQ(written, 1);
    const auto refused = std::find_if(
        run.converters.begin(), run.converters.end(),
        [](const StationConverter& line) { return line.failure == WriteOutcome::LineRequired; });
    ASSERT_NE(refused, run.converters.end());
    EXPECT_EQ(refused->outcome, StationOutcome::Failed);
    EXPECT_EQ(refused->step, StationStep::Check);
    EXPECT_EQ(refused->message, L"Die Linie ist nicht erreichbar.");
    EXPECT_TRUE(refused->serialWritten.empty());
    EXPECT_EQ(library.programCalls, 1);
    EXPECT_EQ(journal.store.appendCalls, 2) << "one entry and one outcome, both of the first";
}

TEST_F(StationTest, AReadBackThatDiffersIsAFailureAtTheReadBackAndTheConverterIsNotTakenAgain) {
    ConverterState clone = Converter("FT5K2M8A", "FT232R USB UART", 51);
    clone.keptOnProgram = {"Cbus1"};
    bench.AddConverter(clone);
    // Some rounds more: it is not taken as new.
    const StationRun run = RunUntilLines(1, 20);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::Failed);
    EXPECT_EQ(run.converters[0].step, StationStep::ReadBack);
    EXPECT_THAT(run.converters[0].differingFields, ElementsAre("Cbus1"));
}

// The stop while devices are asked: each identification is aborted and gives its farewell,
// and its converter is cut short; whether its thread could be started or not.
TEST_F(StationTest, TheStopCutsIdentificationsShort) {
    for (const bool threads : {true, false}) {
        SCOPED_TRACE(threads ? "on threads" : "no thread to be had");
        identifiers.waitForAbortOn = {Com(51)};
        identifiers.attemptsReported = 0;
        if (!threads) {
            startThread = [](std::function<void()>) -> std::thread {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            };
            // Identified on the station's thread, the stop is seen after an attempt.
            identifiers.waitForAbortOn.clear();
            identifiers.attemptsReported = 4;
            identifiers.onIdentify = [this](const PortName&) { interrupted = true; };
        }
        bench.SetConverters({Converter("FT5K2M8A", "FT232R USB UART", 51)});
        const std::size_t askedBefore = identifiers.AskedPorts().size();
        onRound = [&] {
            if (identifiers.AskedPorts().size() > askedBefore) interrupted = true;
        };
        const StationRun run = RunUntilLines(1);
        ASSERT_EQ(run.converters.size(), 1u);
        EXPECT_EQ(run.converters[0].outcome, StationOutcome::CutShort);
        EXPECT_EQ(run.converters[0].step, StationStep::Identify);
        EXPECT_EQ(library.programCalls, 0);
        EXPECT_GE(identifiers.AbortCalls(), 1);
        interrupted = false;
        seen.clear();
    }
}

TEST_F(StationTest, RoundsWhoseListingFailsAreCountedAndToldAndChangeNothing) {
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    bench.SetDeviceCountFails(true);
    int rounds = 0;
    onRound = [&] {
        if (++rounds == 5) bench.SetDeviceCountFails(false);
    };
    const StationRun run = RunUntilLines(1);
    EXPECT_GE(run.watchFailures, 4);
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, StationOutcome::WrittenAndChecked);
}

// The one guard of every write, table by table as for the rewrite and the restore: a converter
// changed while its device was asked is not written.
class StationGuard : public StationHarness, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(StationGuard, RefusesAConverterChangedSinceItWasRead) {
    ConverterState converter = Converter("FT5K2M8A", "FT232R USB UART", 51);
    converter.chipId = kGuardedChip;
    bench.AddConverter(converter);
    IdentifyOnTheStationsThread();
    // On the station's thread, between its read of the converter and its write.
    identifiers.onIdentify = [this](const PortName&) { GetParam().change(bench.Converter(0)); };

    const StationRun run = RunUntilLines(1);

    ASSERT_EQ(run.converters.size(), 1u);
    const StationConverter& line = run.converters[0];
    EXPECT_EQ(line.outcome, StationOutcome::Failed);
    EXPECT_EQ(line.step, StationStep::Check);
    EXPECT_EQ(line.failure, WriteOutcome::Guard);
    EXPECT_EQ(line.differingFields, GetParam().differingFields);
    EXPECT_EQ(library.programCalls, 0);
    EXPECT_THAT(journal.Records(), IsEmpty());
    EXPECT_EQ(bench.Converter(0).serialNumber, "FT5K2M8A");
}

INSTANTIATE_TEST_SUITE_P(Changes, StationGuard, ::testing::ValuesIn(GuardCases()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
