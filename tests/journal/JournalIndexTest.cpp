// The journal window's index: whatever the file holds, it lists the entries the reader gives,
// each parsed on demand to the same record, and counts the same damaged lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileJournal.h"
#include "JournalFormat.h"
#include "JournalIndex.h"

namespace {

// An entry whose strings all follow from its arguments: serial "000001" gives "FT000001" in the
// record read and "QV000001" in the record to write. The two records also differ in description,
// so a mix-up of them shows when the entry is written out as text.
JournalEntry IndexedEntry(const std::string& id, const std::string& serial) {
    JournalEntry entry;
    entry.id = id;
    entry.time = "2026-12-18T10:00:00.000Z";
    entry.program = "pelvaro.exe";
    entry.version = "1.0.0";
    entry.deviceKind = "stick";
    entry.chipId = 0x1234u;
    entry.read.serialNumber = "FT" + serial;
    entry.read.description = "FT232R USB UART";
    entry.write.serialNumber = "QV" + serial;
    entry.write.description = "Norvalt USB-Stick";
    entry.write.fields.Cbus0 = 2;
    return entry;
}

// The finished outcome line for an entry, newline included, so tests build a journal by joining
// strings. What goes into it beside id and time depends on the outcome: a flag for Checked, the
// differing fields with a whole record for ReadBackDiffers, a status for ProgramFailed.
std::string OutcomeOf(const JournalEntry& entry, JournalOutcome outcome) {
    JournalOutcomeLine line;
    line.entryId = entry.id;
    line.time = entry.time;
    line.outcome = outcome;
    if (outcome == JournalOutcome::Checked) line.readBackIsWrite = true;
    if (outcome == JournalOutcome::ReadBackDiffers) {
        line.differingFields = {"Description"};
        line.readBack = entry.read;
    }
    if (outcome == JournalOutcome::ProgramFailed) line.status = FtStatus{12};
    return OutcomeLine(line);
}

// A record as one text, every byte of its entry and outcome in it.
std::string Described(const JournalRecord& record) {
    // An entry line ends in a newline, so "none" behind it cannot be mistaken for an outcome line,
    // and a missing outcome compares unequal to any present one.
    return EntryLine(record.entry) + (record.outcome ? OutcomeLine(*record.outcome) : "none");
}

// The reader, fed line by line, supplies the expected records and damage count; the index gets the
// same text in one piece and must agree with it.
TEST(JournalIndex, ListsWhatTheReaderReadsAndCountsTheSameDamage) {
    const JournalEntry a = IndexedEntry("a", "000001");
    const JournalEntry b = IndexedEntry("b", "000002");
    const JournalEntry c = IndexedEntry("c", "000003");
    // Same id as the first entry but another serial number, so the comparison shows which of the
    // two was kept.
    JournalEntry secondA = IndexedEntry("a", "999999");
    // The third entry stays without an outcome here, so single cases can append or prepend one for
    // it.
    const std::string entries = EntryLine(a) + OutcomeOf(a, JournalOutcome::Checked) +
                                EntryLine(b) + OutcomeOf(b, JournalOutcome::ReadBackDiffers) +
                                EntryLine(c);
    std::string laterFormat = EntryLine(IndexedEntry("later", "000004"));
    // Swaps ten characters for ten. If the writer no longer puts out this exact text, find gives
    // npos and replace throws, so the case cannot silently lose its meaning.
    laterFormat.replace(laterFormat.find("\"format\":3"), 10, "\"format\":4");
    const std::string cut = EntryLine(IndexedEntry("cut", "000005")).substr(0, 60);
    // Without its newline this is kLongestLine + 12 characters, past the limit.
    const std::string overlong = "{" + std::string(kLongestLine + 10, 'x') + "}\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"an empty journal", ""},
        {"entries with their outcomes and one unfinished", entries},
        {"a failed write", entries + OutcomeOf(c, JournalOutcome::ProgramFailed)},
        {"a cut-off last line", entries + cut},
        {"a line cut off and mended", cut + "\n" + entries},
        {"a line that is not JSON", "{\"format\":3,\"type\"\n" + entries},
        {"an empty line and an over-long one", "\n" + entries + overlong},
        {"a line of a later format", laterFormat + entries},
        {"a second entry of an id", entries + EntryLine(secondA)},
        {"a second outcome of an entry", entries + OutcomeOf(c, JournalOutcome::Checked) +
                                             OutcomeOf(c, JournalOutcome::ProgramFailed)},
        {"an outcome before its entry", OutcomeOf(c, JournalOutcome::Checked) + entries},
    };
    for (const auto& journalCase : cases) {
        SCOPED_TRACE(journalCase.name);
        CJournalReader reader;
        std::size_t start = 0;
        while (start < journalCase.text.size()) {
            const std::size_t end = journalCase.text.find('\n', start);
            // Text behind the last newline is an unfinished line: it counts as skipped and is
            // never parsed.
            if (end == std::string::npos) {
                reader.SkipLine();
                break;
            }
            const std::string_view line =
                std::string_view(journalCase.text).substr(start, end - start);
            // The length is measured without the newline, so a line of exactly kLongestLine
            // characters is still read.
            if (line.size() > kLongestLine) {
                reader.SkipLine();
            } else {
                reader.Line(line);
            }
            start = end + 1;
        }
        // Taken before Take, so the count does not depend on what that call leaves in the reader.
        const std::size_t readerSkipped = reader.SkippedLines();
        const std::vector<JournalRecord> expected = reader.Take();

        const CJournalIndex index(journalCase.text);
        EXPECT_EQ(index.SkippedLines(), readerSkipped);
        // Stops the test on a mismatch, since the loop below uses positions of the expected list
        // in the index.
        ASSERT_EQ(index.EntryCount(), expected.size());
        for (std::size_t n = 0; n < expected.size(); ++n) {
            EXPECT_EQ(index.EntryId(n), expected[n].entry.id);
            const std::optional<JournalRecord> record = index.Record(n);
            ASSERT_TRUE(record.has_value()) << n;
            EXPECT_EQ(Described(*record), Described(expected[n])) << n;
        }
        // One position past the last entry gives no record.
        EXPECT_FALSE(index.Record(expected.size()).has_value());
        ASSERT_EQ(index.Records().size(), expected.size());
    }
}

TEST(JournalIndex, AnEntryThatLooksWholeButDoesNotParseIsListedWithoutARecord) {
    const JournalEntry a = IndexedEntry("a", "000001");
    std::string broken = EntryLine(IndexedEntry("broken", "000002"));
    // The id stays intact while chipId becomes a string, so the entry can be listed but its record
    // cannot be parsed.
    broken.replace(broken.find("\"format\":3,"), 11, "\"format\":3,\"chipId\":\"x\",");
    const CJournalIndex index(broken + EntryLine(a));
    ASSERT_EQ(index.EntryCount(), 2u);
    EXPECT_EQ(index.EntryId(0), "broken");
    EXPECT_FALSE(index.Record(0).has_value());
    // The broken entry keeps its position and does not keep the next one from being read.
    ASSERT_TRUE(index.Record(1).has_value());
    EXPECT_EQ(index.Record(1)->entry.write.serialNumber, "QV000001");
}

TEST(JournalIndex, AQueryGivesTheEntriesOfItsSerialNumber) {
    const JournalEntry a = IndexedEntry("a", "000001");
    const JournalEntry b = IndexedEntry("b", "000002");
    const CJournalIndex index(EntryLine(a) + EntryLine(b) + OutcomeOf(b, JournalOutcome::Checked));
    // The serial number asked for is the one the second entry writes; the one it read is FT000002.
    const std::vector<JournalRecord> records = index.Records({{"QV000002"}, ""});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].entry.id, "b");
    // The outcome comes along with its entry.
    ASSERT_TRUE(records[0].outcome.has_value());
}

}  // namespace
