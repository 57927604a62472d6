// The dialog's right-click offers from the line's journal: a converter this PC's journal has no
// write to is offered the line's entry that wrote its chip, where that chip ID tells it from
// every other converter; a converter with a shared, blank or unread chip ID, or one whose
// entries on the line name its chip as unusable, gets no offer from the line.
#include <gtest/gtest.h>

#include "MemoryJournal.h"
#include "RestoreOffers.h"

namespace {

class TestLineJournal final : public ILineJournal {
public:
    bool EntriesFor(const std::string&, const std::string&, std::vector<JournalRecord>&) override {
        return false;
    }
    bool EntriesForChips(const std::vector<std::uint32_t>& chipIds,
                         std::vector<JournalRecord>& found) override {
        asked.push_back(chipIds);
        if (unreadable) return false;
        for (const JournalRecord& record : records)
            if (record.entry.chipId &&
                std::find(chipIds.begin(), chipIds.end(), *record.entry.chipId) != chipIds.end())
                found.push_back(record);
        return true;
    }
    std::vector<JournalRecord> records;
    std::vector<std::vector<std::uint32_t>> asked;
    bool unreadable = false;
};

JournalRecord LineEntry(const std::string& id, std::uint32_t chip, const std::string& before,
                        const std::string& after, bool usable = true) {
    JournalRecord record;
    record.entry.id = id;
    record.entry.chipId = chip;
    record.entry.chipIdUsable = usable;
    record.entry.read.serialNumber = before;
    record.entry.write.serialNumber = after;
    JournalOutcomeLine outcome;
    outcome.entryId = id;
    record.outcome = outcome;
    return record;
}

ScannedConverter Converter(int row, const std::string& serial, std::optional<std::uint32_t> chip,
                           bool shared = false) {
    ScannedConverter converter;
    converter.row = row;
    converter.record = EepromRecord{};
    converter.record->serialNumber = serial;
    converter.chipId = chip;
    converter.chipIdShared = shared;
    return converter;
}

struct Bench {
    CMemoryJournalStore store;
    CFileJournal journal{store, "pelvaro.exe", "1.0.0"};
    CLatin1Codec codec;
    TestLineJournal line;
};

TEST(LineRestoreOffersTest, OnlyAConverterWhoseChipTellsItApartIsOfferedTheLinesEntry) {
    Bench bench;
    bench.line.records = {LineEntry("a-1", 0x5E000001, "FT000001", "QV000001"),
                          LineEntry("a-2", 0x5E000002, "AB000002", "QV000002"),
                          LineEntry("a-3", 0x5E000004, "FT000004", "QV000004", false),
                          LineEntry("a-4", 0x5E000005, "FT000005", "QV000005"),
                          LineEntry("a-5", 0x5E000005, "FT000006", "QV000006")};
    ScanResult scan;
    scan.converters = {Converter(0, "QV000001", 0x5E000001),
                       Converter(1, "QV000002", 0x5E000003),  // another chip: not this entry
                       Converter(2, "QV000004", 0x5E000004),  // the line says: not usable
                       Converter(3, "QV000009", std::nullopt),
                       Converter(4, "QV000007", 0x12345678, true),
                       Converter(5, "QV000008", 0x12345678, true)};
    const std::vector<RestoreOffer> offers =
        FindRestoreOffers(bench.journal, scan, bench.codec, &bench.line);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].row, 0);
    ASSERT_TRUE(offers[0].choice.undone.has_value());
    EXPECT_EQ(offers[0].choice.undone->entry.id, "a-1");
    ASSERT_EQ(bench.line.asked.size(), 1u) << "one question to the line for the whole scan";
    EXPECT_EQ(bench.line.asked[0], (std::vector<std::uint32_t>{0x5E000001, 0x5E000003, 0x5E000004}))
        << "never by a shared or unread chip ID";
}

TEST(LineRestoreOffersTest, ThisPcsJournalComesFirstAndALineThatCannotBeReadOffersNothing) {
    Bench bench;
    JournalEntry local;
    local.chipId = 0x5E000001;
    local.read.serialNumber = "FT000001";
    local.write.serialNumber = "QV000001";
    JournalProblem problem;
    ASSERT_TRUE(bench.journal.Append(local, problem));
    JournalOutcomeLine outcome;
    outcome.entryId = local.id;
    ASSERT_TRUE(bench.journal.AppendOutcome(outcome, problem));
    bench.line.records = {LineEntry("a-1", 0x5E000001, "FT000001", "QV000001"),
                          LineEntry("a-2", 0x5E000002, "FT000002", "QV000002")};
    ScanResult scan;
    scan.converters = {Converter(0, "QV000001", 0x5E000001), Converter(1, "QV000002", 0x5E000002)};

    std::vector<RestoreOffer> offers =
        FindRestoreOffers(bench.journal, scan, bench.codec, &bench.line);
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].choice.undone->entry.id, local.id);
    EXPECT_EQ(offers[1].choice.undone->entry.id, "a-2");
    EXPECT_EQ(bench.line.asked[0], (std::vector<std::uint32_t>{0x5E000002}));

    bench.line.unreadable = true;
    offers = FindRestoreOffers(bench.journal, scan, bench.codec, &bench.line);
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(offers[0].row, 0);
    EXPECT_EQ(FindRestoreOffers(bench.journal, scan, bench.codec).size(), 1u) << "without a line";
}

}  // namespace
