// pelvaro-usbemu's command line and control lines, read without starting anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlCommands.h"
#include "ImageReport.h"
#include "RunnerOptions.h"

namespace {

// Feeds argument lists and control lines to the parsers as plain strings and compares what comes
// back, along with the text of the image report. A parse yields either options or an error text,
// so good lines are checked field by field and bad ones by their exact message. The tests share no
// state, and only the table of refused lines uses the struct below, which pairs an argument list
// with the message it must give.
struct BadLine {
    std::vector<std::string> arguments;
    std::string error;
};

TEST(UsbemuRunnerOptions, TakesEveryOptionAndTheCommandAfterTheDashes) {
    const std::vector<std::string> arguments = {
        "--bench", "b.json",         "--link-dir", "links",     "--images-before",
        "1.json",  "--images-after", "2.json",     "--control", "fifo",
        "--",      "probe",          "--bench",    "x"};
    const ParsedRunnerOptions parsed = ParseRunnerOptions(arguments);
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->bench, "b.json");
    EXPECT_EQ(parsed.options->linkDir, "links");
    EXPECT_EQ(parsed.options->imagesBefore, "1.json");
    EXPECT_EQ(parsed.options->imagesAfter, "2.json");
    EXPECT_EQ(parsed.options->controlFifo, "fifo");
    // The second "--bench" stands after the dashes, so it belongs to the command and leaves the
    // bench at "b.json".
    EXPECT_EQ(parsed.options->command, (std::vector<std::string>{"probe", "--bench", "x"}));
}

TEST(UsbemuRunnerOptions, TakesAWriteCutPerConverter) {
    const std::vector<std::string> arguments = {
        "--bench", "b.json", "--write-fails-after", "0:5", "--write-fails-after", "3:60",
        "--",      "true"};
    const ParsedRunnerOptions parsed = ParseRunnerOptions(arguments);
    ASSERT_TRUE(parsed.options) << parsed.error;
    // The option may be repeated, and the cuts keep the order of the line: "0:5" gives index 0
    // with 5 words, "3:60" index 3 with 60.
    EXPECT_EQ(parsed.options->writeCuts, (std::vector<WriteCut>{{0, 5}, {3, 60}}));
    EXPECT_TRUE(ParseRunnerOptions(std::vector<std::string>{"--bench", "b", "--", "true"})
                    .options->writeCuts.empty());
}

TEST(UsbemuRunnerOptions, RefusesWhatItCannotRun) {
    // An option at the end, one followed by "--" and one with an empty value all count as lacking
    // a value. Without any arguments the missing bench is named, not the missing command. A
    // converter may have one cut only, so 1:3 and then 1:4 is refused though the word counts
    // differ.
    const BadLine bad[] = {
        {{}, "--bench FILE is required"},
        {{"--bench"}, "--bench needs a value"},
        {{"--bench", "--", "true"}, "--bench needs a value"},
        {{"--bench", ""}, "--bench needs a value"},
        {{"--bench", "b.json"}, "no command: put it after --"},
        {{"--bench", "b.json", "--"}, "no command: put it after --"},
        {{"--link-dir", "d", "--", "true"}, "--bench FILE is required"},
        {{"--bench", "b.json", "--verbose", "--", "true"}, "unknown option --verbose"},
        {{"--bench", "b.json", "true"}, "unknown option true"},
        {{"--bench", "b", "--write-fails-after", "--", "true"},
         "--write-fails-after needs INDEX:WORDS"},
        {{"--bench", "b", "--write-fails-after"}, "--write-fails-after needs INDEX:WORDS"},
        {{"--bench", "b", "--write-fails-after", "5", "--", "true"},
         "--write-fails-after needs INDEX:WORDS"},
        {{"--bench", "b", "--write-fails-after", "1:", "--", "true"},
         "--write-fails-after needs INDEX:WORDS"},
        {{"--bench", "b", "--write-fails-after", ":3", "--", "true"},
         "--write-fails-after needs INDEX:WORDS"},
        {{"--bench", "b", "--write-fails-after", "1:-3", "--", "true"},
         "--write-fails-after needs INDEX:WORDS"},
        {{"--bench", "b", "--write-fails-after", "1:3x", "--", "true"},
         "--write-fails-after needs INDEX:WORDS"},
        {{"--bench", "b", "--write-fails-after", "1:3", "--write-fails-after", "1:4", "--", "true"},
         "--write-fails-after names converter 1 twice"},
    };
    for (const BadLine& line : bad) {
        const ParsedRunnerOptions parsed = ParseRunnerOptions(line.arguments);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, line.error);
    }
    // Help is wanted even though neither a bench nor a command is given.
    EXPECT_TRUE(ParseRunnerOptions(std::vector<std::string>{"--help"}).helpWanted);
}

TEST(UsbemuControlCommands, ReadsPlugAndUnplugWithAConverterIndex) {
    using Action = ControlCommand::Action;
    EXPECT_EQ(ParseControlCommand("unplug 3"), (ControlCommand{Action::Unplug, 3}));
    // Spaces around the words and a trailing carriage return are ignored.
    EXPECT_EQ(ParseControlCommand("  plug 0 \r"), (ControlCommand{Action::Plug, 0}));
    // The word must match whole and in lower case, with exactly one index after it. The last
    // number has 23 digits, more than 64 bits hold, and must be refused rather than wrapped round
    // to some other converter.
    for (const char* nonsense : {"", "plug", "plug x", "plug -1", "plug 1 2", "unplugged 1",
                                 "PLUG 1", "plug 99999999999999999999999"})
        EXPECT_FALSE(ParseControlCommand(nonsense)) << nonsense;
}

TEST(UsbemuImageReport, HoldsEachImageAsLowerCaseHex) {
    ReportedImage first{0, {}};
    // The first and last of the 128 bytes are set, so a shift at either end shows. Each byte takes
    // two digits: "ab", 252 zeros and "01" make 256, and the 0x01 keeps its leading zero.
    first.image[0] = 0xAB;
    first.image[127] = 0x01;
    const std::string json = ImageReportJson({first, {1, {}}});
    EXPECT_EQ(json, "{\"converters\":[{\"index\":0,\"eeprom\":\"ab" + std::string(252, '0') +
                        "01\"},{\"index\":1,\"eeprom\":\"" + std::string(256, '0') + "\"}]}\n");
}

}  // namespace
