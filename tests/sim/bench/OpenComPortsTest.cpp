// The device simulator's file of open COM ports as the stand-ins read it.
#include "OpenComPorts.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseOpenComPorts, OneNumberALine) {
    // An empty text is valid and means no open port, unlike an unreadable one, which gives
    // nullopt.
    EXPECT_EQ(ParseOpenComPorts(""), std::set<std::int32_t>{});
    EXPECT_EQ(ParseOpenComPorts("51\n53\n"), (std::set<std::int32_t>{51, 53}));
    // A carriage return before the newline and an empty line are skipped, and the last number
    // needs no newline, so this gives {7, 8}.
    EXPECT_EQ(ParseOpenComPorts("7\r\n\n8"), (std::set<std::int32_t>{7, 8}));
    for (const char* bad : {"COM5\n", "5 6\n", "0\n", "-3\n", "5x\n"})
        EXPECT_EQ(ParseOpenComPorts(bad), std::nullopt) << bad;
}

TEST(OpenComPorts, OpenAndClosedAgain) {
    OpenComPorts ports;
    ports.Set(5, true);
    ports.Set(6, true);
    ports.Set(5, false);
    EXPECT_FALSE(ports.Contains(5));
    EXPECT_TRUE(ports.Contains(6));
    const OpenComPorts moved = std::move(ports);
    EXPECT_TRUE(moved.Contains(6));
}

}  // namespace
