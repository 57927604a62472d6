// Which known converters a listing shows as pulled out, where entries without a serial number
// may stand for converters whose port is open.
#include "ListingReading.h"

#include <gtest/gtest.h>

namespace {

using Serials = std::vector<std::string>;
using SerialSet = std::set<std::string>;

TEST(ReadListing, KnownConvertersNotListedArePulledOutWhenNoEntryLacksASerial) {
    const ListingReading reading = ReadListing({"FT5K2M8A", "A7QX4T1N"}, {"FT5K2M8A", "FTS6R0VE"});
    EXPECT_EQ(reading.pulledOut, SerialSet{"FTS6R0VE"});
    EXPECT_EQ(reading.listed, (std::map<std::string, int>{{"A7QX4T1N", 1}, {"FT5K2M8A", 1}}));
    EXPECT_EQ(reading.unexplainedWithoutSerial, 0u);
}

TEST(ReadListing, AnEntryWithoutSerialMayStandForAnyMissingConverter) {
    // As many such entries as converters missing: all may still be there.
    EXPECT_TRUE(
        ReadListing({"", "FT5K2M8A", ""}, {"FT5K2M8A", "FTS6R0VE", "A7QX4T1N"}).pulledOut.empty());
    // Fewer: some are gone, but not which; none counts as pulled out yet.
    EXPECT_TRUE(ReadListing({""}, {"FTS6R0VE", "A7QX4T1N"}).pulledOut.empty());
    // More: the rest stand for converters the station does not know.
    const ListingReading reading = ReadListing({"", "", "FT5K2M8A"}, {"FTS6R0VE"});
    EXPECT_TRUE(reading.pulledOut.empty());
    EXPECT_EQ(reading.unexplainedWithoutSerial, 1u);
    EXPECT_EQ(ReadListing({"", ""}, {}).unexplainedWithoutSerial, 2u);
}

TEST(ReadListing, CountsASerialListedTwice) {
    EXPECT_EQ(ReadListing({"FT5K2M8A", "FT5K2M8A"}, {}).listed.at("FT5K2M8A"), 2);
}

TEST(MayBeListed, ListedSoOrPossiblyWithoutSerial) {
    EXPECT_TRUE(MayBeListed(Serials{"A", "FT5K2M8A"}, "FT5K2M8A"));
    EXPECT_FALSE(MayBeListed(Serials{"A"}, "FT5K2M8A"));
    EXPECT_TRUE(MayBeListed(Serials{"A", ""}, "FT5K2M8A"));
    EXPECT_FALSE(MayBeListed(Serials{}, ""));
}

}  // namespace
