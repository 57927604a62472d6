// pelvaro-usbemu: runs a command against emulated FT232R converters, one for each converter of
// a bench file, and serves them until the command ends.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchBus.h"
#include "BenchFile.h"
#include "ChildProcess.h"
#include "ControlCommands.h"
#include "EmulatedUsbBus.h"
#include "Ft232rChip.h"
#include "ImageReport.h"
#include "RunnerOptions.h"
#include "UmockdevPreload.h"

namespace {

// Set-up failures and bad input get their own codes, but Run otherwise returns the command's exit
// code unchanged, so a 1 or 2 can also come from the command itself.
constexpr int kSetUpFailed = 1;
constexpr int kBadInput = 2;

// -1 means no command is running. The signal handler reads this, so it is an atomic and not a
// plain variable.
std::atomic<pid_t> g_Child{-1};

// A stop meant for the runner is meant for its command: the command ends, then the runner.
// Before there is a command the runner stops as it would have.
void ForwardSignal(int number) {
    const pid_t child = g_Child.load();
    if (child > 0) {
        kill(child, number);
        return;
    }
    // The raised signal stays blocked while this handler runs and takes its default action on
    // return, so the parent sees a death by signal and not an ordinary exit.
    signal(number, SIG_DFL);
    raise(number);
}

void ForwardStopSignals() {
    // Zeroed flags leave out SA_RESTART, so a blocking system call the handler interrupts can fail
    // with EINTR.
    struct sigaction action {};
    action.sa_handler = ForwardSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

void Warn(const std::string& message) {
    std::fprintf(stderr, "pelvaro-usbemu: %s\n", message.c_str());
}

int Fail(const std::string& message, int code) {
    Warn(message);
    return code;
}

// An empty path means no report was asked for and counts as success.
bool Report(const std::string& path, const BenchBus& bench) {
    if (path.empty()) return true;
    const std::string error = WriteImageReport(path, bench.Images());
    if (!error.empty()) Warn(error);
    return error.empty();
}

int Run(const RunnerOptions& options) {
    const BenchResult<BenchSetup> setup = LoadBenchFile(options.bench);
    if (!setup.Ok()) return Fail(setup.error, kBadInput);

    std::vector<ReportedImage> startImages;
    if (!options.imagesIn.empty()) {
        const std::string error = ReadImageReport(options.imagesIn, startImages);
        if (!error.empty()) return Fail(error, kBadInput);
    }
    std::vector<ConverterFailure> failures;
    for (const WriteCut& cut : options.writeCuts) {
        if (cut.converter >= setup.value->converters.size())
            return Fail(
                "--write-fails-after: the bench has no converter " + std::to_string(cut.converter),
                kBadInput);
        failures.push_back({cut.converter, {ftdi_request::kWriteEeprom, cut.words}});
    }
    CEmulatedUsbBus bus;
    BenchBus bench(bus, setup.value->converters, options.linkDir, startImages, failures);
    if (!Report(options.imagesBefore, bench)) return kSetUpFailed;

    std::unique_ptr<ControlFifoReader> control;
    if (!options.controlFifo.empty()) {
        control =
            std::make_unique<ControlFifoReader>(options.controlFifo, [&](const std::string& line) {
                const std::optional<ControlCommand> command = ParseControlCommand(line);
                const std::string error =
                    command ? bench.Apply(*command) : "not a control command: " + line;
                if (!error.empty()) Warn(error);
            });
    }

    ForwardStopSignals();
    const pid_t child =
        StartChild(options.command, EnvironmentUnderPreload(CurrentEnvironment(), bus.RootDir()));
    if (child < 0) return kSetUpFailed;
    g_Child.store(child);
    const int exitCode = WaitForChild(child);
    g_Child.store(-1);
    control.reset();

    if (!Report(options.imagesAfter, bench)) return kSetUpFailed;
    return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const ParsedRunnerOptions parsed = ParseRunnerOptions(arguments);
    if (parsed.helpWanted) {
        std::fputs(kRunnerUsage, stdout);
        return 0;
    }
    if (!parsed.options) {
        std::fputs(kRunnerUsage, stderr);
        return Fail(parsed.error, kBadInput);
    }
    // umockdev's uevents are built from the testbed's sysfs, which only the preload shows.
    if (!UmockdevPreloadActive()) {
        // Options were parsed first, so help and usage errors need no restart. Coming back from
        // this call counts as a failed set-up.
        RestartUnderPreload();
        return kSetUpFailed;
    }
    try {
        return Run(*parsed.options);
    } catch (const std::exception& error) {
        return Fail(error.what(), kSetUpFailed);
    }
}
