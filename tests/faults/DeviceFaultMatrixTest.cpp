// The fault matrix of the devices: every misbehaviour the simulator can play, behind the second
// of two converters, through the automatic scan, "QV setzen" and its new scan, with the real
// serial link on pseudo-terminals. A device that is not recognised must leave its converter
// untouched; one that is recognised despite the misbehaviour gets the maker's form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AnsiCodec.h"
#include "BenchFile.h"
#include "DescriptorRewrite.h"
#include "DeviceScan.h"
#include "DevsimProcess.h"
#include "FaultCheck.h"
#include "InMemoryConverterBench.h"
#include "KeptLinkIdentifiers.h"
#include "MemoryJournal.h"
#include "PosixPortDriver.h"
#include "RecordingView.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

constexpr int kStickPort = 61;
constexpr int kDevicePort = 62;

// The converter bench and the simulator read the same file.
std::string BenchWith(const std::string& device) {
    return R"({"converters":[
        {"serialNumber":"FT000001","description":"FT232R USB UART","comPort":61,
         "device":{"kind":"stick","mode":2}},
        {"serialNumber":"FT000002","description":"FT232R USB UART","comPort":62,
         "device":)" +
           device + "}]}";
}

struct DeviceFaultRow {
    const char* name;
    std::string device;  // the bench file's device object
    std::uint32_t type;  // what identification must find (0: nothing)
};

void PrintTo(const DeviceFaultRow& row, std::ostream* os) {
    *os << row.name;
}

std::wstring Wide(const std::string& text) {
    return {text.begin(), text.end()};
}

class DeviceFaultMatrix : public ::testing::TestWithParam<DeviceFaultRow> {};

TEST_P(DeviceFaultMatrix, ListMessagesEepromsAndFarewellsAfterScanAndRewrite) {
    const DeviceFaultRow& row = GetParam();
    const std::string benchJson = BenchWith(row.device);
    const BenchResult<BenchSetup> setup = ParseBench(benchJson);
    ASSERT_TRUE(setup.Ok()) << setup.error;
    InMemoryConverterBench bench;
    for (const ConverterState& converter : setup.value->converters) bench.AddConverter(converter);

    DevsimProcess sim(benchJson);
    ASSERT_TRUE(sim.WaitUntilReady()) << "the simulator did not get ready";
    CPosixPortDriver ports(sim.Folder());
    KeptLinkIdentifiers identifiers(ports);
    RecordingView view;
    CLatin1Codec codec;

    const WorkflowServices services{view, &bench, codec, identifiers};
    const ScanResult scan = RunDeviceScan(services);
    MemoryJournal journal;
    RunDescriptorRewrite(services, journal.journal, scan);
    // The program has closed every port; the simulator may still be reading the last bytes.
    const auto closesSeen = [&sim] {
        for (const int port : {kStickPort, kDevicePort}) {
            const std::size_t opens = sim.Frames(port, "open").size();
            if (sim.Frames(port, "close").size() != opens ||
                static_cast<std::size_t>(sim.FarewellCount(port)) != opens) {
                return false;
            }
        }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!closesSeen() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling interval only
    }
    ASSERT_EQ(sim.Stop(), 0);

    const std::string required(RequiredDescription(row.type));
    const bool recognised = row.type != kDeviceTypeNone;
    const RecordingView::Row unitRow =
        recognised ? RecordingView::Row{L"1 Port: 62", std::to_wstring(row.type), Wide(required),
                                        Wide(required), L"QV000002"}
                   : RecordingView::Row{L"1 Port: 62", L"0", L"FT232R USB UART", L"", L"FT000002"};
    EXPECT_THAT(view.rows, ElementsAre(RecordingView::Row{L"0 Port: 61", L"1", L"Norvalt USB-Stick",
                                                          L"Norvalt USB-Stick", L"QV000001"},
                                       unitRow));
    EXPECT_THAT(view.messageBoxes, IsEmpty());

    const ConverterState& deviceBefore = setup.value->converters[1];
    EXPECT_EQ(DifferenceBetween(recognised ? MakerFormOf(deviceBefore, required) : deviceBefore,
                                bench.Converter(1)),
              "");
    EXPECT_EQ(DifferenceBetween(MakerFormOf(setup.value->converters[0], "Norvalt USB-Stick"),
                                bench.Converter(0)),
              "");
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(bench.OpenCount(i), bench.CloseCount(i));
    EXPECT_EQ(bench.OpenHandles(), 0u);

    // Every opening of a port ended with the farewell frame, and the port is closed.
    for (const int port : {kStickPort, kDevicePort}) {
        EXPECT_EQ(sim.Frames(port, "open").size(), sim.Frames(port, "close").size()) << port;
        EXPECT_EQ(static_cast<int>(sim.Frames(port, "open").size()), sim.FarewellCount(port))
            << "COM" << port;
    }
    EXPECT_EQ(identifiers.LinksLeftOpenOrLocked(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Misbehaviours, DeviceFaultMatrix,
    ::testing::Values(
        DeviceFaultRow{"Silent", R"({"kind":"silent"})", 0},
        DeviceFaultRow{"Absent", R"({"kind":"absent"})", 0},
        DeviceFaultRow{"Garbage", R"({"kind":"garbage"})", 0},
        DeviceFaultRow{"GarbageUnasked", R"({"kind":"garbage","intervalMs":20})", 0},
        DeviceFaultRow{"StickIgnoringTheFirstProbe",
                       R"({"kind":"stick","mode":2,"ignoreFirst":true})", 1},
        DeviceFaultRow{"StickInAnotherMode", R"({"kind":"stick","mode":1})", 0},
        DeviceFaultRow{"StickAnsweringLate", R"({"kind":"stick","mode":2,"delayMs":200})", 1},
        DeviceFaultRow{"StickAnsweringInPieces", R"({"kind":"stick","mode":2,"misbehave":"split"})",
                       1},
        DeviceFaultRow{"StickWithAFrameAhead",
                       R"({"kind":"stick","mode":2,"misbehave":"preamble"})", 1},
        DeviceFaultRow{"UnitWithAFrameAhead", R"({"kind":"tk","misbehave":"preamble"})", 3},
        DeviceFaultRow{"UnitAnsweringInPieces", R"({"kind":"tk","misbehave":"split"})", 3},
        DeviceFaultRow{"UnitLongestFrame", R"({"kind":"tk","misbehave":"tk-long"})", 3},
        // The hand-held unit's answer is recognised by its type; its CRC is not checked.
        DeviceFaultRow{"UnitBadCrc", R"({"kind":"tk","badChecksum":true})", 3},
        DeviceFaultRow{"UnitWrongAnswerType", R"({"kind":"tk","answerType":1})", 0},
        DeviceFaultRow{"ToolAnsweringInPieces", R"({"kind":"kpe","misbehave":"split"})", 4},
        DeviceFaultRow{"ToolWithAFrameAhead", R"({"kind":"kpe","misbehave":"preamble"})", 4},
        DeviceFaultRow{"ToolBadChecksum", R"({"kind":"kpe","misbehave":"kpe-badsum"})", 0},
        DeviceFaultRow{"ToolCountZero", R"({"kind":"kpe","misbehave":"kpe-count0"})", 0}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
