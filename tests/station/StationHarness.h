#pragma once
// The station against the in-memory bench: the test changes the bench from hooks that run on
// the station's own thread (before each count, on programming), as converters are plugged in
// and pulled out, and ends the station once the lines it waits for are out.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "AnsiCodec.h"
#include "FtStatusCodes.h"
#include "InMemoryConverterBench.h"
#include "MemoryJournal.h"
#include "ScriptedIdentifier.h"
#include "Station.h"
#include "TestConverter.h"

// The bench behind hooks on counting and programming.
class HookedStationBench final : public IConverterLibrary {
public:
    explicit HookedStationBench(InMemoryConverterBench& inner) : m_inner(inner) {}
    FtStatus GetDeviceCount(std::uint32_t* count) override {
        if (onCount) onCount();
        if (countFailures > 0) {
            --countFailures;
            return ft_status::kIoError;
        }
        return m_inner.GetDeviceCount(count);
    }
    FtStatus GetDeviceSerialNumber(std::uint32_t index, std::string& serial) override {
        return m_inner.GetDeviceSerialNumber(index, serial);
    }
    FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) override {
        return m_inner.GetChipId(handle, chipId);
    }
    FtStatus Open(std::int32_t index, FtHandle* handle) override {
        return m_inner.Open(index, handle);
    }
    FtStatus Close(FtHandle handle) override { return m_inner.Close(handle); }
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& data) override {
        return m_inner.ReadEeprom(handle, data);
    }
    FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& data) override {
        ++programCalls;
        if (onProgram) onProgram();
        return m_inner.ProgramEeprom(handle, data);
    }
    FtStatus GetPortName(FtHandle handle, PortName* port) override {
        return m_inner.GetPortName(handle, port);
    }

    std::function<void()> onCount;
    std::function<void()> onProgram;
    int programCalls = 0;
    // Counts still to come that fail, after their hook.
    int countFailures = 0;

private:
    InMemoryConverterBench& m_inner;
};

class StationHarness : public ::testing::Test {
protected:
    StationHarness() {
        identifiers.typesByPort = {{Com(51), kDeviceTypeRadioStick},
                                   {Com(52), kDeviceTypeHandUnit},
                                   {Com(53), kDeviceTypeConfigTool},
                                   {Com(55), kDeviceTypeRadioStick}};
    }

    // Runs the station until `lines` lines are out and then `roundsAfter` more rounds of its
    // watch (then it is stopped as by Ctrl+C), or, as a bound for a station that never gets
    // there, for a great many rounds.
    StationRun RunUntilLines(std::size_t lines, int roundsAfter = 0) {
        constexpr int kMostRounds = 20000;
        library.onCount = [this, lines, roundsAfter] {
            if (onRound) onRound();
            if (seen.size() >= lines && ++m_roundsAfter > roundsAfter) interrupted = true;
            if (++m_counts > kMostRounds && !interrupted) {
                ADD_FAILURE() << "the station did not get to its lines";
                interrupted = true;
            }
        };
        StationServices services{library,
                                 codec,
                                 identifiers,
                                 journal.journal,
                                 interrupted,
                                 [this, lines, roundsAfter](const StationConverter& line) {
                                     seen.push_back(line);
                                     if (onLine) onLine(line);
                                     if (seen.size() >= lines && roundsAfter == 0)
                                         interrupted = true;
                                 },
                                 std::chrono::milliseconds(1),
                                 startThread};
        services.writeRefusal = writeRefusal;
        StationRun run = RunStation(services);
        EXPECT_EQ(bench.OpenHandles(), 0u);
        return run;
    }

    // Asked before each write, as the station's command asks the line where it is required.
    std::function<std::wstring()> writeRefusal;

    // No thread to be had: each device is asked on the station's thread when its converter is
    // taken, so what the test does on identification comes before the station's next step.
    void IdentifyOnTheStationsThread() {
        startThread = [](std::function<void()>) -> std::thread {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        };
    }

    // The line of the converter first listed as `serial`.
    const StationConverter* LineOf(const StationRun& run, const std::string& serial) const {
        for (const StationConverter& line : run.converters)
            if (line.serialBefore == serial) return &line;
        return nullptr;
    }

    InMemoryConverterBench bench;
    HookedStationBench library{bench};
    ScriptedIdentifiers identifiers;
    CLatin1Codec codec;
    MemoryJournal journal;
    std::atomic<bool> interrupted{false};
    ThreadStarter startThread;
    std::vector<StationConverter> seen;
    // On the station's thread: before each count, and after each line.
    std::function<void()> onRound;
    std::function<void(const StationConverter&)> onLine;

private:
    int m_counts = 0;
    int m_roundsAfter = 0;
};
