// Openings on a port whose driver refuses to read or set its time-outs or line settings: the
// opening fails like any other, with the port put back as far as it was read, the farewell sent
// and the port closed.
#include <gtest/gtest.h>

#include "LinkFixture.h"

namespace {

using Kind = FakeEvent::Kind;

enum class Opener { StickModeTwo, HandUnit, ConfigTool };

struct SetupCase {
    const char* name;
    Opener opener;
    FakePort::CallFailure failure;
    bool probeWritten;  // the failure comes after the handshake's own exchange
};

// By name: the record's bytes (padding among them) would make the test's name vary.
void PrintTo(const SetupCase& c, std::ostream* os) {
    *os << c.name;
}

class LineSetupFailure : public LinkTest, public testing::WithParamInterface<SetupCase> {
protected:
    FakePort& port = driver.AddPort(1);

    // Every kind's device, so the handshake itself would succeed.
    void AnswerEveryProbe() {
        Respond(port, {{Probe(Opener::StickModeTwo), {Chunk(StickFrame(0x81, 2))}},
                       {Probe(Opener::HandUnit), {Chunk(TKWire(0x02, {}))}},
                       {Probe(Opener::ConfigTool), {Chunk(KPEWire(0x81, {}))}}});
    }
    static Bytes Probe(Opener opener) {
        switch (opener) {
            case Opener::StickModeTwo:
                return StickFrame(0x01, 2);
            case Opener::HandUnit:
                return {0x01, 0x00, 0x01, 0x90};
            case Opener::ConfigTool:
                return KPEWire(0x01, {});
        }
        return {};
    }
    HRESULT Open(Opener opener) {
        switch (opener) {
            case Opener::StickModeTwo:
                link.m_nMode = 2;
                return link.OpenStickPort(kCom1);
            case Opener::HandUnit:
                return link.OpenTKPort(kCom1);
            case Opener::ConfigTool:
                return link.OpenKPEPort(kCom1);
        }
        return E_FAIL;
    }
};

TEST_P(LineSetupFailure, FailsTheOpeningAndPutsThePortBack) {
    const SetupCase& c = GetParam();
    AnswerEveryProbe();
    port.failing = {c.failure};
    const PortTimeouts timeoutsBefore = port.timeouts;
    const LineSettings lineBefore = port.line;

    EXPECT_EQ(Open(c.opener), E_FAIL);

    EXPECT_EQ(port.timeouts, timeoutsBefore);
    EXPECT_EQ(port.line, lineBefore);
    EXPECT_EQ(port.written, c.probeWritten ? Concat({Probe(c.opener), Farewell()}) : Farewell());
    ExpectSaidGoodbye(1);
    ExpectLineTrafficUnderLock();
    EXPECT_EQ(link.m_hPort, nullptr);
    EXPECT_EQ(link.m_nBaudRate, 115200u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineSetupFailure,
    testing::Values(
        SetupCase{"ReadingTimeouts", Opener::StickModeTwo, {Kind::GetTimeouts, 0}, false},
        SetupCase{"SettingTimeouts", Opener::StickModeTwo, {Kind::SetTimeouts, 0}, false},
        SetupCase{"ReadingLine", Opener::StickModeTwo, {Kind::GetLine, 0}, false},
        SetupCase{"SettingLine", Opener::StickModeTwo, {Kind::SetLine, 0}, false},
        SetupCase{"StickReadingLineForOneMegabaud", Opener::StickModeTwo, {Kind::GetLine, 1}, true},
        SetupCase{"StickSettingOneMegabaud", Opener::StickModeTwo, {Kind::SetLine, 1}, true},
        SetupCase{"HandUnitSettingLine", Opener::HandUnit, {Kind::SetLine, 0}, false},
        SetupCase{"HandUnitReadingLineAgain", Opener::HandUnit, {Kind::GetLine, 1}, true},
        SetupCase{"HandUnitSettingLineAgain", Opener::HandUnit, {Kind::SetLine, 1}, true},
        SetupCase{"ConfigToolSettingTimeouts", Opener::ConfigTool, {Kind::SetTimeouts, 0}, false},
        SetupCase{"ConfigToolSettingLineAgain", Opener::ConfigTool, {Kind::SetLine, 1}, true}),
    [](const testing::TestParamInfo<SetupCase>& param) { return std::string(param.param.name); });

TEST_F(LinkTest, SearchGoesOnPastAPortThatCannotBeSetUp) {
    FakePort& refusing = driver.AddPort(1);
    refusing.failing = {{Kind::SetLine, 0}};
    FakePort& stick = driver.AddPort(2);
    Respond(stick, {{StickFrame(0x01, 2), {Chunk(StickFrame(0x81, 2))}}});
    link.m_nFirstPort = 1;
    link.m_nLastPort = 2;

    ASSERT_EQ(link.ConnectStick(-1), S_OK);
    EXPECT_EQ(link.m_nCurrentPort, 2);
    EXPECT_EQ(refusing.written, Farewell());
    EXPECT_FALSE(refusing.open);
    link.Disconnect();
}

TEST_F(LinkTest, FailingToPutTheSettingsBackStillEndsWithTheFarewell) {
    FakePort& port = driver.AddPort(1);
    // The first SetLine applies 115200, the second would put the found settings back.
    port.failing = {{Kind::SetTimeouts, 1}, {Kind::SetLine, 1}};
    EXPECT_EQ(link.OpenStickPort(kCom1), E_FAIL) << "nothing answers";
    ExpectSaidGoodbye(1);
    EXPECT_EQ(link.m_hPort, nullptr);
}

}  // namespace
