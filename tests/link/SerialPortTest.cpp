// The port link without a device kind: the search, the opening procedure, the farewell, writes
// with retries and draining.
#include <gtest/gtest.h>

#include "LinkFixture.h"
#include "TestPortNames.h"

namespace {

using Kind = FakeEvent::Kind;

// A fresh port object is checked here rather than the fixture's link, which already has an owner
// attached. Later tests lean on these values: mode 2, the search range 1 to 100 and a start at
// 115200 baud.
TEST_F(LinkTest, ConstructionSetsTheDefaults) {
    CSerialPort fresh(driver);
    EXPECT_EQ(fresh.m_pOwner, nullptr);
    EXPECT_EQ(fresh.m_nMode, 2);
    EXPECT_EQ(fresh.m_bBusy, 0);
    EXPECT_EQ(fresh.m_nFirstPort, 1u);
    EXPECT_EQ(fresh.m_nLastPort, 100u);
    EXPECT_TRUE(fresh.m_ExcludedPorts.empty());
    EXPECT_EQ(fresh.m_nCurrentPort, -1);
    EXPECT_EQ(fresh.m_hPort, nullptr);
    EXPECT_EQ(fresh.m_nBaudRate, 115200u);
    EXPECT_EQ(fresh.m_nByteSize, 8);
    EXPECT_EQ(fresh.m_nParity, Parity::None);
    EXPECT_EQ(fresh.m_nStopBits, StopBits::One);
    EXPECT_EQ(fresh.m_bAbort.load(), 0);
}

// COM5 exists but has no scripted answer, so the opening is tried and fails. Asking for one port
// overwrites both ends of the stored range, and the failure does not put the old range back.
TEST_F(LinkTest, SearchGivenOnePortTriesOnlyThatPortAndKeepsTheNarrowedRange) {
    driver.AddPort(5);
    EXPECT_EQ(link.ConnectStick(5), E_FAIL);
    EXPECT_EQ(driver.OpenAttempts(), std::vector<std::wstring>{L"\\\\.\\COM5"});
    EXPECT_EQ(link.m_nFirstPort, 5u);
    EXPECT_EQ(link.m_nLastPort, 5u);
    EXPECT_EQ(owner.posted, std::vector<std::uint32_t>{5});

    // With -1 the search uses the stored range. The call before left it at 5 to 5, so this search,
    // although for another device kind, tries COM5 once more and makes two attempts in all.
    EXPECT_EQ(link.ConnectTK(-1), E_FAIL);
    EXPECT_EQ(driver.OpenAttempts().size(), 2u);
    EXPECT_EQ(driver.OpenAttempts().back(), L"\\\\.\\COM5");
    EXPECT_EQ(link.m_nCurrentPort, -1);
}

// COM1 and COM2 do not exist, so their openings fail and the search moves on. COM3 answers the
// scripted request and ends the search, and only then does a port number stay in m_nCurrentPort.
TEST_F(LinkTest, SearchOverTheDefaultRangeStopsAtTheFirstAnsweringPort) {
    FakePort& port = driver.AddPort(3);
    Respond(port, {{Bytes{0x01, 0x00, 0x01, 0x90}, {Chunk(TKWire(0x02, {}))}}});
    driver.AddPort(4);  // would answer nothing; must not even be tried

    EXPECT_EQ(link.ConnectTK(-1), S_OK);
    // The owner is told of each number the search reaches, including the two ports that could not
    // be opened.
    EXPECT_EQ(owner.posted, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(driver.OpenAttempts(),
              (std::vector<std::wstring>{L"\\\\.\\COM1", L"\\\\.\\COM2", L"\\\\.\\COM3"}));
    EXPECT_EQ(link.m_nCurrentPort, 3);
    EXPECT_EQ(link.m_bBusy, 1);
    EXPECT_NE(link.m_hPort, nullptr);
    link.Disconnect();
    EXPECT_EQ(link.m_bBusy, 0);
    ExpectSaidGoodbye(3);
}

// None of the three ports exists. The pause of 10 comes once after the whole range, not once for
// each port, so a long range without ports costs no more waiting than a short one.
TEST_F(LinkTest, SearchWithoutAnswerTriesTheWholeRangeThenPausesOnce) {
    link.m_nFirstPort = 7;
    link.m_nLastPort = 9;
    EXPECT_EQ(link.ConnectKPE(-1), E_FAIL);
    EXPECT_EQ(owner.posted, (std::vector<std::uint32_t>{7, 8, 9}));
    EXPECT_EQ(driver.Sleeps(), std::vector<std::uint32_t>{10});
    EXPECT_EQ(link.m_nCurrentPort, -1);
}

// The first number lies above the last, so no port is reached. The closing pause still happens,
// which keeps a caller that searches in a loop from spinning. The busy flag stays 0, unlike after
// a failed search that did reach ports.
TEST_F(LinkTest, EmptyRangeTriesNothingAndPauses) {
    link.m_nFirstPort = 10;
    link.m_nLastPort = 9;
    EXPECT_EQ(link.ConnectStick(-1), E_FAIL);
    EXPECT_TRUE(owner.posted.empty());
    EXPECT_TRUE(driver.OpenAttempts().empty());
    EXPECT_EQ(driver.Sleeps(), std::vector<std::uint32_t>{10});
    EXPECT_EQ(link.m_bBusy, 0);
}

// Exclusion skips the opening but not the message to the owner, so the posted numbers run 1, 2, 3
// while only COM1 and COM3 are attempted. The failed search leaves the busy flag set.
TEST_F(LinkTest, ExcludedPortIsAnnouncedButNeverOpened) {
    driver.AddPort(2);
    link.m_ExcludedPorts = {2};
    link.m_nFirstPort = 1;
    link.m_nLastPort = 3;
    EXPECT_TRUE(link.IsPortExcluded(2));
    EXPECT_FALSE(link.IsPortExcluded(3));
    EXPECT_EQ(link.ConnectStick(-1), E_FAIL);
    EXPECT_EQ(owner.posted, (std::vector<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(driver.OpenAttempts(), (std::vector<std::wstring>{L"\\\\.\\COM1", L"\\\\.\\COM3"}));
    EXPECT_EQ(link.m_bBusy, 1);
}

// The abort flag is tested before the first port is announced. An aborted search also skips the
// pause that an ordinary failed search ends with.
TEST_F(LinkTest, AbortStopsTheSearchAtOnce) {
    link.m_bAbort = 1;
    EXPECT_EQ(link.ConnectStick(-1), E_FAIL);
    EXPECT_TRUE(owner.posted.empty());
    EXPECT_TRUE(driver.events.empty()) << "no pause, no open";
}

// One port by its name: COMn is the search narrowed to n, call for call; a device path is
// opened as it is, the same way but with no number to post or keep.
TEST_F(LinkTest, NamedPortCOMnIsTheNarrowedSearch) {
    // Each pass builds two separate sets of driver, link and owner, one driven by number and one
    // by name, and compares what they recorded. Sharing a link would hide differences, because the
    // first call would already have narrowed the range to 5. The lower-case spelling must give the
    // same result.
    for (const PortName& port : {Com(5), NamedPort("com5")}) {
        SCOPED_TRACE(port.Text());
        FakePortDriver numbered;
        CSerialPort byNumber{numbered};
        RecordingOwner numberOwner;
        byNumber.m_pOwner = &numberOwner;
        numbered.AddPort(5);
        FakePortDriver named;
        CSerialPort byName{named};
        RecordingOwner nameOwner;
        byName.m_pOwner = &nameOwner;
        named.AddPort(5);

        EXPECT_EQ(byNumber.ConnectStick(5), E_FAIL);
        EXPECT_EQ(byName.ConnectStickOn(port), E_FAIL);
        EXPECT_EQ(named.OpenAttempts(), numbered.OpenAttempts());
        EXPECT_EQ(named.Sleeps(), numbered.Sleeps());
        EXPECT_EQ(named.Count(Kind::Write), numbered.Count(Kind::Write));
        EXPECT_EQ(nameOwner.posted, numberOwner.posted);
        EXPECT_EQ(byName.m_nFirstPort, 5u);
        EXPECT_EQ(byName.m_nLastPort, 5u);
        EXPECT_EQ(byName.LastOpening(), byNumber.LastOpening());
    }
}

// The fake port is registered as 99 and then renamed, so 99 only serves to find it again in the
// farewell check and is never shown to the link.
TEST_F(LinkTest, DevicePathIsOpenedAsItIsAndKeepsNoNumber) {
    FakePort& port = driver.AddPort(99);
    port.name = L"/dev/ttyUSB0";
    Respond(port, {{Bytes{0x01, 0x00, 0x01, 0x90}, {Chunk(TKWire(0x02, {}))}}});

    EXPECT_EQ(link.ConnectTKOn(NamedPort("/dev/ttyUSB0")), S_OK);
    EXPECT_EQ(driver.OpenAttempts(), std::vector<std::wstring>{L"/dev/ttyUSB0"});
    EXPECT_TRUE(owner.posted.empty()) << "no COM number to tell";
    // A connected link can have -1 here, so m_nCurrentPort does not tell whether a port is open;
    // m_hPort and the busy flag do.
    EXPECT_EQ(link.m_nCurrentPort, -1);
    EXPECT_EQ(link.m_bBusy, 1);
    EXPECT_EQ(link.LastOpening().end, OpeningEnd::Answered);
    EXPECT_EQ(link.m_nFirstPort, 1u) << "the search range is left alone";
    EXPECT_EQ(link.m_nLastPort, 100u);
    link.Disconnect();
    ExpectSaidGoodbye(99);
}

// COM0 is still tried as a device, but like a path it posts no number to the owner. An empty
// PortName ends with the same result without any opening and, unlike the other two, without a
// pause.
TEST_F(LinkTest, NamedPortThatFailsPausesOnceAsTheSearchDoes) {
    const struct {
        PortName port;
        std::wstring opened;  // empty: nothing is opened
        OpeningEnd end;
        std::vector<std::uint32_t> sleeps;
    } cases[] = {
        {NamedPort("/dev/ttyUSB7"), L"/dev/ttyUSB7", OpeningEnd::PortNotOpened, {10}},
        {NamedPort("COM0"), L"\\\\.\\COM0", OpeningEnd::PortNotOpened, {10}},
        {PortName(), L"", OpeningEnd::PortNotOpened, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port.Text());
        // Clearing the events makes the pauses counted below belong to this case alone. The number
        // of attempts is taken after the clearing, so the slice further down starts at this case's
        // own openings.
        driver.events.clear();
        const std::size_t openedBefore = driver.OpenAttempts().size();
        EXPECT_EQ(link.ConnectKPEOn(c.port), E_FAIL);
        const std::vector<std::wstring> attempts = driver.OpenAttempts();
        EXPECT_EQ(
            std::vector<std::wstring>(attempts.begin() + static_cast<std::ptrdiff_t>(openedBefore),
                                      attempts.end()),
            c.opened.empty() ? std::vector<std::wstring>{} : std::vector<std::wstring>{c.opened});
        EXPECT_EQ(link.LastOpening().end, c.end);
        EXPECT_EQ(driver.Sleeps(), c.sleeps);
    }
    EXPECT_TRUE(owner.posted.empty());
}

// The end is reported as Aborted rather than PortNotOpened, so a caller can tell a cancelled
// opening from a port that is not there.
TEST_F(LinkTest, AbortStopsANamedPortBeforeItIsOpened) {
    link.m_bAbort = 1;
    EXPECT_EQ(link.ConnectStickOn(NamedPort("/dev/ttyUSB0")), E_FAIL);
    EXPECT_EQ(link.LastOpening().end, OpeningEnd::Aborted);
    EXPECT_TRUE(driver.events.empty()) << "no pause, no open";
}

// The last number is the largest a 32-bit counter can hold. A loop that merely counted up while
// the number is at most the last would wrap from 0xFFFFFFFF to 0 and never finish; the search must
// try both ports and stop.
TEST_F(LinkTest, RangeEndingAtTheLargestNumberEnds) {
    link.m_nFirstPort = 0xFFFFFFFEu;
    link.m_nLastPort = 0xFFFFFFFFu;
    EXPECT_EQ(link.ConnectStick(-1), E_FAIL);
    EXPECT_EQ(owner.posted, (std::vector<std::uint32_t>{0xFFFFFFFEu, 0xFFFFFFFFu}));
    EXPECT_EQ(driver.OpenAttempts().size(), 2u);
}

// The owner is optional: without one the search runs and fails as usual, and the fixture's owner,
// now detached, hears nothing.
TEST_F(LinkTest, WithoutOwnerNothingIsPosted) {
    link.m_pOwner = nullptr;
    EXPECT_EQ(link.ConnectStick(4), E_FAIL);
    EXPECT_TRUE(owner.posted.empty());
}

// Without an open port there is no traffic and the busy flag is left as it was, but the current
// port and the baud rate still return to their starting values. The next opening relies on that
// baud rate.
TEST_F(LinkTest, DisconnectWithoutPortWritesNothing) {
    link.m_bBusy = 1;
    link.m_nBaudRate = 1000000;
    link.Disconnect();
    EXPECT_TRUE(driver.events.empty());
    EXPECT_EQ(link.m_bBusy, 1);
    EXPECT_EQ(link.m_nCurrentPort, -1);
    EXPECT_EQ(link.m_nBaudRate, 115200u);
}

// The parameter tells whether an abort is pending while the port is being closed.
class DisconnectOnOpenPort : public LinkTest, public testing::WithParamInterface<bool> {};

TEST_P(DisconnectOnOpenPort, WritesTheFarewellFrameThenCloses) {
    const bool abort = GetParam();
    FakePort& port = driver.AddPort(1);
    // The handle is put in place directly, without the opening procedure, so the bytes in
    // port.written can only come from Disconnect.
    link.m_hPort = driver.OpenDirectly(port.name);
    link.m_bBusy = 1;
    link.m_bAbort = abort ? 1 : 0;
    link.Disconnect();
    EXPECT_EQ(port.written, Farewell());
    ASSERT_EQ(driver.events.back().kind, Kind::Close);
    EXPECT_EQ(link.m_hPort, nullptr);
    EXPECT_EQ(link.m_bBusy, abort ? 1 : 0) << "a pending abort keeps the busy flag";
}

INSTANTIATE_TEST_SUITE_P(AbortFlag, DisconnectOnOpenPort, testing::Bool());

// One scripted run of SendDeviceFrame. A frame is 22 bytes and each call asks for what is still
// unsent, so askedFor shows how much earlier calls took; bytesOut counts the bytes that left even
// when the frame failed.
struct WriteCase {
    const char* name;
    std::vector<FakePort::WriteStep> script;
    HRESULT result;
    std::vector<std::uint32_t> askedFor;  // size of each write call
    std::vector<std::uint32_t> pauses;
    std::size_t bytesOut;
};

class SendDeviceFrameWrites : public LinkTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(SendDeviceFrameWrites, RetriesShortAndFailedWrites) {
    const WriteCase& c = GetParam();
    FakePort& port = driver.AddPort(1);
    // Once the script is used up the fake port takes whatever it is offered, so an empty script
    // means a single complete write.
    port.writes.assign(c.script.begin(), c.script.end());
    link.m_hPort = driver.OpenDirectly(port.name);
    CMsgDevice frame;
    frame.GetDeviceFrame()->code = 0x42;
    EXPECT_EQ(link.SendDeviceFrame(&frame, 0), c.result);
    std::vector<std::uint32_t> asked;
    for (const FakeEvent& e : driver.events)
        if (e.kind == Kind::Write) {
            asked.push_back(e.amount);
            // Each write must happen with the link's lock held exactly once.
            EXPECT_EQ(e.lockDepth, 1);
        }
    EXPECT_EQ(asked, c.askedFor);
    EXPECT_EQ(driver.Sleeps(), c.pauses);
    EXPECT_EQ(port.written.size(), c.bytesOut);
    if (c.result == S_OK) {
        EXPECT_EQ(port.written, StickFrame(0x42, 0x00));
    }
}

using W = FakePort::WriteStep;
const W kFail{W::Kind::Fail};

// A frame gets at most eleven write calls with a pause of 10 between them, and progress does not
// renew that allowance. One byte at a time, the calls ask for 22, 21 and so on down to 12; eleven
// bytes are out by then, and the frame fails with eleven unsent.
INSTANTIATE_TEST_SUITE_P(
    Table, SendDeviceFrameWrites,
    testing::Values(WriteCase{"AllAtOnce", {}, S_OK, {22}, {}, 22},
                    WriteCase{"TenThenTheRest", {{W::Kind::Partial, 10}}, S_OK, {22, 12}, {10}, 22},
                    WriteCase{"NothingTakenThenAll",
                              {{W::Kind::Partial, 0}, kFail},
                              S_OK,
                              {22, 22, 22},
                              {10, 10},
                              22},
                    WriteCase{"TenFailuresThenSuccess", std::vector<W>(10, kFail), S_OK,
                              std::vector<std::uint32_t>(11, 22),
                              std::vector<std::uint32_t>(10, 10), 22},
                    WriteCase{"ElevenFailures", std::vector<W>(11, kFail), E_FAIL,
                              std::vector<std::uint32_t>(11, 22),
                              std::vector<std::uint32_t>(10, 10), 0},
                    WriteCase{"OneByteAtATime",
                              std::vector<W>(11, {W::Kind::Partial, 1}),
                              E_FAIL,
                              {22, 21, 20, 19, 18, 17, 16, 15, 14, 13, 12},
                              std::vector<std::uint32_t>(10, 10),
                              11}),
    [](const testing::TestParamInfo<WriteCase>& param) { return std::string(param.param.name); });

// The second argument decides whether a pending abort blocks the frame: with 0 it is refused and
// nothing is written, with 1 all 22 bytes go out.
TEST_F(LinkTest, SendDeviceFrameRefusals) {
    CMsgDevice frame;
    EXPECT_EQ(link.SendDeviceFrame(&frame, 1), E_FAIL) << "no port open";
    FakePort& port = driver.AddPort(1);
    link.m_hPort = driver.OpenDirectly(port.name);
    EXPECT_EQ(link.SendDeviceFrame(nullptr, 1), E_FAIL);
    link.m_bAbort = 1;
    EXPECT_EQ(link.SendDeviceFrame(&frame, 0), E_FAIL);
    EXPECT_TRUE(port.written.empty());
    EXPECT_EQ(link.SendDeviceFrame(&frame, 1), S_OK);
    EXPECT_EQ(port.written.size(), 22u);
}

// The abort is raised inside the pause after the first write took 5 of the 22 bytes. The flag is
// tested again before the next try, so the other 17 are never sent.
TEST_F(LinkTest, AbortBetweenWriteRetriesStopsWriting) {
    FakePort& port = driver.AddPort(1);
    port.writes = {{W::Kind::Partial, 5}};
    link.m_hPort = driver.OpenDirectly(port.name);
    driver.onSleep = [this](std::uint32_t) { link.m_bAbort = 1; };
    CMsgDevice frame;
    EXPECT_EQ(link.SendDeviceFrame(&frame, 0), E_FAIL);
    EXPECT_EQ(port.written.size(), 5u);
}

// Each read asks for 22 bytes, so the 50 queued bytes arrive as 22, 22 and 6, and the empty read
// then ends the draining.
TEST_F(LinkTest, DrainReadsUntilAnEmptyRead) {
    FakePort& port = driver.AddPort(1);
    port.Answer(Bytes(50, 0x77));
    port.Answer(Bytes(3, 0x01));  // behind the empty read: stays queued
    // The empty read goes between the two answers; without it the draining would also swallow the
    // three bytes behind it.
    port.reads.insert(port.reads.begin() + 1, {FakePort::ReadStep::Kind::Empty, {}});
    EXPECT_EQ(link.DrainInput(), E_FAIL) << "no port open";
    link.m_hPort = driver.OpenDirectly(port.name);
    EXPECT_EQ(link.DrainInput(), S_OK);
    std::vector<std::size_t> delivered;
    for (const FakeEvent& e : driver.events)
        if (e.kind == Kind::Read) {
            delivered.push_back(e.bytes.size());
            EXPECT_EQ(e.amount, 22u);
        }
    EXPECT_EQ(delivered, (std::vector<std::size_t>{22, 22, 6, 0}));
    EXPECT_EQ(port.reads.size(), 1u);
}

// A failed read ends the draining just as an empty one does, and the result is still S_OK. The
// second answer is not read: two reads in all, the failed one included.
TEST_F(LinkTest, DrainStopsAtAFailedRead) {
    FakePort& port = driver.AddPort(1);
    port.Answer(Bytes(5, 0x77));
    port.FailRead();
    port.Answer(Bytes(5, 0x77));
    link.m_hPort = driver.OpenDirectly(port.name);
    EXPECT_EQ(link.DrainInput(), S_OK);
    EXPECT_EQ(driver.Count(Kind::Read), 2u);
}

// An opener closes the port held before even when the new name is unusable, so a failed call does
// not leave the old port open.
TEST_F(LinkTest, OpenerWithEmptyNameStillClosesThePortOpenBefore) {
    FakePort& port = driver.AddPort(1);
    link.m_hPort = driver.OpenDirectly(port.name);
    EXPECT_EQ(link.OpenTKPort(L""), E_FAIL);
    EXPECT_EQ(link.OpenStickPort(nullptr), E_FAIL);
    ExpectSaidGoodbye(1);
    EXPECT_EQ(link.m_hPort, nullptr);
}

// The refused opening is the only event: no settings, farewell or pause follow. The pause after a
// failure belongs to the Connect methods, not to the openers.
TEST_F(LinkTest, PortThatCannotBeOpenedFailsWithoutTouchingAnything) {
    driver.AddPort(1).refusesOpen = true;
    EXPECT_EQ(link.OpenKPEPort(L"\\\\.\\COM1"), E_FAIL);
    ASSERT_EQ(driver.events.size(), 1u);
    EXPECT_EQ(driver.events[0].kind, Kind::OpenFailed);
}

}  // namespace
