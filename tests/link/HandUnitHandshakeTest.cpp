// The hand-held unit and configuration tool handshakes on the fake port.
#include <gtest/gtest.h>

#include "LinkFixture.h"

namespace {

using Kind = FakeEvent::Kind;
// Type 0x01, a payload length of 0, then the two check bytes.
const Bytes kTKProbe{0x01, 0x00, 0x01, 0x90};
// Start byte 0x02, a count of 1, the address 0x01, its check value 0x01 and the end byte 0x03.
const Bytes kKPEProbe{0x02, 0x01, 0x01, 0x01, 0x03};

class HandUnitTest : public LinkTest {
protected:
    // Bound to the driver inherited from LinkTest; a base is built before the members of the
    // derived class, so the driver exists by then.
    FakePort& port = driver.AddPort(1);

    std::vector<LineSettings> LinesApplied() const {
        std::vector<LineSettings> lines;
        for (const FakeEvent& e : driver.events)
            if (e.kind == Kind::SetLine) lines.push_back(e.line);
        return lines;
    }
};

TEST_F(HandUnitTest, HandUnitProbeAndAnswer) {
    Respond(port, {{kTKProbe, {Chunk(TKWire(0x02, {0x10, 0x20, 0x30}))}}});
    link.m_nBaudRate = 1000000;  // whatever was there before: the opening resets it
    ASSERT_EQ(link.OpenTKPort(kCom1), S_OK);
    EXPECT_EQ(port.written, kTKProbe);
    const std::vector<LineSettings> lines = LinesApplied();
    ASSERT_EQ(lines.size(), 2u) << "applied at the opening and once more after the answer";
    for (const LineSettings& line : lines) {
        EXPECT_EQ(line.baudRate, 115200u);
        EXPECT_EQ(line.byteSize, 8);
        EXPECT_EQ(line.parity, Parity::None);
        EXPECT_EQ(line.stopBits, StopBits::One);
    }
    EXPECT_EQ(driver.events.back().kind, Kind::Read) << "drained at the end";
    EXPECT_EQ(link.m_nBaudRate, 115200u);
    ExpectLineTrafficUnderLock();
    link.Disconnect();
    ExpectSaidGoodbye(1);
}

TEST_F(HandUnitTest, ConfigToolProbeAndAnswerAtNineSixHundred) {
    Respond(port, {{kKPEProbe, {Chunk({0x02, 0x01, 0x81, 0x81, 0x03})}}});
    ASSERT_EQ(link.OpenKPEPort(kCom1), S_OK);
    EXPECT_EQ(port.written, kKPEProbe);
    for (const LineSettings& line : LinesApplied()) EXPECT_EQ(line.baudRate, 9600u);
    EXPECT_EQ(link.m_nBaudRate, 115200u);
    link.Disconnect();
}

TEST_F(HandUnitTest, ConfigToolAnswerRecord) {
    // Hands the link an open port without a handshake, so the script and the written bytes hold
    // nothing but this exchange.
    link.m_hPort = driver.OpenDirectly(port.name);
    port.Answer({0x02, 0x01, 0x81, 0x81, 0x03});
    CMsgKPE request;
    request.GetKPEFrame()->address[0] = 0x01;
    request.GetKPEFrame()->addressLength = 1;
    CMsgKPE* reply = nullptr;
    ASSERT_EQ(link.TransactKPEFrame(&request, &reply), S_OK);
    // The reply comes back as a raw pointer that the caller has to delete.
    std::unique_ptr<CMsgKPE> answer(reply);
    EXPECT_EQ(answer->GetKPEFrame()->addressLength, 1);
    EXPECT_EQ(answer->GetKPEFrame()->address[0], 0x81);
    // The count of 1 is used up by the address 0x81, which leaves no data bytes.
    EXPECT_EQ(answer->GetKPEFrame()->dataLength, 0);
    EXPECT_EQ(request.GetKPEFrame()->checksum, 0x01) << "the sender computed the check value";
}

struct DiscardCase {
    const char* name;
    bool handUnit;
    std::vector<Bytes> frames;  // arrive one per receive attempt
    HRESULT result;
};

class NonAnswers : public HandUnitTest, public testing::WithParamInterface<DiscardCase> {};

TEST_P(NonAnswers, AreDiscardedWhileWaiting) {
    const DiscardCase& c = GetParam();
    std::vector<FakePort::ReadStep> steps;
    // Each frame becomes a chunk of its own. The cases that join frames with Concat put them in
    // one chunk instead, so the receiver must find the boundary itself.
    for (const Bytes& frame : c.frames) steps.push_back(Chunk(frame));
    Respond(port, {{c.handUnit ? kTKProbe : kKPEProbe, steps}});
    EXPECT_EQ(c.handUnit ? link.OpenTKPort(kCom1) : link.OpenKPEPort(kCom1), c.result);
    if (c.result == S_OK) link.Disconnect();
    // Holds for both outcomes: a failed opening has to say goodbye on its own, a successful one
    // through the Disconnect above.
    ExpectSaidGoodbye(1);
}

const Bytes kTKAnswer = TKWire(0x02, {});
const Bytes kKPEAnswer{0x02, 0x01, 0x81, 0x81, 0x03};

// A frame that is no answer must not end the wait: with a real answer behind it the opening
// succeeds, and alone it ends in E_FAIL. Frames with a bad count must still be read to their end.
// A count of 0xFC, or 252, is followed by 252 + 2 = 254 bytes, and the answer starts right after
// them.
INSTANTIATE_TEST_SUITE_P(
    Table, NonAnswers,
    testing::Values(
        DiscardCase{"HandUnitTypeOneBeforeAnswer", true, {TKWire(0x01, {0x09}), kTKAnswer}, S_OK},
        DiscardCase{"HandUnitOnlyTypeOne", true, {TKWire(0x01, {})}, E_FAIL},
        DiscardCase{"ConfigToolProbeEcho", false, {kKPEProbe}, E_FAIL},
        DiscardCase{"ConfigToolEchoThenAnswer", false, {kKPEProbe, kKPEAnswer}, S_OK},
        DiscardCase{"ConfigToolBadChecksumThenAnswer",
                    false,
                    {{0x02, 0x01, 0x81, 0x00, 0x03}, kKPEAnswer},
                    S_OK},
        DiscardCase{"ConfigToolBadChecksumOnly", false, {{0x02, 0x01, 0x81, 0x00, 0x03}}, E_FAIL},
        DiscardCase{"ConfigToolCountZero", false, {{0x02, 0x00, 0x81, 0x03}}, E_FAIL},
        DiscardCase{
            "ConfigToolCountZeroThenAnswer", false, {{0x02, 0x00, 0x81, 0x03}, kKPEAnswer}, S_OK},
        DiscardCase{"ConfigToolCountZeroAndAnswerAtOnce",
                    false,
                    {Concat({{0x02, 0x00, 0x81, 0x03}, kKPEAnswer})},
                    S_OK},
        DiscardCase{"ConfigToolCountTooLargeAndAnswerAtOnce",
                    false,
                    {Concat({{0x02, 0xFC}, Bytes(254, 0x81), kKPEAnswer})},
                    S_OK}),
    [](const testing::TestParamInfo<DiscardCase>& param) { return std::string(param.param.name); });

TEST_F(HandUnitTest, HandUnitAnswerOfLengthThreeIsReadAsSevenBytes) {
    link.m_hPort = driver.OpenDirectly(port.name);
    port.Answer(Concat({TKWire(0x02, {0xA1, 0xA2, 0xA3}), Bytes{0xEE, 0xEE}}));
    CMsgTK frame;
    // Starts at 1 so that the 0 expected below proves the receiver wrote it.
    std::uint32_t ioError = 1;
    ASSERT_EQ(link.ReceiveTKFrame(&frame, &ioError), S_OK);
    EXPECT_EQ(ioError, 0u);
    std::vector<std::uint32_t> asked;
    for (const FakeEvent& e : driver.events)
        if (e.kind == Kind::Read) asked.push_back(e.amount);
    // Two bytes bring type and length; the rest is the payload of 3 plus 2 check bytes. Asking for
    // more would swallow the start of a following frame, here the two 0xEE bytes.
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{2, 5})) << "never more than the frame's rest";
    EXPECT_EQ(port.reads.front().bytes, (Bytes{0xEE, 0xEE}));
    const Bytes wire = TKWire(0x02, {0xA1, 0xA2, 0xA3});
    EXPECT_EQ(Bytes(frame.GetBuffer(), frame.GetBuffer() + 7), wire)
        << "checksum stored right behind the payload";
}

TEST_F(HandUnitTest, AnswerWhoseFirstTwoBytesComeAloneIsJoined) {
    const Bytes answer = TKWire(0x02, {0x01, 0x02});
    // Six bytes in all: the first two arrive, one read brings nothing, then the other four come.
    // The receiver must keep the first two over the silence.
    Respond(port, {{kTKProbe,
                    {Chunk({answer[0], answer[1]}), Empty(),
                     Chunk(Bytes(answer.begin() + 2, answer.end()))}}});
    ASSERT_EQ(link.OpenTKPort(kCom1), S_OK);
    EXPECT_EQ(driver.Sleeps(), (std::vector<std::uint32_t>{10, 20, 50}));
    link.Disconnect();
}

TEST_F(HandUnitTest, LongHandUnitFramesAreReceivedWholeInsideTheRecord) {
    // The top of what a one-byte length can say: at 255 the whole frame is 2 + 255 + 2 = 259
    // bytes. Each length gets a port of its own, so its script starts empty.
    for (std::uint8_t length : {252, 253, 254, 255}) {
        FakePort& longPort = driver.AddPort(10u + length);
        link.m_hPort = driver.OpenDirectly(longPort.name);
        const Bytes wire = TKWire(0x02, Bytes(length, length));
        longPort.Answer(Concat({wire, kKPEProbe}));
        CMsgTK frame;
        std::uint32_t ioError = 1;
        ASSERT_EQ(link.ReceiveTKFrame(&frame, &ioError), S_OK) << int{length};
        EXPECT_EQ(Bytes(frame.GetBuffer(), frame.GetBuffer() + wire.size()), wire);
        EXPECT_EQ(longPort.reads.front().bytes, kKPEProbe) << "the next frame stays queued";
        link.Disconnect();
    }
}

TEST_F(HandUnitTest, ConfigToolCountsWithoutAFrameAreRefusedWhole) {
    for (std::uint8_t count : {0, 252, 255}) {
        FakePort& badPort = driver.AddPort(10u + count);
        link.m_hPort = driver.OpenDirectly(badPort.name);
        // Two leading bytes, count bytes, and two more to close: a count of 0 gives 4 bytes, 252
        // gives 256.
        Bytes wire(count + 4u, 0x81);
        wire[0] = 0x02;
        wire[1] = count;
        wire.back() = 0x03;
        badPort.Answer(Concat({wire, kKPEAnswer}));
        // The event list runs on through all three rounds, so only the reads from here on belong
        // to this count.
        const std::size_t firstEvent = driver.events.size();
        CMsgKPE frame;
        std::uint32_t ioError = 1;
        EXPECT_EQ(link.ReceiveKPEFrame(&frame, &ioError), E_FAIL) << int{count};
        // A malformed frame is a failure of the content, not of the port, so the result is E_FAIL
        // while ioError stays 0.
        EXPECT_EQ(ioError, 0u);
        std::vector<std::uint32_t> asked;
        for (std::size_t i = firstEvent; i < driver.events.size(); ++i)
            if (driver.events[i].kind == Kind::Read) asked.push_back(driver.events[i].amount);
        EXPECT_EQ(asked, (std::vector<std::uint32_t>{2, count + 2u}))
            << "the frame its count announces, and not a byte more";

        ASSERT_EQ(link.ReceiveKPEFrame(&frame, &ioError), S_OK) << "the next frame is whole";
        EXPECT_EQ(frame.GetKPEFrame()->address[0], 0x81);
        link.Disconnect();
    }
}

TEST_F(HandUnitTest, LargestConfigToolFrameIsDecoded) {
    link.m_hPort = driver.OpenDirectly(port.name);
    // One address byte and 250 data bytes make a count of 251, just below the 252 that is refused
    // above.
    port.Answer(KPEWire(0x81, Bytes(250, 0x01)));
    CMsgKPE frame;
    std::uint32_t ioError = 1;
    ASSERT_EQ(link.ReceiveKPEFrame(&frame, &ioError), S_OK);
    EXPECT_EQ(frame.GetKPEFrame()->dataLength, 250);
}

TEST_F(HandUnitTest, UnansweredRequestsAreWrittenWithoutWaiting) {
    link.m_hPort = driver.OpenDirectly(port.name);
    CMsgTK tkRequest;
    tkRequest.GetTKFrame()->type = 0x02;
    CMsgTK* tkReply = nullptr;
    // Success with a null reply: for this type the link writes the frame and does not wait. The
    // frame with address 0xD1 below is treated the same way.
    EXPECT_EQ(link.TransactTKFrame(&tkRequest, &tkReply), S_OK);
    EXPECT_EQ(tkReply, nullptr);

    CMsgKPE kpeRequest;
    kpeRequest.GetKPEFrame()->address[0] = 0xD1;
    kpeRequest.GetKPEFrame()->addressLength = 1;
    CMsgKPE* kpeReply = nullptr;
    EXPECT_EQ(link.TransactKPEFrame(&kpeRequest, &kpeReply), S_OK);
    EXPECT_EQ(kpeReply, nullptr);

    EXPECT_EQ(port.written, Concat({TKWire(0x02, {}), KPEWire(0xD1, {})}));
    EXPECT_EQ(driver.Count(Kind::Read), 0u);
    EXPECT_TRUE(driver.Sleeps().empty());
}

TEST_F(HandUnitTest, SendersRetryShortWritesAndGiveUpAfterTheEleventh) {
    link.m_hPort = driver.OpenDirectly(port.name);
    // The first write takes 1 of 4 bytes. The retry must send only the other three; sending the
    // whole frame again would leave five bytes in port.written.
    port.writes = {{FakePort::WriteStep::Kind::Partial, 1}};
    CMsgTK frame;
    frame.GetTKFrame()->type = 0x01;
    EXPECT_EQ(link.SendTKFrame(&frame), S_OK);
    EXPECT_EQ(port.written, kTKProbe);
    EXPECT_EQ(driver.Sleeps(), std::vector<std::uint32_t>{10});

    // Exactly eleven failures: once the script is empty a write takes every byte, so a twelfth
    // attempt would succeed and show up in port.written.
    port.writes.assign(11, {FakePort::WriteStep::Kind::Fail});
    CMsgKPE probe;
    probe.GetKPEFrame()->address[0] = 0x01;
    probe.GetKPEFrame()->addressLength = 1;
    EXPECT_EQ(link.SendKPEFrame(&probe), E_FAIL);
    EXPECT_EQ(port.written, kTKProbe);
}

TEST_F(HandUnitTest, SenderRefusesARecordThatCannotBeEncoded) {
    link.m_hPort = driver.OpenDirectly(port.name);
    CMsgKPE frame;
    frame.GetKPEFrame()->addressLength = 3;
    EXPECT_EQ(link.SendKPEFrame(&frame), E_FAIL);
    EXPECT_TRUE(port.written.empty());
}

TEST_F(HandUnitTest, FailedHandshakePutsTheSettingsBack) {
    const PortTimeouts before = port.timeouts;
    const LineSettings lineBefore = port.line;
    EXPECT_EQ(link.OpenKPEPort(kCom1), E_FAIL);
    EXPECT_EQ(port.timeouts, before);
    EXPECT_EQ(port.line, lineBefore);
    ExpectSaidGoodbye(1);
    ExpectLineTrafficUnderLock();
}

TEST_F(HandUnitTest, AbortStopsReceiversAndSenders) {
    link.m_hPort = driver.OpenDirectly(port.name);
    link.m_bAbort = 1;
    CMsgTK frame;
    std::uint32_t ioError = 0;
    EXPECT_EQ(link.ReceiveTKFrame(&frame, &ioError), E_FAIL);
    // Started at 0, so the 1 shows that the receiver reports an abort through ioError, unlike a
    // malformed frame.
    EXPECT_EQ(ioError, 1u);
    EXPECT_EQ(link.SendTKFrame(&frame), E_FAIL);
    CMsgKPE* reply = nullptr;
    CMsgKPE request;
    // The abort flag is seen before anything is sent, which the empty port.written confirms for
    // both senders.
    EXPECT_EQ(link.TransactKPEFrame(&request, &reply), E_FAIL);
    EXPECT_TRUE(port.written.empty());
}

}  // namespace
