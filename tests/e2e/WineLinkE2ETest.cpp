// The serial link with the Win32 driver, under Wine, against the device simulator. The ports
// and devices are those of wine-bench.json; run-wine-link-e2e.sh maps them into the Wine prefix,
// starts the simulator, runs this program and then checks the farewell frames in the transcript.
#include <gtest/gtest.h>
#include <windows.h>

#include "SerialPort.h"

namespace {

constexpr int kStickPort = 41;       // stick answering mode 2
constexpr int kHandUnitPort = 42;    // hand-held central unit
constexpr int kConfigToolPort = 43;  // configuration tool
constexpr int kSilentPort = 44;      // nothing answers
constexpr int kMissingPort = 45;     // no such port

DWORD BaudRateOf(PortHandle port) {
    DCB dcb{};
    dcb.DCBlength = sizeof(dcb);
    EXPECT_TRUE(GetCommState(port, &dcb));
    return dcb.BaudRate;
}

TEST(WineLink, StickIsRecognisedAndTheLineRunsAtOneMegabaud) {
    CSerialPort link;
    ASSERT_EQ(link.ConnectStick(kStickPort), S_OK);
    EXPECT_EQ(link.m_nCurrentPort, kStickPort);
    EXPECT_EQ(BaudRateOf(link.m_hPort), 1000000u);
    link.Disconnect();
    EXPECT_EQ(link.m_hPort, nullptr);
}

TEST(WineLink, HandUnitIsRecognised) {
    CSerialPort link;
    ASSERT_EQ(link.ConnectTK(kHandUnitPort), S_OK);
    EXPECT_EQ(BaudRateOf(link.m_hPort), 115200u);
    link.Disconnect();
}

TEST(WineLink, ConfigToolIsRecognisedAtNineSixHundred) {
    CSerialPort link;
    ASSERT_EQ(link.ConnectKPE(kConfigToolPort), S_OK);
    EXPECT_EQ(BaudRateOf(link.m_hPort), 9600u);
    link.Disconnect();
}

TEST(WineLink, SilentPortIsRefusedByEveryHandshake) {
    CSerialPort link;
    EXPECT_EQ(link.ConnectStick(kSilentPort), E_FAIL);
    EXPECT_EQ(link.ConnectTK(kSilentPort), E_FAIL);
    EXPECT_EQ(link.ConnectKPE(kSilentPort), E_FAIL);
    EXPECT_EQ(link.m_hPort, nullptr);
    EXPECT_EQ(link.LockDepth(), 0);
}

TEST(WineLink, MissingPortIsRefused) {
    CSerialPort link;
    EXPECT_EQ(link.ConnectStick(kMissingPort), E_FAIL);
    EXPECT_EQ(link.m_hPort, nullptr);
}

}  // namespace
