// The simulator's own encoders against the byte examples of the three protocols.
#include "Protocol.h"

#include <gtest/gtest.h>

namespace devsim {
namespace {

// Pins the frame builders, checksum checks and hex conversion to fixed bytes, without a terminal
// or a running simulator. Three layouts are covered: hand unit frames ending in a CRC,
// configuration tool frames between 0x02 and 0x03 with a length and a sum, and stick frames of 22
// bytes. The other simulator tests build expected answers with these same functions, so a wrong
// layout has to be caught here.
TEST(SimProtocol, Crc16ArcCheckValue) {
    const char* check = "123456789";
    EXPECT_EQ(Crc16Arc(reinterpret_cast<const std::uint8_t*>(check), 9), 0xBB3D);
    EXPECT_EQ(Crc16Arc(nullptr, 0), 0x0000);
}

TEST(SimProtocol, HandUnitProbeOnTheWire) {
    EXPECT_EQ(HandUnitFrame(0x01, {}), (Bytes{0x01, 0x00, 0x01, 0x90}));
}

TEST(SimProtocol, HandUnitChecksumFollowsThePayloadLowByteFirst) {
    const Bytes frame = HandUnitFrame(0x02, {0xAA, 0xBB, 0xCC});
    ASSERT_EQ(frame.size(), 7u);
    // The CRC covers code, length and payload, thus 5 of the 7 bytes.
    const std::uint8_t covered[5] = {0x02, 0x03, 0xAA, 0xBB, 0xCC};
    const std::uint16_t crc = Crc16Arc(covered, 5);
    EXPECT_EQ(frame[5], crc & 0xFF);
    EXPECT_EQ(frame[6], crc >> 8);
    EXPECT_TRUE(HandUnitChecksumOk(frame.data(), frame.size()));
    // 255 is the largest payload a one-byte length can state: 2 + 255 + 2 = 259.
    EXPECT_EQ(HandUnitFrame(0x02, Bytes(255, 0x11)).size(), 259u);
}

TEST(SimProtocol, HandUnitChecksumCheck) {
    const Bytes good{0x01, 0x00, 0x01, 0x90};
    EXPECT_TRUE(HandUnitChecksumOk(good.data(), good.size()));
    Bytes bad = good;
    bad[3] = 0x91;
    EXPECT_FALSE(HandUnitChecksumOk(bad.data(), bad.size()));
    EXPECT_FALSE(HandUnitChecksumOk(good.data(), 3));  // length says 4 bytes
}

TEST(SimProtocol, ConfigToolFrames) {
    EXPECT_EQ(ConfigToolFrame({0x01}, {}), (Bytes{0x02, 0x01, 0x01, 0x01, 0x03}));
    EXPECT_EQ(ConfigToolFrame({0x81}, {}), (Bytes{0x02, 0x01, 0x81, 0x81, 0x03}));
    // The sum keeps its low byte and leaves out the length: 0xFF + 0x02 = 0x101 gives 0x01.
    EXPECT_EQ(ConfigToolFrame({0xFF}, {0x02}), (Bytes{0x02, 0x02, 0xFF, 0x02, 0x01, 0x03}));
    EXPECT_EQ(ConfigToolFrame({0x81, 0x7F}, {0x01}),
              (Bytes{0x02, 0x03, 0x81, 0x7F, 0x01, 0x01, 0x03}));
    EXPECT_EQ(ConfigToolFrame({}, {0x05, 0x06}), (Bytes{0x02, 0x02, 0x05, 0x06, 0x0B, 0x03}));
    const Bytes largest = ConfigToolFrame({0x01, 0x02}, Bytes(250, 0x01));
    EXPECT_EQ(largest.size(), 256u);
    // The length counts code and data, 2 + 250 = 252; the four framing bytes bring the total to
    // 256.
    EXPECT_EQ(largest[1], 252);
    EXPECT_EQ(largest[255], 0x03);
}

TEST(SimProtocol, StickFramesAndFarewell) {
    EXPECT_EQ(StickFrame(0x01, 0x02),
              (Bytes{0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const Bytes farewell{0x01, 0x00, 0x45, 0x6E, 0x64, 0x65, 0, 0, 0, 0, 0,
                         0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0};
    EXPECT_EQ(FarewellFrame(), farewell);
    EXPECT_TRUE(IsFarewell(farewell.data(), farewell.size()));
    EXPECT_FALSE(IsFarewell(StickFrame(0x01, 0x00).data(), 22));  // opening request in mode 0
    Bytes around{0xAA, 0xBB};
    around.insert(around.end(), farewell.begin(), farewell.end());
    EXPECT_TRUE(ContainsFarewell(around));
    // Leaves 2 foreign bytes and 18 of the farewell's 22. Only zeros are cut off, yet an
    // incomplete farewell must not count.
    around.resize(20);
    EXPECT_FALSE(ContainsFarewell(around));
    // Data beyond the frame is dropped: 2 + 30 bytes would be 32, but the size stays 22.
    EXPECT_EQ(StickFrame(0x81, 0x02, Bytes(30, 0x07)).size(), 22u);
}

TEST(SimProtocol, HexBothWays) {
    EXPECT_EQ(Hex({0x01, 0x0A, 0xFF}), "01 0a ff");
    EXPECT_EQ(Hex(Bytes{}), "");
    EXPECT_EQ(ParseHex("01 0a FF"), (Bytes{0x01, 0x0A, 0xFF}));
    EXPECT_EQ(ParseHex("010aff"), (Bytes{0x01, 0x0A, 0xFF}));
    EXPECT_EQ(ParseHex(""), Bytes{});
    // Bad text gives no value at all, which differs from the empty Bytes for empty text.
    EXPECT_FALSE(ParseHex("0"));
    EXPECT_FALSE(ParseHex("0x01"));
    EXPECT_FALSE(ParseHex("G1"));
}

}  // namespace
}  // namespace devsim
