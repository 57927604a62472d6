/*
 * Pins down how a bench description becomes a list of simulated ports, from JSON text, from a file
 * or from a single command-line argument. Accepted input is compared field by field, while refused
 * input must give a message containing a telling fragment, so the wording around it can change
 * freely. Two helpers carry the check for success or refusal and hand back the ports or the
 * message. The bench files of the end-to-end tests and the demo are loaded too, so a stricter
 * parser cannot leave them behind unnoticed.
 */
#include "Bench.h"

#include <gtest/gtest.h>

namespace devsim {
namespace {

// Uses EXPECT because GoogleTest's ASSERT macros work only in functions returning void. After a
// failed parse the caller still gets a list, so tests assert its size before they index it.
std::vector<SimulatedPort> Parse(const std::string& text) {
    std::vector<SimulatedPort> ports;
    std::string error;
    EXPECT_TRUE(ParseBench(text, ports, error)) << error;
    return ports;
}

// The counterpart for bad input: being accepted is itself a failure, and the message goes back for
// the caller to search.
std::string Error(const std::string& text) {
    std::vector<SimulatedPort> ports;
    std::string error;
    EXPECT_FALSE(ParseBench(text, ports, error));
    return error;
}

// Of the eight converters, those with a null, negative or absent comPort give no port and no
// error, which leaves the entries at positions 0, 4, 5, 6 and 7. The "faults" block is passed over
// as well.
TEST(SimBench, TakesConvertersWithAPortAndPassesOverTheRest) {
    const auto ports = Parse(R"({
        "converters": [
            {"serialNumber": "FT000001", "description": "USB Serial", "comPort": 5,
             "device": {"kind": "stick", "mode": 2}},
            {"serialNumber": "FT000002", "comPort": null, "device": {"kind": "tk"}},
            {"serialNumber": "FT000003", "comPort": -1},
            {"serialNumber": "FT000004"},
            {"comPort": 9},
            {"comPort": 12, "device": {"kind": "kpe", "delayMs": 100, "split": [2, 1],
             "splitGapMs": 40, "before": "02 01 01 01 03", "badChecksum": true,
             "answerData": "05 06", "ignoreProbes": 1, "checkLine": false}},
            {"comPort": 13, "device": {"kind": "garbage", "reply": "AA BB", "intervalMs": 20}},
            {"comPort": 14, "device": {"kind": "absent", "comment": "driver missing"}}
        ],
        "faults": {"open": [1]}
    })");
    // Asserted, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(ports[0].comPort, 5);
    EXPECT_EQ(ports[0].converter, 0u);
    EXPECT_EQ(ports[0].device.kind, DeviceKind::Stick);
    EXPECT_EQ(ports[0].device.mode, std::optional<std::uint8_t>(2));
    EXPECT_EQ(ports[1].comPort, 9);
    // The number is the position in the JSON list, not among the ports: COM9 is the second port
    // but the fifth converter, so 4.
    EXPECT_EQ(ports[1].converter, 4u);
    // A converter with a port but no "device" block has a device that never answers, which is not
    // the same as the absent kind below.
    EXPECT_EQ(ports[1].device.kind, DeviceKind::Silent);
    const DeviceConfig& tool = ports[2].device;
    EXPECT_EQ(tool.kind, DeviceKind::ConfigTool);
    EXPECT_EQ(tool.delayMs, 100);
    EXPECT_EQ(tool.split, (std::vector<int>{2, 1}));
    EXPECT_EQ(tool.splitGapMs, 40);
    // Byte strings in JSON are pairs of hexadecimal digits, here with spaces between them; the
    // command-line tests write them without.
    EXPECT_EQ(tool.before, (Bytes{0x02, 0x01, 0x01, 0x01, 0x03}));
    EXPECT_TRUE(tool.badChecksum);
    EXPECT_EQ(tool.answerData, (Bytes{0x05, 0x06}));
    EXPECT_EQ(tool.ignoreProbes, 1);
    EXPECT_FALSE(tool.checkLine);
    EXPECT_EQ(ports[3].device.reply, (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(ports[3].device.intervalMs, 20);
    EXPECT_EQ(ports[4].device.kind, DeviceKind::Absent);
}

// Only the kind is given, so what is read here are the defaults. A bench that leaves a field out
// relies on them, and changing one changes what such benches simulate.
TEST(SimBench, Defaults) {
    const auto ports = Parse(R"({"converters": [{"comPort": 3, "device": {"kind": "stick"}}]})");
    ASSERT_EQ(ports.size(), 1u);
    const DeviceConfig& stick = ports[0].device;
    EXPECT_FALSE(stick.mode.has_value());  // echoes the requested mode
    EXPECT_EQ(stick.followUpAnswer, 0);
    EXPECT_EQ(stick.ignoreProbes, 0);
    EXPECT_EQ(stick.delayMs, 0);
    EXPECT_TRUE(stick.split.empty());
    EXPECT_TRUE(stick.before.empty());
    EXPECT_TRUE(stick.checkLine);
    EXPECT_FALSE(stick.badChecksum);
}

// Either name is accepted on reading, but KindName gives back only the short one, so a kind read
// as "handunit" is written as "tk".
TEST(SimBench, KindsGoByTwoNames) {
    const auto ports = Parse(R"({"converters": [
        {"comPort": 1, "device": {"kind": "tk"}}, {"comPort": 2, "device": {"kind": "handunit"}},
        {"comPort": 3, "device": {"kind": "kpe"}}, {"comPort": 4, "device": {"kind": "configtool"}}
    ]})");
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0].device.kind, DeviceKind::HandUnit);
    EXPECT_EQ(ports[1].device.kind, DeviceKind::HandUnit);
    EXPECT_EQ(ports[2].device.kind, DeviceKind::ConfigTool);
    EXPECT_EQ(ports[3].device.kind, DeviceKind::ConfigTool);
    EXPECT_STREQ(KindName(DeviceKind::HandUnit), "tk");
    EXPECT_STREQ(KindName(DeviceKind::ConfigTool), "kpe");
}

// Covers both comment styles, one before the document and one inside the list. An empty converter
// list is valid and gives no ports, unlike a document without "converters".
TEST(SimBench, CommentsAreAllowed) {
    EXPECT_EQ(Parse("// demo\n{\"converters\": [/* none */]}").size(), 0u);
}

// Goes from broken JSON through the wrong overall shape to single values. One bad converter is
// enough to refuse the whole bench.
TEST(SimBench, RefusesWhatItCannotServe) {
    EXPECT_NE(Error("{").find("not valid JSON"), std::string::npos);
    EXPECT_NE(Error("[]").find("converters"), std::string::npos);
    EXPECT_NE(
        Error(R"({"converters": [{"comPort": 5}, {"comPort": 5}]})").find("COM5 is given twice"),
        std::string::npos);
    // Zero is refused although -1 and null are passed over: those two mean no port, while 0 and
    // 256 are taken as wrong port numbers. Text such as "COM5" is refused too, since the field
    // takes a number.
    EXPECT_NE(Error(R"({"converters": [{"comPort": 0}]})").find("comPort"), std::string::npos);
    EXPECT_NE(Error(R"({"converters": [{"comPort": 256}]})").find("comPort"), std::string::npos);
    EXPECT_NE(Error(R"({"converters": [{"comPort": "COM5"}]})").find("comPort"), std::string::npos);
    EXPECT_NE(Error(R"({"converters": [{"comPort": 5, "device": {"kind": "modem"}}]})")
                  .find("unknown kind \"modem\""),
              std::string::npos);
    EXPECT_NE(Error(R"({"converters": [{"comPort": 5, "device": {}}]})").find("\"kind\""),
              std::string::npos);
    // Refusing unknown fields brings a slip of the keyboard to light; otherwise the stick would
    // quietly run with its default mode.
    EXPECT_NE(Error(R"({"converters": [{"comPort": 5, "device": {"kind": "stick", "mdoe": 2}}]})")
                  .find("unknown field \"mdoe\""),
              std::string::npos);
    // The mode is held in one byte, so 256 is just too large. The message must name the
    // converter's position as well as the field, so that the entry can be found in a long bench.
    EXPECT_NE(Error(R"({"converters": [{"comPort": 5, "device": {"kind": "stick", "mode": 256}}]})")
                  .find("converter 0 device: \"mode\""),
              std::string::npos);
    // A single digit is only half a byte.
    EXPECT_NE(
        Error(R"({"converters": [{"comPort": 5, "device": {"kind": "garbage", "reply": "0"}}]})")
            .find("\"reply\""),
        std::string::npos);
    // A piece of zero bytes would send nothing, so it is refused.
    EXPECT_NE(
        Error(R"({"converters": [{"comPort": 5, "device": {"kind": "stick", "split": [0]}}]})")
            .find("\"split\""),
        std::string::npos);
    // The number 1 does not stand for true.
    EXPECT_NE(
        Error(R"({"converters": [{"comPort": 5, "device": {"kind": "stick", "checkLine": 1}}]})")
            .find("true or false"),
        std::string::npos);
}

// The end-to-end benches' "expect" blocks are for the tests, not for the simulator.
TEST(SimBench, ReadsTheEndToEndBenchesPastTheirExpectBlock) {
    // The paths are joined to the source folder, so the test does not depend on the working
    // directory. EXPECT lets the loop go on after a bad file, and one run names each file that
    // fails.
    for (const char* name :
         {"tests/e2e/program-bench.json", "tests/e2e/program-fault-bench.json",
          "tests/e2e/program-guard-bench.json", "tests/e2e/program-keeps-bench.json",
          "tests/e2e/cli-unopenable-bench.json", "tests/e2e/station-bench.json",
          "bench/eight-converters.json"}) {
        std::vector<SimulatedPort> ports;
        std::string error;
        EXPECT_TRUE(LoadBenchFile(std::string(PELVARO_SOURCE_DIR) + "/" + name, ports, error))
            << name << ": " << error;
        EXPECT_FALSE(ports.empty()) << name;
    }
}

TEST(SimBench, ReadsTheDemoBench) {
    std::vector<SimulatedPort> ports;
    std::string error;
    // Asserted together with the next check, since ports[0] below needs a loaded list with
    // something in it.
    ASSERT_TRUE(LoadBenchFile(PELVARO_DEMO_BENCH, ports, error)) << error;
    ASSERT_FALSE(ports.empty());
    // Links are placed in a separate step after loading: the folder given here, then "com" in
    // small letters and the port number.
    PlaceLinks(ports, "/tmp/links");
    EXPECT_EQ(ports[0].link, "/tmp/links/com" + std::to_string(ports[0].comPort));
}

// One row of the table below. The name becomes part of the test's name, where GoogleTest allows
// only letters, digits and underscores, and no name may occur twice.
struct ArgumentCase {
    const char* name;
    const char* argument;
    const char* error;  // nullptr: accepted
};

class DeviceArguments : public testing::TestWithParam<ArgumentCase> {};

TEST_P(DeviceArguments, AcceptedOrRefused) {
    SimulatedPort port;
    std::string error;
    const bool ok = ParseDeviceArgument(GetParam().argument, port, error);
    // A null error text marks a row that must be accepted. Otherwise the argument must be refused
    // and the text must occur somewhere in the message.
    if (GetParam().error == nullptr) {
        EXPECT_TRUE(ok) << error;
    } else {
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(GetParam().error), std::string::npos) << error;
    }
}

// Names the tests after their rows instead of their positions, so a failure reads "UnknownKind"
// and adding a row does not rename the others.
struct ArgumentName {
    std::string operator()(const testing::TestParamInfo<ArgumentCase>& param) const {
        return param.param.name;
    }
};

// Commas separate the fields, which is why the pieces of a split are joined by colons, as in 2:3.
// The two bad modes fail at different stages: "two" is not a number and gives the general
// key=value message, while 300 is read as a number and then refused for its range, with the field
// named.
INSTANTIATE_TEST_SUITE_P(
    Table, DeviceArguments,
    testing::Values(ArgumentCase{"Plain", "/tmp/x/com5=stick", nullptr},
                    ArgumentCase{"UpperCaseName", "/tmp/x/COM12=kpe", nullptr},
                    ArgumentCase{"NoFolder", "com7=silent", nullptr},
                    ArgumentCase{"AllTypes",
                                 "/t/com3=tk,answerType=3,answerData=AABB,badChecksum=true,"
                                 "split=2:3,delayMs=40",
                                 nullptr},
                    ArgumentCase{"NoKind", "/tmp/x/com5", "PATH/comN=KIND"},
                    ArgumentCase{"UnknownKind", "/tmp/x/com5=modem", "unknown kind"},
                    ArgumentCase{"NotComN", "/tmp/x/ttyUSB0=stick", "named comN"},
                    ArgumentCase{"ComZero", "/tmp/x/com0=stick", "named comN"},
                    ArgumentCase{"Com256", "/tmp/x/com256=stick", "named comN"},
                    ArgumentCase{"UnknownKey", "/tmp/x/com5=stick,speed=9600", "unknown field"},
                    ArgumentCase{"NoValue", "/tmp/x/com5=stick,mode", "key=value"},
                    ArgumentCase{"TextForNumber", "/tmp/x/com5=stick,mode=two", "key=value"},
                    ArgumentCase{"BadBool", "/tmp/x/com5=stick,checkLine=yes", "key=value"},
                    ArgumentCase{"BadHex", "/tmp/x/com5=tk,answerData=XYZ", "answerData"},
                    ArgumentCase{"ModeTooBig", "/tmp/x/com5=stick,mode=300", "mode"}),
    ArgumentName());

// The table above shows only that such an argument is accepted; here the values must also arrive
// in the right fields.
TEST(SimBench, DeviceArgumentValues) {
    SimulatedPort port;
    std::string error;
    ASSERT_TRUE(
        ParseDeviceArgument("/tmp/e2e/com6=tk,answerType=3,answerData=AABB,badChecksum=true,"
                            "split=2:3,delayMs=40,ignoreProbes=1",
                            port, error))
        << error;
    EXPECT_EQ(port.comPort, 6);
    // The link is the whole path before the equals sign, and the port number comes from its last
    // part.
    EXPECT_EQ(port.link, "/tmp/e2e/com6");
    EXPECT_EQ(port.device.kind, DeviceKind::HandUnit);
    EXPECT_EQ(port.device.answerType, 3);
    EXPECT_EQ(port.device.answerData, (Bytes{0xAA, 0xBB}));
    EXPECT_TRUE(port.device.badChecksum);
    EXPECT_EQ(port.device.split, (std::vector<int>{2, 3}));
    EXPECT_EQ(port.device.delayMs, 40);
    EXPECT_EQ(port.device.ignoreProbes, 1);
    // The same port object is used again on purpose, still holding the hand unit's values. Mode 0
    // must come out as a mode that was set, not as the empty one that makes the stick echo the
    // request.
    ASSERT_TRUE(ParseDeviceArgument("/tmp/e2e/com3=stick,mode=0", port, error)) << error;
    EXPECT_EQ(port.device.mode, std::optional<std::uint8_t>(0));
    EXPECT_EQ(port.device.answerType, 2);  // nothing left from the port before
}

// An unreadable file has to give false and a message containing its path, so that a mistyped name
// can be recognised.
TEST(SimBench, MissingFileIsReported) {
    std::vector<SimulatedPort> ports;
    std::string error;
    EXPECT_FALSE(LoadBenchFile("/nonexistent/bench.json", ports, error));
    EXPECT_NE(error.find("/nonexistent/bench.json"), std::string::npos);
}

}  // namespace
}  // namespace devsim
