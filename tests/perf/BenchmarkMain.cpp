// pelvaro-benchmark: how long identification and the scan take on the device simulator, next to
// the least time the link's own pauses and time-outs allow (Floors.h), and how much CPU they use.
// Runs the real link (CSerialPort, POSIX driver) on the simulator's pseudo-terminals.
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Bench.h"
#include "BenchFile.h"
#include "CountingPortDriver.h"
#include "DeviceIdentification.h"
#include "DeviceIdentifier.h"
#include "DeviceIdentifierFactory.h"
#include "DeviceScan.h"
#include "DevsimProcess.h"
#include "Floors.h"
#include "InMemoryConverterBench.h"
#include "PausingView.h"
#include "PosixPortDriver.h"
#include "SerialPort.h"
#include "StationTiming.h"
#include "UndoTiming.h"

namespace perf {
namespace {

// COM numbers of the single-device rows: far above what bench files use, so they never clash.
struct KindRow {
    const char* name;
    int comPort;
    const char* device;
    // Selects both the floor and the answer that counts as correct for the row.
    Behind behind;
};
// The first row also serves for the uncounted identification that Run makes before it measures.
constexpr KindRow kKindRows[] = {
    {"stick (mode 2)", 251, "stick,mode=2", Behind::Stick},
    {"hand-held unit (tk)", 252, "tk", Behind::HandUnit},
    {"configuration tool (kpe)", 253, "kpe", Behind::ConfigTool},
    {"silent port", 254, "silent", Behind::Silent},
};

// An empty result means that identification has to fail, as on a silent port or one that cannot be
// opened. Callers turn a failed HRESULT into an empty value as well, so one comparison covers both
// outcomes.
std::optional<std::uint32_t> ExpectedType(Behind behind) {
    switch (behind) {
        case Behind::Stick:
            return kDeviceTypeRadioStick;
        case Behind::HandUnit:
            return kDeviceTypeHandUnit;
        case Behind::ConfigTool:
            return kDeviceTypeConfigTool;
        default:
            return std::nullopt;
    }
}

// Which floor a simulated device has; none for devices whose answers come late, in pieces, with
// something before them or not at all as the kind's own (their timing is not the protocol's).
std::optional<Behind> BehindOf(const devsim::DeviceConfig& device, std::string& why) {
    // A device with default settings, from which the usual answer type and address are taken for
    // the comparison below.
    const devsim::DeviceConfig plain;
    const bool answersPlainly =
        device.ignoreProbes == 0 && device.delayMs == 0 && device.split.empty() &&
        device.before.empty() && device.answer.empty() && !device.badChecksum && device.checkLine &&
        device.answerData.empty() && device.answerType == plain.answerType &&
        device.answerAddress == plain.answerAddress && device.followUpAnswer == 0;
    switch (device.kind) {
        // Silent and absent devices are settled before the options are looked at, as they give no
        // answer that an option could delay or alter.
        case devsim::DeviceKind::Silent:
            return Behind::Silent;
        case devsim::DeviceKind::Absent:
            return Behind::Unopenable;
        case devsim::DeviceKind::Garbage:
            why = "a garbage device has no floor";
            return std::nullopt;
        case devsim::DeviceKind::Stick:
            // A stick without a mode passes here just like one with mode 2.
            if (device.mode && *device.mode != 2) {
                why = "a stick in a mode other than 2 has no floor here";
                return std::nullopt;
            }
            break;
        case devsim::DeviceKind::HandUnit:
        case devsim::DeviceKind::ConfigTool:
            break;
    }
    // Reached only by the three kinds that answer. The reason is written to why just when no floor
    // is returned, so callers read it only then.
    if (!answersPlainly) {
        why = "a device with misbehaviour options has no floor";
        return std::nullopt;
    }
    if (device.kind == devsim::DeviceKind::Stick) return Behind::Stick;
    return device.kind == devsim::DeviceKind::HandUnit ? Behind::HandUnit : Behind::ConfigTool;
}

// Counts in floating point, so parts of a millisecond survive: 1500 microseconds give 1.5.
double ToMs(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// User plus system time of this process, summed over all its threads. During a scan with several
// ports at work it can therefore exceed the wall time. The simulator is a process of its own and
// is measured separately. As an example, 2 s and 500000 us make 2500 ms.
double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Takes its own copy because it sorts. With an even count it gives the mean of the middle two: 1,
// 2, 4, 9 yield 3. No values yield 0.
double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The measurements of one run. The tally is a copy, since the shared one is cleared before the
// next run.
struct Sample {
    double wallMs = 0;
    double cpuMs = 0;
    double simulatorCpuMs = 0;
    TimeTally tally;
};

// One table row: the floor worked out beforehand and a sample for each run, from which the printed
// figures are derived at the end.
struct RowResult {
    std::string name;
    Ms floorMs = 0;
    // Scans: the floor of identifying one converter after the other.
    Ms sequentialFloorMs = 0;
    std::vector<Sample> samples;

    // Applies field to each run first and takes the median afterwards. Medians of different
    // columns may come from different runs, so the parts in a row need not add up to its median
    // wall time.
    template <typename Field>
    double MedianOf(Field field) const {
        std::vector<double> values;
        for (const Sample& sample : samples) values.push_back(field(sample));
        return Median(values);
    }
    double MinWall() const {
        // Starts from the first sample, because starting from 0 would make 0 the least in every
        // row. Without samples the result is 0.
        double least = samples.empty() ? 0.0 : samples.front().wallMs;
        for (const Sample& sample : samples) least = std::min(least, sample.wallMs);
        return least;
    }
    // The counted pauses of every run, as "a" or "a..b" when runs differed.
    std::string CountedPauses() const {
        // The extreme starting values let the first sample set both ends.
        std::uint64_t least = UINT64_MAX;
        std::uint64_t most = 0;
        for (const Sample& sample : samples) {
            least = std::min(least, sample.tally.pausesRequestedMs);
            most = std::max(most, sample.tally.pausesRequestedMs);
        }
        // Comes before the formatting, as least would still be UINT64_MAX without a sample. Runs
        // of 150 and 150 give "150", runs of 150 and 200 give "150..200".
        if (samples.empty()) return "-";
        return least == most ? std::to_string(least)
                             : std::to_string(least) + ".." + std::to_string(most);
    }
};

// Makes the program's identifiers and keeps every port's answer for the check; the ports are
// identified on threads of their own, so the answers are kept under a lock.
class AnswerKeepingIdentifiers final : public IIdentifierFactory {
public:
    explicit AnswerKeepingIdentifiers(IPortDriver& ports) : m_program(ports) {}

    std::unique_ptr<IDeviceIdentifier> MakeIdentifier(AttemptNotice attemptEnded) override {
        // Wraps the program's own identifier, so the scan measures the real one with only the
        // bookkeeping added. The wrapper refers back to this object, which must therefore outlive
        // the identifiers it makes.
        return std::make_unique<Keeping>(*this, m_program.MakeIdentifier(std::move(attemptEnded)));
    }
    // Returns a copy made under the lock, so the caller can compare it without holding anything.
    PortAnswers Answers() const {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_answers;
    }

private:
    class Keeping final : public IDeviceIdentifier {
    public:
        Keeping(AnswerKeepingIdentifiers& keeper, std::unique_ptr<IDeviceIdentifier> inner)
            : m_keeper(keeper), m_inner(std::move(inner)) {}
        HRESULT IdentifyDeviceType(const PortName& port, std::uint32_t& type) override {
            // Runs before the lock is taken. Holding the lock during identification would make the
            // ports wait for one another, and the scan would take the sequential time instead of
            // that of the slowest port.
            const HRESULT result = m_inner->IdentifyDeviceType(port, type);
            std::lock_guard<std::mutex> hold(m_keeper.m_mutex);
            // A failure is kept as an empty value, so a port that was tried and failed differs
            // from one never tried, which has no entry. A port without a COM number goes under -1,
            // and a second answer for the same port replaces the first.
            m_keeper.m_answers[port.ComNumber().value_or(-1)] =
                FAILED(result) ? std::nullopt : std::optional<std::uint32_t>(type);
            return result;
        }
        // Takes no lock, so it can reach an identification that is still running on another
        // thread.
        void Abort() override { m_inner->Abort(); }

    private:
        AnswerKeepingIdentifiers& m_keeper;
        std::unique_ptr<IDeviceIdentifier> m_inner;
    };

    CDeviceIdentifierFactory m_program;
    // Mutable so that the const Answers can lock it.
    mutable std::mutex m_mutex;
    PortAnswers m_answers;
};

struct Options {
    std::string devsim = DEVSIM_PATH;
    std::vector<std::string> benches{DEMO_BENCH_PATH, EIGHT_BENCH_PATH};
    int runs = 5;
    // Zero is allowed and leaves out the scans together with the undo timing.
    int scanRuns = 3;
};

void Usage(std::FILE* out) {
    std::fputs(
        "Usage: pelvaro-benchmark [--runs N] [--scan-runs N] [--bench FILE]... [--devsim PATH]\n"
        "Times device identification (stick, hand-held unit, configuration tool, silent port)\n"
        "and whole scans of bench files on the device simulator, against the floor that the\n"
        "link's own pauses and time-outs set, with the CPU time used. Defaults: 5 runs per\n"
        "device, 3 scans each of bench/demo.json and bench/eight-converters.json.\n",
        out);
}

// Reads the arguments as pairs of option and value. False means a usage error, which main turns
// into the usage text and exit code 2.
bool ParseOptions(int argc, char** argv, Options& options) {
    bool benchGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // An option in last place has no value to go with it.
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        if (option == "--runs") {
            options.runs = std::atoi(value.c_str());
        } else if (option == "--scan-runs") {
            options.scanRuns = std::atoi(value.c_str());
        } else if (option == "--bench") {
            // The first --bench replaces the default files and later ones add to it, so naming one
            // file scans just that file.
            if (!benchGiven) options.benches.clear();
            benchGiven = true;
            options.benches.push_back(value);
        } else if (option == "--devsim") {
            options.devsim = value;
        } else {
            return false;
        }
    }
    // At least one run per device is needed for a median. atoi gives 0 for text that is not a
    // number, so "--runs x" is turned down here too.
    return options.runs >= 1 && options.scanRuns >= 0;
}

void PrintTables(const std::vector<RowResult>& rows) {
    std::printf(
        "| row | runs | wall median ms | wall min ms | floor ms | wall/floor | CPU ms | CPU/wall "
        "|\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    for (const RowResult& row : rows) {
        const double wall = row.MedianOf([](const Sample& s) { return s.wallMs; });
        const double cpu = row.MedianOf([](const Sample& s) { return s.cpuMs; });
        // A floor or wall time of 0 prints a ratio of 0 instead of dividing by it. A median wall
        // time of 153 ms over a floor of 150 ms prints 1.0200.
        const double floor = static_cast<double>(row.floorMs);
        std::printf("| %s | %zu | %.1f | %.1f | %llu | %.4f | %.2f | %.4f |\n", row.name.c_str(),
                    row.samples.size(), wall, row.MinWall(),
                    static_cast<unsigned long long>(row.floorMs), floor > 0 ? wall / floor : 0.0,
                    cpu, wall > 0 ? cpu / wall : 0.0);
    }

    std::printf(
        "\nWhere the time went (medians of the runs):\n\n"
        "| row | pauses counted ms | pause calls | in pauses ms | overshoot ms | other driver "
        "calls ms | rest ms | simulator CPU ms | bytes out/in | line time ms |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    for (const RowResult& row : rows) {
        const double inPauses =
            row.MedianOf([](const Sample& s) { return ToMs(s.tally.pausesTaken); });
        // The time that pauses took beyond what was asked for, subtracted within each run before
        // the median is taken.
        const double overshoot = row.MedianOf([](const Sample& s) {
            return ToMs(s.tally.pausesTaken) - static_cast<double>(s.tally.pausesRequestedMs);
        });
        const double driver =
            row.MedianOf([](const Sample& s) { return ToMs(s.tally.driverCalls); });
        // What remains of the wall time after the pauses and the other driver calls: the work done
        // outside the driver.
        const double rest = row.MedianOf([](const Sample& s) {
            return s.wallMs - ToMs(s.tally.pausesTaken) - ToMs(s.tally.driverCalls);
        });
        const double simulator = row.MedianOf([](const Sample& s) { return s.simulatorCpuMs; });
        // Whole-number counts become double in MedianOf, which is why they are printed with %.0f.
        const double calls = row.MedianOf([](const Sample& s) { return s.tally.pauses; });
        const double bytesOut = row.MedianOf([](const Sample& s) { return s.tally.bytesWritten; });
        const double bytesIn = row.MedianOf([](const Sample& s) { return s.tally.bytesRead; });
        const double line = row.MedianOf([](const Sample& s) { return s.tally.lineTimeMs; });
        std::printf("| %s | %s | %.0f | %.2f | %.3f | %.3f | %.3f | %.2f | %.0f/%.0f | %.1f |\n",
                    row.name.c_str(), row.CountedPauses().c_str(), calls, inPauses, overshoot,
                    driver, rest, simulator, bytesOut, bytesIn, line);
    }
}

// A bench file's scan: its converters, the floors and what identification must answer per port.
struct ScanBench {
    std::string file;
    BenchSetup setup;
    Ms floorMs = 0;            // the 50 ms pauses plus the slowest port's identification
    Ms sequentialFloorMs = 0;  // the 50 ms pauses plus every port's identification in turn
    // Compared as a whole with the answers kept during a scan, so a missing or additional port
    // counts as wrong too.
    PortAnswers expected;
};

// Reads the file twice, since each reader yields a different half: the converters for the
// in-memory library, and the simulated devices with their options. When either fails, or a
// converter has no floor, the reason goes to stderr and the result is empty.
std::optional<ScanBench> LoadScanBench(const std::string& file) {
    const BenchResult<BenchSetup> setup = ::LoadBenchFile(file);
    if (!setup.Ok()) {
        std::fprintf(stderr, "pelvaro-benchmark: %s\n", setup.error.c_str());
        return std::nullopt;
    }
    std::vector<devsim::SimulatedPort> simulated;
    std::string error;
    if (!devsim::LoadBenchFile(file, simulated, error)) {
        std::fprintf(stderr, "pelvaro-benchmark: %s\n", error.c_str());
        return std::nullopt;
    }
    ScanBench bench{file, *setup.value, 0, 0, {}};
    std::map<std::int32_t, Behind> behindPorts;
    for (std::size_t index = 0; index < bench.setup.converters.size(); ++index) {
        const ConverterState& converter = bench.setup.converters[index];
        if (!converter.failingOperations.empty()) {
            std::fprintf(stderr,
                         "pelvaro-benchmark: converter %zu: failing operations have no floor\n",
                         index);
            return std::nullopt;
        }
        // A converter without a usable COM port has nothing to identify. It still counts in the
        // pauses below, which go by the number of converters.
        if (!converter.comPort || *converter.comPort < 0) continue;
        auto port = std::find_if(simulated.begin(), simulated.end(),
                                 [index](const auto& p) { return p.converter == index; });
        // A converter with a COM port but no simulated device gets no terminal to open, so its
        // identification is expected to fail at the open.
        const std::optional<Behind> known =
            port == simulated.end() ? Behind::Unopenable : BehindOf(port->device, error);
        if (!known) {
            std::fprintf(stderr, "pelvaro-benchmark: converter %zu: %s\n", index, error.c_str());
            return std::nullopt;
        }
        // Keeps the first entry when two converters share a COM number, so that port adds to the
        // floors only once.
        behindPorts.emplace(*converter.comPort, *known);
    }
    Ms slowest = 0;
    // Ports side by side cost as much as the slowest, ports in turn cost their sum. Say three
    // converters have two ports with floors of 400 and 900 ms: with 150 ms of pauses, the scan
    // floor is 1050 ms and the sequential floor 1450 ms.
    for (const auto& [port, behind] : behindPorts) {
        slowest = std::max(slowest, IdentificationFloorMs(behind));
        bench.sequentialFloorMs += IdentificationFloorMs(behind);
        bench.expected[port] = ExpectedType(behind);
    }
    const Ms pauses = kScanPausePerConverterMs * bench.setup.converters.size();
    bench.floorMs = pauses + slowest;
    bench.sequentialFloorMs += pauses;
    return bench;
}

void PrintScanTable(const std::vector<RowResult>& rows) {
    if (rows.empty()) return;
    std::printf(
        "\nScans, every COM port identified at the same time (medians of the runs):\n\n"
        "| row | runs | wall median ms | wall min ms | floor ms | wall/floor | sequential floor "
        "ms | speed-up over the sequential floor | CPU ms |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    for (const RowResult& row : rows) {
        const double wall = row.MedianOf([](const Sample& s) { return s.wallMs; });
        const double cpu = row.MedianOf([](const Sample& s) { return s.cpuMs; });
        const double floor = static_cast<double>(row.floorMs);
        // The speed-up divides this floor by the measured wall time: 1450 ms over 1100 ms prints
        // 1.32. A value above 1 means the scan beat even the fastest possible one-by-one
        // identification.
        const double sequential = static_cast<double>(row.sequentialFloorMs);
        std::printf("| %s | %zu | %.1f | %.1f | %llu | %.4f | %llu | %.2f | %.2f |\n",
                    row.name.c_str(), row.samples.size(), wall, row.MinWall(),
                    static_cast<unsigned long long>(row.floorMs), floor > 0 ? wall / floor : 0.0,
                    static_cast<unsigned long long>(row.sequentialFloorMs),
                    wall > 0 ? sequential / wall : 0.0, cpu);
    }
}

int Run(const Options& options) {
    std::vector<ScanBench> scanBenches;
    // All bench files are loaded before a simulator starts, so a bad file ends the program with 2
    // before time is spent on measuring.
    for (const std::string& file : options.benches) {
        std::optional<ScanBench> bench = LoadScanBench(file);
        if (!bench) return 2;
        scanBenches.push_back(std::move(*bench));
    }

    std::vector<std::string> arguments;
    // The first row gives "{}/kinds/com251=stick,mode=2". The driver below looks in the same kinds
    // folder under the simulator's own folder.
    for (const KindRow& row : kKindRows)
        arguments.push_back("{}/kinds/com" + std::to_string(row.comPort) + "=" + row.device);
    // Has to stay alive until the end of Run, because the station timing uses these devices once
    // more after the scans.
    DevsimProcess simulator(options.devsim, arguments);
    if (!simulator.WaitUntilReady()) {
        std::fprintf(stderr, "pelvaro-benchmark: the simulator did not get ready\n");
        return 1;
    }

    // Shared by the counting driver and the scans' view, which add to it, and by measure, which
    // clears it before a run and copies it afterwards. One measurement at a time can use it.
    TimeTally tally;
    CPosixPortDriver kindPorts(simulator.Folder() + "/kinds");
    CountingPortDriver countedKindPorts(kindPorts, tally);

    bool allCorrect = true;
    // Times one run of body and adds the sample to the row. A wrong result is reported and makes
    // the exit code 1, but its sample stays in the row and the remaining runs go on.
    auto measure = [&](RowResult& row, const DevsimProcess& sim,
                       const std::function<bool()>& body) {
        tally = TimeTally{};
        Sample sample;
        const double cpuBefore = ProcessCpuMs();
        const double simulatorBefore = sim.CpuMs();
        // The clock is read last before the run and first after it, so reading the CPU times does
        // not count as wall time.
        const Clock::time_point start = Clock::now();
        const bool correct = body();
        sample.wallMs = ToMs(Clock::now() - start);
        sample.cpuMs = ProcessCpuMs() - cpuBefore;
        sample.simulatorCpuMs = sim.CpuMs() - simulatorBefore;
        sample.tally = tally;
        row.samples.push_back(sample);
        if (!correct) {
            std::fprintf(stderr, "pelvaro-benchmark: %s: run %zu gave a wrong result\n",
                         row.name.c_str(), row.samples.size());
            allCorrect = false;
        }
    };

    std::printf("pelvaro-benchmark: %d runs per device, %d scans of each bench file\n\n",
                options.runs, options.scanRuns);
    // Brings the heading out before the long measurements, also when the output goes to a pipe or
    // a file.
    std::fflush(stdout);

    std::vector<RowResult> rows;
    {
        // One identification first, not counted: the first open of a terminal pays for
        // loading and first touches that no later one does.
        CSerialPort link(countedKindPorts);
        std::uint32_t type = 0;
        // The result is not looked at, and what the driver counted here is gone once measure
        // clears the tally for the first run.
        IdentifyDeviceOnPort(link, PortName::FromComNumber(kKindRows[0].comPort), type);
    }
    for (const KindRow& kind : kKindRows) {
        RowResult row{kind.name, IdentificationFloorMs(kind.behind), 0, {}};
        // One link serves all runs of a kind, so each run after the first also shows that the link
        // can be used again.
        CSerialPort link(countedKindPorts);
        for (int run = 0; run < options.runs; ++run) {
            measure(row, simulator, [&] {
                std::uint32_t type = kDeviceTypeNone;
                const HRESULT result =
                    IdentifyDeviceOnPort(link, PortName::FromComNumber(kind.comPort), type);
                const std::optional<std::uint32_t> got =
                    FAILED(result) ? std::nullopt : std::optional<std::uint32_t>(type);
                // The run is right only if the type matches, or the failure where one is expected,
                // and the link has let go of its port. A handle left open would carry over into
                // the next run.
                return got == ExpectedType(kind.behind) && link.m_hPort == nullptr;
            });
        }
        rows.push_back(row);
    }

    // The scans identify their ports side by side, so their driver calls are not counted (their
    // sums would exceed the wall time); only the scan's own pauses are.
    std::vector<RowResult> scanRows;
    std::vector<UndoRow> undoRows;
    // With no scan runs the loop goes over an empty list, so no further simulator is started.
    for (const ScanBench& bench : options.scanRuns > 0 ? scanBenches : std::vector<ScanBench>{}) {
        // Each bench file gets a simulator of its own, which ends with this pass of the loop. The
        // undo timing uses its ports too and therefore has to run inside the loop.
        DevsimProcess scanSimulator(options.devsim, {"--bench", bench.file, "--links", "{}/scan"});
        if (!scanSimulator.WaitUntilReady()) {
            std::fprintf(stderr, "pelvaro-benchmark: the simulator did not get ready\n");
            return 1;
        }
        CPosixPortDriver scanPorts(scanSimulator.Folder() + "/scan");
        RowResult row{"scan of " + std::filesystem::path(bench.file).filename().string() + " (" +
                          std::to_string(bench.setup.converters.size()) + " converters)",
                      bench.floorMs,
                      bench.sequentialFloorMs,
                      {}};
        const CLatin1Codec codec;
        for (int run = 0; run < options.scanRuns; ++run) {
            // The library, view and identifiers are made anew for each run, so neither answers nor
            // messages carry over. They are built outside measure, which keeps their set-up out of
            // the times.
            InMemoryConverterBench library;
            library.SetConverters(bench.setup.converters);
            library.SetDeviceCountFails(bench.setup.deviceCountFails);
            PausingView view(tally);
            // Gets the plain driver, not a counting one. Several ports would otherwise add to the
            // tally from their own threads at once.
            AnswerKeepingIdentifiers identifiers(scanPorts);
            measure(row, scanSimulator, [&] {
                RunDeviceScan(WorkflowServices{view, &library, codec, identifiers});
                // A scan is right when each port gave its expected answer, expected failures
                // included, and the view was shown no message.
                return identifiers.Answers() == bench.expected && view.messages == 0;
            });
        }
        scanRows.push_back(row);
        // Adds its rows to undoRows and, like measure, only marks the whole run as wrong, so the
        // other bench files are still timed.
        if (!RunUndoTiming(bench.file, bench.setup, bench.expected, scanPorts, options.scanRuns,
                           undoRows))
            allCorrect = false;
    }

    PrintTables(rows);
    PrintScanTable(scanRows);
    PrintUndoTable(undoRows);

    // The station, on the program's own identifiers and the same devices.
    std::vector<StationKind> stationKinds;
    for (const KindRow& kind : kKindRows)
        stationKinds.push_back({kind.name, kind.comPort, IdentificationFloorMs(kind.behind)});
    // Works on kindPorts directly instead of through the counting driver, so the tally plays no
    // part in the station's figures.
    if (!RunStationTiming(kindPorts, stationKinds, options.runs)) allCorrect = false;
    // A slow run does not change the exit code, only a wrong result does. Code 2 is kept for bad
    // options and bench files.
    return allCorrect ? 0 : 1;
}

}  // namespace
}  // namespace perf

int main(int argc, char** argv) {
    perf::Options options;
    // Help is recognised only as the first argument. It goes to stdout with exit code 0, while the
    // usage after an error goes to stderr with 2.
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        perf::Usage(stdout);
        return 0;
    }
    if (!perf::ParseOptions(argc, argv, options)) {
        perf::Usage(stderr);
        return 2;
    }
    // Catching here makes sure the stack is unwound, so the simulator objects in Run are destroyed
    // before the program ends with 1. An uncaught exception may end the program without running
    // destructors.
    try {
        return perf::Run(options);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "pelvaro-benchmark: %s\n", failure.what());
        return 1;
    }
}
