#pragma once
// pelvaro-usbemu's command line:
//   pelvaro-usbemu --bench FILE [--link-dir DIR] [--images-before FILE] [--images-after FILE]
//                  [--images-in FILE] [--control FIFO] -- COMMAND [ARGS...]
#include <optional>
#include <span>
#include <string>
#include <vector>

struct RunnerOptions {
    std::string bench;
    std::string linkDir;
    std::string imagesBefore;
    std::string imagesAfter;
    std::string imagesIn;
    std::string controlFifo;
    std::vector<std::string> command;
};

struct ParsedRunnerOptions {
    std::optional<RunnerOptions> options;
    bool helpWanted = false;
    // Set when neither options nor help came out: what is wrong, in one line.
    std::string error;
};

// `arguments` without the program's name.
ParsedRunnerOptions ParseRunnerOptions(std::span<const std::string> arguments);

extern const char* const kRunnerUsage;
