// The journal's lines read back exactly what was written, a damaged or cut file loses no whole
// entry, and a restore picks the right entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>

#include "FileJournal.h"
#include "FtScalarFields.h"
#include "JournalFormat.h"
#include "JournalProblemTexts.h"
#include "MemoryJournal.h"
#include "OldFormatLines.h"
#include "RestoreChoice.h"
#include "TempDirectory.h"
#include "TestPortNames.h"

#ifndef _WIN32
#include "PosixJournalStore.h"
#endif

namespace {

// A record with every byte value a string can hold and every field at a value of its own.
EepromRecord OddRecord(std::string serial) {
    EepromRecord record;
    // The backslash and the quotation mark need escaping in JSON, and the bytes 0x80 and 0xff are
    // not valid UTF-8 by themselves, so the line must carry bytes and not text. Each hex escape
    // takes every hex digit that follows it; here the next backslash ends it.
    record.manufacturer = "FTDI \x01\x7f\x80\xff\\\"";
    record.manufacturerId = "F\xe4";
    record.description = std::string(63, 'd');
    record.serialNumber = std::move(serial);
    // The fields get repeatable, spread-out values: 11, then 11 * 37 + 5 = 412, then 412 * 37 + 5
    // = 15249 and so on, wrapping at 32 bits. The remainder by highest + 1 keeps each within its
    // field's range; a field whose highest value is 1 gets 1 from 11. The values don't depend on
    // the serial number, so two odd records have the same fields.
    std::uint32_t value = 11;
    for (const Ft232rFieldRow& row : Ft232rFieldRows()) {
        record.fields[row.field] = static_cast<std::uint16_t>(value % (row.highest + 1u));
        value = value * 37 + 5;
    }
    return record;
}

// Compares the four strings and the fields one record has. A member added to EepromRecord must be
// added here too, or the tests that read records back will not notice when it is lost.
bool SameRecord(const EepromRecord& a, const EepromRecord& b) {
    if (a.manufacturer != b.manufacturer || a.manufacturerId != b.manufacturerId ||
        a.description != b.description || a.serialNumber != b.serialNumber)
        return false;
    return a.fields == b.fields;
}

// An entry as a caller hands it to Append, which fills in the id, the program and the time. Tests
// that call EntryLine directly set the id and the time themselves. There is no chip ID, and the
// read and the written record differ only in serial number and description.
JournalEntry Entry(std::string serialBefore, std::string serialAfter) {
    JournalEntry entry;
    entry.converterIndex = 2;
    // Several tests look for this port's text, "port":"COM7", in the finished line and replace it,
    // so another port here would break them.
    entry.port = Com(7);
    entry.deviceKind = "handUnit";
    entry.read = OddRecord(std::move(serialBefore));
    entry.write = OddRecord(std::move(serialAfter));
    entry.write.description = "Norvalt Tastkonsole";
    return entry;
}

// ASSERT_TRUE leaves only this function when it fails, not the test that called it; the failure is
// still recorded. It also needs the function to return void, so a helper like this cannot hand
// back a result.
void AddOutcome(MemoryJournal& journal, const std::string& id, JournalOutcome outcome) {
    JournalOutcomeLine line;
    line.entryId = id;
    line.outcome = outcome;
    JournalProblem problem;
    ASSERT_TRUE(journal.journal.AppendOutcome(line, problem));
}

// The entry goes in first, because Append gives it the id by which the outcome names it. The
// outcome brings a read-back of its own, so three records in all have to come back byte for byte.
TEST(Journal, EntryAndOutcomeReadBackExactly) {
    MemoryJournal journal;
    JournalEntry entry = Entry("FT4X7Q2A", "QV4X7Q2A");
    JournalProblem problem;
    ASSERT_TRUE(journal.journal.Append(entry, problem));
    EXPECT_FALSE(entry.id.empty());
    EXPECT_EQ(entry.program, "pelvaro-test");
    // Ten characters of date, the T, twelve of time with its milliseconds, and the Z make 24.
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
    EXPECT_EQ(record.entry.port, Com(7));
    EXPECT_EQ(record.entry.deviceKind, "handUnit");
    EXPECT_TRUE(SameRecord(record.entry.read, entry.read));
    EXPECT_TRUE(SameRecord(record.entry.write, entry.write));
    ASSERT_TRUE(record.outcome.has_value());
    EXPECT_EQ(record.outcome->outcome, JournalOutcome::ReadBackDiffers);
    EXPECT_EQ(record.outcome->differingFields, outcome.differingFields);
    ASSERT_TRUE(record.outcome->readBack.has_value());
    EXPECT_TRUE(SameRecord(*record.outcome->readBack, *outcome.readBack));
    // One line each, nothing else; the entry names its port.
    EXPECT_EQ(std::count(journal.store.text.begin(), journal.store.text.end(), '\n'), 2);
    // The comma after the number matters: without it the search would also find a format 40.
    EXPECT_NE(journal.store.text.find("\"format\":4,"), std::string::npos);
    EXPECT_NE(journal.store.text.find("\"port\":\"COM7\""), std::string::npos);
    // The port's number under this name belongs to formats 1 and 2 and must not be written any
    // more.
    EXPECT_EQ(journal.store.text.find("comPort"), std::string::npos);
}

// Format 3 keeps any port's name as it was given, and none as null.
TEST(Journal, ThePortsNameReadsBackAsItWasGiven) {
    // These stand at the edges: 2147483647 is the highest signed 32-bit number, 255 characters is
    // the longest name taken (the test of damaged lines refuses 256), and "com7" must keep its
    // small letters instead of becoming COM7.
    for (const PortName& port :
         {Com(7), Com(2147483647), NamedPort("com7"), NamedPort("/dev/ttyUSB0"),
          NamedPort(std::string(255, 'p')), PortName()}) {
        SCOPED_TRACE(port.Text());
        MemoryJournal journal;
        JournalEntry entry = Entry("FT000012", "QV000012");
        entry.port = port;
        JournalProblem problem;
        ASSERT_TRUE(journal.journal.Append(entry, problem)) << JournalProblemText(problem);
        // The name is looked for just as it is, which works because none of these names holds a
        // character that JSON would escape.
        EXPECT_NE(journal.store.text.find(port.IsEmpty() ? std::string("\"port\":null")
                                                         : "\"port\":\"" + port.Text() + "\""),
                  std::string::npos)
            << journal.store.text;
        const std::vector<JournalRecord> records = journal.Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].entry.port, port);
    }
}

TEST(Journal, EntryWithoutOutcomeIsUnfinished) {
    MemoryJournal journal;
    JournalEntry first = Entry("FT000001", "QV000001");
    JournalEntry second = Entry("FT000002", "QV000002");
    JournalProblem problem;
    ASSERT_TRUE(journal.journal.Append(first, problem));
    ASSERT_TRUE(journal.journal.Append(second, problem));
    // Only the second entry gets its outcome, so the test also shows that an outcome finds its
    // entry by id and not by its place in the file: the first must stay without one.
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
    // One whole line serves as the pattern for most of the damaged ones, so that each of those
    // differs from a good line in a single place. EntryLine is called without a journal, so the id
    // and the time are set here.
    const std::string good = EntryLine([] {
        JournalEntry entry = Entry("FT000003", "QV000003");
        entry.id = "good";
        entry.time = "2026-12-17T12:00:00.000Z";
        return entry;
    }());
    // Replaces the first occurrence only. If the text is not there, the failure is reported and
    // the line comes back unchanged, since replace would throw at npos. A change to the line's
    // format therefore shows up here as a failed search.
    const auto changed = [&good](const std::string& from, const std::string& to) {
        std::string line = good;
        const std::size_t at = line.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) line.replace(at, from.size(), to);
        return line;
    };
    const std::string laterFormat = changed("\"format\":4", "\"format\":5");
    // The serial number becomes 40 letters followed by QV000003, 48 characters in all, while the
    // longest that reads back is 16.
    const std::string tooLong =
        changed("\"SerialNumber\":\"", "\"SerialNumber\":\"" + std::string(40, 'a'));
    // Put in as the first member of the write record. 256 is one more than a byte holds, and the
    // reader must refuse the line and not cut the number down to fit.
    const std::string fieldOutOfRange = changed("\"write\":{", "\"write\":{\"Cbus0\":256,");
    const std::string unknownField = changed("\"write\":{", "\"write\":{\"Cbus9\":1,");
    // One character too many at the front of the record's text is enough: the record is no longer
    // readable as a whole, and a partly read one would be nothing to restore from.
    const std::string recordCut = changed("\"read\":\"", "\"read\":\"0");
    const std::string chipIdText = changed("\"chipId\":null", "\"chipId\":\"12\"");
    // The chip ID itself is good here; only its mark is a string where a JSON truth value belongs.
    // The word "false" in quotation marks must not be read as false.
    const std::string usableText =
        changed("\"chipId\":null", "\"chipId\":12,\"chipIdUsable\":\"false\"");
    const std::string readUnknownNumber =
        changed("\"chipId\":null", "\"chipId\":null,\"readUnknown\":1");
    // The strings are bytes, each written as one character up to U+00FF. U+0100 is the first that
    // stands for no byte.
    const std::string characterPastAByte =
        changed("\"SerialNumber\":\"", "\"SerialNumber\":\"\\u0100");
    const std::string portNumber = changed("\"port\":\"COM7\"", "\"port\":7");
    const std::string portObject = changed("\"port\":\"COM7\"", "\"port\":{\"name\":\"COM7\"}");
    const std::string portList = changed("\"port\":\"COM7\"", "\"port\":[\"COM7\"]");
    // "COM7" and 252 more digits make 256 characters, one past the longest name that is taken.
    const std::string portOverlong =
        changed("\"port\":\"COM7\"", "\"port\":\"COM7" + std::string(252, '7') + "\"");
    const std::string portEmpty = changed("\"port\":\"COM7\"", "\"port\":\"\"");
    const std::string portWithSpace = changed("\"port\":\"COM7\"", "\"port\":\"COM 7\"");
    // A JSON escape takes exactly four hex digits, so this is COM, the one character U+00E4, and
    // then the digit 7.
    const std::string portPastAscii = changed("\"port\":\"COM7\"", "\"port\":\"COM\\u00e47\"");
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"not JSON", "{\"format\":1,\"type\":\"entry\"\n"},
        {"later format", laterFormat},
        {"string longer than its buffer", tooLong},
        {"field out of range", fieldOutOfRange},
        {"field the record does not have", unknownField},
        {"record bytes cut", recordCut},
        {"chip ID not a number", chipIdText},
        {"chip ID's mark not a truth value", usableText},
        {"unknown record's mark not a truth value", readUnknownNumber},
        {"character that is no byte", characterPastAByte},
        {"port a number", portNumber},
        {"port an object", portObject},
        {"port a list", portList},
        {"port longer than any name", portOverlong},
        {"port empty", portEmpty},
        {"port with a space", portWithSpace},
        {"port past ASCII", portPastAscii},
        {"outcome of no entry",
         "{\"format\":2,\"type\":\"outcome\",\"entry\":\"x\",\"outcome\":\"checked\"}\n"},
        {"empty line", "\n"},
    };
    for (const auto& c : cases) {
        // The damaged line comes first, so passing over it must not use up the whole line behind
        // it. The first 40 characters of a good line follow at the end without a line break, as a
        // write that was cut short leaves them.
        const std::vector<JournalRecord> records =
            ReadJournalText(c.text + good + good.substr(0, 40));
        ASSERT_EQ(records.size(), 1u) << c.name;
        EXPECT_EQ(records[0].entry.id, "good") << c.name;
    }
}

// Read in pieces of any size, lines split anywhere, a damaged line far longer than any of ours in
// between: the same entries as from the whole text.
TEST(Journal, PiecesGiveTheSameEntriesAsTheWholeFile) {
    MemoryJournal journal;
    JournalProblem problem;
    for (int i = 0; i < 3; ++i) {
        JournalEntry entry = Entry("FT00001" + std::to_string(i), "QV00001" + std::to_string(i));
        ASSERT_TRUE(journal.journal.Append(entry, problem));
        // The overlong line goes between the second entry and its outcome, so the reader has to
        // hold on to the entry while it passes over the damage. It is longer than kLongestLine,
        // the length at which a reader may give a line up.
        if (i == 1) journal.store.text += std::string(kLongestLine + 10, 'x') + "\n";
        AddOutcome(journal, entry.id, JournalOutcome::Checked);
    }
    // Reading the text in one go gives the measure for the reads in pieces. It is checked for its
    // three entries first, as comparing two empty lists would show nothing.
    const std::vector<JournalRecord> whole = ReadJournalText(journal.store.text);
    ASSERT_EQ(whole.size(), 3u);
    // With pieces of one character each line is split at every place it can be, including right
    // before its line end; the large sizes put many lines into one piece.
    for (const std::size_t size : {1u, 2u, 7u, 1000u, 70000u}) {
        journal.store.pieceSize = size;
        const std::vector<JournalRecord> pieces = journal.Records();
        ASSERT_EQ(pieces.size(), whole.size()) << size;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(pieces[i].entry.id, whole[i].entry.id) << size;
            EXPECT_TRUE(pieces[i].outcome.has_value()) << size;
        }
    }
}

// A read counts the lines it passed over, so that its reader can say the journal is damaged; the
// whole lines around them are still read, in pieces of any size.
TEST(Journal, AReadCountsTheDamagedLinesItPassedOver) {
    // The entries differ only in their ids, which is what the checks at the end go by. Two lines
    // with the same id would not do: the second would count as damaged.
    const auto line = [](const std::string& id) {
        JournalEntry entry = Entry("FT000020", "QV000020");
        entry.id = id;
        entry.time = "2026-12-17T12:00:00.000Z";
        return EntryLine(entry);
    };
    std::string laterFormat = line("later");
    // The 10 is the length of "format":4 with its quotation marks. If the text were missing,
    // replace would throw and the test would fail instead of going on with an undamaged line.
    laterFormat.replace(laterFormat.find("\"format\":4"), 10, "\"format\":5");
    const std::string notJson = "{\"format\":3,\"type\"\n";
    const std::string overlong = std::string(kLongestLine + 10, 'x') + "\n";
    // This has no line end, so it can only stand last in a text; anything after it would become
    // part of the same line.
    const std::string cut = line("cut").substr(0, 40);
    const struct {
        const char* name;
        std::string text;
        std::size_t skipped;
    } cases[] = {
        {"a good journal", line("a") + line("b"), 0},
        {"a line that is not JSON", line("a") + notJson + line("b"), 1},
        {"a cut-off last line", line("a") + line("b") + cut, 1},
        {"an over-long line", line("a") + overlong + line("b"), 1},
        {"an over-long cut-off last line", line("a") + line("b") + overlong.substr(1), 1},
        {"a line of a later format", line("a") + laterFormat + line("b"), 1},
        {"all of them", notJson + line("a") + laterFormat + overlong + line("b") + cut, 4},
    };
    for (const auto& c : cases) {
        // The count must not depend on the pieces: an overlong line that arrives in many of them
        // is still one damaged line.
        for (const std::size_t pieceSize : {0u, 7u, 70000u}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(pieceSize));
            MemoryJournal journal;
            journal.store.text = c.text;
            journal.store.pieceSize = pieceSize;
            JournalContents contents;
            JournalProblem problem;
            // An empty query asks for every entry. Read returns true although lines were damaged:
            // damage is told by skippedLines, and false is kept for a store that could not be
            // read.
            ASSERT_TRUE(journal.journal.Read({}, contents, problem));
            EXPECT_EQ(contents.skippedLines, c.skipped);
            ASSERT_EQ(contents.records.size(), 2u);
            EXPECT_EQ(contents.records[0].entry.id, "a");
            EXPECT_EQ(contents.records[1].entry.id, "b");
        }
    }
}

TEST(Journal, AFailingStoreIsReportedWithItsCause) {
    MemoryJournal journal;
    // The journal must hand on the store's own problem unchanged, as the words people read are
    // made from it.
    journal.store.failAppends = true;
    JournalEntry entry = Entry("FT000004", "QV000004");
    JournalProblem problem;
    EXPECT_FALSE(journal.journal.Append(entry, problem));
    EXPECT_EQ(problem, CMemoryJournalStore::kAppendProblem);
}

TEST(Journal, UtcTimeText) {
    using namespace std::chrono;
    // The time is put together from a day and durations, so that each part can be checked for its
    // leading zeros: 7 ms must become 007. The second date does the same for month and day, and
    // for a midnight with no time of day at all.
    const sys_days day = 2026y / December / 17;
    EXPECT_EQ(UtcTimeText(day + 12h + 25min + 30s + 7ms), "2026-12-17T12:25:30.007Z");
    EXPECT_EQ(UtcTimeText(sys_days{1999y / January / 1}), "1999-01-01T00:00:00.000Z");
}

// The line of format 1, as earlier versions wrote it: each string's bytes in hex and every field
// by name, for the read and the write record alike; `comPort` the JSON of its "comPort".
std::string FormatOneLine(const JournalEntry& entry, const std::string& comPort = "7") {
    // Two hex digits for each byte: "F\xe4" becomes 46e4.
    const auto hex = [](const std::string& bytes) {
        std::string text;
        char digits[3];
        for (const char byte : bytes) {
            // Where char is signed, 0xe4 without the cast would be a negative int and print as
            // ffffffe4, of which the three-character buffer (two digits and the closing zero)
            // would keep only "ff".
            std::snprintf(digits, sizeof(digits), "%02x", static_cast<unsigned char>(byte));
            text += digits;
        }
        return text;
    };
    // The records of format 1 are objects of their own, with the strings under "strings" and the
    // fields under "fields". They are written out here by hand, because EntryLine writes only the
    // present format.
    const auto record = [&hex](const EepromRecord& r) {
        std::string text = "{\"strings\":{\"Manufacturer\":\"" + hex(r.manufacturer) +
                           "\",\"ManufacturerId\":\"" + hex(r.manufacturerId) +
                           "\",\"Description\":\"" + hex(r.description) + "\",\"SerialNumber\":\"" +
                           hex(r.serialNumber) + "\"},\"text\":{},\"fields\":{";
        bool first = true;
        // Every field of the vendor's record, as format 1 wrote it; the other chips' zero.
        for (const FtScalarField& field : FtScalarFields()) {
            // The list runs over the fields of the vendor's whole record. One that the FT232R does
            // not have finds no row here and is written as 0.
            const Ft232rFieldRow* row = FindFt232rFieldRow(field.name);
            text += (first ? "\"" : ",\"") + std::string(field.name) +
                    "\":" + std::to_string(row != nullptr ? r.fields[row->field] : 0);
            first = false;
        }
        return text + "}}";
    };
    // The index 2 and "handUnit" repeat what Entry sets. comPort goes in as raw JSON, so a caller
    // can pass null or a string with its own quotation marks. The id goes in unescaped and must
    // not need escaping.
    return "{\"format\":1,\"type\":\"entry\",\"id\":\"" + entry.id +
           "\",\"time\":\"2026-12-17T12:00:00.000Z\",\"program\":\"pelvaro.exe\",\"version\":"
           "\"1.0.0\",\"action\":\"rewrite\",\"converterIndex\":2,\"deviceKind\":\"handUnit\","
           "\"comPort\":" +
           comPort + ",\"read\":" + record(entry.read) + ",\"write\":" + record(entry.write) +
           "}\n";
}

TEST(Journal, FormatOneEntriesStillRead) {
    JournalEntry entry = Entry("FT000009", "QV000009");
    entry.id = "old";
    // The outcome is of format 1 as well and names its entry by the id "old". The missing chip ID
    // must come back as none, and the number 7 as the name COM7.
    const std::vector<JournalRecord> records = ReadJournalText(
        FormatOneLine(entry) +
        "{\"format\":1,\"type\":\"outcome\",\"entry\":\"old\",\"outcome\":\"checked\"}\n");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].entry.id, "old");
    EXPECT_FALSE(records[0].entry.chipId.has_value());
    EXPECT_EQ(records[0].entry.port, Com(7));
    EXPECT_TRUE(SameRecord(records[0].entry.read, entry.read));
    EXPECT_TRUE(SameRecord(records[0].entry.write, entry.write));
    ASSERT_TRUE(records[0].outcome.has_value());
    EXPECT_EQ(records[0].outcome->outcome, JournalOutcome::Checked);
}

// Formats 1 and 2 gave COMn's n as "comPort": it comes back as COMn's name. Whatever else stood
// there was read as no port then, and still is: the entry itself is kept.
TEST(Journal, EarlierFormatsGiveTheirComPortAsItsName) {
    JournalEntry entry = Entry("FT000013", "QV000013");
    entry.id = "old";
    entry.time = "2026-12-17T12:00:00.000Z";
    // A format 2 line is made from this in two steps below: the port goes back to a "comPort"
    // number, and the format becomes 2.
    const std::string formatThree = FormatThreeEntryLine(EntryLine(entry), entry.read);
    // The numbers lie on both sides of the range taken: 2147483647 is the highest signed 32-bit
    // number and gives a port, while 2147483648 and 0 give none. The string "COM7" is no port
    // either, although format 3 would take it under "port".
    const struct {
        const char* comPort;
        PortName port;
    } cases[] = {
        {"7", Com(7)},
        {"2147483647", Com(2147483647)},
        {"null", PortName()},
        {"-1", PortName()},
        {"0", PortName()},
        {"2147483648", PortName()},
        {"\"COM7\"", PortName()},
        {"7.5", PortName()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comPort);
        std::string formatTwo = formatThree;
        // Both places are found before either is changed. The port is replaced first because its
        // new text has another length; the format's place stays right as long as it stands before
        // the port in the line. The lengths 13 and 10 are those of the two texts searched for.
        const std::size_t format = formatTwo.find("\"format\":3");
        const std::size_t port = formatTwo.find("\"port\":\"COM7\"");
        ASSERT_NE(format, std::string::npos);
        ASSERT_NE(port, std::string::npos);
        formatTwo.replace(port, 13, "\"comPort\":" + std::string(c.comPort));
        formatTwo.replace(format, 10, "\"format\":2");
        // Both early formats must treat the value alike. The entry has to be there in every case,
        // since its written record is worth keeping even when its port is not known.
        for (const std::string& line : {FormatOneLine(entry, c.comPort), formatTwo}) {
            const std::vector<JournalRecord> records = ReadJournalText(line);
            ASSERT_EQ(records.size(), 1u) << line;
            EXPECT_EQ(records[0].entry.port, c.port) << line;
            EXPECT_TRUE(SameRecord(records[0].entry.write, entry.write));
        }
    }
}

// Format 3 kept every field of the vendor's record: its entries and read-backs still read as the
// records they were, and another chip's field among a write's changes is read and left behind.
// Format 4 names only the FT232R's fields.
TEST(Journal, FormatThreeRecordsStillReadAndFormatFourNamesOnlyTheChipsFields) {
    JournalEntry entry = Entry("FT000014", "QV000014");
    entry.id = "three";
    entry.time = "2026-12-17T12:00:00.000Z";
    JournalOutcomeLine outcome;
    outcome.entryId = entry.id;
    outcome.outcome = JournalOutcome::ReadBackDiffers;
    outcome.differingFields = {"Cbus0"};
    // A copy of the written record with one field set by hand, so that the read-back has to come
    // from the outcome's own line. The last check would otherwise pass with the entry's written
    // record put in its place.
    EepromRecord readBack = entry.write;
    readBack.fields[Ft232rField::Cbus0] = 9;
    outcome.readBack = readBack;
    const std::string entryThree = FormatThreeEntryLine(EntryLine(entry), entry.read);
    const std::string outcomeThree = FormatThreeOutcomeLine(OutcomeLine(outcome), readBack);
    // Makes sure the helpers really turned the lines into format 3; if they had left them alone,
    // the cases below would read format 4 lines and show nothing about the old ones.
    ASSERT_NE(entryThree.find("\"format\":3"), std::string::npos);
    ASSERT_NE(outcomeThree.find("\"format\":3"), std::string::npos);
    // Rev4 belongs to the vendor's record but not to the FT232R: format 3 reads past it, while in
    // format 4 it costs the line. Cbus9 is in neither and costs the line in both. 65536 is one
    // more than 16 bits hold; a reader that narrowed it before checking would take it for 0. The
    // last case changes only the format number, so that the read record's bytes no longer fit the
    // format they claim.
    const struct {
        const char* name;
        std::string lines;
        bool read;
    } cases[] = {
        {"format 3", entryThree + outcomeThree, true},
        {"format 3, another chip's field",
         ReplacedOnce(entryThree, "\"write\":{", "\"write\":{\"Rev4\":1,") + outcomeThree, true},
        {"format 3, no field of the vendor's",
         ReplacedOnce(entryThree, "\"write\":{", "\"write\":{\"Cbus9\":1,"), false},
        {"format 4, another chip's field",
         ReplacedOnce(EntryLine(entry), "\"write\":{", "\"write\":{\"Rev4\":1,"), false},
        {"format 4, past 16 bits",
         ReplacedOnce(EntryLine(entry), "\"write\":{", "\"write\":{\"MaxPower\":65536,"), false},
        {"format 3 bytes in a format 4 line",
         ReplacedOnce(entryThree, "\"format\":3", "\"format\":4"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<JournalRecord> records = ReadJournalText(c.lines);
        ASSERT_EQ(records.size(), c.read ? 1u : 0u);
        if (!c.read) continue;
        EXPECT_TRUE(SameRecord(records[0].entry.read, entry.read));
        EXPECT_TRUE(SameRecord(records[0].entry.write, entry.write));
        // Both the outcome and its read-back are checked before they are used, as going through an
        // empty optional is undefined.
        ASSERT_TRUE(records[0].outcome && records[0].outcome->readBack);
        EXPECT_TRUE(SameRecord(*records[0].outcome->readBack, readBack));
    }
}

// Strings that fill their whole buffer (a 16-character serial number) and a chip ID come back,
// and a checked outcome brings the written record as its read-back without repeating it.
TEST(Journal, FullLengthStringsAndTheChipIdReadBack) {
    MemoryJournal journal;
    // These are the longest strings that come back: 16 characters of serial number, 32 of
    // manufacturer, 16 of manufacturer ID and 64 of description. The description is all bytes past
    // ASCII, so a limit applied to the encoded text and not to the bytes would fail here.
    JournalEntry entry = Entry("FT4X7Q2A5B6C7D8E", "QV3T7J1U8F8O8H0M");
    entry.read.manufacturer = std::string(32, 'm');
    entry.read.manufacturerId = std::string(16, 'i');
    entry.write.description = std::string(64, '\xe9');
    // Its highest bit is set, so the ID must be written and read as an unsigned number,
    // 3735928559, and not as a negative one.
    entry.chipId = 0xDEADBEEF;
    JournalProblem problem;
    ASSERT_TRUE(journal.journal.Append(entry, problem));
    JournalOutcomeLine checked;
    checked.entryId = entry.id;
    // The caller gives no read-back record, only the statement that it equals the written one. The
    // reader then fills in readBack from the entry's written record, so code using the journal
    // finds it in the same place either way.
    checked.readBackIsWrite = true;
    ASSERT_TRUE(journal.journal.AppendOutcome(checked, problem));
    // The quotation mark and colon after the name keep this from finding a longer name that begins
    // the same way.
    EXPECT_EQ(journal.store.text.find("\"readBack\":"), std::string::npos);
    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].entry.chipId, 0xDEADBEEFu);
    EXPECT_TRUE(SameRecord(records[0].entry.read, entry.read));
    EXPECT_TRUE(SameRecord(records[0].entry.write, entry.write));
    ASSERT_TRUE(records[0].outcome && records[0].outcome->readBack);
    EXPECT_TRUE(SameRecord(*records[0].outcome->readBack, entry.write));
}

// An entry the reader could not give back as it is would be no record to undo by: nothing of it
// reaches the file, and the caller is told.
TEST(Journal, AnEntryThatWouldNotReadBackIsNotWritten) {
    MemoryJournal journal;
    JournalEntry entry = Entry("FT000010", "QV000010");
    // One character more than the 16 that fill the serial number's buffer in the test above.
    entry.write.serialNumber = std::string(17, 's');
    JournalProblem problem;
    EXPECT_FALSE(journal.journal.Append(entry, problem));
    EXPECT_EQ(problem.failure, JournalFailure::EntryWouldNotReadBack);
    // The entry is refused before the store is touched, so not even part of a line is left behind.
    EXPECT_TRUE(journal.store.text.empty());
}

// An entry of the maker's form stays small, so a journal of a station's many writes does too.
TEST(Journal, AnEntryWithItsOutcomeStaysSmall) {
    MemoryJournal journal;
    JournalEntry entry = Entry("FT000011", "QV000011");
    entry.chipId = 0x12345678;
    JournalProblem problem;
    ASSERT_TRUE(journal.journal.Append(entry, problem));
    JournalOutcomeLine outcome;
    outcome.entryId = entry.id;
    // An outcome that differs is used because it has to carry a whole read-back record, which a
    // checked one does not repeat. The limit of 2048 bytes is for both lines together.
    outcome.outcome = JournalOutcome::ReadBackDiffers;
    outcome.differingFields = {"Description"};
    outcome.readBack = OddRecord("QV000011");
    ASSERT_TRUE(journal.journal.AppendOutcome(outcome, problem));
    EXPECT_LE(journal.store.text.size(), 2048u) << journal.store.text;
}

// An entry with the serial numbers before and after the write and the chip it went to; an empty
// optional means the write had no chip ID to note.
JournalEntry Written(std::string before, std::string after, std::optional<std::uint32_t> chip) {
    JournalEntry entry = Entry(std::move(before), std::move(after));
    entry.chipId = chip;
    return entry;
}

struct ChoiceCase {
    const char* name;
    RestoreTarget target;
    // index into the journal below, or -1 for none
    int chosen;
    RestoreRefusal refusal;
    // True where an entry is chosen although what the converter now holds is not known: its write
    // failed or never ended, and the converter is unreadable or the entry was named while the old
    // serial number still shows.
    bool contentsUnknown = false;
};

// The journal of the cases: two converters of one kind rewritten one after the other (their
// serial numbers differ only in the first two characters, so both became QV123456), a failed and
// an unfinished write, and two writes without a chip ID that gave QV777777 in different ways.
class RestoreChoiceTest : public ::testing::Test {
protected:
    // The number behind each line is the entry's index in ids and records, and the cases use it
    // both to name an entry and to expect one. A new entry therefore belongs at the end; one put
    // in between would shift the numbers of all that follow.
    void SetUp() override {
        Add(Written("AB123456", "QV123456", 1), JournalOutcome::Checked);        // 0: X
        Add(Written("CD123456", "QV123456", 2), JournalOutcome::Checked);        // 1: Y
        Add(Written("EF000001", "QV000001", 3), JournalOutcome::ProgramFailed);  // 2
        Add(Written("EF000002", "QV000002", 4), std::nullopt);                   // 3 unfinished
        Add(Written("GH777777", "QV777777", std::nullopt), JournalOutcome::Checked);  // 4
        Add(Written("JK777777", "QV777777", std::nullopt), JournalOutcome::Checked);  // 5
        Add(Written("LM888888", "QV888888", std::nullopt), JournalOutcome::Checked);  // 6
        // Twins whose blank factory words give every such chip one ID.
        Add(Written("NP555555", "QV555555", 0x5A0F082E), JournalOutcome::Checked);  // 7
        Add(Written("RS555555", "QV555555", 0x5A0F082E), JournalOutcome::Checked);  // 8
        JournalEntry shared = Written("TU666666", "QV666666", 42);
        shared.chipIdUsable = false;           // another converter listed reported it too
        Add(shared, JournalOutcome::Checked);  // 9
        Add(Written("VW999999", "QV999999", 7), JournalOutcome::ProgramFailed);  // 10: cut
        // The serial number before is empty and the record is marked unknown. Its chip, 7, is that
        // of entry 10, so a converter that shows VW999999 with chip 7 matches this write exactly
        // and must still be refused.
        JournalEntry blind = Written("", "VW999999", 7);
        blind.readUnknown = true;             // the restore of the cut write: nothing to go back to
        Add(blind, JournalOutcome::Checked);  // 11
        records = journal.Records();
        // The indexes are only good if the reader gave back every entry in the order of writing,
        // so a lost one stops each test here.
        ASSERT_EQ(records.size(), ids.size());
    }

    // The entry is a copy, and Append puts the new id into that copy; it is noted from there.
    // Without an outcome nothing more is written, which leaves the entry unfinished. A failed
    // ASSERT_TRUE leaves only Add, but then the sizes compared at the end of SetUp differ.
    void Add(JournalEntry entry, std::optional<JournalOutcome> outcome) {
        JournalProblem problem;
        ASSERT_TRUE(journal.journal.Append(entry, problem));
        if (outcome) AddOutcome(journal, entry.id, *outcome);
        ids.push_back(entry.id);
    }

    MemoryJournal journal;
    std::vector<std::string> ids;
    std::vector<JournalRecord> records;
};

TEST_F(RestoreChoiceTest, OnlyTheConverterAWriteWentToGetsItsRecordBack) {
    // Describes the converter to be restored: the serial number it shows, its chip ID if known,
    // how many connected converters show that number, and the entry asked for by its index. -1
    // stands for no named entry and becomes an empty id.
    const auto target = [this](std::string serial, std::optional<std::uint32_t> chip,
                               int showing = 1, int named = -1) {
        return RestoreTarget{std::move(serial), chip, showing, named < 0 ? "" : ids[named]};
    };
    // Takes its target by value, so the marked copy leaves the caller's alone and the two helpers
    // can be put one inside the other.
    const auto unreadable = [](RestoreTarget t) {
        t.contentsUnreadable = true;
        return t;
    };
    // The port can settle what the chip ID cannot: entries 7 and 8 share one ID that counts as
    // none, and with two converters showing QV555555 the named entry 8 is chosen only when the
    // converter is on that entry's port.
    const auto onItsPort = [](RestoreTarget t) {
        t.onNamedEntrysPort = true;
        return t;
    };
    // The serial number narrows the entries and the chip ID decides: QV123456 was given by entries
    // 0 and 1, so chip 2 picks entry 1, chip 9 picks none, and no chip ID is refused as
    // ChipUnknown. Where the entries have no usable ID, one entry and one converter are enough
    // (QV888888), while two different records (QV777777) or two converters showing the number are
    // ambiguous. Naming an entry does not override its chip: entry 1 named for chip 1 is refused
    // as OtherConverter.
    const ChoiceCase cases[] = {
        {"X by its chip", target("QV123456", 1), 0, RestoreRefusal::None},
        {"Y by its chip", target("QV123456", 2), 1, RestoreRefusal::None},
        {"both listed, each by its chip", target("QV123456", 2, 2), 1, RestoreRefusal::None},
        {"a chip no write went to", target("QV123456", 9), -1, RestoreRefusal::NoEntry},
        {"no chip ID, entries with one", target("QV123456", std::nullopt), -1,
         RestoreRefusal::ChipUnknown},
        {"named entry of the other chip", target("QV123456", 1, 1, 1), -1,
         RestoreRefusal::OtherConverter},
        {"named entry of this chip", target("QV123456", 2, 1, 1), 1, RestoreRefusal::None},
        {"failed write counts like an unfinished one", target("QV000001", 3), 2,
         RestoreRefusal::None},
        {"failed write named, same chip", target("EF000001", 3, 1, 2), 2, RestoreRefusal::None,
         true},
        {"unfinished write counts", target("QV000002", 4), 3, RestoreRefusal::None},
        {"unfinished write named, same chip", target("EF000002", 4, 1, 3), 3, RestoreRefusal::None,
         true},
        {"failed write named, no chip ID, compared", target("QV000001", std::nullopt, 1, 2), 2,
         RestoreRefusal::None},
        {"entries without chip ID, different records", target("QV777777", 5), -1,
         RestoreRefusal::Ambiguous},
        {"entry without chip ID, one converter", target("QV888888", 5), 6, RestoreRefusal::None},
        {"entry without chip ID, two converters show it", target("QV888888", std::nullopt, 2), -1,
         RestoreRefusal::Ambiguous},
        {"named entry without chip ID", target("QV777777", std::nullopt, 1, 5), 5,
         RestoreRefusal::None},
        {"named entry without chip ID, two converters show it",
         target("QV777777", std::nullopt, 2, 5), -1, RestoreRefusal::Ambiguous},
        {"named entry that did not write the serial number", target("QV888888", 5, 1, 4), -1,
         RestoreRefusal::NoEntry},
        {"serial number no write gave", target("AB123456", 1), -1, RestoreRefusal::NoEntry},
        {"blank chips' ID is none: twins", target("QV555555", std::nullopt, 2), -1,
         RestoreRefusal::Ambiguous},
        {"blank chips' ID is none, even beside a usable one", target("QV555555", 5), -1,
         RestoreRefusal::Ambiguous},
        {"blank chips' ID: the named twin on its port", onItsPort(target("QV555555", {}, 2, 8)), 8,
         RestoreRefusal::None},
        {"blank chips' ID: the named twin, port unknown", target("QV555555", {}, 2, 8), -1,
         RestoreRefusal::Ambiguous},
        {"an ID marked unusable is none", target("QV666666", 42), 9, RestoreRefusal::None},
        {"unreadable, by its chip and the serial number before", unreadable(target("VW999999", 7)),
         10, RestoreRefusal::None, true},
        {"unreadable, by its chip and the serial number after", unreadable(target("QV999999", 7)),
         10, RestoreRefusal::None, true},
        {"unreadable without a chip ID", unreadable(target("VW999999", std::nullopt)), -1,
         RestoreRefusal::ChipUnknown},
        {"unreadable, an entry that ended is no cause", unreadable(target("QV123456", 1)), -1,
         RestoreRefusal::NoEntry},
        {"unreadable, named, no chip ID, on its port",
         onItsPort(unreadable(target("QV999999", std::nullopt, 1, 10))), 10, RestoreRefusal::None,
         true},
        {"unreadable, named, no chip ID, elsewhere",
         unreadable(target("QV999999", std::nullopt, 1, 10)), -1, RestoreRefusal::ChipUnknown},
        {"an entry whose record before was unreadable is never undone", target("VW999999", 7), -1,
         RestoreRefusal::NoEntry},
        {"not even named", target("VW999999", 7, 1, 11), -1, RestoreRefusal::NoEntry},
    };
    // The choice only looks at the records read in SetUp, so the cases don't affect each other and
    // their order doesn't matter.
    for (const ChoiceCase& c : cases) {
        const RestoreChoice choice = ChooseRestoreEntry(records, c.target);
        EXPECT_EQ(choice.refusal, c.refusal) << c.name;
        EXPECT_EQ(choice.contentsUnknown, c.contentsUnknown) << c.name;
        if (c.chosen < 0) {
            EXPECT_FALSE(choice.undone.has_value()) << c.name;
        } else {
            // The choice must hold an entry before its id can be read. A failure here ends the
            // whole test, so the cases after it are not tried.
            ASSERT_TRUE(choice.undone.has_value()) << c.name;
            EXPECT_EQ(choice.undone->entry.id, ids[c.chosen]) << c.name;
        }
    }
    // A refusal for want of a chip ID names the entries that could be meant.
    EXPECT_EQ(ChooseRestoreEntry(records, target("QV777777", std::nullopt)).candidates,
              (std::vector<std::string>{ids[4], ids[5]}));
    // Entries 7 and 8 do have a chip ID, but one that counts as none, so they are offered just
    // like entries without any. The candidates come in the order of the journal.
    EXPECT_EQ(ChooseRestoreEntry(records, target("QV555555", std::nullopt, 2)).candidates,
              (std::vector<std::string>{ids[7], ids[8]}));
    // These two have usable chip IDs and are refused as ChipUnknown, not as ambiguous; the entries
    // that could be meant are named all the same.
    EXPECT_EQ(ChooseRestoreEntry(records, target("QV123456", std::nullopt)).candidates,
              (std::vector<std::string>{ids[0], ids[1]}));
}

// A query keeps what it asks for and nothing else, also past lines about other converters.
TEST_F(RestoreChoiceTest, AQueryKeepsTheEntriesOfItsSerialNumbersWithTheirOutcomes) {
    std::vector<JournalRecord> kept;
    JournalProblem problem;
    // Three ways to match: QV123456 is the number entries 0 and 1 wrote, EF000002 the number entry
    // 3 found before its write, and entry 6 is asked for by its id alone. They come back in the
    // order of the journal, not in that of the query.
    ASSERT_TRUE(journal.journal.Read({{"QV123456", "EF000002"}, ids[6]}, kept, problem));
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_EQ(kept[0].entry.id, ids[0]);
    EXPECT_EQ(kept[1].entry.id, ids[1]);
    EXPECT_EQ(kept[2].entry.id, ids[3]);
    EXPECT_EQ(kept[3].entry.id, ids[6]);
    ASSERT_TRUE(kept[0].outcome.has_value());
    EXPECT_EQ(kept[0].outcome->outcome, JournalOutcome::Checked);
    // Entry 3 was never finished. Its neighbours' outcomes are passed over with them and must not
    // end up here.
    EXPECT_FALSE(kept[2].outcome.has_value());
}

#ifndef _WIN32
TEST(PosixJournalStore, CreatesItsFolderAndMendsACutLine) {
    TempDirectory temp;
    // Neither of the two folders exists yet; the first append has to make both.
    CPosixJournalStore store(temp.Path() / "Pelvaro" / "Protokoll");
    CFileJournal journal(store, "pelvaro-test", "1.0.0");
    JournalEntry first = Entry("FT000007", "QV000007");
    JournalProblem problem;
    ASSERT_TRUE(journal.Append(first, problem)) << JournalProblemText(problem);
    {
        // Power lost in the middle of a line.
        std::ofstream file(temp.Path() / "Pelvaro" / "Protokoll" / "pelvaro-protokoll.jsonl",
                           std::ios::app | std::ios::binary);
        // There is no line end, so a second entry simply appended would run on from this text and
        // be lost with it. The stream closes with the end of its block, which brings the text into
        // the file before the journal writes again.
        file << "{\"format\":1,\"type\":\"ent";
    }
    JournalEntry second = Entry("FT000008", "QV000008");
    ASSERT_TRUE(journal.Append(second, problem));
    std::vector<JournalRecord> records;
    ASSERT_TRUE(journal.ReadAll(records, problem));
    // The cut text costs neither the entry before it nor the one after it.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].entry.id, second.id);
}

TEST(PosixJournalStore, AFileWhereTheFolderShouldBeFailsTheAppend) {
    TempDirectory temp;
    // The temporary stream writes and closes the file within this statement. A plain file now
    // stands where the outer folder should be, so the inner one cannot be made and the system
    // answers ENOTDIR.
    std::ofstream(temp.Path() / "Pelvaro") << "im Weg";
    CPosixJournalStore store(temp.Path() / "Pelvaro" / "Protokoll");
    JournalProblem problem;
    EXPECT_FALSE(store.AppendLine("{}\n", problem));
    // The problem names the folder the store was asked to use, not the file standing in its way
    // further up the path.
    EXPECT_EQ(problem, (JournalProblem{JournalFailure::MakeFolder, SystemError::Errno(ENOTDIR),
                                       (temp.Path() / "Pelvaro" / "Protokoll").wstring()}));
    std::string text;
    // A journal that was never written reads as an empty one: ReadAll succeeds and gives no text,
    // even with the folder's path blocked.
    EXPECT_TRUE(store.ReadAll(text, problem));
    EXPECT_TRUE(text.empty());
}
#endif

}  // namespace

namespace {

// The library's status of a failed call is kept with its outcome, named for people reading the
// line; a status that is no 32-bit number is a damaged line, and the entry stays unfinished.
TEST(Journal, TheLibrarysStatusIsKeptWithItsName) {
    MemoryJournal journal;
    JournalEntry entry = Entry("FT4X7Q2A", "QV4X7Q2A");
    JournalProblem problem;
    ASSERT_TRUE(journal.journal.Append(entry, problem));
    JournalOutcomeLine outcome;
    outcome.entryId = entry.id;
    outcome.outcome = JournalOutcome::ProgramFailed;
    outcome.status = 12;
    ASSERT_TRUE(journal.journal.AppendOutcome(outcome, problem));
    // The name stands behind the number for people reading the line; the check below is on the
    // number.
    EXPECT_NE(journal.store.text.find("\"status\":12,\"statusName\":\"FT_EEPROM_WRITE_FAILED\""),
              std::string::npos)
        << journal.store.text;
    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 1u);
    ASSERT_TRUE(records[0].outcome.has_value());
    EXPECT_EQ(records[0].outcome->status, 12u);

    const std::string written = journal.store.text;
    const std::size_t at = written.find("\"status\":12");
    // Each value leaves the line valid JSON, so only the check of the status can refuse it.
    // 4294967296 is one more than 32 bits hold: cut down to fit, it would become 0, which is the
    // library's FT_OK.
    for (const char* damaged :
         {"\"status\":-1", "\"status\":\"12\"", "\"status\":4294967296", "\"status\":1.5"}) {
        std::string text = written;
        // The place was found in the undamaged text and stays good, because every round starts
        // from a fresh copy of it.
        text.replace(at, std::string("\"status\":12").size(), damaged);
        const std::vector<JournalRecord> read = ReadJournalText(text);
        ASSERT_EQ(read.size(), 1u) << damaged;
        // The whole outcome is dropped, not just its status, so the entry counts as a write that
        // never ended.
        EXPECT_FALSE(read[0].outcome.has_value()) << damaged;
    }
}

}  // namespace
