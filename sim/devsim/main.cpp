// pelvaro-devsim: serves the devices of a bench file on pseudo-terminals until it is stopped.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "Bench.h"
#include "Simulator.h"
#include "Transcript.h"

namespace {

int g_StopDescriptor = -1;

void OnSignal(int) {
    if (g_StopDescriptor >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(g_StopDescriptor, &byte, 1);
    }
}

void Usage(std::FILE* out) {
    std::fputs(
        "Usage: pelvaro-devsim --bench FILE --links DIR [--transcript FILE] [--ready-file FILE]\n"
        "                      [--gap-ms N]\n"
        "Serves the devices of the bench file, one pseudo-terminal per COM port, each linked as\n"
        "DIR/comN, until SIGTERM or SIGINT; then removes the links.\n"
        "  --transcript FILE  every frame received and sent, one JSON object a line ('-': stdout)\n"
        "  --ready-file FILE  written once every link is in place\n"
        "  --gap-ms N         quiet time that ends a partial frame (default 50)\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    std::string bench, links, transcript, readyFile;
    int gapMs = 50;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            Usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "pelvaro-devsim: %s needs a value\n", option.c_str());
            Usage(stderr);
            return 2;
        }
        const std::string value = argv[++i];
        if (option == "--bench") {
            bench = value;
        } else if (option == "--links") {
            links = value;
        } else if (option == "--transcript") {
            transcript = value;
        } else if (option == "--ready-file") {
            readyFile = value;
        } else if (option == "--gap-ms") {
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
    if (bench.empty() || links.empty()) {
        Usage(stderr);
        return 2;
    }

    std::string error;
    std::vector<devsim::SimulatedPort> ports;
    if (!devsim::LoadBenchFile(bench, ports, error)) {
        std::fprintf(stderr, "pelvaro-devsim: %s\n", error.c_str());
        return 1;
    }
    devsim::TranscriptFile transcriptFile;
    devsim::NoTranscript noTranscript;
    devsim::EventLog* log = &noTranscript;
    if (!transcript.empty()) {
        if (!transcriptFile.Open(transcript, error)) {
            std::fprintf(stderr, "pelvaro-devsim: %s\n", error.c_str());
            return 1;
        }
        log = &transcriptFile;
    }

    devsim::SimulatorOptions options;
    options.linkDir = links;
    options.gap = gapMs * devsim::kMillisecond;
    devsim::Simulator simulator(ports, options, *log);
    if (!simulator.Start(error)) {
        std::fprintf(stderr, "pelvaro-devsim: %s\n", error.c_str());
        return 1;
    }
    g_StopDescriptor = simulator.StopDescriptor();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    for (const devsim::SimulatedPort& port : ports) {
        const std::string terminal = simulator.TerminalPath(port.comPort);
        std::fprintf(stderr, "pelvaro-devsim: COM%d %s%s%s\n", port.comPort,
                     devsim::KindName(port.device.kind), terminal.empty() ? "" : " on ",
                     terminal.c_str());
    }
    if (!readyFile.empty()) {
        const std::string temporary = readyFile + ".tmp";
        std::ofstream(temporary) << getpid() << "\n";
        std::error_code failure;
        std::filesystem::rename(temporary, readyFile, failure);
    }
    std::fprintf(stderr, "pelvaro-devsim: ready\n");
    simulator.Run();
    return 0;
}
