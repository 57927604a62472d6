// The journal's lines read back exactly what was written, a damaged or cut file loses no whole
// entry, and a restore picks the right entry.
#include <gtest/gtest.h>

#include <fstream>

#include "FileJournal.h"
#include "FtScalarFields.h"
#include "JournalFormat.h"
#include "MemoryJournal.h"
#include "RestoreChoice.h"
#include "TempDirectory.h"

#ifndef _WIN32
#include "PosixJournalStore.h"
#endif

namespace {

// A record with every byte value a string can hold and every field at a value of its own.
EepromRecord OddRecord(std::string serial) {
    EepromRecord record;
    record.manufacturer = "FTDI \x01\x7f\x80\xff\\\"";
    record.manufacturerId = "F\xe4";
    record.description = std::string(63, 'd');
    record.serialNumber = std::move(serial);
    std::uint32_t value = 11;
    for (const FtScalarField& field : FtScalarFields()) {
        WriteFtField(record.fields, field, value % (FtFieldMaximum(field) + 1));
        value = value * 37 + 5;
    }
    return record;
}

bool SameRecord(const EepromRecord& a, const EepromRecord& b) {
    if (a.manufacturer != b.manufacturer || a.manufacturerId != b.manufacturerId ||
        a.description != b.description || a.serialNumber != b.serialNumber)
        return false;
    for (const FtScalarField& field : FtScalarFields())
        if (ReadFtField(a.fields, field) != ReadFtField(b.fields, field)) return false;
    return true;
}

JournalEntry Entry(std::string serialBefore, std::string serialAfter) {
    JournalEntry entry;
    entry.converterIndex = 2;
    entry.comPort = 7;
    entry.deviceKind = "handUnit";
    entry.read = OddRecord(std::move(serialBefore));
    entry.write = OddRecord(std::move(serialAfter));
    entry.write.description = "Norvalt Tastkonsole";
    return entry;
}

void AddOutcome(MemoryJournal& journal, const std::string& id, JournalOutcome outcome) {
    JournalOutcomeLine line;
    line.entryId = id;
    line.outcome = outcome;
    std::wstring problem;
    ASSERT_TRUE(journal.journal.AppendOutcome(line, problem));
}

TEST(Journal, EntryAndOutcomeReadBackExactly) {
    MemoryJournal journal;
    JournalEntry entry = Entry("FT4X7Q2A", "QV4X7Q2A");
    std::wstring problem;
    ASSERT_TRUE(journal.journal.Append(entry, problem));
    EXPECT_FALSE(entry.id.empty());
    EXPECT_EQ(entry.program, "pelvaro-test");
    EXPECT_EQ(entry.time.size(), 24u) << entry.time;  // 2026-12-17T12:25:30.123Z
    JournalOutcomeLine outcome;
    outcome.entryId = entry.id;
    outcome.outcome = JournalOutcome::ReadBackDiffers;
    outcome.differingFields = {"Description", "Cbus0"};
    outcome.readBack = OddRecord("QV4X7Q2A");
    ASSERT_TRUE(journal.journal.AppendOutcome(outcome, problem));

    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 1u);
    const JournalRecord& record = records[0];
    EXPECT_EQ(record.entry.id, entry.id);
    EXPECT_EQ(record.entry.converterIndex, 2);
    EXPECT_EQ(record.entry.comPort, 7);
    EXPECT_EQ(record.entry.deviceKind, "handUnit");
    EXPECT_TRUE(SameRecord(record.entry.read, entry.read));
    EXPECT_TRUE(SameRecord(record.entry.write, entry.write));
    ASSERT_TRUE(record.outcome.has_value());
    EXPECT_EQ(record.outcome->outcome, JournalOutcome::ReadBackDiffers);
    EXPECT_EQ(record.outcome->differingFields, outcome.differingFields);
    ASSERT_TRUE(record.outcome->readBack.has_value());
    EXPECT_TRUE(SameRecord(*record.outcome->readBack, *outcome.readBack));
    // One line each, nothing else.
    EXPECT_EQ(std::count(journal.store.text.begin(), journal.store.text.end(), '\n'), 2);
}

TEST(Journal, EntryWithoutOutcomeIsUnfinished) {
    MemoryJournal journal;
    JournalEntry first = Entry("FT000001", "QV000001");
    JournalEntry second = Entry("FT000002", "QV000002");
    std::wstring problem;
    ASSERT_TRUE(journal.journal.Append(first, problem));
    ASSERT_TRUE(journal.journal.Append(second, problem));
    AddOutcome(journal, second.id, JournalOutcome::Checked);
    EXPECT_NE(first.id, second.id);
    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_FALSE(records[0].outcome.has_value());
    ASSERT_TRUE(records[1].outcome.has_value());
    EXPECT_EQ(records[1].outcome->outcome, JournalOutcome::Checked);
}

// What a file can hold besides whole lines of this format: none of it may cost a whole entry or
// be taken for one.
TEST(Journal, DamagedLinesArePassedOverAndWholeOnesKept) {
    const std::string good = EntryLine([] {
        JournalEntry entry = Entry("FT000003", "QV000003");
        entry.id = "good";
        entry.time = "2026-12-17T12:00:00.000Z";
        return entry;
    }());
    std::string laterFormat = good;
    laterFormat.replace(laterFormat.find("\"format\":1"), 10, "\"format\":2");
    std::string tooLong = good;
    tooLong.replace(tooLong.find("\"SerialNumber\":\"") + 16, 0, std::string(40, 'a'));
    std::string fieldOutOfRange = good;
    const std::size_t cbus = fieldOutOfRange.find("\"Cbus0\":");
    fieldOutOfRange.replace(cbus, fieldOutOfRange.find(',', cbus) - cbus, "\"Cbus0\":256");
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "{\"format\":1,\"type\":\"entry\"\n"},
        {"later format", laterFormat},
        {"string longer than its buffer", tooLong},
        {"field out of range", fieldOutOfRange},
        {"outcome of no entry",
         "{\"format\":1,\"type\":\"outcome\",\"entry\":\"x\",\"outcome\":\"checked\"}\n"},
        {"empty line", "\n"},
    };
    for (const auto& c : cases) {
        const std::vector<JournalRecord> records =
            ReadJournalText(c.text + good + good.substr(0, 40));
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].entry.id, "good") << c.name;
    }
}

TEST(Journal, AFailingStoreIsReportedWithItsCause) {
    MemoryJournal journal;
    journal.store.failAppends = true;
    JournalEntry entry = Entry("FT000004", "QV000004");
    std::wstring problem;
    EXPECT_FALSE(journal.journal.Append(entry, problem));
    EXPECT_EQ(problem, L"Testfehler");
}

TEST(Journal, UtcTimeText) {
    using namespace std::chrono;
    const sys_days day = 2026y / December / 17;
    EXPECT_EQ(UtcTimeText(day + 12h + 25min + 30s + 7ms), "2026-12-17T12:25:30.007Z");
    EXPECT_EQ(UtcTimeText(sys_days{1999y / January / 1}), "1999-01-01T00:00:00.000Z");
}

TEST(RestoreChoice, TheLastWriteOfTheSerialNumberUnlessOneIsNamed) {
    MemoryJournal journal;
    std::wstring problem;
    JournalEntry rewrite = Entry("FT000005", "QV000005");
    JournalEntry failed = Entry("FT000005", "QV000005");
    JournalEntry other = Entry("FT000006", "QV000006");
    ASSERT_TRUE(journal.journal.Append(rewrite, problem));
    AddOutcome(journal, rewrite.id, JournalOutcome::Checked);
    ASSERT_TRUE(journal.journal.Append(failed, problem));
    AddOutcome(journal, failed.id, JournalOutcome::ProgramFailed);
    ASSERT_TRUE(journal.journal.Append(other, problem));
    const std::vector<JournalRecord> records = journal.Records();

    // A failed programming wrote nothing: the write before it is the one to undo.
    EXPECT_EQ(ChooseRestoreEntry(records, "QV000005")->entry.id, rewrite.id);
    // An unfinished one counts: its write may have gone through.
    EXPECT_EQ(ChooseRestoreEntry(records, "QV000006")->entry.id, other.id);
    EXPECT_EQ(ChooseRestoreEntry(records, "QV000005", rewrite.id)->entry.id, rewrite.id);
    // A named entry must have written that serial number.
    EXPECT_FALSE(ChooseRestoreEntry(records, "QV000006", rewrite.id).has_value());
    EXPECT_FALSE(ChooseRestoreEntry(records, "FT000005").has_value());
}

#ifndef _WIN32
TEST(PosixJournalStore, CreatesItsFolderAndMendsACutLine) {
    TempDirectory temp;
    CPosixJournalStore store(temp.Path() / "Pelvaro" / "Protokoll");
    CFileJournal journal(store, "pelvaro-test", "1.0.0");
    JournalEntry first = Entry("FT000007", "QV000007");
    std::wstring problem;
    ASSERT_TRUE(journal.Append(first, problem)) << std::string(problem.begin(), problem.end());
    {
        // Power lost in the middle of a line.
        std::ofstream file(temp.Path() / "Pelvaro" / "Protokoll" / "pelvaro-protokoll.jsonl",
                           std::ios::app | std::ios::binary);
        file << "{\"format\":1,\"type\":\"ent";
    }
    JournalEntry second = Entry("FT000008", "QV000008");
    ASSERT_TRUE(journal.Append(second, problem));
    std::vector<JournalRecord> records;
    ASSERT_TRUE(journal.ReadAll(records, problem));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].entry.id, second.id);
}

TEST(PosixJournalStore, AFileWhereTheFolderShouldBeFailsTheAppend) {
    TempDirectory temp;
    std::ofstream(temp.Path() / "Pelvaro") << "im Weg";
    CPosixJournalStore store(temp.Path() / "Pelvaro" / "Protokoll");
    std::wstring problem;
    EXPECT_FALSE(store.AppendLine("{}\n", problem));
    EXPECT_FALSE(problem.empty());
    std::string text;
    EXPECT_TRUE(store.ReadAll(text, problem));
    EXPECT_TRUE(text.empty());
}
#endif

}  // namespace
