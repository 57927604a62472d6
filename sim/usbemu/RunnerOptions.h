#pragma once
// pelvaro-usbemu's command line:
//   pelvaro-usbemu --bench FILE [--link-dir DIR] [--images-before FILE] [--images-after FILE]
//                  [--images-in FILE] [--control FIFO] [--write-fails-after INDEX:WORDS]...
//                  -- COMMAND [ARGS...]
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

// Converter INDEX of the bench answers WORDS EEPROM word writes, then stalls every further one:
// a write cut in the middle, as a converter pulled out or a failing request leaves it.
struct WriteCut {
    std::size_t converter = 0;
    unsigned words = 0;
    bool operator==(const WriteCut&) const = default;
};

struct RunnerOptions {
    std::string bench;
    std::string linkDir;
    std::string imagesBefore;
    std::string imagesAfter;
    std::string imagesIn;
    std::string controlFifo;
    std::vector<WriteCut> writeCuts;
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
