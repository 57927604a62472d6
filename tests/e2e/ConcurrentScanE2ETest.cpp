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
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AnsiCodec.h"
#include "BenchFile.h"
#include "DeviceIdentification.h"
#include "DeviceKinds.h"
#include "DeviceListCells.h"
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

// What went over the line of a port, in order: each run of bytes the program sent up to the
// device's next answer, and each answer. The bytes on the line and where the device answered are
// the program's; how the simulator cuts them into entries is not: it learns of opens and closes
// from file-system events, and under load the bytes written before a close can reach it only
// after the port was opened again, then read together with the next opening's first frame.
// The line speed it notes is sampled when it reads, so a frame's speed is checked by the device
// answering it or not.
std::vector<std::string> PortTraffic(const DevsimProcess& sim, int comPort) {
    std::vector<std::string> traffic;
    std::string sent;
    for (const std::string& line : sim.Transcript()) {
        const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
        if (entry.is_discarded() || entry.value("port", -1) != comPort) continue;
        const std::string event = entry.value("event", "");
        const std::string bytes = entry.value("bytes", "");
        if (event == "rx") {
            sent += (sent.empty() ? "" : " ") + bytes;
        } else if (event == "tx") {
            if (!sent.empty()) traffic.push_back("sent " + sent);
            sent.clear();
            traffic.push_back("answered " + bytes);
        }
    }
    if (!sent.empty()) traffic.push_back("sent " + sent);
    return traffic;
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

// Each port's traffic when the ports are identified one after the other on one link.
std::map<int, std::vector<std::string>> SequentialTraffic(const std::string& benchJson,
                                                          const std::vector<int>& ports) {
    DevsimProcess sim(benchJson);
    EXPECT_TRUE(sim.WaitUntilReady());
    CPosixPortDriver driver(sim.Folder());
    CSerialPort link(driver);
    for (const int port : ports) {
        std::uint32_t type = 0;
        IdentifyDeviceOnPort(link, PortName::FromComNumber(port), type);
    }
    EXPECT_TRUE(WaitForEveryFarewell(sim, ports));
    std::map<int, std::vector<std::string>> transcripts;
    for (const int port : ports) transcripts[port] = PortTraffic(sim, port);
    EXPECT_EQ(sim.Stop(), 0);
    return transcripts;
}

TEST(ConcurrentScanE2E, EightConvertersIdentifiedRightWithTheSequentialTrafficOnEachPort) {
    const std::vector<int> ports = PortsFrom(kFirstPort, kPortCount);
    const std::map<int, std::vector<std::string>> sequential =
        SequentialTraffic(kEightBench, ports);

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
        EXPECT_EQ(PortTraffic(sim, port), sequential.at(port)) << "COM" << port;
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

// Keeps every attempt the identifications report, per port, on its way to the scan.
class AttemptRecordingIdentifiers final : public IIdentifierFactory {
public:
    explicit AttemptRecordingIdentifiers(IIdentifierFactory& inner) : m_inner(inner) {}

    std::unique_ptr<IDeviceIdentifier> MakeIdentifier(AttemptNotice attemptEnded) override {
        return m_inner.MakeIdentifier(
            [this, attemptEnded = std::move(attemptEnded)](const IdentificationAttempt& attempt) {
                {
                    std::lock_guard<std::mutex> hold(m_mutex);
                    m_attempts[attempt.port.ComNumber().value_or(-1)].push_back(attempt);
                }
                attemptEnded(attempt);
            });
    }

    std::vector<IdentificationAttempt> AttemptsOn(int port) const {
        std::lock_guard<std::mutex> hold(m_mutex);
        const auto found = m_attempts.find(port);
        return found == m_attempts.end() ? std::vector<IdentificationAttempt>{} : found->second;
    }

private:
    IIdentifierFactory& m_inner;
    mutable std::mutex m_mutex;
    std::map<int, std::vector<IdentificationAttempt>> m_attempts;
};

// How far each port got before the close depends on how the threads were scheduled; what may
// not depend on it: no port gets past its second stick attempt, every later attempt ends
// aborted without opening the port, and every opening the device saw ended with the farewell.
TEST(ConcurrentScanE2E, CloseDuringIdentificationStopsEveryPortWithItsFarewell) {
    const std::vector<int> ports = PortsFrom(kFirstPort, kPortCount);
    DevsimProcess sim(kEightBench);
    ASSERT_TRUE(sim.WaitUntilReady());
    CPosixPortDriver driver(sim.Folder());
    KeptLinkIdentifiers kept(driver);
    AttemptRecordingIdentifiers identifiers(kept);
    InMemoryConverterBench library = LibraryOf(kEightBench);
    ClosingView view;
    const CLatin1Codec codec;
    RunDeviceScan({view, &library, codec, identifiers});
    // Fails when an opening lacks its close or its farewell.
    ASSERT_TRUE(WaitForEveryFarewell(sim, ports));

    EXPECT_EQ(kept.LinksLeftOpenOrLocked(), 0u);
    EXPECT_LT(view.totalPositions.back(), 8) << "the slow ports were not waited for";
    std::size_t answeredOrFailed = 0;
    for (const int port : ports) {
        std::size_t stickAttempts = 0;
        std::size_t notAborted = 0;  // each of these opened the port
        for (const IdentificationAttempt& attempt : identifiers.AttemptsOn(port)) {
            const bool aborted = attempt.outcome.end == OpeningEnd::Aborted;
            if (attempt.typeCode == TypeCodeOf("stick")) {
                ++stickAttempts;
            } else {
                EXPECT_TRUE(aborted) << "COM" << port << ": kind " << attempt.typeCode
                                     << " was tried after the close";
            }
            if (!aborted) ++notAborted;
        }
        EXPECT_LE(stickAttempts, 2u) << "COM" << port;
        const std::size_t opens = sim.Frames(port, "open").size();
        // An aborted attempt may or may not have opened the port; no other attempt opened it.
        EXPECT_GE(opens, notAborted) << "COM" << port;
        EXPECT_LE(opens, stickAttempts) << "COM" << port;
        answeredOrFailed += notAborted;
    }
    EXPECT_GE(answeredOrFailed, 1u) << "the close came after an attempt had ended";
    EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
