// The radio-stick handshake on the fake port: the exact traffic, the pauses, and every way an
// opening can fail.
#include <gtest/gtest.h>

#include "LinkFixture.h"

namespace {

using Kind = FakeEvent::Kind;

class StickTest : public LinkTest {
protected:
    // The base class is constructed first, so its driver is ready when this initializer registers
    // the port.
    FakePort& port = driver.AddPort(1);

    // The baud rates come in the order they were applied, so an index picks out one particular
    // setting of the line.
    std::vector<std::uint32_t> BaudRatesApplied() const {
        std::vector<std::uint32_t> rates;
        for (const FakeEvent& e : driver.events)
            if (e.kind == Kind::SetLine) rates.push_back(e.line.baudRate);
        return rates;
    }
};

// The opening probes at 115200 and changes speed only after the stick has echoed the mode. A
// single frame is written: nothing more is sent once the line runs at 1000000.
TEST_F(StickTest, ModeTwoOpeningSwitchesTheLineToOneMegabaud) {
    Respond(port, {{StickFrame(0x01, 2), {Chunk(StickFrame(0x81, 2))}}});
    ASSERT_EQ(link.OpenStickPort(kCom1), S_OK);

    EXPECT_EQ(port.written, StickFrame(0x01, 2));
    EXPECT_EQ(BaudRatesApplied(), (std::vector<std::uint32_t>{115200, 1000000}));
    EXPECT_EQ(link.m_nBaudRate, 1000000u);
    EXPECT_EQ(port.line.byteSize, 8);
    EXPECT_EQ(port.line.parity, Parity::None);
    EXPECT_EQ(port.line.stopBits, StopBits::One);
    // Port 99 is added only as an untouched sample of the fake's default settings.
    EXPECT_EQ(port.line.platform, driver.AddPort(99).line.platform) << "other settings kept";
    EXPECT_EQ(port.timeouts, (PortTimeouts{PortTimeouts::kReturnAtOnce, 0, 0, 500, 0}));
    EXPECT_NE(link.m_hPort, nullptr);
    EXPECT_EQ(link.m_nCurrentPort, -1) << "only the search sets the current port";
    ExpectLineTrafficUnderLock();

    // Open, time-outs, line, drain, probe, pause, answer, then line switch and drain.
    std::vector<Kind> kinds;
    for (const FakeEvent& e : driver.events) kinds.push_back(e.kind);
    EXPECT_EQ(kinds,
              (std::vector<Kind>{Kind::Open, Kind::GetTimeouts, Kind::SetTimeouts, Kind::GetLine,
                                 Kind::SetLine, Kind::Read, Kind::Write, Kind::Sleep, Kind::Read,
                                 Kind::GetLine, Kind::SetLine, Kind::Read}));

    link.Disconnect();
    EXPECT_EQ(link.m_nBaudRate, 115200u);
    ExpectSaidGoodbye(1);
    ASSERT_EQ(link.OpenStickPort(kCom1), S_OK) << "the next opening starts at 115200 again";
    EXPECT_EQ(BaudRatesApplied()[2], 115200u);
    link.Disconnect();
}

// In mode 1 the line stays at 115200, so there is no second line setting and no drain after it.
TEST_F(StickTest, ModeOneEndsRightAfterTheAnswerWithoutDrain) {
    link.m_nMode = 1;
    Respond(port, {{StickFrame(0x01, 1), {Chunk(StickFrame(0x81, 1))}}});
    ASSERT_EQ(link.OpenStickPort(kCom1), S_OK);
    EXPECT_EQ(driver.events.back().kind, Kind::Read);
    EXPECT_EQ(driver.events.back().bytes.size(), 22u) << "the answer is the last call";
    EXPECT_EQ(link.m_nBaudRate, 115200u);
    link.Disconnect();
}

// In mode 0 a second request, code 0x0E, follows the first. Its answer must carry the value 0 too;
// 0x01 makes the whole opening fail.
struct ModeZeroCase {
    const char* name;
    std::uint8_t followUpAnswer;
    HRESULT result;
};

class StickModeZero : public StickTest, public testing::WithParamInterface<ModeZeroCase> {};

TEST_P(StickModeZero, NeedsTheFollowUpAnswer) {
    link.m_nMode = 0;
    Respond(port, {{StickFrame(0x01, 0), {Chunk(StickFrame(0x81, 0))}},
                   {StickFrame(0x0E, 0), {Chunk(StickFrame(0x81, GetParam().followUpAnswer))}}});
    EXPECT_EQ(link.OpenStickPort(kCom1), GetParam().result);
    // Only the first 44 bytes, two frames of 22, are compared, because a failed opening adds its
    // farewell behind them.
    EXPECT_EQ(Bytes(port.written.begin(), port.written.begin() + 44),
              Concat({StickFrame(0x01, 0), StickFrame(0x0E, 0)}));
    // A successful opening leaves the port open for the test to close, while a failed one has
    // already said goodbye by itself.
    if (GetParam().result == S_OK) {
        link.Disconnect();
    } else {
        ExpectSaidGoodbye(1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StickModeZero,
                         testing::Values(ModeZeroCase{"Accepted", 0x00, S_OK},
                                         ModeZeroCase{"WrongFollowUp", 0x01, E_FAIL}),
                         [](const testing::TestParamInfo<ModeZeroCase>& param) {
                             return std::string(param.param.name);
                         });

// The answer has the right code but echoes mode 1 instead of 2. A refused opening must undo its
// changes to the time-outs and the line, so both are noted before it starts.
TEST_F(StickTest, AnswerForAnotherModeIsRefusedAndThePortPutBack) {
    Respond(port, {{StickFrame(0x01, 2), {Chunk(StickFrame(0x81, 1))}}});
    const PortTimeouts before = port.timeouts;
    const LineSettings lineBefore = port.line;
    EXPECT_EQ(link.OpenStickPort(kCom1), E_FAIL);
    EXPECT_EQ(port.timeouts, before);
    EXPECT_EQ(port.line, lineBefore);
    ExpectSaidGoodbye(1);
    EXPECT_EQ(link.m_hPort, nullptr);
    ExpectLineTrafficUnderLock();
    // Settings go back before the farewell, so it leaves with the port's own settings.
    std::size_t lastSetLine = 0, firstFarewellWrite = 0;
    for (std::size_t i = 0; i < driver.events.size(); ++i) {
        if (driver.events[i].kind == Kind::SetLine) lastSetLine = i;
        if (driver.events[i].kind == Kind::Write && driver.events[i].bytes == Farewell())
            firstFarewellWrite = i;
    }
    EXPECT_LT(lastSetLine, firstFarewellWrite);
}

// 258 is 0x102, so only its low byte 0x02 fits into the frame. The echo is compared with the whole
// number, which is why even a correct echo fails.
TEST_F(StickTest, ModeAboveOneByteNeverMatches) {
    link.m_nMode = 258;  // goes out as 2, and an echo of 2 is not 258
    Respond(port, {{StickFrame(0x01, 2), {Chunk(StickFrame(0x81, 2))}}});
    EXPECT_EQ(link.OpenStickPort(kCom1), E_FAIL);
    EXPECT_EQ(Bytes(port.written.begin(), port.written.begin() + 22), StickFrame(0x01, 2));
}

// A pause of 10 follows the request, then each of ten attempts waits 50 three times and 10 once.
// That gives 10 + 10 * 160 = 1610 on the fake clock.
TEST_F(StickTest, SilentPortGivesUpAfterTheFullPausePattern) {
    EXPECT_EQ(link.OpenStickPort(kCom1), E_FAIL);
    std::vector<std::uint32_t> expected{10};
    for (int attempt = 0; attempt < 10; ++attempt)
        expected.insert(expected.end(), {50, 50, 50, 10});
    EXPECT_EQ(driver.Sleeps(), expected);
    EXPECT_EQ(driver.now, 1610u);
    ExpectSaidGoodbye(1);
}

// The 22 bytes arrive as 8 and 14 with an empty read between. The pauses are 10 after the request,
// 20 after the first piece and 50 after the empty read; a single gap does not end the frame.
TEST_F(StickTest, AnswerInPiecesIsJoined) {
    const Bytes answer = StickFrame(0x81, 2);
    Respond(port, {{StickFrame(0x01, 2),
                    {Chunk(Bytes(answer.begin(), answer.begin() + 8)), Empty(),
                     Chunk(Bytes(answer.begin() + 8, answer.end()))}}});
    ASSERT_EQ(link.OpenStickPort(kCom1), S_OK);
    EXPECT_EQ(driver.Sleeps(), (std::vector<std::uint32_t>{10, 20, 50}));
    link.Disconnect();
}

// After 8 bytes, two empty reads give the frame up. The next call gets the other 14 and fails as
// well: together they would make 22, so bytes of a broken frame are not carried over to the next
// call.
TEST_F(StickTest, TwoEmptyReadsAfterTheFirstBytesEndTheAttempt) {
    CMsgDevice frame;
    port.Answer(Bytes(8, 0x81));
    port.EmptyRead();
    port.EmptyRead();
    port.Answer(Bytes(14, 0x00));
    link.m_hPort = driver.OpenDirectly(port.name);
    // The starting value 7 shows that the call really writes the error; 0 here means that no read
    // failed, only that no whole frame came.
    std::uint32_t ioError = 7;
    EXPECT_EQ(link.ReceiveDeviceFrame(&frame, &ioError), E_FAIL);
    EXPECT_EQ(ioError, 0u);
    EXPECT_EQ(driver.Sleeps(), (std::vector<std::uint32_t>{20, 50, 50}));
    EXPECT_EQ(link.ReceiveDeviceFrame(&frame, &ioError), E_FAIL) << "14 bytes are no frame";
    EXPECT_EQ(link.LockDepth(), 0);
}

// A frame with another code does not fail the exchange; the link goes on reading, through the
// empty reads too, until code 0x81 arrives.
TEST_F(StickTest, FrameOfAnotherKindBeforeTheAnswerIsDiscarded) {
    Respond(
        port,
        {{StickFrame(0x01, 2),
          {Chunk(StickFrame(0x05, 2)), Empty(), Empty(), Empty(), Chunk(StickFrame(0x81, 2))}}});
    ASSERT_EQ(link.OpenStickPort(kCom1), S_OK);
    link.Disconnect();
}

// Each wrong frame uses up one of the ten attempts, so the right answer in eleventh place comes
// too late.
TEST_F(StickTest, NonAnswersInEveryAttemptFailTheOpening) {
    std::vector<FakePort::ReadStep> steps(10, Chunk(StickFrame(0x05, 2)));
    steps.push_back(Chunk(StickFrame(0x81, 2)));  // one attempt too late
    Respond(port, {{StickFrame(0x01, 2), steps}});
    EXPECT_EQ(link.OpenStickPort(kCom1), E_FAIL);
}

// A failed read, unlike an empty one, is not retried: only the pause after the request was made.
TEST_F(StickTest, FailedReadEndsTheExchangeAtOnce) {
    Respond(port, {{StickFrame(0x01, 2), {{FakePort::ReadStep::Kind::Fail, {}}}}});
    EXPECT_EQ(link.OpenStickPort(kCom1), E_FAIL);
    EXPECT_EQ(driver.Sleeps(), std::vector<std::uint32_t>{10}) << "no further attempts";
    ExpectSaidGoodbye(1);
}

// Code 0x81 marks an answer, and nothing is expected in return for one, so the exchange ends after
// the write without a read or a pause.
TEST_F(StickTest, RequestThatIsItselfAnAnswerIsSentWithoutWaiting) {
    link.m_hPort = driver.OpenDirectly(port.name);
    CMsgDevice request;
    request.GetDeviceFrame()->code = 0x81;
    CMsgDevice* reply = reinterpret_cast<CMsgDevice*>(&request);  // must be reset to null
    EXPECT_EQ(link.TransactDeviceFrame(&request, &reply), S_OK);
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(port.written, StickFrame(0x81, 0));
    EXPECT_EQ(driver.Count(Kind::Read), 0u);
    EXPECT_TRUE(driver.Sleeps().empty());
}

// A missing reply pointer, port or request is refused before anything is written. Receiving into a
// null frame also reports 1 through ioError.
TEST_F(StickTest, ExchangeRefusals) {
    CMsgDevice request;
    CMsgDevice* reply = nullptr;
    EXPECT_EQ(link.TransactDeviceFrame(&request, nullptr), E_FAIL);
    EXPECT_EQ(link.TransactDeviceFrame(&request, &reply), E_FAIL) << "no port";
    link.m_hPort = driver.OpenDirectly(port.name);
    EXPECT_EQ(link.TransactDeviceFrame(nullptr, &reply), E_FAIL);
    std::uint32_t ioError = 0;
    EXPECT_EQ(link.ReceiveDeviceFrame(nullptr, &ioError), E_FAIL);
    EXPECT_EQ(ioError, 1u);
    EXPECT_TRUE(port.written.empty());
}

// The abort is raised in the pause after the request, so no answer is read. The farewell still
// goes out although the flag is set, and the port is closed.
TEST_F(StickTest, AbortDuringTheExchangeStopsAtTheNextTestAndStillSaysGoodbye) {
    driver.onSleep = [this](std::uint32_t) { link.m_bAbort = 1; };
    EXPECT_EQ(link.OpenStickPort(kCom1), E_FAIL);
    EXPECT_EQ(driver.Sleeps(), std::vector<std::uint32_t>{10});
    EXPECT_EQ(driver.Count(Kind::Read), 1u) << "only the drain before the probe";
    EXPECT_EQ(port.written, Concat({StickFrame(0x01, 2), Farewell()}));
    EXPECT_FALSE(port.open);
}

TEST_F(StickTest, ConnectStickThroughTheSearchSetsTheCurrentPort) {
    link.m_nMode = 3;
    // Ignoring one request is enough to fail the first connection, because an opening sends its
    // request once and then only waits. The second connection sends it anew and is answered.
    Respond(port, {{StickFrame(0x01, 3), {Chunk(StickFrame(0x81, 3))}, /*ignore=*/1}});
    EXPECT_EQ(link.ConnectStick(1), E_FAIL) << "the first request goes unanswered";
    EXPECT_EQ(link.ConnectStick(1), S_OK);
    EXPECT_EQ(link.m_nCurrentPort, 1);
    EXPECT_EQ(link.m_nBaudRate, 1000000u);
    link.Disconnect();
    EXPECT_EQ(link.m_nCurrentPort, -1);
}

}  // namespace
