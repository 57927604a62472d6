#include "RunnerOptions.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

const char* const kRunnerUsage =
    "Usage: pelvaro-usbemu --bench FILE [--link-dir DIR] [--images-before FILE]\n"
    "                      [--images-after FILE] [--images-in FILE] [--control FIFO]\n"
    "                      [--write-fails-after INDEX:WORDS]... -- COMMAND [ARGS...]\n"
    "Runs COMMAND against emulated FT232R converters, one for each converter of the bench\n"
    "file, which the real libftdi and libusb reach through umockdev's preload. It serves them\n"
    "until COMMAND ends and exits with COMMAND's exit code.\n"
    "Options:\n"
    "  --bench FILE          the converters: strings, eeprom fields, chipId, fail list\n"
    "  --link-dir DIR        a converter with COM port n gets /dev/ttyUSBn leading to DIR/comn\n"
    "                        (the device simulator's links); without it, a pseudo-terminal\n"
    "  --images-before FILE  every converter's 128-byte EEPROM image as COMMAND starts, as\n"
    "  --images-after FILE   JSON {\"converters\":[{\"index\":0,\"eeprom\":\"<hex>\"}...]}; and\n"
    "                        as it ended\n"
    "  --images-in FILE      such a report: the converters it names start with these images\n"
    "                        (as if plugged in again with them), e.g. a run's images after\n"
    "  --control FIFO        lines 'unplug N' and 'plug N' pull converter N out and plug it in\n"
    "                        again (with what its EEPROM holds then) while COMMAND runs\n"
    "  --write-fails-after INDEX:WORDS\n"
    "                        converter INDEX writes WORDS EEPROM words, then stalls every\n"
    "                        further write request (also after a replug): a write cut in the\n"
    "                        middle; repeatable, one converter each\n"
    "Exit code: COMMAND's (128 + signal when a signal ended it); 2 for bad options or a bad\n"
    "bench file; 1 when the emulation cannot be set up.\n";

namespace {

template <typename Number>
bool WholeNumber(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

std::optional<WriteCut> ParseWriteCut(std::string_view text) {
    const std::size_t colon = text.find(':');
    WriteCut cut;
    if (colon == std::string_view::npos || !WholeNumber(text.substr(0, colon), cut.converter) ||
        !WholeNumber(text.substr(colon + 1), cut.words))
        return std::nullopt;
    return cut;
}

}  // namespace

ParsedRunnerOptions ParseRunnerOptions(std::span<const std::string> arguments) {
    RunnerOptions options;
    const std::array<std::pair<const char*, std::string*>, 6> valued = {{
        {"--bench", &options.bench},
        {"--link-dir", &options.linkDir},
        {"--images-before", &options.imagesBefore},
        {"--images-after", &options.imagesAfter},
        {"--images-in", &options.imagesIn},
        {"--control", &options.controlFifo},
    }};
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--") break;
        if (argument == "--help" || argument == "-h") return {std::nullopt, true, {}};
        if (argument == "--write-fails-after") {
            const std::optional<WriteCut> cut =
                i + 1 < arguments.size() ? ParseWriteCut(arguments[i + 1]) : std::nullopt;
            if (!cut) return {std::nullopt, false, argument + " needs INDEX:WORDS"};
            for (const WriteCut& earlier : options.writeCuts)
                if (earlier.converter == cut->converter)
                    return {
                        std::nullopt, false,
                        argument + " names converter " + std::to_string(cut->converter) + " twice"};
            options.writeCuts.push_back(*cut);
            ++i;
            continue;
        }
        std::string* target = nullptr;
        for (const auto& [name, field] : valued)
            if (argument == name) target = field;
        if (target == nullptr) return {std::nullopt, false, "unknown option " + argument};
        if (i + 1 >= arguments.size() || arguments[i + 1] == "--")
            return {std::nullopt, false, argument + " needs a value"};
        *target = arguments[++i];
        if (target->empty()) return {std::nullopt, false, argument + " needs a value"};
    }
    if (options.bench.empty()) return {std::nullopt, false, "--bench FILE is required"};
    if (i + 1 >= arguments.size()) return {std::nullopt, false, "no command: put it after --"};
    options.command.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i + 1), arguments.end());
    return {std::move(options), false, {}};
}
