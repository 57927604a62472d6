// The journal window's index against the console's reader on damaged journals: the same entries,
// each parsed on demand to the same record, the same damaged lines counted, and the window's CSV
// (the index's contents) what the reader gives, for everything and for one serial number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileJournal.h"
#include "JournalFormat.h"
#include "JournalIndex.h"
#include "MemoryJournal.h"

namespace {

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
    entry.write.fields[Ft232rField::Cbus0] = 2;
    return entry;
}

std::string OutcomeOf(const std::string& id, JournalOutcome outcome) {
    JournalOutcomeLine line;
    line.entryId = id;
    line.time = "2026-12-18T10:00:01.000Z";
    line.outcome = outcome;
    if (outcome == JournalOutcome::Checked) line.readBackIsWrite = true;
    if (outcome == JournalOutcome::ProgramFailed) line.status = FtStatus{12};
    return OutcomeLine(line);
}

std::string Replaced(std::string line, const std::string& what, const std::string& with) {
    const std::size_t at = line.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) line.replace(at, what.size(), with);
    return line;
}

// Lines that look whole to a quick look, with their ids where they belong, but do not parse.
std::string BrokenEntry(const std::string& id, const std::string& serial) {
    return Replaced(EntryLine(IndexedEntry(id, serial)), "\"converterIndex\":0",
                    "\"converterIndex\":-1");
}
std::string BrokenOutcome(const std::string& id) {
    return Replaced(OutcomeOf(id, JournalOutcome::Checked), "\"checked\"", "\"maybe\"");
}

// A record as one text, every byte of its entry and outcome in it.
std::string Described(const JournalRecord& record) {
    return EntryLine(record.entry) + (record.outcome ? OutcomeLine(*record.outcome) : "none");
}
std::vector<std::string> Described(const std::vector<JournalRecord>& records) {
    std::vector<std::string> described;
    for (const JournalRecord& record : records) described.push_back(Described(record));
    return described;
}

// What the console reads: the file journal over a store handing the file over in pieces.
JournalContents ConsoleRead(const std::string& text, std::size_t pieceSize,
                            const JournalQuery& query) {
    MemoryJournal journal;
    journal.store.text = text;
    journal.store.pieceSize = pieceSize;
    JournalContents contents;
    JournalProblem problem;
    EXPECT_TRUE(journal.journal.Read(query, contents, problem));
    return contents;
}

TEST(JournalIndex, TheWindowListsWhatTheConsoleReadsAndCountsTheSameDamage) {
    const std::string a = EntryLine(IndexedEntry("a", "000001"));
    const std::string b = EntryLine(IndexedEntry("b", "000002"));
    const std::string c = EntryLine(IndexedEntry("c", "000003"));
    const std::string checkedA = OutcomeOf("a", JournalOutcome::Checked);
    const std::string failedB = OutcomeOf("b", JournalOutcome::ProgramFailed);
    const std::string whole = a + checkedA + b + failedB + c;
    std::string crlf;
    for (const char character : whole)
        crlf += character == '\n' ? "\r\n" : std::string(1, character);
    const std::string laterFormat =
        Replaced(EntryLine(IndexedEntry("later", "000004")), "\"format\":4", "\"format\":5");
    const std::string byHand = Replaced(Replaced(b, "\"type\":\"entry\"", "\"type\": \"entry\""),
                                        "\"id\":\"b\"", "\"id\":\"\\u0062\"");
    const std::string cut = EntryLine(IndexedEntry("cut", "000005")).substr(0, 60);
    const std::string notJson = "{\"format\":3,\"type\"\n";
    const std::string overlong = "{" + std::string(kLongestLine + 10, 'x') + "}\n";
    const std::string secondA = EntryLine(IndexedEntry("a", "999999"));
    const struct {
        const char* name;
        std::string text;
        // What the console reads: entries listed, lines passed over.
        std::size_t entries;
        std::size_t skipped;
        // Lines that look whole to the index but do not parse: counted only when parsed.
        std::size_t unseen = 0;
        // Of those, entries the window lists as damaged rows.
        std::size_t damagedRows = 0;
    } cases[] = {
        {"an empty journal", "", 0, 0},
        {"entries with their outcomes and one unfinished", whole, 3, 0},
        {"CRLF line ends", crlf, 3, 0},
        {"a doubled id whose first copy is damaged",
         BrokenEntry("a", "000001") + checkedA + b + a + checkedA, 2, 1},
        {"a doubled id whose copies are both damaged",
         BrokenEntry("a", "000001") + BrokenOutcome("a") + BrokenEntry("a", "000001") + b, 1, 3, 1,
         1},
        {"a damaged first outcome, then a whole one", a + BrokenOutcome("a") + checkedA + b, 2, 1},
        {"two whole outcomes after a damaged one",
         a + BrokenOutcome("a") + checkedA + OutcomeOf("a", JournalOutcome::ProgramFailed), 1, 1},
        {"a second entry with a used id", whole + secondA + checkedA, 3, 1},
        {"a used id whose first outcome is damaged",
         a + BrokenOutcome("a") + secondA + BrokenOutcome("a") + checkedA, 1, 3},
        {"a line over 64 KiB", a + overlong + b + overlong.substr(1), 2, 2},
        {"a truncated last line", whole + cut, 3, 1},
        {"a line cut off and mended", cut + "\n" + whole, 3, 1},
        {"a file of only damaged lines",
         notJson + "\n" + laterFormat + overlong + "\r\n" + "x\n" + cut, 0, 7},
        {"a line of a later format", laterFormat + whole, 3, 1},
        {"a line written by hand", a + byHand + failedB, 2, 0},
        {"a second outcome of an entry",
         whole + OutcomeOf("c", JournalOutcome::Checked) +
             OutcomeOf("c", JournalOutcome::ProgramFailed),
         3, 0},
        {"an outcome before its entry, one of no entry, a damaged one of none",
         OutcomeOf("c", JournalOutcome::Checked) + whole + OutcomeOf("x", JournalOutcome::Checked) +
             BrokenOutcome("y"),
         3, 1},
        {"a lone entry that looks whole but does not parse", a + BrokenEntry("d", "000006") + b, 2,
         1, 1, 1},
        {"a lone damaged outcome", a + BrokenOutcome("a") + b, 2, 1, 1, 0},
    };
    const JournalQuery everything;
    const JournalQuery serialOfA{{"QV000001"}, ""};
    for (const auto& journalCase : cases) {
        SCOPED_TRACE(journalCase.name);
        const CJournalIndex index(journalCase.text);
        for (const std::size_t pieceSize : {0u, 1u, 7u, 4096u}) {
            SCOPED_TRACE("pieces of " + std::to_string(pieceSize));
            const JournalContents console = ConsoleRead(journalCase.text, pieceSize, everything);
            EXPECT_EQ(console.records.size(), journalCase.entries);
            EXPECT_EQ(console.skippedLines, journalCase.skipped);
            EXPECT_EQ(index.SkippedLines() + journalCase.unseen, console.skippedLines);

            // The window's rows, but for the damaged ones, are the console's entries.
            std::vector<JournalRecord> listed;
            std::size_t damagedRows = 0;
            for (std::size_t n = 0; n < index.EntryCount(); ++n) {
                std::optional<JournalRecord> record = index.Record(n);
                if (!record) {
                    ++damagedRows;
                    continue;
                }
                EXPECT_EQ(index.EntryId(n), record->entry.id);
                listed.push_back(std::move(*record));
            }
            EXPECT_EQ(damagedRows, journalCase.damagedRows);
            EXPECT_EQ(Described(listed), Described(console.records));
            EXPECT_FALSE(index.Record(index.EntryCount()).has_value());

            // The CSV: every entry, or those of one serial number, as the console has them.
            const JournalContents saved = index.Contents();
            EXPECT_EQ(saved.skippedLines, console.skippedLines);
            EXPECT_EQ(Described(saved.records), Described(console.records));
            EXPECT_EQ(Described(index.Records(serialOfA)),
                      Described(ConsoleRead(journalCase.text, pieceSize, serialOfA).records));
        }
    }
}

// A read for some serial numbers passes over the entries of others unread; where one of them
// gave an id that an entry asked for gives again, it still keeps what a read of everything keeps.
TEST(JournalIndex, AQueryKeepsWhatAReadOfEverythingKeeps) {
    const std::string a = EntryLine(IndexedEntry("a", "000001"));
    const std::string otherA = EntryLine(IndexedEntry("a", "999999"));
    const std::string brokenOtherA = BrokenEntry("a", "999999");
    const std::string checkedA = OutcomeOf("a", JournalOutcome::Checked);
    // Not in the form this program writes: the quick look leaves it to the parse.
    const std::string aByHand = Replaced(a, "\"id\":\"a\"", "\"id\":\"\\u0061\"");
    // Enough entries not asked for to make the reader's store of their ids grow a few times.
    std::string others;
    for (int n = 0; n < 1200; ++n) others += EntryLine(IndexedEntry(std::to_string(n), "000002"));
    const struct {
        const char* name;
        std::string text;
        std::size_t kept;
    } cases[] = {
        {"the id first given by a whole entry of another converter", otherA + a + checkedA, 0},
        {"the id first given by a damaged entry of another converter", brokenOtherA + a + checkedA,
         1},
        {"both before it", brokenOtherA + otherA + a + checkedA, 0},
        {"with many others between", otherA + others + a + checkedA, 0},
        {"asked for in a line written by hand", otherA + aByHand + checkedA, 0},
        {"asked for in a line written by hand, the other damaged",
         brokenOtherA + aByHand + checkedA, 1},
        {"the entry asked for first", a + otherA + checkedA, 1},
    };
    const JournalQuery serialOfA{{"QV000001"}, ""};
    for (const auto& journalCase : cases) {
        SCOPED_TRACE(journalCase.name);
        std::vector<JournalRecord> expected;
        for (JournalRecord& record : ReadJournalText(journalCase.text))
            if (serialOfA.Matches(record.entry)) expected.push_back(std::move(record));
        EXPECT_EQ(expected.size(), journalCase.kept);
        for (const std::size_t pieceSize : {0u, 7u}) {
            EXPECT_EQ(Described(ConsoleRead(journalCase.text, pieceSize, serialOfA).records),
                      Described(expected));
        }
        EXPECT_EQ(Described(CJournalIndex(journalCase.text).Records(serialOfA)),
                  Described(expected));
    }
}

}  // namespace
