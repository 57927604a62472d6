// The journal as CSV, read back by a parser of its own: a byte order mark, CRLF rows of equal
// width, every entry's values in their columns, and whatever bytes a converter held kept in one
// cell and never read by a spreadsheet as a formula.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "FtStatusCodes.h"
#include "JournalCsv.h"
#include "TestPortNames.h"

namespace {

using CsvCells = std::vector<std::string>;

// RFC 4180 with ';' between cells: quoted cells may hold ';', '"' doubled, CR and LF; every row
// ends in CRLF. Nothing when the text is not such a file.
std::optional<std::vector<CsvCells>> ParseCsvRows(std::string_view text) {
    // `cell` and `row` hold what is not finished yet. A turn of the loop takes a quoted part if
    // one starts here, then one separator, line end or plain character. So `a;"b;c"` followed by
    // CRLF becomes one row with the cells `a` and `b;c`. An empty text gives an empty list of
    // rows, which is not the same as nothing.
    std::vector<CsvCells> rows;
    CsvCells row;
    std::string cell;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '"') {
            // A quote may open a quoted part only while the cell is still empty; after `ab` it
            // makes the text invalid.
            if (!cell.empty()) return std::nullopt;
            // The loop head has no end condition because running out of text inside quotes is an
            // error, handled in the body. The first `++at` skips the opening quote.
            for (++at;; ++at) {
                if (at >= text.size()) return std::nullopt;
                if (text[at] == '"') {
                    // One character of lookahead tells a doubled quote from the closing one. For a
                    // pair, this `++at` and the loop's own step together pass both characters, and
                    // a single quote goes into the cell.
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        cell.push_back('"');
                        ++at;
                        continue;
                    }
                    // Passes the closing quote, so that the code below sees the separator or the
                    // line end that follows it.
                    ++at;
                    break;
                }
                cell.push_back(text[at]);
            }
        }
        if (at >= text.size()) return std::nullopt;  // a row without its CRLF
        const char next = text[at];
        if (next == ';') {
            row.push_back(std::move(cell));
            // A string that was moved from is valid but its content is unspecified, so it has to
            // be cleared before the next cell is collected in it. The same holds for `row` below.
            cell.clear();
            ++at;
        } else if (next == '\r') {
            // The range check comes first, so a CR at the very end of the text is refused without
            // reading past it.
            if (at + 1 >= text.size() || text[at + 1] != '\n') return std::nullopt;
            // The last cell of a row has no separator after it, so the line end has to store it. A
            // row `a;` therefore has two cells, the second one empty.
            row.push_back(std::move(cell));
            cell.clear();
            rows.push_back(std::move(row));
            row.clear();
            at += 2;
        } else if (next == '\n' || next == '"') {
            return std::nullopt;  // a bare LF, or a quote inside an unquoted cell
        } else {
            cell.push_back(next);
            ++at;
        }
    }
    return rows;
}

// The CSV as handed out, piece by piece.
struct CsvFile {
    std::string text;
    // Kept beside the joined text because the joined text no longer shows where one piece ended
    // and the next began.
    std::vector<std::string> pieces;
};

// Runs the writer with a callback that collects each piece twice, once joined to the text and once
// alone. Both are copies, since a string_view owns nothing and the bytes behind it need not
// outlive the callback.
CsvFile WrittenCsv(const std::vector<JournalRecord>& records) {
    CsvFile file;
    WriteJournalCsv(records, CLatin1Codec(), [&file](std::string_view piece) {
        file.text.append(piece);
        file.pieces.emplace_back(piece);
    });
    return file;
}

EepromRecord CsvRecord(std::string serial, std::string description) {
    EepromRecord record;
    record.manufacturer = "FTDI";
    record.manufacturerId = "FT";
    record.description = std::move(description);
    record.serialNumber = std::move(serial);
    record.fields[Ft232rField::VendorId] = 0x0403;
    record.fields[Ft232rField::ProductId] = 0x6001;
    record.fields[Ft232rField::MaxPower] = 90;
    return record;
}

// Gives each entry the same values, so that a journal row differs from its neighbours only where
// CsvJournal changes it. Passing no outcome leaves the optional empty, which stands for a write
// that was never finished.
JournalRecord CsvEntry(std::string id, JournalAction action,
                       std::optional<JournalOutcome> outcome) {
    JournalRecord record;
    JournalEntry& entry = record.entry;
    entry.id = std::move(id);
    entry.time = "2026-12-17T12:25:30.123Z";
    entry.program = "pelvaro.exe";
    entry.version = "1.0.0";
    entry.action = action;
    entry.converterIndex = 2;
    entry.port = Com(51);
    // The leading zeros matter: the CSV is expected to show all eight hexadecimal digits,
    // `0x00c0ffee`.
    entry.chipId = 0x00C0FFEE;
    entry.deviceKind = "stick";
    entry.read = CsvRecord("FT5K2M8A", "FT232R USB UART");
    entry.write = CsvRecord("QV5K2M8A", "Norvalt USB-Stick");
    entry.write.manufacturer = "Quarnefeld";
    entry.write.manufacturerId = "QV";
    if (outcome) {
        // The outcome must exist before its members can be set through the arrow.
        record.outcome.emplace();
        record.outcome->entryId = entry.id;
        record.outcome->outcome = *outcome;
        // A checked write read back just what was written. With another outcome the read-back
        // stays empty unless the caller fills it, and its columns are then expected to be empty.
        if (*outcome == JournalOutcome::Checked) record.outcome->readBack = entry.write;
    }
    return record;
}

// The five kinds of entry, and one whose converter held bytes a spreadsheet must take as text.
std::vector<JournalRecord> CsvJournal() {
    std::vector<JournalRecord> records;
    records.push_back(CsvEntry("e1", JournalAction::Rewrite, JournalOutcome::Checked));

    JournalRecord restore = CsvEntry("e2", JournalAction::Restore, JournalOutcome::Checked);
    std::swap(restore.entry.read, restore.entry.write);
    restore.outcome->readBack = restore.entry.write;
    restore.entry.restores = "e1";
    restore.entry.port = PortName();
    restore.entry.chipId.reset();
    restore.entry.deviceKind = "none";
    records.push_back(restore);

    JournalRecord failed = CsvEntry("e3", JournalAction::Rewrite, JournalOutcome::ProgramFailed);
    failed.outcome->status = ft_status::kEepromWriteFailed;
    failed.entry.deviceKind = "handUnit";
    records.push_back(failed);

    records.push_back(CsvEntry("e4", JournalAction::Rewrite, std::nullopt));

    JournalRecord differs = CsvEntry("e5", JournalAction::Rewrite, JournalOutcome::ReadBackDiffers);
    differs.outcome->differingFields = {"Description", "Cbus0"};
    differs.outcome->readBack = differs.entry.write;
    differs.outcome->readBack->description = "Norvalt";
    differs.outcome->readBack->fields[Ft232rField::Cbus0] = 9;
    records.push_back(differs);

    JournalRecord hostile = CsvEntry("+e6", JournalAction::Rewrite, JournalOutcome::Checked);
    hostile.entry.port = NamedPort("=1+1");
    hostile.entry.deviceKind = "-kind";
    hostile.entry.read.manufacturer = "=cmd";
    hostile.entry.read.manufacturerId = "F\xE4";
    hostile.entry.read.description = "a;b\"c\nd";
    hostile.entry.read.serialNumber = "-1";
    hostile.entry.write.manufacturer = "@home";
    hostile.entry.write.manufacturerId = "\tQV";
    hostile.entry.write.description = "\rNorvalt";
    hostile.outcome->readBack = hostile.entry.write;
    // A spreadsheet that splits on commas, or on any other separator, sees these parts.
    hostile.outcome->readBack->description = "USB,=2+3*7,x";
    hostile.outcome->readBack->manufacturer = "a\n-1;+2\t@3\r=4";
    records.push_back(hostile);
    return records;
}

// A name that is not in the header fails the test without ending it, and the result is then the
// header's size. The callers index with at(), which throws for that value instead of reading past
// the row.
std::size_t CsvColumn(const CsvCells& header, const std::string& name) {
    const auto found = std::find(header.begin(), header.end(), name);
    EXPECT_NE(found, header.end()) << name;
    return static_cast<std::size_t>(found - header.begin());
}

TEST(JournalCsv, AByteOrderMarkThenAHeaderAndARowPerEntryOfEqualWidth) {
    const std::vector<JournalRecord> records = CsvJournal();
    const CsvFile file = WrittenCsv(records);
    ASSERT_EQ(file.text.substr(0, 3), "\xEF\xBB\xBF");
    const std::optional<std::vector<CsvCells>> rows = ParseCsvRows(file.text.substr(3));
    ASSERT_TRUE(rows.has_value()) << file.text;
    ASSERT_EQ(rows->size(), 1 + records.size());
    const CsvCells& header = rows->front();
    // Thirteen of the entry, then the four strings and 25 FT232R fields of each of three records.
    ASSERT_EQ(header.size(), 13u + 3u * 29u);
    const CsvCells first = {"Eintrag", "Zeit (UTC)",        "Programm",      "Version",
                            "Aktion",  "Stellt wieder her", "Wandler-Index", "Port",
                            "Chip-ID", "Ger\xC3\xA4t",      "Ergebnis",      "Abweichende Felder",
                            "Status"};
    EXPECT_EQ(CsvCells(header.begin(), header.begin() + 13), first);
    EXPECT_EQ(header[13], "gelesen Manufacturer");
    EXPECT_EQ(header[13 + 28], "gelesen RIsD2XX");
    EXPECT_EQ(header[13 + 29], "geschrieben Manufacturer");
    EXPECT_EQ(header[13 + 58],
              "zur\xC3\xBC"
              "ckgelesen Manufacturer");
    EXPECT_EQ(header.back(),
              "zur\xC3\xBC"
              "ckgelesen RIsD2XX");
    for (std::size_t row = 1; row < rows->size(); ++row)
        EXPECT_EQ((*rows)[row].size(), header.size()) << row;

    // Handed out a row at a time, the byte order mark with the header.
    ASSERT_EQ(file.pieces.size(), 1 + records.size());
    EXPECT_EQ(file.pieces.front().substr(0, 13),
              "\xEF\xBB\xBF"
              "\"Eintrag\";");
    for (const std::string& piece : file.pieces) EXPECT_EQ(piece.substr(piece.size() - 2), "\r\n");

    // An empty journal: the header alone.
    const CsvFile empty = WrittenCsv({});
    EXPECT_EQ(empty.text, file.pieces.front());
}

// Looks cells up by column name, so that a failure names the entry and the column. The rows cover
// a finished write, a restore, a failed one, an unfinished one and one that read back differently.
TEST(JournalCsv, EachEntryHasItsValuesInTheirColumns) {
    const CsvFile file = WrittenCsv(CsvJournal());
    const std::optional<std::vector<CsvCells>> rows = ParseCsvRows(file.text.substr(3));
    ASSERT_TRUE(rows.has_value()) << file.text;
    const struct {
        std::size_t row;  // 1: the first entry
        const char* column;
        std::string value;
    } cases[] = {
        {1, "Eintrag", "e1"},
        {1, "Zeit (UTC)", "2026-12-17T12:25:30.123Z"},
        {1, "Programm", "pelvaro.exe"},
        {1, "Version", "1.0.0"},
        {1, "Aktion", "Umschreiben"},
        {1, "Stellt wieder her", ""},
        {1, "Wandler-Index", "2"},
        {1, "Port", "COM51"},
        {1, "Chip-ID", "0x00c0ffee"},
        {1, "Ger\xC3\xA4t", "Norvalt USB-Stick"},
        {1, "Ergebnis",
         "gepr\xC3\xBC"
         "ft"},
        {1, "Abweichende Felder", ""},
        {1, "Status", ""},
        {1, "gelesen SerialNumber", "FT5K2M8A"},
        {1, "geschrieben SerialNumber", "QV5K2M8A"},
        {1,
         "zur\xC3\xBC"
         "ckgelesen SerialNumber",
         "QV5K2M8A"},
        {1, "gelesen VendorId", "1027"},
        {1,
         "zur\xC3\xBC"
         "ckgelesen MaxPower",
         "90"},
        {2, "Aktion",
         "Zur\xC3\xBC"
         "ckschreiben"},
        {2, "Stellt wieder her", "e1"},
        {2, "Port", ""},
        {2, "Chip-ID", ""},
        {2, "Ger\xC3\xA4t", "kein Ger\xC3\xA4t erkannt"},
        {2, "geschrieben SerialNumber", "FT5K2M8A"},
        {3, "Ergebnis", "Programmieren fehlgeschlagen"},
        {3, "Status", "12 FT_EEPROM_WRITE_FAILED"},
        {3, "Ger\xC3\xA4t", "Norvalt Tastkonsole"},
        {3, "geschrieben Description", "Norvalt USB-Stick"},
        {3,
         "zur\xC3\xBC"
         "ckgelesen Description",
         ""},
        {3,
         "zur\xC3\xBC"
         "ckgelesen VendorId",
         ""},
        {4, "Ergebnis", "unvollendet"},
        {4, "Status", ""},
        {4,
         "zur\xC3\xBC"
         "ckgelesen SerialNumber",
         ""},
        {5, "Ergebnis", "abweichend: Description, Cbus0"},
        {5, "Abweichende Felder", "Description, Cbus0"},
        {5,
         "zur\xC3\xBC"
         "ckgelesen Description",
         "Norvalt"},
        {5,
         "zur\xC3\xBC"
         "ckgelesen Cbus0",
         "9"},
        {5, "geschrieben Cbus0", "0"},
    };
    const CsvCells& header = rows->front();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " " + c.column);
        // The value is compared after parsing, so quoting is already undone here and an empty
        // string means an empty cell.
        EXPECT_EQ((*rows)[c.row].at(CsvColumn(header, c.column)), c.value);
    }
}

TEST(JournalCsv, AConvertersBytesStayInTheirCellAndAreNeverAFormula) {
    const CsvFile file = WrittenCsv(CsvJournal());
    const std::optional<std::vector<CsvCells>> rows = ParseCsvRows(file.text.substr(3));
    ASSERT_TRUE(rows.has_value()) << file.text;
    const CsvCells& header = rows->front();
    const CsvCells& hostile = rows->back();
    const std::pair<const char*, std::string> cases[] = {
        {"Eintrag", "'+e6"},
        {"Port", "'=1+1"},
        {"Ger\xC3\xA4t", "'-kind"},
        {"gelesen Manufacturer", "'=cmd"},
        {"gelesen ManufacturerId", "F\xC3\xA4"},  // the byte 0xE4 as Latin-1, in UTF-8
        {"gelesen Description", "a;b\"c\nd"},
        {"gelesen SerialNumber", "'-1"},
        {"geschrieben Manufacturer", "'@home"},
        {"geschrieben ManufacturerId", "'\tQV"},
        {"geschrieben Description", "'\rNorvalt"},
        {"zur\xC3\xBC"
         "ckgelesen Description",
         "USB,'=2+3*7,x"},
        {"zur\xC3\xBC"
         "ckgelesen Manufacturer",
         "a\n'-1;'+2\t'@3\r'=4"},
        {"geschrieben SerialNumber", "QV5K2M8A"},
    };
    for (const auto& [column, value] : cases)
        EXPECT_EQ(hostile.at(CsvColumn(header, column)), value) << column;
    // Every cell holding text in quotes, a quote in it doubled; numbers and empty cells bare.
    EXPECT_NE(file.text.find(";\"a;b\"\"c\nd\";"), std::string::npos);
    EXPECT_NE(file.text.find(";\"'\rNorvalt\";"), std::string::npos);
    EXPECT_NE(file.text.find(";\"'=cmd\";"), std::string::npos);
    EXPECT_NE(file.text.find(";\"USB,'=2+3*7,x\";"), std::string::npos);
    EXPECT_NE(file.text.find("\r\n\"e1\";\"2026-12-17T12:25:30.123Z\";\"pelvaro.exe\";\"1.0.0\";"
                             "\"Umschreiben\";;2;\"COM51\";\"0x00c0ffee\";"),
              std::string::npos);
}

// Whatever a spreadsheet splits the file at (its comma, semicolon, tab or line break, heeding the
// quotes or not), no part begins like a formula: each one that would has the apostrophe.
TEST(JournalCsv, NoPartOfTheFileBeginsLikeAFormulaWhereverASpreadsheetSplitsIt) {
    const std::string text = WrittenCsv(CsvJournal()).text.substr(3);
    std::size_t parts = 0;
    std::size_t begin = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at < text.size() && std::string_view(",;\t\r\n").find(text[at]) == std::string::npos)
            continue;
        std::string_view part = std::string_view(text).substr(begin, at - begin);
        if (!part.empty() && part.front() == '"') part.remove_prefix(1);
        EXPECT_TRUE(part.empty() ||
                    std::string_view("=+-@").find(part.front()) == std::string::npos)
            << part;
        ++parts;
        begin = at + 1;
    }
    EXPECT_GT(parts, 6u * 100u);
}

}  // namespace
