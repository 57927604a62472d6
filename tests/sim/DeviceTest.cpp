// The device models on their own: bytes in with line settings and times, bytes and transcript
// entries out. No terminal is involved.
#include "Device.h"

#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace devsim {
namespace {

// Feeds one device model at a time with bytes, line settings and made-up times, then checks what
// it transmits and what it writes to an in-memory log. A test builds the device with Make, passes
// bytes in with Send, takes answers out with Sent or TakeDue, and reads the "rx" entries with Rx.
// No real clock runs, so time moves only through the values passed in. Bytes held as noise or as
// an unfinished frame are logged once a Tick past the gap, a port close or a Finish ends the
// burst. The parameterised suites share the fixture, and the shorthand suite starts from bench
// JSON instead of a ready config.
constexpr Micros kGap = 50 * kMillisecond;
constexpr LineSettings k115200{115200, 1};
constexpr LineSettings k1M{1000000, 1};
constexpr LineSettings k9600{9600, 1};

Micros Ms(int ms) {
    return ms * kMillisecond;
}

// Names table cases after their name field in test listings.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& param) const {
        return param.param.name;
    }
};

class DeviceTest : public testing::Test {
protected:
    Device& Make(DeviceKind kind, DeviceConfig config = {}) {
        // The kind argument overrides whatever kind the config carries, so tests fill in only the
        // behaviour they care about.
        config.kind = kind;
        // A second Make replaces the device, which leaves references returned earlier dangling.
        m_device = MakeDevice(5, config, m_log, kGap);
        return *m_device;
    }
    // Needs a Make first, since m_device is null until then. Times should not run backwards within
    // a test.
    void Send(Micros now, const LineSettings& line, const Bytes& bytes) {
        m_device->Receive(now, line, bytes.data(), bytes.size());
    }
    // Everything the device sends up to the time given, joined.
    Bytes Sent(Micros until) {
        // TakeDue hands over each piece once, so a later call returns only what has fallen due
        // since. Joining hides the piece boundaries and frame names; tests that check those call
        // TakeDue themselves.
        Bytes all;
        for (const Transmission& t : m_device->TakeDue(until))
            all.insert(all.end(), t.bytes.begin(), t.bytes.end());
        return all;
    }
    // Returns a copy of the entries so far, so a test must call it again after further traffic.
    std::vector<Entry> Rx() { return m_log.Events("rx"); }

    // Declared before the device that is given it, so it is destroyed after the device.
    MemoryLog m_log;
    std::unique_ptr<Device> m_device;
};

// Defined ahead of the tables that use it, because namespace-scope objects in one file are
// initialised in order of definition.
const Bytes kStickAnswer2 = StickFrame(0x81, 0x02);

TEST_F(DeviceTest, StickEchoesTheModeAndMovesTo1MbaudInMode2) {
    Device& stick = Make(DeviceKind::Stick);
    EXPECT_EQ(stick.ListeningBaud(), 115200u);
    Send(0, k115200, StickFrame(0x01, 0x02));
    // With no delay configured the answer is due at the very time the request arrived, so asking
    // for everything up to 0 already returns it.
    EXPECT_EQ(Sent(0), kStickAnswer2);
    // The speed changes along with the answer, so whatever follows must be sent at 1 Mbaud to be
    // understood.
    EXPECT_EQ(stick.ListeningBaud(), 1000000u);
    const auto rx = Rx();
    ASSERT_EQ(rx.size(), 1u);
    EXPECT_EQ(rx[0]["frame"], "stick-open");
    EXPECT_EQ(rx[0]["mode"], 2);
    EXPECT_EQ(rx[0]["answered"], true);
    EXPECT_EQ(rx[0]["baud"], 115200);

    // The farewell goes out at the new speed. It gets no answer but takes the stick back to
    // 115200, ready for another opening.
    Send(Ms(100), k1M, FarewellFrame());
    EXPECT_EQ(Sent(Ms(100)), Bytes{});
    EXPECT_EQ(stick.ListeningBaud(), 115200u);
    EXPECT_EQ(Rx().back()["frame"], "farewell");
    EXPECT_EQ(Rx().back()["farewell"], true);
    EXPECT_EQ(Rx().back()["understood"], true);
}

TEST_F(DeviceTest, StickInMode3AlsoMovesTo1Mbaud) {
    Device& stick = Make(DeviceKind::Stick);
    Send(0, k115200, StickFrame(0x01, 0x03));
    // Command 0x01 is answered by 0x81, and the second argument carries the mode back.
    EXPECT_EQ(Sent(0), StickFrame(0x81, 0x03));
    EXPECT_EQ(stick.ListeningBaud(), 1000000u);
}

TEST_F(DeviceTest, StickWithItsOwnModeAnswersItWhateverWasAsked) {
    DeviceConfig config;
    // The configured mode replaces the requested one in the answer. The speed follows the mode
    // answered, not the mode asked for: the request says 2, the answer says 1, and the stick stays
    // at 115200.
    config.mode = 1;
    Device& stick = Make(DeviceKind::Stick, config);
    Send(0, k115200, StickFrame(0x01, 0x02));
    EXPECT_EQ(Sent(0), StickFrame(0x81, 0x01));
    EXPECT_EQ(stick.ListeningBaud(), 115200u);
}

TEST_F(DeviceTest, StickInMode0AnswersTheFollowUp) {
    DeviceConfig config;
    config.answerData = {0x11, 0x22};
    Make(DeviceKind::Stick, config);
    Send(0, k115200, StickFrame(0x01, 0x00));
    EXPECT_EQ(Sent(0), StickFrame(0x81, 0x00, {0x11, 0x22}));
    // Command 0x0E is the follow-up to a mode 0 opening. It draws the same answer as the opening
    // did, configured data included.
    Send(Ms(100), k115200, StickFrame(0x0E, 0x00));
    EXPECT_EQ(Sent(Ms(100)), StickFrame(0x81, 0x00, {0x11, 0x22}));
    EXPECT_EQ(Rx().back()["frame"], "stick-follow-up");
    // A second follow-up without a new opening is not answered.
    Send(Ms(200), k115200, StickFrame(0x0E, 0x00));
    EXPECT_EQ(Sent(Ms(200)), Bytes{});
    EXPECT_EQ(Rx().back()["answered"], false);
}

TEST_F(DeviceTest, StickFollowUpAnswerCanBeWrong) {
    DeviceConfig config;
    // Changes the mode byte of the follow-up's answer only; the opening is still answered with
    // mode 0.
    config.followUpAnswer = 0x01;
    Make(DeviceKind::Stick, config);
    Send(0, k115200, StickFrame(0x01, 0x00));
    // Takes the opening's answer out of the way, so that the next call returns the follow-up's
    // answer alone.
    Sent(0);
    Send(Ms(100), k115200, StickFrame(0x0E, 0x00));
    EXPECT_EQ(Sent(Ms(100)), StickFrame(0x81, 0x01));
}

TEST_F(DeviceTest, StickIgnoresUnknownCommandsAndTheFarewellAtItsSpeed) {
    Device& stick = Make(DeviceKind::Stick);
    Send(0, k115200, StickFrame(0x07, 0x00));
    // The stick never left 115200, so the farewell is recognised at that speed and changes
    // nothing.
    Send(Ms(100), k115200, FarewellFrame());
    EXPECT_EQ(Sent(Ms(100)), Bytes{});
    const auto rx = Rx();
    ASSERT_EQ(rx.size(), 2u);
    EXPECT_EQ(rx[0]["frame"], "stick-unknown");
    EXPECT_EQ(rx[1]["frame"], "farewell");
    EXPECT_EQ(stick.ListeningBaud(), 115200u);
}

struct LineCase {
    const char* name;
    LineSettings line;
};

class StickLineSettings : public DeviceTest, public testing::WithParamInterface<LineCase> {};

TEST_P(StickLineSettings, HearsOnlyNoiseAtOtherSettings) {
    Make(DeviceKind::Stick);
    Send(0, GetParam().line, StickFrame(0x01, 0x02));
    EXPECT_EQ(Sent(Ms(10)), Bytes{});
    // The bytes came at 0 and the gap is 50 ms, so a tick at 60 ms ends the burst and its entry
    // can be expected in the log.
    m_device->Tick(Ms(60));
    const auto rx = Rx();
    ASSERT_EQ(rx.size(), 1u);
    EXPECT_EQ(rx[0]["understood"], false);
    EXPECT_EQ(rx[0]["reason"], "line settings");
    EXPECT_EQ(rx[0]["baud"], GetParam().line.baud);
    EXPECT_EQ(rx[0]["stopBits"], GetParam().line.stopBits);
    // The raw bytes are logged even though the device could make nothing of them.
    EXPECT_EQ(rx[0]["bytes"], Hex(StickFrame(0x01, 0x02)));
}

// The first three rows change only the speed. The last keeps 115200 but uses two stop bits, which
// shows that the right speed alone is not enough.
INSTANTIATE_TEST_SUITE_P(Table, StickLineSettings,
                         testing::Values(LineCase{"At9600", {9600, 1}},
                                         LineCase{"At1Mbaud", {1000000, 1}},
                                         LineCase{"At38400", {38400, 1}},
                                         LineCase{"TwoStopBits", {115200, 2}}),
                         CaseName());

TEST_F(DeviceTest, CheckLineOffUnderstandsAnySpeed) {
    DeviceConfig config;
    config.checkLine = false;
    Make(DeviceKind::Stick, config);
    // The stick listens at 115200, so at 9600 this frame would be noise if the line were checked.
    Send(0, k9600, StickFrame(0x01, 0x01));
    EXPECT_EQ(Sent(0), StickFrame(0x81, 0x01));
}

TEST_F(DeviceTest, IgnoredProbesThenAnswers) {
    DeviceConfig config;
    // One probe is swallowed, yet logged with "ignored" set, and the next one is answered.
    config.ignoreProbes = 1;
    Make(DeviceKind::Stick, config);
    Send(0, k115200, StickFrame(0x01, 0x02));
    EXPECT_EQ(Sent(Ms(10)), Bytes{});
    EXPECT_EQ(Rx().back()["ignored"], true);
    // The count of ignored probes must outlast a close. If closing restored it, the probe at 1700
    // ms would be swallowed as well.
    m_device->PortClosed(Ms(1600));
    Send(Ms(1700), k115200, StickFrame(0x01, 0x02));
    EXPECT_EQ(Sent(Ms(1700)), kStickAnswer2);
}

TEST_F(DeviceTest, FrameInPiecesWithinTheGapIsJoined) {
    Make(DeviceKind::Stick);
    const Bytes request = StickFrame(0x01, 0x02);
    Send(0, k115200, Bytes(request.begin(), request.begin() + 10));
    // The rest comes 20 ms after the first ten bytes, inside the 50 ms gap, so the device still
    // treats both as one frame.
    Send(Ms(20), k115200, Bytes(request.begin() + 10, request.end()));
    EXPECT_EQ(Sent(Ms(20)), kStickAnswer2);
}

TEST_F(DeviceTest, PartialFrameIsGivenUpAfterTheGap) {
    Make(DeviceKind::Stick);
    Send(0, k115200, HandUnitFrame(0x01, {}));  // a hand-unit probe means nothing to a stick
    // The deadline is the arrival time plus the gap, here 0 + 50 ms. A caller that sleeps until
    // NextDeadline therefore wakes in time to give up the fragment.
    EXPECT_EQ(m_device->NextDeadline(), std::optional<Micros>(kGap));
    // Reaching the deadline exactly is enough; the gap need not be exceeded.
    m_device->Tick(kGap);
    auto rx = Rx();
    ASSERT_EQ(rx.size(), 1u);
    EXPECT_EQ(rx[0]["reason"], "incomplete frame");
    EXPECT_EQ(rx[0]["bytes"], "01 00 01 90");
    // The next frame starts afresh.
    Send(Ms(100), k115200, StickFrame(0x01, 0x02));
    EXPECT_EQ(Sent(Ms(100)), kStickAnswer2);
}

TEST_F(DeviceTest, ChangeOfLineSettingsGivesUpAPartialFrame) {
    Make(DeviceKind::Stick);
    // Ten bytes are too few for a stick frame, so they are held in the hope of more.
    Send(0, k115200, Bytes(10, 0x01));
    // Only 5 ms have passed, well inside the gap, but bytes at another speed cannot continue the
    // held frame. Each burst is logged with the speed it arrived at.
    Send(Ms(5), k9600, Bytes(12, 0x00));
    m_device->Tick(Ms(100));
    const auto rx = Rx();
    ASSERT_EQ(rx.size(), 2u);
    EXPECT_EQ(rx[0]["reason"], "incomplete frame");
    EXPECT_EQ(rx[0]["baud"], 115200);
    EXPECT_EQ(rx[1]["reason"], "line settings");
    EXPECT_EQ(rx[1]["baud"], 9600);
}

TEST_F(DeviceTest, AnswerDelayedAndInPieces) {
    DeviceConfig config;
    config.delayMs = 100;
    // The first 8 bytes leave after the 100 ms delay and the rest 60 ms after them, so the pieces
    // are due at 100 and 160 ms.
    config.split = {8};
    config.splitGapMs = 60;
    Make(DeviceKind::Stick, config);
    Send(0, k115200, StickFrame(0x01, 0x02));
    EXPECT_EQ(m_device->NextDeadline(), std::optional<Micros>(Ms(100)));
    EXPECT_EQ(Sent(Ms(99)), Bytes{});
    const auto first = m_device->TakeDue(Ms(100));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].bytes, Bytes(kStickAnswer2.begin(), kStickAnswer2.begin() + 8));
    EXPECT_EQ(first[0].frame, "stick-answer");
    // Once the first piece is taken, the deadline moves on to the next one still waiting.
    EXPECT_EQ(m_device->NextDeadline(), std::optional<Micros>(Ms(160)));
    EXPECT_EQ(Sent(Ms(160)), Bytes(kStickAnswer2.begin() + 8, kStickAnswer2.end()));
}

TEST_F(DeviceTest, BytesBeforeTheAnswer) {
    DeviceConfig config;
    config.before = StickFrame(0x42, 0x02);
    Make(DeviceKind::Stick, config);
    Send(0, k115200, StickFrame(0x01, 0x02));
    const auto sent = m_device->TakeDue(0);
    // The extra bytes form a transmission of their own, due at the same time as the answer and
    // ahead of it, rather than being merged into it.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].frame, "before");
    EXPECT_EQ(sent[0].bytes, StickFrame(0x42, 0x02));
    EXPECT_EQ(sent[1].bytes, kStickAnswer2);
}

TEST_F(DeviceTest, ClosingThePortResetsTheStick) {
    Device& stick = Make(DeviceKind::Stick);
    m_device->PortOpened(0);
    Send(Ms(1), k115200, StickFrame(0x01, 0x02));
    EXPECT_EQ(stick.ListeningBaud(), 1000000u);
    // No farewell was sent, so it is the close alone that takes the stick back to 115200. Without
    // this, the next opening at 115200 would be heard as noise.
    m_device->PortClosed(Ms(50));
    EXPECT_EQ(stick.ListeningBaud(), 115200u);
    const auto entries = m_log.Entries();
    EXPECT_EQ(entries.front()["event"], "open");
    EXPECT_EQ(entries.back()["event"], "close");
}

TEST_F(DeviceTest, CloseWritesOutHeldNoiseFirst) {
    Make(DeviceKind::Silent);
    Send(0, k9600, FarewellFrame());
    // Only 1 ms has passed, so it is the close and not a quiet gap that releases the held bytes.
    // They must be written before the "close" entry, or the transcript would show traffic on a
    // closed port.
    m_device->PortClosed(Ms(1));
    const auto entries = m_log.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["event"], "rx");
    // A farewell is marked as one even by a device that speaks no protocol.
    EXPECT_EQ(entries[0]["farewell"], true);
    EXPECT_EQ(entries[0]["reason"], "no protocol");
    EXPECT_EQ(entries[1]["event"], "close");
}

TEST_F(DeviceTest, HandUnitAnswersItsProbe) {
    Device& unit = Make(DeviceKind::HandUnit);
    EXPECT_EQ(unit.ListeningBaud(), 115200u);
    // The probe is spelt out here instead of built with HandUnitFrame, so the test also pins down
    // the bytes on the line.
    Send(0, k115200, {0x01, 0x00, 0x01, 0x90});
    EXPECT_EQ(Sent(0), HandUnitFrame(0x02, {}));
    const auto rx = Rx();
    ASSERT_EQ(rx.size(), 1u);
    EXPECT_EQ(rx[0]["frame"], "tk");
    EXPECT_EQ(rx[0]["type"], 1);
    EXPECT_EQ(rx[0]["answered"], true);
}

TEST_F(DeviceTest, HandUnitAnswerCanBeShapedAndSpoilt) {
    DeviceConfig config;
    config.answerType = 0x03;
    config.answerData = {0xAA, 0xBB, 0xCC};
    config.badChecksum = true;
    Make(DeviceKind::HandUnit, config);
    Send(0, k115200, HandUnitFrame(0x01, {}));
    const Bytes sent = Sent(0);
    // Seven bytes are the type, the count, three data bytes and a two-byte checksum. The type and
    // the count are both 0x03 here, so the two leading bytes look alike.
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 5), (Bytes{0x03, 0x03, 0xAA, 0xBB, 0xCC}));
    EXPECT_FALSE(HandUnitChecksumOk(sent.data(), sent.size()));
}

TEST_F(DeviceTest, HandUnitRefusesABadChecksumAndTheRestOfItsBurst) {
    Make(DeviceKind::HandUnit);
    // The last byte should be 0x90 for this frame. A valid probe follows in the same burst, and
    // the unit must not pick it out: after a bad checksum, everything up to the next quiet gap is
    // thrown away and logged as one entry.
    Bytes bad{0x01, 0x00, 0x01, 0x91};
    const Bytes probe = HandUnitFrame(0x01, {});
    bad.insert(bad.end(), probe.begin(), probe.end());
    Send(0, k115200, bad);
    EXPECT_EQ(Sent(Ms(10)), Bytes{});
    m_device->Tick(Ms(60));
    auto rx = Rx();
    ASSERT_EQ(rx.size(), 1u);
    EXPECT_EQ(rx[0]["reason"], "checksum");
    EXPECT_EQ(rx[0]["bytes"], "01 00 01 91 01 00 01 90");
    // After a quiet gap it listens again.
    Send(Ms(100), k115200, probe);
    EXPECT_EQ(Sent(Ms(100)), HandUnitFrame(0x02, {}));
}

TEST_F(DeviceTest, HandUnitDoesNotAnswerStickTrafficOrOtherTypes) {
    Make(DeviceKind::HandUnit);
    // The sends are 100 ms apart, twice the gap, so each forms its own burst and its own log
    // entry. The last is a proper probe at the wrong speed.
    Send(0, k115200, StickFrame(0x01, 0x02));
    Send(Ms(100), k115200, FarewellFrame());
    Send(Ms(200), k115200, HandUnitFrame(0x05, {0x01}));
    Send(Ms(300), k9600, HandUnitFrame(0x01, {}));
    m_device->Tick(Ms(400));
    EXPECT_EQ(Sent(Ms(400)), Bytes{});
    const auto rx = Rx();
    ASSERT_EQ(rx.size(), 4u);
    EXPECT_EQ(rx[1]["farewell"], true);
    EXPECT_EQ(rx[2]["frame"], "tk");
    EXPECT_EQ(rx[2]["type"], 5);
    EXPECT_EQ(rx[2]["answered"], false);
    EXPECT_EQ(rx[3]["reason"], "line settings");
}

TEST_F(DeviceTest, ConfigToolAnswersItsProbe) {
    Device& tool = Make(DeviceKind::ConfigTool);
    EXPECT_EQ(tool.ListeningBaud(), 9600u);
    // The frame is a start byte 0x02, a count, the address, a checksum and an end byte 0x03. The
    // address 0x01 comes back as 0x81 in the answer.
    Send(0, k9600, {0x02, 0x01, 0x01, 0x01, 0x03});
    EXPECT_EQ(Sent(0), (Bytes{0x02, 0x01, 0x81, 0x81, 0x03}));
    EXPECT_EQ(Rx().back()["frame"], "kpe");
    EXPECT_EQ(Rx().back()["address"], 1);
}

TEST_F(DeviceTest, ConfigToolSkipsBytesBeforeTheStartByte) {
    Make(DeviceKind::ConfigTool);
    // The two stray bytes before 0x02 get an entry of their own, logged ahead of the frame's, and
    // do not stop the probe from being answered.
    Send(0, k9600, {0x00, 0x45, 0x02, 0x01, 0x01, 0x01, 0x03});
    EXPECT_EQ(Sent(0), (Bytes{0x02, 0x01, 0x81, 0x81, 0x03}));
    const auto rx = Rx();
    ASSERT_EQ(rx.size(), 2u);
    EXPECT_EQ(rx[0]["reason"], "no start byte");
    EXPECT_EQ(rx[0]["bytes"], "00 45");
    EXPECT_EQ(rx[1]["understood"], true);
}

struct ToolCase {
    const char* name;
    Bytes frame;
    const char* reason;
};

class ConfigToolRefuses : public DeviceTest, public testing::WithParamInterface<ToolCase> {};

TEST_P(ConfigToolRefuses, BrokenFrames) {
    Make(DeviceKind::ConfigTool);
    Send(0, k9600, GetParam().frame);
    // The incomplete row needs this, since a frame cut short is refused only after the gap has run
    // out.
    m_device->Tick(Ms(60));
    EXPECT_EQ(Sent(Ms(60)), Bytes{});
    const auto rx = Rx();
    // Must stop the test when nothing was logged, because back() on an empty vector is undefined.
    ASSERT_FALSE(rx.empty());
    EXPECT_EQ(rx.back()["reason"], GetParam().reason);
}

// The first three rows each change one byte of the valid probe 02 01 01 01 03, and the fourth
// breaks off after three bytes. The last contains no start byte at all.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigToolRefuses,
    testing::Values(ToolCase{"Checksum", {0x02, 0x01, 0x01, 0x05, 0x03}, "checksum"},
                    ToolCase{"EndByte", {0x02, 0x01, 0x01, 0x01, 0x04}, "end byte"},
                    ToolCase{"CountZero", {0x02, 0x00, 0x01, 0x01, 0x03}, "count"},
                    ToolCase{"Incomplete", {0x02, 0x01, 0x01}, "incomplete frame"},
                    ToolCase{"Farewell", FarewellFrame(), "no start byte"}),
    CaseName());

TEST_F(DeviceTest, ConfigToolAnswerWithDataAndOtherAddress) {
    DeviceConfig config;
    config.answerAddress = 0x01;
    config.answerData = {0x05, 0x06};
    Make(DeviceKind::ConfigTool, config);
    Send(0, k9600, ConfigToolFrame({0x01}, {}));
    // The count covers the address and the data, 1 + 2 = 3, and the checksum is their sum: 0x01 +
    // 0x05 + 0x06 = 0x0C.
    EXPECT_EQ(Sent(0), (Bytes{0x02, 0x03, 0x01, 0x05, 0x06, 0x0C, 0x03}));
}

TEST_F(DeviceTest, ConfigToolBadChecksum) {
    DeviceConfig config;
    config.badChecksum = true;
    Make(DeviceKind::ConfigTool, config);
    Send(0, k9600, ConfigToolFrame({0x01}, {}));
    // The right checksum would be 0x81; the spoilt one is the same byte with every bit flipped,
    // 0x7E, so it can never match by chance.
    EXPECT_EQ(Sent(0), (Bytes{0x02, 0x01, 0x81, 0x7E, 0x03}));
}

TEST_F(DeviceTest, ConfigToolAnswersOnlyTheProbeAddress) {
    Make(DeviceKind::ConfigTool);
    // A well-formed frame for another address is logged but gets no answer.
    Send(0, k9600, ConfigToolFrame({0xD1}, {0x01}));
    EXPECT_EQ(Sent(0), Bytes{});
    EXPECT_EQ(Rx().back()["answered"], false);
}

TEST_F(DeviceTest, SilentDeviceKeepsBurstsApart) {
    Make(DeviceKind::Silent);
    Send(0, k115200, StickFrame(0x01, 0x02));
    Send(Ms(1600), k9600, FarewellFrame());
    Send(Ms(1700), k115200, HandUnitFrame(0x01, {}));
    // The last burst came at this very moment and nothing follows it, so Finish has to write it
    // out.
    m_device->Finish(Ms(1700));
    EXPECT_EQ(Sent(Ms(2000)), Bytes{});
    const auto rx = Rx();
    ASSERT_EQ(rx.size(), 3u);
    EXPECT_EQ(rx[0]["bytes"], Hex(StickFrame(0x01, 0x02)));
    // The key is left out for other traffic rather than set to false, so its presence has to be
    // tested.
    EXPECT_FALSE(rx[0].contains("farewell"));
    EXPECT_EQ(rx[1]["farewell"], true);
    EXPECT_EQ(rx[1]["baud"], 9600);
    EXPECT_EQ(rx[2]["bytes"], "01 00 01 90");
}

TEST_F(DeviceTest, GarbageDeviceAnswersEveryBurst) {
    DeviceConfig config;
    config.reply = {0xDE, 0xAD};
    Make(DeviceKind::Garbage, config);
    Send(0, k9600, StickFrame(0x01, 0x02));
    Send(Ms(10), k9600, {0x01});  // same burst
    EXPECT_EQ(Sent(Ms(10)), (Bytes{0xDE, 0xAD}));
    // This comes 90 ms after the last byte, so a new burst begins and earns a second reply. The
    // change of speed makes no difference to this device.
    Send(Ms(100), k115200, {0x01, 0x00, 0x01, 0x90});
    EXPECT_EQ(Sent(Ms(100)), (Bytes{0xDE, 0xAD}));
}

TEST_F(DeviceTest, GarbageDeviceChattersUnasked) {
    DeviceConfig config;
    config.reply = {0x55};
    config.intervalMs = 20;
    Make(DeviceKind::Garbage, config);
    // The first tick starts the timer, which puts the first unasked bytes at 20 ms.
    m_device->Tick(0);
    EXPECT_EQ(m_device->NextDeadline(), std::optional<Micros>(Ms(20)));
    // One late tick catches up on every interval missed: 20 and 40 ms have passed by 45, which
    // gives two replies and leaves 60 as the next deadline.
    m_device->Tick(Ms(45));
    EXPECT_EQ(Sent(Ms(45)), (Bytes{0x55, 0x55}));
    EXPECT_EQ(m_device->NextDeadline(), std::optional<Micros>(Ms(60)));
}

// The bench's shorthand keys, from the JSON through the model to the bytes on the line.
struct ShorthandCase {
    const char* name;
    const char* device;  // the bench's device object
    LineSettings line;
    Bytes request;
    // Matches atMs index by index. Both are empty when the device should stay quiet.
    std::vector<Bytes> pieces;  // what is sent, piece by piece
    std::vector<int> atMs;      // and when
};

class Shorthands : public DeviceTest, public testing::WithParamInterface<ShorthandCase> {};

TEST_P(Shorthands, SendWhatTheyName) {
    const ShorthandCase& c = GetParam();
    std::vector<SimulatedPort> ports;
    std::string error;
    ASSERT_TRUE(
        ParseBench(std::string(R"({"converters": [{"comPort": 5, "device": )") + c.device + "}]}",
                   ports, error))
        << error;
    // Built directly and not with Make, because the kind must come from the parsed JSON.
    m_device = MakeDevice(5, ports[0].device, m_log, kGap);
    Send(0, c.line, c.request);
    // One second lies far beyond the latest piece in the table, so everything is collected in one
    // call. The request goes in at 0, so the due times are also the delays after it.
    const auto sent = m_device->TakeDue(Ms(1000));
    std::vector<Bytes> pieces;
    std::vector<int> atMs;
    for (const Transmission& t : sent) {
        pieces.push_back(t.bytes);
        atMs.push_back(static_cast<int>(t.due / kMillisecond));
    }
    EXPECT_EQ(pieces, c.pieces);
    EXPECT_EQ(atMs, c.atMs);
}

const Bytes kTkProbe = HandUnitFrame(0x01, {});
const Bytes kKpeProbe{0x02, 0x01, 0x01, 0x01, 0x03};
const Bytes kKpeAnswer{0x02, 0x01, 0x81, 0x81, 0x03};

// Fills the payload with 0, 1, 2 and so on, so a lost or shifted byte shows up. The length must
// lie between 0 and 255: a negative one would turn into a huge size, and beyond 256 the values
// would repeat.
Bytes LongTkAnswer(int length) {
    Bytes payload(static_cast<std::size_t>(length));
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
    return HandUnitFrame(0x02, payload);
}

// The split point depends on the kind: after 8 bytes for the stick and after 2 for kpe, with 30 ms
// between the pieces. Without a length, tk-long sends 255 payload bytes. The wrong follow-up
// leaves the opening's answer as it was, which is why that row expects an ordinary mode 0 answer.
INSTANTIATE_TEST_SUITE_P(
    Table, Shorthands,
    testing::Values(ShorthandCase{"StickPreamble",
                                  R"({"kind": "stick", "misbehave": "preamble"})",
                                  k115200,
                                  StickFrame(0x01, 0x02),
                                  {StickFrame(0x05, 0x00), kStickAnswer2},
                                  {0, 0}},
                    ShorthandCase{"TkPreamble",
                                  R"({"kind": "tk", "misbehave": "preamble"})",
                                  k115200,
                                  kTkProbe,
                                  {kTkProbe, HandUnitFrame(0x02, {})},
                                  {0, 0}},
                    ShorthandCase{"KpePreamble",
                                  R"({"kind": "kpe", "misbehave": "preamble"})",
                                  k9600,
                                  kKpeProbe,
                                  {kKpeProbe, kKpeAnswer},
                                  {0, 0}},
                    ShorthandCase{"StickSplit",
                                  R"({"kind": "stick", "misbehave": "split"})",
                                  k115200,
                                  StickFrame(0x01, 0x02),
                                  {Bytes(kStickAnswer2.begin(), kStickAnswer2.begin() + 8),
                                   Bytes(kStickAnswer2.begin() + 8, kStickAnswer2.end())},
                                  {0, 30}},
                    ShorthandCase{"KpeSplit",
                                  R"({"kind": "kpe", "misbehave": "split"})",
                                  k9600,
                                  kKpeProbe,
                                  {{0x02, 0x01}, {0x81, 0x81, 0x03}},
                                  {0, 30}},
                    ShorthandCase{"KpeCount0",
                                  R"({"kind": "kpe", "misbehave": "kpe-count0"})",
                                  k9600,
                                  kKpeProbe,
                                  {{0x02, 0x00, 0x81, 0x03}},
                                  {0}},
                    ShorthandCase{"KpeBadSum",
                                  R"({"kind": "kpe", "misbehave": "kpe-badsum"})",
                                  k9600,
                                  kKpeProbe,
                                  {{0x02, 0x01, 0x81, 0x00, 0x03}},
                                  {0}},
                    ShorthandCase{"TkLongDefault",
                                  R"({"kind": "tk", "misbehave": "tk-long"})",
                                  k115200,
                                  kTkProbe,
                                  {LongTkAnswer(255)},
                                  {0}},
                    ShorthandCase{"TkLong252",
                                  R"({"kind": "tk", "misbehave": "tk-long", "length": 252})",
                                  k115200,
                                  kTkProbe,
                                  {LongTkAnswer(252)},
                                  {0}},
                    ShorthandCase{"FollowUpWrong",
                                  R"({"kind": "stick", "mode": 0, "followUp": "wrong"})",
                                  k115200,
                                  StickFrame(0x01, 0x00),
                                  {StickFrame(0x81, 0x00)},
                                  {0}},
                    ShorthandCase{"IgnoreFirst",
                                  R"({"kind": "stick", "ignoreFirst": true})",
                                  k115200,
                                  StickFrame(0x01, 0x02),
                                  {},
                                  {}},
                    ShorthandCase{"MisbehaveNone",
                                  R"({"kind": "kpe", "misbehave": "none"})",
                                  k9600,
                                  kKpeProbe,
                                  {kKpeAnswer},
                                  {0}}),
    CaseName());

// The table sends a single request per row and so cannot show the follow-up's answer or a second
// probe. This checks the parsed settings instead.
TEST(SimBenchShorthands, FollowUpAndIgnoreFirstSetTheModel) {
    std::vector<SimulatedPort> ports;
    std::string error;
    ASSERT_TRUE(ParseBench(R"({"converters": [{"comPort": 5, "device":
        {"kind": "stick", "followUp": "wrong", "ignoreFirst": true}}]})",
                           ports, error))
        << error;
    EXPECT_EQ(ports[0].device.followUpAnswer, 0x01);
    EXPECT_EQ(ports[0].device.ignoreProbes, 1);
}

TEST(SimBenchShorthands, RefusesWhatDoesNotFitTheKind) {
    // The cases cover a misbehaviour of another kind, an unknown word, a length of 251 where 252
    // is accepted, and a number where true or false is wanted.
    for (const char* device :
         {R"({"kind": "stick", "misbehave": "kpe-badsum"})",
          R"({"kind": "kpe", "misbehave": "tk-long"})",
          R"({"kind": "silent", "misbehave": "split"})", R"({"kind": "tk", "misbehave": "late"})",
          R"({"kind": "tk", "misbehave": "tk-long", "length": 251})",
          R"({"kind": "stick", "followUp": "maybe"})", R"({"kind": "stick", "ignoreFirst": 1})"}) {
        std::vector<SimulatedPort> ports;
        std::string error;
        // EXPECT and not ASSERT, so one accepted case does not hide the others; the message names
        // the device.
        EXPECT_FALSE(
            ParseBench(std::string(R"({"converters": [{"comPort": 5, "device": )") + device + "}]}",
                       ports, error))
            << device;
        EXPECT_FALSE(error.empty());
    }
}

TEST_F(DeviceTest, AbsentDeviceHasNoModel) {
    DeviceConfig config;
    config.kind = DeviceKind::Absent;
    // Called directly, because Make would dereference the null pointer.
    EXPECT_EQ(MakeDevice(5, config, m_log, kGap), nullptr);
}

}  // namespace
}  // namespace devsim
