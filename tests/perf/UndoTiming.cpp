/*
 * Times two operations on a single converter, restoring its record and rewriting the one chosen by
 * serial number, each against an older path that identifies every port before and after the write.
 * Every trial gets a fresh in-memory library and journal built from the same setup, so no trial
 * sees what another wrote. A restore first needs something to undo, which an untimed rewrite with
 * silent pauses and instant answers provides; the timed part then runs with real pauses and the
 * real identifiers. Wall times collect in two rows beside computed floors, and each timed body
 * also checks its own result.
 */
#include "UndoTiming.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

#include "AnsiCodec.h"
#include "DescriptorRewrite.h"
#include "DeviceIdentifierFactory.h"
#include "DeviceScan.h"
#include "InMemoryConverterBench.h"
#include "MemoryJournal.h"
#include "PausingView.h"
#include "RecordRestore.h"
#include "SilentView.h"

namespace perf {
namespace {

// Answers at once what the bench's devices would: for making the rewrite a restore undoes,
// which is not measured.
class InstantIdentifiers final : public IIdentifierFactory {
public:
    explicit InstantIdentifiers(const PortAnswers& answers) : m_answers(answers) {}
    // The identifiers refer to the same answer map as the factory, so that map must outlive them
    // all.
    std::unique_ptr<IDeviceIdentifier> MakeIdentifier(AttemptNotice) override {
        return std::make_unique<Instant>(m_answers);
    }

private:
    class Instant final : public IDeviceIdentifier {
    public:
        explicit Instant(const PortAnswers& answers) : m_answers(answers) {}
        HRESULT IdentifyDeviceType(const PortName& port, std::uint32_t& type) override {
            const auto found = m_answers.find(port.ComNumber().value_or(-1));
            // A port missing from the map and a port listed without a type fail alike; a port with
            // no COM number is looked up as -1.
            if (found == m_answers.end() || !found->second) return E_FAIL;
            type = *found->second;
            return S_OK;
        }
        void Abort() override {}

    private:
        const PortAnswers& m_answers;
    };
    const PortAnswers& m_answers;
};

// Returns the time of one call and folds its verdict into `correct`, which stays false once any
// body has failed.
double WallMs(const std::function<bool()>& body, bool& correct) {
    const auto start = std::chrono::steady_clock::now();
    // The body stands on the left so that it runs even after an earlier failure; the other way
    // round, short-circuiting would skip it and time nothing.
    correct = body() && correct;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Sorts its own copy, so the caller's run order stays. For 10, 40, 20, 30 it averages the middle
// pair, 20 and 30, to 25; an empty list gives 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The record is compared byte by byte, the two strings by value. The COM port takes no part.
bool SameEeprom(const ConverterState& a, const ConverterState& b) {
    return a.serialNumber == b.serialNumber && a.description == b.description &&
           std::memcmp(&a.eeprom, &b.eeprom, sizeof(FT_PROGRAM_DATA)) == 0;
}

}  // namespace

// Adds the restore row, and the serial row if the setup has a configuration tool. Rows are added
// even when a check failed, but not when the preparing rewrite leaves nothing to undo.
bool RunUndoTiming(const std::string& file, const BenchSetup& setup, const PortAnswers& expected,
                   IPortDriver& ports, int runs, std::vector<UndoRow>& rows) {
    const CLatin1Codec codec;
    const std::size_t count = setup.converters.size();
    const std::string bench = std::filesystem::path(file).filename().string();
    Ms slowest = 0;
    for (const auto& [port, type] : expected) {
        // An expected answer without a type counts as silent; a type that is neither stick nor
        // hand unit takes the configuration tool's floor.
        const Behind behind = !type                            ? Behind::Silent
                              : *type == kDeviceTypeRadioStick ? Behind::Stick
                              : *type == kDeviceTypeHandUnit   ? Behind::HandUnit
                                                               : Behind::ConfigTool;
        slowest = std::max(slowest, IdentificationFloorMs(behind));
    }
    // Pauses add up per converter, while identification counts once, at its slowest port, as if
    // the ports were identified side by side.
    const Ms scanFloor = kScanPausePerConverterMs * count + slowest;
    // The listing's pause per converter, and one more for the converter read again.
    const Ms listingFloor = kScanPausePerConverterMs * (count + 1);

    // Picks the first match. An empty answer compares unequal to the type, so silent ports are
    // passed over.
    const auto configTool = std::find_if(
        setup.converters.begin(), setup.converters.end(), [&expected](const auto& converter) {
            const auto answer = expected.find(converter.comPort.value_or(-1));
            return answer != expected.end() && answer->second == kDeviceTypeConfigTool;
        });

    // For three converters, with pause p and slowest identification s, the floor is 4p now and
    // 2(3p + s) + p = 7p + 2s before.
    UndoRow restore{"wiederherstellen of one converter on " + bench,
                    listingFloor,
                    2 * scanFloor + kScanPausePerConverterMs,
                    {},
                    {}};
    UndoRow serial{"setzen --serial of the configuration tool on " + bench,
                   // The identification, then after the write the kind found asked first.
                   listingFloor + IdentificationFloorMs(Behind::ConfigTool) + kSizedAnswerMs,
                   2 * scanFloor,
                   {},
                   {}};
    bool correct = true;
    TimeTally tally;
    for (int round = 0; round < runs; ++round) {
        for (const bool oldPath : {false, true}) {
            InMemoryConverterBench library;
            library.SetConverters(setup.converters);
            MemoryJournal journal;
            SilentView quiet;
            InstantIdentifiers instant(expected);
            // This rewrite runs outside the timing, but on the library and journal that the timed
            // restore then works with.
            const WorkflowServices making{quiet, &library, codec, instant};
            const WriteRunResult rewrite =
                RunDescriptorRewrite(making, journal.journal, RunDeviceScan(making));
            const auto undone = std::find_if(
                rewrite.converters.begin(), rewrite.converters.end(), [](const auto& result) {
                    return result.outcome == WriteOutcome::WrittenAndChecked;
                });
            // With no converter written and checked there is nothing to restore, so the whole
            // measurement ends here.
            if (undone == rewrite.converters.end()) return false;
            const std::size_t index = static_cast<std::size_t>(undone->row);
            // Read from the scan after the rewrite, not from the setup, because the restore
            // request must name the converter as it is now.
            const std::wstring serialNow =
                SerialNumberOf(rewrite.closingScan.converters.at(index), codec);

            PausingView view(tally);
            CDeviceIdentifierFactory program(ports);
            const WorkflowServices services{view, &library, codec, program};
            const double wall = WallMs(
                [&] {
                    // Before: a scan identifying every port, the restore, and such a scan again.
                    const ScanResult first =
                        RunDeviceScan(services, oldPath ? IdentifyWhich() : IdentifyNone);
                    const WriteRunResult run =
                        RunRecordRestore(services, journal.journal, first,
                                         RestoreRequest{serialNow, {}, false, std::nullopt});
                    // The older path's second scan belongs inside the timed body; only its
                    // duration matters, so the result is dropped.
                    if (oldPath) RunDeviceScan(services);
                    // Success needs the converter to match the setup again, that is, its state
                    // before the preparing rewrite.
                    return run.converters.at(0).outcome == WriteOutcome::WrittenAndChecked &&
                           SameEeprom(library.Converter(index), setup.converters[index]);
                },
                correct);
            (oldPath ? restore.oldWallMs : restore.wallMs).push_back(wall);
        }
        // This must come before the index is formed, which would otherwise point past the last
        // converter. The serial row then stays empty and is left out at the end.
        if (configTool == setup.converters.end()) continue;
        const std::size_t index = static_cast<std::size_t>(configTool - setup.converters.begin());
        const std::wstring wanted = codec.Decode(configTool->serialNumber);
        // No preparing rewrite is needed here, since the write being timed starts from the setup's
        // own converters.
        for (const bool oldPath : {false, true}) {
            InMemoryConverterBench library;
            library.SetConverters(setup.converters);
            MemoryJournal journal;
            PausingView view(tally);
            CDeviceIdentifierFactory program(ports);
            const WorkflowServices services{view, &library, codec, program};
            const double wall = WallMs(
                [&] {
                    WriteRunResult run;
                    if (oldPath) {
                        // Before: every port identified, the one converter written (no other
                        // has a required description left), every port identified again.
                        ScanResult first = RunDeviceScan(services);
                        // If the configuration tool is at index 1 of three, rows 0 and 2 lose
                        // their type and row 1 keeps the one it was scanned with.
                        for (ScannedConverter& scanned : first.converters)
                            if (scanned.row != static_cast<int>(index))
                                scanned.typeCode = kDeviceTypeNone;
                        run = RunDescriptorRewrite(services, journal.journal, first);
                    } else {
                        // The scan's filter and the rewrite's options use the same serial number,
                        // so both select the same converter.
                        const ScanResult first =
                            RunDeviceScan(services, [&](const ScannedConverter& scanned) {
                                return SerialNumberOf(scanned, codec) == wanted;
                            });
                        run = RunDescriptorRewrite(services, journal.journal, first,
                                                   RewriteOptions{{wanted}, false});
                    }
                    // Exactly one programming is required, so none or a second one fails the run,
                    // and the closing scan must still find a configuration tool. Results are
                    // looked up by the converter's index here, whereas the restore reads its first
                    // result.
                    return run.converters.at(index).outcome == WriteOutcome::WrittenAndChecked &&
                           library.ProgramCount(index) == 1 &&
                           run.closingScan.converters.at(index).typeCode == kDeviceTypeConfigTool;
                },
                correct);
            (oldPath ? serial.oldWallMs : serial.wallMs).push_back(wall);
        }
    }
    rows.push_back(restore);
    if (!serial.wallMs.empty()) rows.push_back(serial);
    if (!correct)
        std::fprintf(stderr, "pelvaro-benchmark: %s: a run wrote wrongly\n", file.c_str());
    return correct;
}

// The last column divides the older median by the present one: 9000 ms against 3000 ms prints 3.0.
// Both ratios print 0 where the divisor is zero.
void PrintUndoTable(const std::vector<UndoRow>& rows) {
    if (rows.empty()) return;
    std::printf(
        "\nOne converter at the console (medians of the runs; the path before: a scan "
        "identifying every port before the write and after it):\n\n"
        "| row | runs | wall median ms | floor ms | wall/floor | before: wall median ms | "
        "before: floor ms | before / now |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    for (const UndoRow& row : rows) {
        const double wall = Median(row.wallMs);
        const double old = Median(row.oldWallMs);
        std::printf("| %s | %zu | %.1f | %llu | %.3f | %.1f | %llu | %.1f |\n", row.name.c_str(),
                    row.wallMs.size(), wall, static_cast<unsigned long long>(row.floorMs),
                    row.floorMs > 0 ? wall / static_cast<double>(row.floorMs) : 0.0, old,
                    static_cast<unsigned long long>(row.oldFloorMs), wall > 0 ? old / wall : 0.0);
    }
}

}  // namespace perf
