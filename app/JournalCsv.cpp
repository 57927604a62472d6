#include "JournalCsv.h"

#include <string>

#include "EepromFields.h"
#include "FtStatusCodes.h"
#include "JournalTexts.h"
#include "Utf8.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kRowEnd = "\r\n";

// A spreadsheet takes a cell, or any part of it it splits off, beginning with one of these for a
// formula; the apostrophe makes it text again and is not shown.
constexpr std::wstring_view kFormulaStarts = L"=+-@\t\r";
// Where a spreadsheet may split a cell, whatever separator the file declares: one that splits on
// commas ignores our quotes and takes `USB,=2+3*7,x` for three cells.
constexpr std::wstring_view kSplitters = L",;\t\r\n";

// Text the file or a converter gave: an apostrophe before each part that would begin like a
// formula, at the cell's start and after any character a spreadsheet may split at.
std::wstring GuardedText(std::wstring_view text) {
    std::wstring guarded;
    guarded.reserve(text.size());
    bool partStarts = true;
    for (const wchar_t character : text) {
        if (partStarts && kFormulaStarts.find(character) != std::wstring_view::npos)
            guarded.push_back(L'\'');
        guarded.push_back(character);
        partStarts = kSplitters.find(character) != std::wstring_view::npos;
    }
    return guarded;
}

// Every cell that holds text is put in double quotes (RFC 4180, a quote inside doubled), so
// separators and line breaks in it stay in it; numbers and empty cells stand bare, so a
// spreadsheet takes the numbers as numbers.
class CsvRow {
public:
    // Text the file or a converter gave: guarded against being read as a formula.
    void Text(const std::wstring& text) { Add(GuardedText(text)); }
    // Our own words: quoted as they are.
    void Words(const std::wstring& text) { Add(text); }
    // A number in decimal, or nothing.
    void Number(const std::wstring& digits) {
        if (m_cells++ != 0) m_line.push_back(';');
        m_line += ToUtf8(digits);
    }

    std::string Line() const { return m_line + std::string(kRowEnd); }

private:
    void Add(const std::wstring& text) {
        if (m_cells++ != 0) m_line.push_back(';');
        if (text.empty()) return;
        m_line.push_back('"');
        for (const char character : ToUtf8(text)) {
            if (character == '"') m_line.push_back('"');
            m_line.push_back(character);
        }
        m_line.push_back('"');
    }

    std::string m_line;
    std::size_t m_cells = 0;
};

// The journal's own words (ids, times, field names) are UTF-8 as its JSON lines hold them.
std::wstring Word(const std::string& utf8) {
    return FromUtf8(utf8);
}

std::wstring StatusText(const JournalRecord& record) {
    if (!record.outcome || !record.outcome->status) return L"";
    const FtStatus status = *record.outcome->status;
    return std::to_wstring(status) + L" " + Word(FtStatusName(status));
}

std::string HeaderLine(const std::vector<EepromField>& fields, bool withStation) {
    CsvRow row;
    if (withStation) row.Words(L"Station");
    for (const wchar_t* name : {L"Eintrag", L"Zeit (UTC)", L"Programm", L"Version", L"Aktion",
                                L"Stellt wieder her", L"Wandler-Index", L"Port", L"Chip-ID",
                                L"Ger\u00E4t", L"Ergebnis", L"Abweichende Felder", L"Status"})
        row.Words(name);
    for (const wchar_t* prefix : {L"gelesen ", L"geschrieben ", L"zur\u00FCckgelesen "})
        for (const EepromField& field : fields) row.Words(prefix + field.name);
    return row.Line();
}

// `fields`: which of the record's fields are text, in the order of FieldsOf.
std::string EntryLine(const JournalRecord& record, const IAnsiCodec& codec,
                      const std::vector<EepromField>& fields, const std::string* station) {
    const JournalEntry& entry = record.entry;
    CsvRow row;
    if (station != nullptr) row.Text(Word(*station));
    row.Text(Word(entry.id));
    row.Text(Word(entry.time));
    row.Text(Word(entry.program));
    row.Text(Word(entry.version));
    row.Words(JournalActionText(entry.action));
    row.Text(Word(entry.restores));
    row.Number(std::to_wstring(entry.converterIndex));
    row.Text(entry.port.WideText());
    row.Text(entry.chipId ? Word(ChipIdText(*entry.chipId)) : L"");
    row.Text(JournalDeviceText(entry.deviceKind));
    row.Text(JournalOutcomeText(record));
    row.Text(JournalDifferingFieldsText(record));
    row.Text(StatusText(record));

    const std::vector<JournalFieldRow> values = JournalEntryFields(record, codec);
    const auto add = [&row, &fields](std::size_t at, const std::wstring& value) {
        if (at < fields.size() && fields[at].isText) {
            row.Text(value);
        } else {
            row.Number(value);
        }
    };
    for (std::size_t at = 0; at < values.size(); ++at) add(at, values[at].read);
    for (std::size_t at = 0; at < values.size(); ++at) add(at, values[at].written);
    for (std::size_t at = 0; at < values.size(); ++at) add(at, values[at].readBack.value_or(L""));
    return row.Line();
}

}  // namespace

void WriteJournalCsv(const std::vector<JournalRecord>& records, const IAnsiCodec& codec,
                     const std::function<void(std::string_view)>& write,
                     const std::vector<std::string>* stations) {
    // The fields' names and kinds; every record has the same.
    const std::vector<EepromField> fields = FieldsOf(EepromSnapshot{});
    write(std::string(kByteOrderMark) + HeaderLine(fields, stations != nullptr));
    for (std::size_t at = 0; at < records.size(); ++at)
        write(EntryLine(records[at], codec, fields,
                        stations != nullptr && at < stations->size() ? &(*stations)[at] : nullptr));
}
