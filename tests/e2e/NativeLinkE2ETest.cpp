// The serial link with the POSIX driver against the device simulator on pseudo-terminals.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "DevsimProcess.h"
#include "PortName.h"
#include "PosixPortDriver.h"
#include "SerialPort.h"

namespace {

// Tests compare this with whole transcript entries, so it has to keep the transcript's spelling:
// lower-case hex digits with a single space between bytes.
const std::string kFarewell = "01 00 45 6e 64 65 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

// The device text goes in unquoted, so it must be a complete JSON object itself. Port 7 with
// {"kind":"stick"} gives {"converters":[{"comPort":7,"device":{"kind":"stick"}}]}.
std::string BenchWithDevice(int comPort, const std::string& device) {
    return R"({"converters":[{"comPort":)" + std::to_string(comPort) + R"(,"device":)" + device +
           "}]}";
}

enum class Handshake { Stick, HandUnit, ConfigTool };

// Lets the parameterised tests pick the handshake from their case data; the link's own result is
// passed through unchanged.
HRESULT Connect(CSerialPort& link, Handshake handshake, int port) {
    switch (handshake) {
        case Handshake::Stick:
            return link.ConnectStick(port);
        case Handshake::HandUnit:
            return link.ConnectTK(port);
        case Handshake::ConfigTool:
            return link.ConnectKPE(port);
    }
    // Reached only with a value outside the three enumerators, which no case uses.
    return E_FAIL;
}

// Counts entries that equal the frame from end to end. A frame that shares its entry with other
// bytes is not counted, whereas FarewellCount searches inside an entry.
int Count(const std::vector<std::string>& frames, const std::string& frame) {
    int count = 0;
    for (const std::string& f : frames) count += f == frame ? 1 : 0;
    return count;
}

class LinkAgainstSimulator : public testing::Test {
protected:
    void Serve(const std::string& bench) {
        sim = std::make_unique<DevsimProcess>(bench);
        ASSERT_TRUE(sim->WaitUntilReady()) << "the simulator did not get ready";
        driver = std::make_unique<CPosixPortDriver>(sim->Folder());
        link = std::make_unique<CSerialPort>(*driver);
    }
    std::uint32_t LineSpeedNow() {
        LineSettings line;
        EXPECT_TRUE(driver->GetLineSettings(link->m_hPort, line));
        return line.baudRate;
    }
    void TearDown() override {
        if (link) {
            EXPECT_EQ(link->m_hPort, nullptr) << "a test left the port open";
            EXPECT_EQ(link->LockDepth(), 0);
        }
    }

    // Members are destroyed in reverse order: first the link, then the driver it was built on, and
    // last the simulator, whose destructor removes the folder.
    std::unique_ptr<DevsimProcess> sim;
    std::unique_ptr<CPosixPortDriver> driver;
    std::unique_ptr<CSerialPort> link;
};

// The name becomes the suffix of the test's name, and the device is the JSON object handed to
// BenchWithDevice.
struct RecognisedCase {
    const char* name;
    std::string device;
    Handshake handshake;
    int mode;                 // the stick mode asked for
    std::uint32_t lineSpeed;  // on the open port after the handshake
};

class Recognised : public LinkAgainstSimulator,
                   public testing::WithParamInterface<RecognisedCase> {};

TEST_P(Recognised, DeviceAnswersItsHandshakeAndGetsTheFarewell) {
    const RecognisedCase& c = GetParam();
    Serve(BenchWithDevice(7, c.device));
    link->m_nMode = c.mode;
    ASSERT_EQ(Connect(*link, c.handshake, 7), S_OK);
    EXPECT_EQ(link->m_nCurrentPort, 7);
    // Has to come before Disconnect, while the handle is still open. Stick modes 0 and 1 are
    // expected at 115200, modes 2 and 3 at 1000000.
    EXPECT_EQ(LineSpeedNow(), c.lineSpeed);
    link->Disconnect();
    // Stop waits for the process to end, so the transcript is read only when nothing more can be
    // added to it. It follows Disconnect, because the farewell has to reach a running simulator.
    EXPECT_EQ(sim->Stop(), 0);
    const std::vector<std::string> received = sim->Frames(7, "rx");
    ASSERT_FALSE(received.empty());
    // Stricter than a count: the farewell must be the very last thing received, in an entry of its
    // own.
    EXPECT_EQ(received.back(), kFarewell);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Recognised,
    testing::Values(
        RecognisedCase{"StickMode0", R"({"kind":"stick"})", Handshake::Stick, 0, 115200},
        RecognisedCase{"StickMode1", R"({"kind":"stick"})", Handshake::Stick, 1, 115200},
        RecognisedCase{"StickMode2", R"({"kind":"stick"})", Handshake::Stick, 2, 1000000},
        RecognisedCase{"StickMode3", R"({"kind":"stick"})", Handshake::Stick, 3, 1000000},
        RecognisedCase{"HandUnit", R"({"kind":"handunit"})", Handshake::HandUnit, 2, 115200},
        RecognisedCase{"ConfigTool", R"({"kind":"configtool"})", Handshake::ConfigTool, 2, 9600},
        RecognisedCase{"StickAnswerInPieces", R"({"kind":"stick","split":[8],"splitGapMs":30})",
                       Handshake::Stick, 2, 1000000},
        RecognisedCase{"HandUnitAnswerInPieces",
                       R"({"kind":"handunit","answerData":"01 02 03","split":[2],"splitGapMs":30})",
                       Handshake::HandUnit, 2, 115200},
        RecognisedCase{"HandUnitTypeOneFrameFirst", R"({"kind":"handunit","before":"01 00 01 90"})",
                       Handshake::HandUnit, 2, 115200},
        RecognisedCase{"ConfigToolEchoFirst", R"({"kind":"configtool","before":"02 01 01 01 03"})",
                       Handshake::ConfigTool, 2, 9600},
        RecognisedCase{"ConfigToolCountZeroFirst",
                       R"({"kind":"configtool","before":"02 00 81 03"})", Handshake::ConfigTool, 2,
                       9600}),
    [](const testing::TestParamInfo<RecognisedCase>& param) {
        // GoogleTest accepts only letters, digits and underscores here, and each name must be
        // unique within the suite.
        return std::string(param.param.name);
    });

struct RefusedCase {
    const char* name;
    std::string device;
    Handshake handshake;
    int mode;
};

class Refused : public LinkAgainstSimulator, public testing::WithParamInterface<RefusedCase> {};

// There is no Disconnect here: the failed handshake itself has to close the port, which TearDown
// confirms through the null handle.
TEST_P(Refused, FailedHandshakeClosesThePortWithTheFarewell) {
    const RefusedCase& c = GetParam();
    Serve(BenchWithDevice(3, c.device));
    link->m_nMode = c.mode;
    EXPECT_EQ(Connect(*link, c.handshake, 3), E_FAIL);
    EXPECT_EQ(link->m_nCurrentPort, -1);
    EXPECT_EQ(sim->Stop(), 0);
    // Exactly one, so both a missing and a doubled farewell fail. Counting inside entries still
    // finds a farewell that was read together with earlier bytes.
    EXPECT_EQ(sim->FarewellCount(3), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Refused,
    testing::Values(
        RefusedCase{"SilentToStick", R"({"kind":"silent"})", Handshake::Stick, 2},
        RefusedCase{"GarbageToHandUnit", R"({"kind":"garbage"})", Handshake::HandUnit, 2},
        RefusedCase{"StickInAnotherMode", R"({"kind":"stick","mode":1})", Handshake::Stick, 2},
        RefusedCase{"StickWrongFollowUp", R"({"kind":"stick","followUpAnswer":1})",
                    Handshake::Stick, 0},
        RefusedCase{"ConfigToolBadChecksum", R"({"kind":"configtool","badChecksum":true})",
                    Handshake::ConfigTool, 2},
        RefusedCase{"ConfigToolCountZero", R"({"kind":"garbage","reply":"02 00 81 03"})",
                    Handshake::ConfigTool, 2},
        RefusedCase{"HandUnitAnswersNoStick", R"({"kind":"handunit"})", Handshake::Stick, 2},
        RefusedCase{"ConfigToolAtHandUnitSpeed", R"({"kind":"configtool"})", Handshake::HandUnit,
                    2}),
    [](const testing::TestParamInfo<RefusedCase>& param) { return std::string(param.param.name); });

TEST_F(LinkAgainstSimulator, LongHandUnitAnswerIsReceivedWhole) {
    std::string payload;
    // Builds 255 bytes separated by single spaces; only the first goes without a leading space.
    for (int i = 0; i < 255; ++i) payload += i == 0 ? "5a" : " 5a";
    Serve(BenchWithDevice(4, R"({"kind":"handunit","answerData":")" + payload + R"("})"));
    ASSERT_EQ(link->ConnectTK(4), S_OK);
    link->Disconnect();
}

TEST_F(LinkAgainstSimulator, ConfigToolAnswerRightBehindAFrameWithTooLargeACount) {
    // Count 252 announces 256 bytes; all of them go before the answer is read.
    std::string tooLarge = "02 fc";
    // The two bytes already in the text and these 254 make up the 256. A frame is four bytes
    // longer than its count: "02 01 81 81 03" has count 1 and five bytes, so count 252 gives 256.
    for (int i = 0; i < 254; ++i) tooLarge += " 81";
    Serve(BenchWithDevice(8, R"({"kind":"configtool","before":")" + tooLarge + R"("})"));
    ASSERT_EQ(link->ConnectKPE(8), S_OK);
    link->Disconnect();
    EXPECT_EQ(sim->Stop(), 0);
    EXPECT_EQ(sim->FarewellCount(8), 1);
}

TEST_F(LinkAgainstSimulator, ConfigToolFoundAfterTheOtherHandshakesFailed) {
    // The order a scan tries them in: the stick twice, the hand unit, the configuration tool.
    Serve(BenchWithDevice(9, R"({"kind":"configtool"})"));
    // All four attempts use the same link object, so a failed one must leave it fit for the next.
    EXPECT_EQ(link->ConnectStick(9), E_FAIL);
    EXPECT_EQ(link->ConnectStick(9), E_FAIL);
    EXPECT_EQ(link->ConnectTK(9), E_FAIL);
    ASSERT_EQ(link->ConnectKPE(9), S_OK);
    link->Disconnect();
    EXPECT_EQ(sim->Stop(), 0);
    const std::vector<std::string> received = sim->Frames(9, "rx");
    // Three failed attempts and the final Disconnect give four.
    EXPECT_EQ(sim->FarewellCount(9), 4) << "one farewell after every attempt";
    // The request stands in the transcript once, so the three failed handshakes left no such
    // entry.
    EXPECT_EQ(Count(received, "02 01 01 01 03"), 1);
    EXPECT_EQ(Count(sim->Frames(9, "tx"), "02 01 81 81 03"), 1);
}

// A port known by its device path, as a Linux library names it: the link opens that path as it
// is, with the same handshakes and a farewell after each, and keeps no COM number.
TEST_F(LinkAgainstSimulator, DevicePathIsOpenedAsItIs) {
    Serve(BenchWithDevice(9, R"({"kind":"configtool"})"));
    // The simulator links COM port 9 as com9 in its folder, so this path leads to the same device
    // that number 9 would.
    const std::optional<PortName> path = PortName::FromText(sim->Folder() + "/com9");
    ASSERT_TRUE(path.has_value()) << sim->Folder();
    EXPECT_EQ(link->ConnectStickOn(*path), E_FAIL);
    EXPECT_EQ(link->ConnectTKOn(*path), E_FAIL);
    ASSERT_EQ(link->ConnectKPEOn(*path), S_OK);
    // Checked while the port is open: after a connection by number this field holds that number,
    // but here it stays at -1.
    EXPECT_EQ(link->m_nCurrentPort, -1);
    EXPECT_EQ(LineSpeedNow(), 9600u);
    link->Disconnect();
    EXPECT_EQ(sim->Stop(), 0);
    // Two failed attempts and the Disconnect after the third.
    EXPECT_EQ(sim->FarewellCount(9), 3) << "one farewell after every attempt";
    EXPECT_EQ(Count(sim->Frames(9, "tx"), "02 01 81 81 03"), 1);
}

// The device ignores one request. The first attempt uses that up and fails, and the second
// succeeds on the same link without a new Serve.
TEST_F(LinkAgainstSimulator, StickThatMissesTheFirstRequestIsFoundOnTheSecond) {
    Serve(BenchWithDevice(2, R"({"kind":"stick","ignoreProbes":1})"));
    EXPECT_EQ(link->ConnectStick(2), E_FAIL);
    ASSERT_EQ(link->ConnectStick(2), S_OK);
    link->Disconnect();
}

// Only COM5 is served, so the folder has no link for COM6 and the attempt fails at opening, before
// any device could answer.
TEST_F(LinkAgainstSimulator, PortWithoutDeviceCannotBeOpened) {
    Serve(BenchWithDevice(5, R"({"kind":"silent"})"));
    EXPECT_EQ(link->ConnectStick(6), E_FAIL) << "COM6 does not exist";
    EXPECT_EQ(link->m_hPort, nullptr);
}

}  // namespace
