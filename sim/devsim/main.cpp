// pelvaro-devsim: serves simulated devices on pseudo-terminals until it is stopped.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Bench.h"
#include "OpenPortsFile.h"
#include "Simulator.h"
#include "Transcript.h"

namespace {

// Stays -1 until Start has succeeded, which OnSignal takes as nothing to wake.
int g_StopDescriptor = -1;

// Runs in signal context, where only async-signal-safe calls such as write are allowed. The byte
// makes Run return in main, so the shutdown itself happens in normal code, where the destructors
// can run.
void OnSignal(int) {
    if (g_StopDescriptor >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(g_StopDescriptor, &byte, 1);
    }
}

void Usage(std::FILE* out) {
    std::fputs(
        "Usage: pelvaro-devsim [options] PATH/comN=KIND[,key=value...]...\n"
        "       pelvaro-devsim [options] --bench BENCH.json --link-dir DIR\n"
        "Serves simulated devices, one pseudo-terminal per COM port with a link to it, until\n"
        "SIGTERM or SIGINT; then removes the links. KIND is stick, tk, kpe, silent, garbage or\n"
        "absent; the keys are those of a bench file's device object, e.g.\n"
        "  /tmp/bench/com5=stick,mode=2   /tmp/bench/com6=tk,delayMs=300\n"
        "Options:\n"
        "  --bench FILE            serve every converter of the bench file that has a COM\n"
        "  --link-dir DIR          port, linked as DIR/comN (--links is the same)\n"
        "  --transcript FILE       one line '<link> <rx|tx|rx-ignored|rx-junk> <baud> <hex>' per\n"
        "                          frame; a FILE ending in .jsonl gets the JSON Lines transcript\n"
        "  --json-transcript FILE  every frame and event as one JSON object a line\n"
        "  --ready-file FILE       written once every link is in place\n"
        "  --open-ports FILE       the COM ports the program holds open now, one number a\n"
        "                          line, replaced whole at every open and close\n"
        "  --gap-ms N              quiet time that ends a partial frame (default 50)\n"
        "It prints one line per port and then 'ready' on standard output. Exit code 0 after a\n"
        "stop, 2 for bad options or a bad bench file, 1 when a port cannot be set up.\n",
        out);
}

constexpr int kSetUpFailed = 1;
constexpr int kBadInput = 2;

// Hands the code back so that main can report and leave in one return statement, which still runs
// the destructors of its locals.
int Fail(const std::string& message, int code) {
    std::fprintf(stderr, "pelvaro-devsim: %s\n", message.c_str());
    return code;
}

// The size test comes first because the unsigned subtraction would wrap around for a text shorter
// than the ending.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string bench, links, transcript, jsonTranscript, readyFile, openPorts;
    std::vector<std::string> deviceArguments;
    int gapMs = 50;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            Usage(stdout);
            return 0;
        }
        // Matches only at position 0. Anything without the two dashes is a device argument, so a
        // single-dash word other than -h ends up in ParseDeviceArgument and not among the unknown
        // options.
        if (option.rfind("--", 0) != 0) {
            deviceArguments.push_back(option);
            continue;
        }
        // Each option from here on takes a value, so this is tested before the name is looked at:
        // an unknown option in last place is reported as lacking its value.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "pelvaro-devsim: %s needs a value\n", option.c_str());
            Usage(stderr);
            return 2;
        }
        // Steps past the value, so the loop doesn't see it again; a value that itself starts with
        // dashes is taken as it is.
        const std::string value = argv[++i];
        if (option == "--bench") {
            bench = value;
        } else if (option == "--link-dir" || option == "--links") {
            links = value;
        } else if (option == "--transcript") {
            transcript = value;
        } else if (option == "--json-transcript") {
            jsonTranscript = value;
        } else if (option == "--ready-file") {
            readyFile = value;
        } else if (option == "--open-ports") {
            openPorts = value;
        } else if (option == "--gap-ms") {
            // atoi gives 0 for text that doesn't start with a number, so "abc" is refused by the
            // same test as "0", while "20x" counts as 20.
            gapMs = std::atoi(value.c_str());
            if (gapMs < 1) {
                std::fprintf(stderr, "pelvaro-devsim: --gap-ms must be at least 1\n");
                return 2;
            }
        } else {
            std::fprintf(stderr, "pelvaro-devsim: unknown option %s\n", option.c_str());
            Usage(stderr);
            return 2;
        }
    }
    // At least one source of ports is needed, and the bench file and the link directory come
    // together or not at all. With --bench alone the second test compares false with true and
    // refuses; device arguments with --link-dir but no bench file are refused too, as they carry
    // their own link paths.
    if ((bench.empty() && deviceArguments.empty()) || bench.empty() != links.empty()) {
        Usage(stderr);
        return 2;
    }

    std::string error;
    std::vector<devsim::SimulatedPort> ports;
    if (!bench.empty()) {
        if (!devsim::LoadBenchFile(bench, ports, error)) return Fail(error, kBadInput);
        devsim::PlaceLinks(ports, links);
    }
    // These are added after the bench file's ports, and both kinds may be mixed. Clashing COM
    // numbers or links between them are found later, by Start.
    for (const std::string& argument : deviceArguments) {
        devsim::SimulatedPort port;
        if (!devsim::ParseDeviceArgument(argument, port, error)) return Fail(error, kBadInput);
        ports.push_back(port);
    }

    // The swap leaves transcript empty, so the text file below is not opened and the same path is
    // opened once, as JSON.
    if (EndsWith(transcript, ".jsonl") && jsonTranscript.empty()) jsonTranscript.swap(transcript);
    // The tee keeps only pointers to the logs and the simulator only a reference to the tee. All
    // of them are therefore declared at this level and before the simulator, which is destroyed
    // first and can still log until then.
    devsim::TeeLog log;
    devsim::TextTranscriptFile textFile;
    devsim::TranscriptFile jsonFile;
    if (!transcript.empty()) {
        if (!textFile.Open(transcript, error)) return Fail(error, kSetUpFailed);
        log.Add(textFile);
    }
    if (!jsonTranscript.empty()) {
        if (!jsonFile.Open(jsonTranscript, error)) return Fail(error, kSetUpFailed);
        log.Add(jsonFile);
    }
    devsim::OpenPortsFile openPortsFile;
    if (!openPorts.empty()) {
        if (!openPortsFile.Open(openPorts, error)) return Fail(error, kSetUpFailed);
        log.Add(openPortsFile);
    }

    devsim::SimulatorOptions options;
    options.gap = gapMs * devsim::kMillisecond;
    // The simulator gets its own copy of the ports, so the list stays usable for the printout
    // below.
    devsim::Simulator simulator(ports, options, log);
    if (!simulator.Start(error)) return Fail(error, kSetUpFailed);
    // Set before the handlers are installed; the other way round, a signal arriving in between
    // would be swallowed without stopping anything.
    g_StopDescriptor = simulator.StopDescriptor();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // Writing to a pipe whose reader has gone then fails with an error instead of killing the
    // process, which would leave the links behind.
    signal(SIGPIPE, SIG_IGN);

    for (const devsim::SimulatedPort& port : ports) {
        const std::string terminal = simulator.TerminalPath(port.comPort);
        std::printf("COM%d %s %s%s%s\n", port.comPort, devsim::KindName(port.device.kind),
                    port.link.c_str(), terminal.empty() ? " (no port)" : " -> ", terminal.c_str());
    }
    // Written under a side name and then renamed, so whoever waits for the file never finds it
    // half written. The stream is a temporary that closes at the end of its statement, so the
    // process number is in the file before the rename.
    if (!readyFile.empty()) {
        const std::string temporary = readyFile + ".tmp";
        std::ofstream(temporary) << getpid() << "\n";
        std::error_code failure;
        std::filesystem::rename(temporary, readyFile, failure);
        if (failure)
            return Fail("cannot write " + readyFile + ": " + failure.message(), kSetUpFailed);
    }
    std::printf("ready\n");
    // Standard output is buffered when it goes to a pipe or a file, and Run blocks until the stop;
    // without the flush a waiting reader would not see "ready".
    std::fflush(stdout);
    simulator.Run();
    return 0;
}
