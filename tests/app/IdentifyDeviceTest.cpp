// Identification through the real serial link on the fake port: order of the handshakes, the
// type found, and a closed port with the farewell after every identification.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "DeviceIdentification.h"
#include "LinkFixture.h"
#include "TestPortNames.h"

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::IsEmpty;

namespace {

constexpr std::uint32_t kPort = 7;
constexpr std::uint32_t kUntouched = 0xA5A5A5A5;

const Bytes kStickProbe = StickFrame(0x01, 2);
const Bytes kStickAnswer = StickFrame(0x81, 2);
const Bytes kTKProbe{0x01, 0x00, 0x01, 0x90};
const Bytes kKPEProbe{0x02, 0x01, 0x01, 0x01, 0x03};

// The kind of each opening, told by the probe it sent first.
std::string OpeningsOf(const FakePortDriver& driver) {
    std::string openings;
    bool awaitingProbe = false;
    for (const FakeEvent& e : driver.events) {
        if (e.kind == FakeEvent::Kind::Open) awaitingProbe = true;
        if (e.kind != FakeEvent::Kind::Write || !awaitingProbe) continue;
        awaitingProbe = false;
        openings += e.bytes == kStickProbe ? 'S'
                    : e.bytes == kTKProbe  ? 'T'
                    : e.bytes == kKPEProbe ? 'K'
                                           : '?';
    }
    return openings;
}

// Which probes a device answers (and how often it lets a stick probe pass unanswered first).
struct DeviceCase {
    const char* name;
    std::vector<AnswerRule> answers;
    HRESULT expectedResult;
    std::uint32_t expectedType;
    // Handshakes tried, i.e. openings of the port, in order: 'S' stick, 'T' hand-held unit,
    // 'K' configuration tool.
    std::string expectedOpenings;
};

void PrintTo(const DeviceCase& c, std::ostream* os) {
    *os << c.name;
}

class IdentifyDevice : public LinkTest, public ::testing::WithParamInterface<DeviceCase> {
protected:
    FakePort& port = driver.AddPort(kPort);

    std::string Openings() const { return OpeningsOf(driver); }
};

TEST_P(IdentifyDevice, HandshakesInOrderFirstSuccessWinsPortLeftClosed) {
    const DeviceCase& c = GetParam();
    Respond(port, c.answers);
    std::uint32_t type = kUntouched;
    // Each attempt is reported once it has ended, a successful one after its farewell.
    std::size_t attemptsEnded = 0;
    bool portOpenAtANotice = false;
    const auto attemptEnded = [&](const IdentificationAttempt&) {
        ++attemptsEnded;
        portOpenAtANotice = portOpenAtANotice || port.open;
    };

    EXPECT_EQ(IdentifyDeviceOnPort(link, Com(kPort), type, attemptEnded), c.expectedResult);
    EXPECT_EQ(attemptsEnded, c.expectedOpenings.size());
    EXPECT_FALSE(portOpenAtANotice);

    EXPECT_EQ(type, c.expectedType);
    EXPECT_EQ(Openings(), c.expectedOpenings);
    // Every opening was closed again, the last one with the farewell.
    EXPECT_EQ(driver.Count(FakeEvent::Kind::Open), c.expectedOpenings.size());
    EXPECT_EQ(driver.Count(FakeEvent::Kind::Close), c.expectedOpenings.size());
    ExpectSaidGoodbye(kPort);
    EXPECT_EQ(link.m_hPort, nullptr);
    EXPECT_EQ(link.m_nCurrentPort, -1);
    // Only the one port was tried, once per handshake, and the owner was told each time.
    EXPECT_THAT(driver.OpenAttempts(), Each(std::wstring(L"\\\\.\\COM7")));
    EXPECT_EQ(owner.posted, std::vector<std::uint32_t>(c.expectedOpenings.size(), kPort));
}

// Each driver call as the line sees it, whichever port it was made on.
std::vector<std::tuple<FakeEvent::Kind, std::uint32_t, Bytes>> TrafficOf(
    const FakePortDriver& ports) {
    std::vector<std::tuple<FakeEvent::Kind, std::uint32_t, Bytes>> traffic;
    for (const FakeEvent& e : ports.events) traffic.emplace_back(e.kind, e.amount, e.bytes);
    return traffic;
}

// A port known by a device path (Linux) goes through the same handshakes, call for call, as
// COM7 does, but under its own name and with no COM number to report.
TEST_P(IdentifyDevice, DevicePathGoesThroughTheSameTrafficUnderItsName) {
    const DeviceCase& c = GetParam();
    const PortName path = NamedPort("/dev/ttyUSB0");
    constexpr std::uint32_t kPathKey = 900;  // the fake's key; the link sees only the name
    FakePort& pathPort = driver.AddPort(kPathKey);
    pathPort.name = L"/dev/ttyUSB0";
    Respond(pathPort, c.answers);
    std::uint32_t type = kUntouched;
    std::vector<IdentificationAttempt> attempts;
    const auto attemptEnded = [&attempts](const IdentificationAttempt& a) {
        attempts.push_back(a);
    };

    EXPECT_EQ(IdentifyDeviceOnPort(link, path, type, attemptEnded), c.expectedResult);

    EXPECT_EQ(type, c.expectedType);
    EXPECT_EQ(Openings(), c.expectedOpenings);
    EXPECT_THAT(driver.OpenAttempts(), Each(std::wstring(L"/dev/ttyUSB0")));
    EXPECT_EQ(driver.Count(FakeEvent::Kind::Close), c.expectedOpenings.size());
    ExpectSaidGoodbye(kPathKey);
    EXPECT_EQ(link.m_hPort, nullptr);
    EXPECT_EQ(link.m_nCurrentPort, -1);
    EXPECT_THAT(owner.posted, IsEmpty());
    EXPECT_EQ(attempts.size(), c.expectedOpenings.size());
    EXPECT_THAT(attempts, Each(Field(&IdentificationAttempt::port, path)));

    // The same device behind COM7, on a link of its own.
    FakePortDriver comDriver;
    CSerialPort comLink{comDriver};
    Respond(comDriver.AddPort(kPort), c.answers);
    std::uint32_t comType = kUntouched;
    EXPECT_EQ(IdentifyDeviceOnPort(comLink, Com(kPort), comType), c.expectedResult);
    EXPECT_EQ(TrafficOf(driver), TrafficOf(comDriver));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IdentifyDevice,
    ::testing::Values(
        DeviceCase{"RadioStick", {{kStickProbe, {Chunk(kStickAnswer)}}}, S_OK, 1, "S"},
        DeviceCase{"StickAnsweringOnlyTheSecondOpening",
                   {{kStickProbe, {Chunk(kStickAnswer)}, /*ignore=*/1}},
                   S_OK,
                   1,
                   "SS"},
        DeviceCase{"HandHeldUnit", {{kTKProbe, {Chunk(TKWire(0x02, {0x10}))}}}, S_OK, 3, "SST"},
        DeviceCase{"ConfigurationTool", {{kKPEProbe, {Chunk(KPEWire(0x81, {}))}}}, S_OK, 4, "SSTK"},
        DeviceCase{"AnswersStickAndHandUnitProbes",
                   {{kStickProbe, {Chunk(kStickAnswer)}}, {kTKProbe, {Chunk(TKWire(0x02, {}))}}},
                   S_OK,
                   1,
                   "S"},
        DeviceCase{"Silent", {}, E_FAIL, kUntouched, "SSTK"},
        DeviceCase{"StickWithWrongMode",
                   {{kStickProbe, {Chunk(StickFrame(0x81, 1))}}},
                   E_FAIL,
                   kUntouched,
                   "SSTK"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(LinkTest, NoPortFailsAtOnceWithoutTraffic) {
    driver.AddPort(1);
    // The library's negative numbers (-1: no COM port) and COM0 give no port at all.
    for (const std::int64_t portNumber :
         {std::int64_t{-1}, std::int64_t{-5}, std::int64_t{INT32_MIN}, std::int64_t{0}}) {
        std::uint32_t type = kUntouched;
        EXPECT_EQ(IdentifyDeviceOnPort(link, Com(portNumber), type), E_FAIL) << portNumber;
        EXPECT_EQ(type, kUntouched);
    }
    std::uint32_t type = kUntouched;
    EXPECT_EQ(IdentifyDeviceOnPort(link, PortName(), type), E_FAIL);
    EXPECT_EQ(type, kUntouched);
    EXPECT_THAT(driver.events, IsEmpty());
    EXPECT_THAT(owner.posted, IsEmpty());
}

// How each attempt of an identification ended, and the system error where one caused it.
struct ExpectedAttempt {
    std::uint32_t typeCode;
    OpeningEnd end;
    std::optional<std::uint32_t> systemError = std::nullopt;
};

struct ReasonCase {
    const char* name;
    // Sets up the port (or leaves it out) before the identification runs.
    std::function<void(FakePortDriver&, CSerialPort&)> setUp;
    std::vector<ExpectedAttempt> expected;
    std::uint32_t portNumber = kPort;
};

void PrintTo(const ReasonCase& c, std::ostream* os) {
    *os << c.name;
}

class AttemptReasons : public LinkTest, public ::testing::WithParamInterface<ReasonCase> {};

constexpr std::uint32_t kStick = kDeviceTypeRadioStick;
constexpr std::uint32_t kUnit = kDeviceTypeHandUnit;
constexpr std::uint32_t kTool = kDeviceTypeConfigTool;

// The same end for all four attempts, stick twice, hand-held unit, configuration tool.
std::vector<ExpectedAttempt> AllFour(OpeningEnd end, std::optional<std::uint32_t> error = {}) {
    return {{kStick, end, error}, {kStick, end, error}, {kUnit, end, error}, {kTool, end, error}};
}

// The first attempt's end, then silence for the other three.
std::vector<ExpectedAttempt> FirstThenSilence(OpeningEnd end,
                                              std::optional<std::uint32_t> error = {}) {
    return {{kStick, end, error},
            {kStick, OpeningEnd::NoAnswer},
            {kUnit, OpeningEnd::NoAnswer},
            {kTool, OpeningEnd::NoAnswer}};
}

TEST_P(AttemptReasons, EachAttemptEndsWithItsReason) {
    const ReasonCase& c = GetParam();
    driver.AddPort(kPort);
    c.setUp(driver, link);
    std::vector<IdentificationAttempt> attempts;
    std::uint32_t type = kUntouched;
    IdentifyDeviceOnPort(
        link, Com(c.portNumber), type,
        [&attempts](const IdentificationAttempt& attempt) { attempts.push_back(attempt); });

    ASSERT_EQ(attempts.size(), c.expected.size());
    for (std::size_t i = 0; i < attempts.size(); ++i) {
        SCOPED_TRACE("attempt " + std::to_string(i));
        const ExpectedAttempt& expected = c.expected[i];
        EXPECT_EQ(attempts[i].port, Com(c.portNumber));
        EXPECT_EQ(attempts[i].typeCode, expected.typeCode);
        EXPECT_EQ(attempts[i].outcome.end, expected.end);
        EXPECT_EQ(attempts[i].outcome.systemError, expected.systemError);
        // The driver's own words come with the number, and only with it.
        EXPECT_EQ(attempts[i].outcome.systemErrorText,
                  expected.systemError ? driver.ErrorText(*expected.systemError) : L"");
    }
    // Whatever the reason, no port is left open.
    EXPECT_EQ(driver.Count(FakeEvent::Kind::Open), driver.Count(FakeEvent::Kind::Close));
    EXPECT_EQ(link.m_hPort, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, AttemptReasons,
    ::testing::Values(
        ReasonCase{"Answered",
                   [](FakePortDriver& ports, CSerialPort&) {
                       Respond(ports.Port(kPort), {{kStickProbe, {Chunk(kStickAnswer)}}});
                   },
                   {{kStick, OpeningEnd::Answered}}},
        ReasonCase{"HeldByAnotherProgram",
                   [](FakePortDriver& ports, CSerialPort&) {
                       ports.Port(kPort).refusesOpen = true;  // access denied
                   },
                   AllFour(OpeningEnd::PortNotOpened, kFakeAccessDenied)},
        ReasonCase{"NoSuchPort", [](FakePortDriver&, CSerialPort&) {},
                   AllFour(OpeningEnd::PortNotOpened, kFakeFileNotFound), kPort + 1},
        ReasonCase{
            "TimeoutsRefused",
            [](FakePortDriver& ports, CSerialPort&) {
                ports.Port(kPort).failing = {{FakeEvent::Kind::SetTimeouts, 0, kFakeGenFailure}};
            },
            FirstThenSilence(OpeningEnd::LineRefused, kFakeGenFailure)},
        ReasonCase{
            "LineSettingsRefused",
            [](FakePortDriver& ports, CSerialPort&) {
                ports.Port(kPort).failing = {{FakeEvent::Kind::SetLine, 0, kFakeAccessDenied}};
            },
            FirstThenSilence(OpeningEnd::LineRefused, kFakeAccessDenied)},
        ReasonCase{"Silent", [](FakePortDriver&, CSerialPort&) {}, AllFour(OpeningEnd::NoAnswer)},
        ReasonCase{"WrongModeIsNotUnderstood",
                   [](FakePortDriver& ports, CSerialPort&) {
                       Respond(ports.Port(kPort), {{kStickProbe, {Chunk(StickFrame(0x81, 1))}}});
                   },
                   {{kStick, OpeningEnd::AnswerNotUnderstood},
                    {kStick, OpeningEnd::AnswerNotUnderstood},
                    {kUnit, OpeningEnd::NoAnswer},
                    {kTool, OpeningEnd::NoAnswer}}},
        ReasonCase{"ReadFails",
                   [](FakePortDriver& ports, CSerialPort&) {
                       Respond(
                           ports.Port(kPort),
                           {{kTKProbe, {{FakePort::ReadStep::Kind::Fail, {}, kFakeGenFailure}}}});
                   },
                   {{kStick, OpeningEnd::NoAnswer},
                    {kStick, OpeningEnd::NoAnswer},
                    {kUnit, OpeningEnd::TransferFailed, kFakeGenFailure},
                    {kTool, OpeningEnd::NoAnswer}}},
        ReasonCase{"WriteFails",
                   [](FakePortDriver& ports, CSerialPort&) {
                       // The probe and all its retries; the farewell then goes out.
                       for (int i = 0; i <= CSerialPort::kWriteRetries; ++i)
                           ports.Port(kPort).writes.push_back(
                               {FakePort::WriteStep::Kind::Fail, 0, kFakeAccessDenied});
                   },
                   FirstThenSilence(OpeningEnd::TransferFailed, kFakeAccessDenied)},
        ReasonCase{
            "WriteNeverGetsOutWithoutAnError",
            [](FakePortDriver& ports, CSerialPort&) {
                for (int i = 0; i <= CSerialPort::kWriteRetries; ++i)
                    ports.Port(kPort).writes.push_back({FakePort::WriteStep::Kind::Partial, 0});
            },
            FirstThenSilence(OpeningEnd::TransferFailed)},
        ReasonCase{"Aborted",
                   [](FakePortDriver& ports, CSerialPort& link) {
                       ports.onSleep = [&link](std::uint32_t) { link.m_bAbort.store(1); };
                   },
                   AllFour(OpeningEnd::Aborted)}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(LinkTest, PortThatCannotBeOpenedFailsEveryHandshake) {
    driver.AddPort(4).refusesOpen = true;
    std::uint32_t type = kUntouched;
    EXPECT_EQ(IdentifyDeviceOnPort(link, Com(4), type), E_FAIL);
    EXPECT_EQ(type, kUntouched);
    EXPECT_EQ(driver.OpenAttempts().size(), 4u);
    EXPECT_EQ(driver.Count(FakeEvent::Kind::Close), 0u);
}

TEST_F(LinkTest, NextIdentificationFindsTheEarlierPortClosed) {
    FakePort& stick = driver.AddPort(3);
    FakePort& unit = driver.AddPort(9);
    Respond(stick, {{kStickProbe, {Chunk(kStickAnswer)}}});
    Respond(unit, {{kTKProbe, {Chunk(TKWire(0x02, {}))}}});
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    ASSERT_EQ(IdentifyDeviceOnPort(link, Com(3), first), S_OK);
    EXPECT_FALSE(stick.open);
    ASSERT_EQ(IdentifyDeviceOnPort(link, Com(9), second), S_OK);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 3u);
    EXPECT_FALSE(unit.open);
    ExpectSaidGoodbye(3);
    ExpectSaidGoodbye(9);
}

TEST_F(LinkTest, AbortDuringAnAttemptEndsTheIdentificationWithTheFarewell) {
    driver.AddPort(kPort);  // silent
    // The abort comes while the first stick attempt waits for its answer, from the outside.
    driver.onSleep = [this](std::uint32_t) {
        if (driver.Count(FakeEvent::Kind::Open) == 1) link.m_bAbort.store(1);
    };
    std::uint32_t type = kUntouched;
    int attemptsEnded = 0;
    EXPECT_EQ(
        IdentifyDeviceOnPort(link, Com(kPort), type,
                             [&attemptsEnded](const IdentificationAttempt&) { ++attemptsEnded; }),
        E_FAIL);
    EXPECT_EQ(type, kUntouched);
    // No further opening after the abort; the one opened said goodbye and was closed.
    EXPECT_EQ(driver.Count(FakeEvent::Kind::Open), 1u);
    EXPECT_EQ(driver.Count(FakeEvent::Kind::Close), 1u);
    ExpectSaidGoodbye(kPort);
    EXPECT_EQ(link.m_hPort, nullptr);
    EXPECT_EQ(attemptsEnded, 4) << "every attempt ends, the later ones at once";
}

// Asked again after a write, the device is first asked for the kind it answered before; only
// when that kind does not answer are all kinds asked in the table's order.
struct KnownKindCase {
    const char* name;
    std::uint32_t known;
    std::vector<AnswerRule> answers;
    HRESULT expectedResult;
    std::uint32_t expectedType;
    std::string expectedOpenings;  // as DeviceCase's
};

void PrintTo(const KnownKindCase& c, std::ostream* os) {
    *os << c.name;
}

class KnownKindFirst : public LinkTest, public ::testing::WithParamInterface<KnownKindCase> {
protected:
    FakePort& port = driver.AddPort(kPort);
};

TEST_P(KnownKindFirst, AsksTheKnownKindFirstThenEveryKindInOrder) {
    const KnownKindCase& c = GetParam();
    Respond(port, c.answers);
    std::uint32_t type = kUntouched;
    std::size_t attemptsEnded = 0;
    const auto attemptEnded = [&](const IdentificationAttempt&) { ++attemptsEnded; };

    EXPECT_EQ(IdentifyDeviceOnPort(link, Com(kPort), type, attemptEnded, c.known),
              c.expectedResult);

    EXPECT_EQ(type, c.expectedType);
    EXPECT_EQ(OpeningsOf(driver), c.expectedOpenings);
    EXPECT_EQ(attemptsEnded, c.expectedOpenings.size());
    EXPECT_EQ(driver.Count(FakeEvent::Kind::Close), c.expectedOpenings.size());
    ExpectSaidGoodbye(kPort);
    EXPECT_EQ(link.m_hPort, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KnownKindFirst,
    ::testing::Values(
        KnownKindCase{"ConfigurationToolConfirmed",
                      4,
                      {{kKPEProbe, {Chunk(KPEWire(0x81, {}))}}},
                      S_OK,
                      4,
                      "K"},
        KnownKindCase{
            "HandHeldUnitConfirmed", 3, {{kTKProbe, {Chunk(TKWire(0x02, {0x10}))}}}, S_OK, 3, "T"},
        KnownKindCase{"StickAnsweringOnlyItsSecondOpening",
                      1,
                      {{kStickProbe, {Chunk(kStickAnswer)}, /*ignore=*/1}},
                      S_OK,
                      1,
                      "SS"},
        KnownKindCase{"NowAnotherKindIsFoundInOrder",
                      4,
                      {{kTKProbe, {Chunk(TKWire(0x02, {0x10}))}}},
                      S_OK,
                      3,
                      "KSST"},
        KnownKindCase{"SilentNowAsksEveryKind", 4, {}, E_FAIL, kUntouched, "KSSTK"},
        KnownKindCase{"NoKnownKindAsksInOrder",
                      0,
                      {{kKPEProbe, {Chunk(KPEWire(0x81, {}))}}},
                      S_OK,
                      4,
                      "SSTK"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(RequiredDescription, TableOfTypeCodes) {
    EXPECT_EQ(RequiredDescription(0), "");
    EXPECT_EQ(RequiredDescription(1), "Norvalt USB-Stick");
    EXPECT_EQ(RequiredDescription(2), "");
    EXPECT_EQ(RequiredDescription(3), "Norvalt Tastkonsole");
    EXPECT_EQ(RequiredDescription(4), "KP-Einrichter");
    EXPECT_EQ(RequiredDescription(5), "");
    EXPECT_EQ(RequiredDescription(0xFFFFFFFF), "");
}

}  // namespace
