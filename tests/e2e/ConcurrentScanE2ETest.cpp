// The whole scan with its ports identified side by side: the real link and POSIX driver against
// the device simulator on pseudo-terminals, compared port by port with identification one port
// after the other on a fresh simulator of the same bench.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AnsiCodec.h"
#include "BenchFile.h"
#include "DeviceScan.h"
#include "DevsimProcess.h"
#include "InMemoryConverterBench.h"
#include "KeptLinkIdentifiers.h"
#include "PosixPortDriver.h"
#include "RecordingView.h"
#include "SerialPort.h"

using ::testing::ElementsAre;

namespace {

std::string ReadFile(const char* path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

const std::string kEightBench = ReadFile(EIGHT_BENCH_PATH);
constexpr int kFirstPort = 11;
constexpr int kPortCount = 8;

// Every frame the device on a port received and sent, in order: direction, bytes and the line
// settings they came at. (The simulator's own reading of a frame, and the opens and closes it
// learns of from file-system events, may depend on timing; the bytes on the line may not.)
std::vector<std::string> PortTranscript(const DevsimProcess& sim, int comPort) {
    std::vector<std::string> lines;
    for (const std::string& line : sim.Transcript()) {
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_discarded() || entry.value("port", -1) != comPort) continue;
        const std::string event = entry.value("event", "");
        if (event != "rx" && event != "tx") continue;
        // The farewell goes out right before the port's own settings are put back and it is
        // closed; which of the two speeds the simulator sees it at depends only on when it reads
        // the line, so only its bytes are compared.
        if (entry.value("farewell", false)) {
            lines.push_back(event + " " + entry.value("bytes", "") + " farewell");
            continue;
        }
        lines.push_back(event + " " + entry.value("bytes", "") + " @" +
                        std::to_string(entry.value("baud", 0)) + "/" +
                        std::to_string(entry.value("stopBits", 0)));
    }
    return lines;
}

// The program has closed every port it opened; the simulator may still be reading the last
// bytes, so this waits (with a generous bound) until it has seen every close and farewell.
bool WaitForEveryFarewell(const DevsimProcess& sim, const std::vector<int>& ports) {
    const auto settled = [&] {
        for (const int port : ports) {
            const std::size_t opens = sim.Frames(port, "open").size();
            if (sim.Frames(port, "close").size() != opens ||
                static_cast<std::size_t>(sim.FarewellCount(port)) != opens) {
                return false;
            }
        }
        return true;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!settled()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling interval only
    }
    return true;
}

std::vector<int> PortsFrom(int first, int count) {
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) ports.push_back(first + i);
    return ports;
}

InMemoryConverterBench LibraryOf(const std::string& benchJson) {
    const BenchResult<BenchSetup> setup = ParseBench(benchJson);
    InMemoryConverterBench library;
    if (!setup.Ok()) {
        ADD_FAILURE() << setup.error;
        return library;
    }
    for (const ConverterState& converter : setup.value->converters) library.AddConverter(converter);
    return library;
}

// Each port's transcript when the ports are identified one after the other on one link.
std::map<int, std::vector<std::string>> SequentialTranscripts(const std::string& benchJson,
                                                              const std::vector<int>& ports) {
    DevsimProcess sim(benchJson);
    EXPECT_TRUE(sim.WaitUntilReady());
    CPosixPortDriver driver(sim.Folder());
    CSerialPort link(driver);
    for (const int port : ports) {
        std::uint32_t type = 0;
        IdentifyDeviceOnPort(link, port, type);
    }
    EXPECT_TRUE(WaitForEveryFarewell(sim, ports));
    std::map<int, std::vector<std::string>> transcripts;
    for (const int port : ports) transcripts[port] = PortTranscript(sim, port);
    EXPECT_EQ(sim.Stop(), 0);
    return transcripts;
}

TEST(ConcurrentScanE2E, EightConvertersIdentifiedRightWithTheSequentialTrafficOnEachPort) {
    const std::vector<int> ports = PortsFrom(kFirstPort, kPortCount);
    const std::map<int, std::vector<std::string>> sequential =
        SequentialTranscripts(kEightBench, ports);

    DevsimProcess sim(kEightBench);
    ASSERT_TRUE(sim.WaitUntilReady());
    CPosixPortDriver driver(sim.Folder());
    KeptLinkIdentifiers identifiers(driver);
    InMemoryConverterBench library = LibraryOf(kEightBench);
    RecordingView view;
    const CLatin1Codec codec;
    RunDeviceScan({view, &library, codec, identifiers});
    ASSERT_TRUE(WaitForEveryFarewell(sim, ports));

    const wchar_t* const types[] = {L"1", L"1", L"3", L"3", L"4", L"4", L"0", L"0"};
    const wchar_t* const required[] = {L"Norvalt USB-Stick",
                                       L"Norvalt USB-Stick",
                                       L"Norvalt Tastkonsole",
                                       L"Norvalt Tastkonsole",
                                       L"KP-Einrichter",
                                       L"KP-Einrichter",
                                       L"",
                                       L""};
    ASSERT_EQ(view.rows.size(), 8u);
    for (std::size_t row = 0; row < 8; ++row) {
        EXPECT_EQ(view.rows[row][kColumnPort],
                  std::to_wstring(row) + L" Port: " + std::to_wstring(kFirstPort + row));
        EXPECT_EQ(view.rows[row][kColumnType], types[row]) << row;
        EXPECT_EQ(view.rows[row][kColumnRequiredDescription], required[row]) << row;
    }
    EXPECT_EQ(view.totalPositions.back(), 8);
    EXPECT_EQ(view.devicePositions.back(), 32);
    EXPECT_EQ(view.callsFromOtherThreads, 0);
    EXPECT_EQ(identifiers.LinksMade(), 8u);
    EXPECT_EQ(identifiers.LinksLeftOpenOrLocked(), 0u);
    EXPECT_EQ(library.OpenHandles(), 0u);
    for (const int port : ports) {
        EXPECT_EQ(PortTranscript(sim, port), sequential.at(port)) << "COM" << port;
    }
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(ConcurrentScanE2E, TwoRowsWithOnePortShareOneIdentification) {
    // The library reports COM31 for the first and the third converter.
    const std::string simBench = R"({"converters":[
        {"serialNumber":"FT000031","description":"FT232R USB UART","comPort":31,
         "device":{"kind":"tk"}},
        {"serialNumber":"FT000032","description":"FT232R USB UART","comPort":32,
         "device":{"kind":"stick","mode":2}}]})";
    DevsimProcess sim(simBench);
    ASSERT_TRUE(sim.WaitUntilReady());
    CPosixPortDriver driver(sim.Folder());
    KeptLinkIdentifiers identifiers(driver);
    InMemoryConverterBench library = LibraryOf(simBench);
    ConverterState third = library.Converter(0);
    third.serialNumber = "FT000033";
    library.AddConverter(third);
    RecordingView view;
    const CLatin1Codec codec;
    RunDeviceScan({view, &library, codec, identifiers});
    ASSERT_TRUE(WaitForEveryFarewell(sim, {31, 32}));

    EXPECT_THAT(view.rows, ElementsAre(ElementsAre(L"0 Port: 31", L"3", L"FT232R USB UART",
                                                   L"Norvalt Tastkonsole", L"FT000031"),
                                       ElementsAre(L"1 Port: 32", L"1", L"FT232R USB UART",
                                                   L"Norvalt USB-Stick", L"FT000032"),
                                       ElementsAre(L"2 Port: 31", L"3", L"FT232R USB UART",
                                                   L"Norvalt Tastkonsole", L"FT000033")));
    // Identified once: a hand-held unit takes three openings (the stick twice first).
    EXPECT_EQ(sim.Frames(31, "open").size(), 3u);
    EXPECT_EQ(identifiers.LinksMade(), 2u);
    EXPECT_EQ(identifiers.LinksLeftOpenOrLocked(), 0u);
    EXPECT_EQ(sim.Stop(), 0);
}

// Asks to close as soon as the first identification attempt has ended, as a user would while
// the slow ports still wait for answers.
class ClosingView : public RecordingView {
public:
    void SetDevicePos(int position) override {
        RecordingView::SetDevicePos(position);
        if (position > 0) closeRequested = true;
    }
};

TEST(ConcurrentScanE2E, CloseDuringIdentificationStopsEveryPortWithItsFarewell) {
    const std::vector<int> ports = PortsFrom(kFirstPort, kPortCount);
    DevsimProcess sim(kEightBench);
    ASSERT_TRUE(sim.WaitUntilReady());
    CPosixPortDriver driver(sim.Folder());
    KeptLinkIdentifiers identifiers(driver);
    InMemoryConverterBench library = LibraryOf(kEightBench);
    ClosingView view;
    const CLatin1Codec codec;
    RunDeviceScan({view, &library, codec, identifiers});
    ASSERT_TRUE(WaitForEveryFarewell(sim, ports));

    EXPECT_EQ(identifiers.LinksLeftOpenOrLocked(), 0u);
    EXPECT_LT(view.totalPositions.back(), 8) << "the slow ports were not waited for";
    int opens = 0;
    for (const int port : ports) {
        // The abort came during the first or second stick attempt: no later kind was tried.
        EXPECT_LE(sim.Frames(port, "open").size(), 2u) << "COM" << port;
        opens += static_cast<int>(sim.Frames(port, "open").size());
    }
    EXPECT_GE(opens, 8);
    EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
