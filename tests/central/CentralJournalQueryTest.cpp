// The line's journal read back with what a user types and only the newest entries: a serial
// number's part in either case or a chip ID's start finds its entries, the newest come oldest
// first and say when more match, and the filters before keep matching exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CentralForwardingSink.h"
#include "CentralJournalQuery.h"
#include "CentralSchema.h"
#include "JournalFormat.h"
#include "TestPostgres.h"

namespace {

// Each test gets a schema of its own in the test database, so they run side by side.
class CentralJournalQuery : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(connection_.Run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE"), std::nullopt);
        ASSERT_EQ(connection_.Run("CREATE SCHEMA " + schema_), std::nullopt);
        ASSERT_EQ(connection_.Run("SET search_path TO " + schema_), std::nullopt);
        ASSERT_EQ(EnsureCentralSchema(connection_), std::nullopt);
        // Written one minute apart, in this order.
        Store("e1", "A1", "FT4X7Q2A", "QV4X7Q2A", 0x1A2B3C01);
        Store("e2", "B2", "ab4x7q2a", "QV4X7Q2A", 0x1A2B3C02);
        Store("e3", "A1", "FT9Z%_!1", "QV9Z%_!1", 0x7F000003);
        Store("e4", "B2", "KL000004", "QV000004", std::nullopt);
        Store("e5", "A1", "KL000005", "QV000005", 0x00000005);
        ASSERT_EQ(connection_.Commit(), std::nullopt);
    }

    void Store(const std::string& id, const std::string& station, const std::string& before,
               const std::string& after, std::optional<std::uint32_t> chip) {
        JournalEntry entry;
        entry.id = id;
        entry.time = "2027-01-04T08:0" + std::to_string(times_++) + ":00.000Z";
        entry.action = JournalAction::Rewrite;
        entry.read.serialNumber = before;
        entry.write.serialNumber = after;
        entry.chipId = chip;
        entry.chipIdUsable = chip.has_value();
        const OdbcResult<bool> stored = StoreEntry(
            connection_, CentralEntryOf(entry, "journal-" + station, station, EntryLine(entry)));
        ASSERT_TRUE(stored.ok()) << Describe(stored.failure());
    }

    // The ids read, in the order read, and whether more matched.
    std::pair<std::vector<std::string>, bool> Read(const CentralJournalFilter& filter) {
        OdbcResult<CentralJournalRead> read = ReadCentralJournal(connection_, filter);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : Describe(read.failure()));
        if (!read.ok()) return {};
        std::vector<std::string> ids;
        for (const CentralJournalRow& row : read.value().rows) ids.push_back(row.record.entry.id);
        return {ids, read.value().moreMatch};
    }

    const std::string schema_ =
        std::string("q_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    OdbcConnection connection_ = ConnectToTestPostgres();
    int times_ = 1;
};

TEST_F(CentralJournalQuery, WhatIsTypedFindsSerialPartsInEitherCaseAndChipIdStarts) {
    struct Case {
        const char* typed;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"", {"e1", "e2", "e3", "e4", "e5"}},
        {"4x7q", {"e1", "e2"}},  // before or after, either case
        {"QV000004", {"e4"}},    // the serial after, whole
        {"%", {"e3"}},           // LIKE's wildcards are letters here
        {"_!", {"e3"}},
        {"0x1a2b3c", {"e1", "e2"}},  // a chip ID's start
        {"1A2B3C02", {"e2"}},        // a whole chip ID without "0x"
        {"0x7", {"e3"}},
        {"00000005", {"e5"}},
        {"0x", {}},          // no digit of a chip ID, in no serial number
        {"1A2B3C0100", {}},  // longer than any chip ID's text
        {"kein Treffer", {}},
    };
    for (const Case& test : cases) {
        CentralJournalFilter filter;
        filter.typed = test.typed;
        EXPECT_EQ(Read(filter), std::pair(test.ids, false)) << test.typed;
    }
}

TEST_F(CentralJournalQuery, OnlyTheNewestComeOldestFirstAndSayWhetherMoreMatch) {
    struct Case {
        std::size_t newest;
        const char* typed;
        std::vector<std::string> ids;
        bool more;
    };
    const Case cases[] = {
        {2, "", {"e4", "e5"}, true},
        {5, "", {"e1", "e2", "e3", "e4", "e5"}, false},
        {9, "", {"e1", "e2", "e3", "e4", "e5"}, false},
        {1, "4X7Q", {"e2"}, true},
        {2, "4X7Q", {"e1", "e2"}, false},
    };
    for (const Case& test : cases) {
        CentralJournalFilter filter;
        filter.newestAtMost = test.newest;
        filter.typed = test.typed;
        EXPECT_EQ(Read(filter), std::pair(test.ids, test.more)) << test.newest << test.typed;
    }
}

TEST_F(CentralJournalQuery, TheExactFiltersStayExactBesideWhatIsTyped) {
    CentralJournalFilter serial;
    serial.serials = {"QV4X7Q2A"};
    EXPECT_EQ(Read(serial), std::pair(std::vector<std::string>{"e1", "e2"}, false));
    serial.serials = {"4X7Q2A"};
    EXPECT_EQ(Read(serial).first, std::vector<std::string>{});

    CentralJournalFilter both;
    both.stations = {"A1"};
    both.typed = "QV";
    EXPECT_EQ(Read(both).first, (std::vector<std::string>{"e1", "e3", "e5"}));
    both.chipIds = {0x1A2B3C02};
    EXPECT_EQ(Read(both).first, std::vector<std::string>{});
}

}  // namespace
