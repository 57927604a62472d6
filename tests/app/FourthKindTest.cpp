// A fourth device kind is one row and one protocol file: the made-up meter (tests/app/madeup) is
// identified by a table with its row, through the link's shared opening procedure, while the
// shipped table goes on asking exactly its own kinds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "DeviceIdentification.h"
#include "LinkFixture.h"
#include "MeterLink.h"
#include "TestPortNames.h"

using ::testing::ElementsAre;

namespace {

constexpr std::uint32_t kMeterPort = 7;
constexpr std::uint32_t kMeterCode = 9;

constexpr DeviceKind kKindsWithMeter[] = {
    kDeviceKinds[0],
    kDeviceKinds[1],
    kDeviceKinds[2],
    {kMeterCode, "meter", &kMeterHandshake, 1, "Norvalt Messgeraet"},
};

class FourthKind : public LinkTest {
protected:
    // A meter on COM7: it hears its probe only on its own line, and answers with its letter.
    FourthKind() {
        port.onWrite = [](FakePort& self, const Bytes& taken) {
            const bool ownLine = self.line.baudRate == meter::kBaudRate &&
                                 self.line.parity == Parity::Even &&
                                 self.line.stopBits == StopBits::Two;
            if (ownLine && taken == StickFrame(meter::kProbeCode, meter::kLetter))
                self.Answer(StickFrame(0x81, meter::kLetter));
        };
    }

    std::vector<std::uint32_t> AttemptKinds() const {
        std::vector<std::uint32_t> kinds;
        for (const IdentificationAttempt& attempt : attempts) kinds.push_back(attempt.typeCode);
        return kinds;
    }

    FakePort& port = driver.AddPort(kMeterPort);
    std::vector<IdentificationAttempt> attempts;
    IIdentifierFactory::AttemptNotice notice = [this](const IdentificationAttempt& attempt) {
        attempts.push_back(attempt);
    };
    std::uint32_t type = kDeviceTypeNone;
};

TEST_F(FourthKind, IsFoundByItsRowAndProtocolAfterTheShippedKinds) {
    EXPECT_EQ(IdentifyDeviceAmong(kKindsWithMeter, link, Com(kMeterPort), type, notice), S_OK);

    EXPECT_EQ(type, kMeterCode);
    EXPECT_THAT(AttemptKinds(),
                ElementsAre(kDeviceTypeRadioStick, kDeviceTypeRadioStick, kDeviceTypeHandUnit,
                            kDeviceTypeConfigTool, kMeterCode));
    EXPECT_EQ(attempts.back().outcome.end, OpeningEnd::Answered);
    // Its opening set the line its row's handshake chose, keeping the rest of the port's.
    std::vector<LineSettings> lines;
    for (const FakeEvent& e : driver.events)
        if (e.kind == FakeEvent::Kind::SetLine) lines.push_back(e.line);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().baudRate, meter::kBaudRate);
    EXPECT_EQ(lines.back().byteSize, 8);
    EXPECT_EQ(lines.back().parity, Parity::Even);
    EXPECT_EQ(lines.back().stopBits, StopBits::Two);
    EXPECT_EQ(lines.back().platform, driver.AddPort(99).line.platform);
    ExpectSaidGoodbye(kMeterPort);
}

TEST_F(FourthKind, AskedFirstWhenItIsTheKindKnownBefore) {
    EXPECT_EQ(IdentifyDeviceAmong(kKindsWithMeter, link, Com(kMeterPort), type, notice, kMeterCode),
              S_OK);

    EXPECT_EQ(type, kMeterCode);
    EXPECT_THAT(AttemptKinds(), ElementsAre(kMeterCode));
    ExpectSaidGoodbye(kMeterPort);
}

TEST_F(FourthKind, TheShippedTableAsksOnlyItsOwnKinds) {
    EXPECT_EQ(IdentifyDeviceOnPort(link, Com(kMeterPort), type, notice), E_FAIL);

    EXPECT_EQ(type, kDeviceTypeNone);
    EXPECT_THAT(AttemptKinds(), ElementsAre(kDeviceTypeRadioStick, kDeviceTypeRadioStick,
                                            kDeviceTypeHandUnit, kDeviceTypeConfigTool));
    EXPECT_EQ(driver.Count(FakeEvent::Kind::Open), 4u);
    ExpectSaidGoodbye(kMeterPort);
}

}  // namespace
