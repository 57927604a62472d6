// The journal's entries in the words the journal window and the CSV export show: action,
// outcome, device, port, and each record field by field with what the write changed and what
// the read-back found different.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "JournalTexts.h"
#include "TestPortNames.h"

namespace {

// The fields left unset here matter too: the row test expects ManufacturerId to show as empty text
// and Cbus0 as 0 for a record built this way.
EepromRecord TextsRecord(std::string serial) {
    EepromRecord record;
    record.manufacturer = "FTDI";
    record.description = "FT232R USB UART";
    record.serialNumber = std::move(serial);
    record.fields[Ft232rField::VendorId] = 0x0403;
    record.fields[Ft232rField::ProductId] = 0x6001;
    record.fields[Ft232rField::MaxPower] = 90;
    return record;
}

// The two records differ only in their serial numbers, so SerialNumber counts as changed in each
// entry built here unless a test alters it. Passing nullopt leaves the outcome empty, the state of
// an entry whose write never had its result recorded.
JournalRecord TextsEntry(std::optional<JournalOutcome> outcome) {
    JournalRecord record;
    record.entry.read = TextsRecord("FT5K2M8A");
    record.entry.write = TextsRecord("QV5K2M8A");
    if (outcome) {
        // The outcome has to exist before its inner value can be assigned. Its read-back record
        // stays empty until a test sets one.
        record.outcome.emplace();
        record.outcome->outcome = *outcome;
    }
    return record;
}

// Every byte past ASCII as one sign, as a code page without those characters would show them:
// two records may then read alike and still differ.
class QuestionMarkCodec final : public IAnsiCodec {
public:
    std::wstring Decode(std::string_view bytes) const override {
        std::wstring text;
        // The cast to unsigned char is needed where char is signed: 0x80 would then be -128, pass
        // as below 0x80 and never become a question mark.
        for (const char byte : bytes)
            text.push_back(static_cast<unsigned char>(byte) < 0x80 ? static_cast<wchar_t>(byte)
                                                                   : L'?');
        return text;
    }
    // The texts under test only go from bytes to wide characters, so this direction reports
    // failure and leaves the output string untouched.
    bool Encode(std::wstring_view, std::string&) const override { return false; }
};

TEST(JournalTexts, EachOutcomeHasItsWordsAndFlags) {
    // Only ReadBackDiffers adds field names to its text, joined by a comma and a space. Checked is
    // the one outcome that needs no attention, and an entry without an outcome counts as
    // unfinished but can still be undone.
    const struct {
        std::optional<JournalOutcome> outcome;
        std::vector<std::string> differingFields;
        std::wstring text;
        std::wstring fields;
        bool needsAttention;
        bool canBeUndone;
    } cases[] = {
        {std::nullopt, {}, L"unvollendet", L"", true, true},
        {JournalOutcome::Checked, {}, L"gepr\u00FCft", L"", false, true},
        {JournalOutcome::ReadBackDiffers,
         {"Description", "Cbus0"},
         L"abweichend: Description, Cbus0",
         L"Description, Cbus0",
         true,
         true},
        {JournalOutcome::ReadBackDiffers,
         {"SerialNumber"},
         L"abweichend: SerialNumber",
         L"SerialNumber",
         true,
         true},
        {JournalOutcome::ReadBackFailed, {}, L"Zur\u00FCcklesen fehlgeschlagen", L"", true, true},
        {JournalOutcome::ProgramFailed, {}, L"Programmieren fehlgeschlagen", L"", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outcome ? JournalOutcomeName(*c.outcome) : "no outcome");
        JournalRecord record = TextsEntry(c.outcome);
        // An entry without an outcome has no list to fill, and dereferencing the empty optional
        // would be undefined.
        if (record.outcome) record.outcome->differingFields = c.differingFields;
        EXPECT_EQ(JournalOutcomeText(record), c.text);
        EXPECT_EQ(JournalDifferingFieldsText(record), c.fields);
        EXPECT_EQ(JournalNeedsAttention(record), c.needsAttention);
        EXPECT_EQ(JournalCanBeUndone(record), c.canBeUndone);
        // Whatever its outcome, an entry that could not read its converter has nothing to go
        // back to.
        record.entry.readUnknown = true;
        EXPECT_FALSE(JournalCanBeUndone(record));
    }
}

TEST(JournalTexts, ActionDevicePortAndFileInWords) {
    EXPECT_EQ(JournalActionText(JournalAction::Rewrite), L"Umschreiben");
    EXPECT_EQ(JournalActionText(JournalAction::Restore), L"Zur\u00FCckschreiben");

    // An unknown kind is shown as it is stored, not dropped. The two bytes C3 A4 must come out as
    // the single character U+00E4, and an empty kind stays empty, unlike "none", which has words
    // of its own.
    const std::pair<std::string, std::wstring> devices[] = {
        {"stick", L"Norvalt USB-Stick"},
        {"handUnit", L"Norvalt Tastkonsole"},
        {"configTool", L"KP-Einrichter"},
        {"none", L"kein Ger\u00E4t erkannt"},
        {"toaster", L"toaster"},
        {"w\xC3\xA4rmer", L"w\u00E4rmer"},  // the journal's JSON is UTF-8
        {"", L""},
    };
    for (const auto& [kind, text] : devices) EXPECT_EQ(JournalDeviceText(kind), text) << kind;

    // A default PortName holds no port and shows as an en dash, not as an empty text.
    const std::pair<PortName, std::wstring> ports[] = {
        {Com(7), L"COM7"},
        {NamedPort("/dev/ttyUSB0"), L"/dev/ttyUSB0"},
        {PortName(), L"\u2013"},
    };
    for (const auto& [port, text] : ports) EXPECT_EQ(JournalPortText(port), text);

    // The separator added follows the style of the folder, a separator already at its end is not
    // doubled, and an empty folder gives the bare file name without a leading slash.
    const std::pair<std::wstring, std::wstring> files[] = {
        {L"C:\\Test\\Pelvaro\\Protokoll", L"C:\\Test\\Pelvaro\\Protokoll\\pelvaro-protokoll.jsonl"},
        {L"C:\\Test\\", L"C:\\Test\\pelvaro-protokoll.jsonl"},
        {L"/home/kim/.local/state/pelvaro",
         L"/home/kim/.local/state/pelvaro/pelvaro-protokoll.jsonl"},
        {L"/tmp/pelvaro/", L"/tmp/pelvaro/pelvaro-protokoll.jsonl"},
        {L"", L"pelvaro-protokoll.jsonl"},
    };
    for (const auto& [folder, file] : files) EXPECT_EQ(JournalFilePath(folder), file);
}

TEST(JournalTexts, SkippedLinesAreCountedInWords) {
    // One line takes the singular "wurde" and "Zeile", the larger counts the plural. 1234 also
    // pins that the number carries no thousands separator.
    const std::pair<std::size_t, std::wstring> cases[] = {
        {1,
         L"Im Protokoll \"C:\\P\\pelvaro-protokoll.jsonl\" wurde 1 besch\u00E4digte Zeile "
         L"\u00FCbersprungen."},
        {2,
         L"Im Protokoll \"C:\\P\\pelvaro-protokoll.jsonl\" wurden 2 besch\u00E4digte Zeilen "
         L"\u00FCbersprungen."},
        {1234,
         L"Im Protokoll \"C:\\P\\pelvaro-protokoll.jsonl\" wurden 1234 besch\u00E4digte "
         L"Zeilen \u00FCbersprungen."},
    };
    for (const auto& [skipped, text] : cases)
        EXPECT_EQ(JournalSkippedLinesText(L"C:\\P\\pelvaro-protokoll.jsonl", skipped), text);
}

TEST(JournalTexts, FieldRowsShowEachRecordAndMarkWhatChangedAndWhatDiffers) {
    JournalRecord record = TextsEntry(JournalOutcome::ReadBackDiffers);
    record.entry.write.description = "Norvalt USB-Stick";
    record.entry.write.fields[Ft232rField::Cbus0] = 2;
    // Copied after the edits to the written record, so the read-back departs from it only in the
    // two fields set next. An earlier copy would make Description and Cbus0 differ as well.
    EepromRecord readBack = record.entry.write;
    readBack.fields[Ft232rField::Cbus1] = 7;
    readBack.manufacturerId = "\xE4";
    // The outcome's own differingFields list stays empty here, so the marks expected below have to
    // come from comparing the records themselves.
    record.outcome->readBack = readBack;

    const CLatin1Codec codec;
    const std::vector<JournalFieldRow> rows = JournalEntryFields(record, codec);
    // A wrong count ends the test here, because the fixed indexes below, up to 24, could otherwise
    // reach past the end of the vector.
    ASSERT_EQ(rows.size(), 29u);  // the four strings and the FT232R's 25 fields
    EXPECT_EQ(rows[0].name, L"Manufacturer");
    EXPECT_EQ(rows[3].name, L"SerialNumber");
    EXPECT_EQ(rows[4].name, L"VendorId");
    EXPECT_EQ(rows.back().name, L"RIsD2XX");

    const std::set<std::wstring> changed = {L"Description", L"SerialNumber", L"Cbus0"};
    const std::set<std::wstring> differing = {L"ManufacturerId", L"Cbus1"};
    for (const JournalFieldRow& row : rows) {
        SCOPED_TRACE(std::string(row.name.begin(), row.name.end()));
        // The set gives 1 or 0 for each name, so rows that must stay unmarked are checked as well:
        // Cbus0 is changed but does not differ, Cbus1 the reverse.
        EXPECT_EQ(row.changedByWrite, changed.count(row.name) == 1);
        EXPECT_EQ(row.readBackDiffers, differing.count(row.name) == 1);
        EXPECT_TRUE(row.readBack.has_value());
    }
    // Numbers are shown in decimal, so VendorId 0x0403 reads 1027. The byte E4 put into the
    // read-back's ManufacturerId becomes U+00E4 through the Latin-1 codec.
    const struct {
        std::size_t row;
        std::wstring read;
        std::wstring written;
        std::wstring readBack;
    } values[] = {
        {1, L"", L"", L"\u00E4"},
        {2, L"FT232R USB UART", L"Norvalt USB-Stick", L"Norvalt USB-Stick"},
        {3, L"FT5K2M8A", L"QV5K2M8A", L"QV5K2M8A"},
        {4, L"1027", L"1027", L"1027"},
        {23, L"0", L"2", L"2"},  // Cbus0
        {24, L"0", L"0", L"7"},  // Cbus1
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.row);
        EXPECT_EQ(rows[v.row].read, v.read);
        EXPECT_EQ(rows[v.row].written, v.written);
        EXPECT_EQ(rows[v.row].readBack, v.readBack);
    }
    // Ties the bare indexes of the table to their fields, so a shifted field order shows up by
    // name and not just as a wrong value.
    EXPECT_EQ(rows[23].name, L"Cbus0");
    EXPECT_EQ(rows[24].name, L"Cbus1");
}

TEST(JournalTexts, WithoutAReadBackNothingDiffersAndBytesNotTextsDecide) {
    JournalRecord record = TextsEntry(JournalOutcome::ProgramFailed);
    // Different bytes that read alike: the write still changed the field.
    record.entry.read.manufacturer = "\x80";
    record.entry.write.manufacturer = "\x81";
    const std::vector<JournalFieldRow> rows = JournalEntryFields(record, QuestionMarkCodec());
    ASSERT_EQ(rows.size(), 29u);
    EXPECT_EQ(rows[0].read, L"?");
    EXPECT_EQ(rows[0].written, L"?");
    EXPECT_TRUE(rows[0].changedByWrite);
    for (const JournalFieldRow& row : rows) {
        // Without a read-back the cell is absent, not an empty text, which could be mistaken for a
        // field that was read as blank.
        EXPECT_FALSE(row.readBack.has_value());
        EXPECT_FALSE(row.readBackDiffers);
        // SerialNumber differs through TextsEntry and Manufacturer through the bytes 0x80 and
        // 0x81; the other 27 rows must stay unmarked.
        EXPECT_EQ(row.changedByWrite, row.name == L"Manufacturer" || row.name == L"SerialNumber");
    }
}

}  // namespace
