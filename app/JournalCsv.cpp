#include "JournalCsv.h"

#include <string>

#include "EepromFields.h"
#include "FtStatusCodes.h"
#include "JournalTexts.h"
#include "Utf8.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kRowEnd = "\r\n";

// A spreadsheet takes a cell beginning so for a formula; the apostrophe makes it text again and
// is not shown. Only cells whose text comes from a converter, a port or the journal need it.
bool StartsLikeAFormula(std::wstring_view text) {
    return !text.empty() &&
           std::wstring_view(L"=+-@\t\r").find(text.front()) != std::wstring_view::npos;
}

class CsvRow {
public:
    // Text the file or a converter gave: guarded against being read as a formula.
    void Text(const std::wstring& text) { Add(StartsLikeAFormula(text) ? L"'" + text : text); }
    // Our own words and numbers: as they are.
    void Plain(const std::wstring& text) { Add(text); }

    std::string Line() const { return m_line + std::string(kRowEnd); }

private:
    void Add(const std::wstring& text) {
        if (m_cells++ != 0) m_line.push_back(';');
        const std::string cell = ToUtf8(text);
        if (cell.find_first_of(";\"\r\n") == std::string::npos) {
            m_line += cell;
            return;
        }
        m_line.push_back('"');
        for (const char character : cell) {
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

std::string HeaderLine(const std::vector<EepromField>& fields) {
    CsvRow row;
    for (const wchar_t* name : {L"Eintrag", L"Zeit (UTC)", L"Programm", L"Version", L"Aktion",
                                L"Stellt wieder her", L"Wandler-Index", L"Port", L"Chip-ID",
                                L"Ger\u00E4t", L"Ergebnis", L"Abweichende Felder", L"Status"})
        row.Plain(name);
    for (const wchar_t* prefix : {L"gelesen ", L"geschrieben ", L"zur\u00FCckgelesen "})
        for (const EepromField& field : fields) row.Plain(prefix + field.name);
    return row.Line();
}

// `fields`: which of the record's fields are text, in the order of FieldsOf.
std::string EntryLine(const JournalRecord& record, const IAnsiCodec& codec,
                      const std::vector<EepromField>& fields) {
    const JournalEntry& entry = record.entry;
    CsvRow row;
    row.Text(Word(entry.id));
    row.Text(Word(entry.time));
    row.Text(Word(entry.program));
    row.Text(Word(entry.version));
    row.Plain(JournalActionText(entry.action));
    row.Text(Word(entry.restores));
    row.Text(std::to_wstring(entry.converterIndex));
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
            row.Plain(value);
        }
    };
    for (std::size_t at = 0; at < values.size(); ++at) add(at, values[at].read);
    for (std::size_t at = 0; at < values.size(); ++at) add(at, values[at].written);
    for (std::size_t at = 0; at < values.size(); ++at) add(at, values[at].readBack.value_or(L""));
    return row.Line();
}

}  // namespace

void WriteJournalCsv(const std::vector<JournalRecord>& records, const IAnsiCodec& codec,
                     const std::function<void(std::string_view)>& write) {
    // The fields' names and kinds; every record has the same.
    const std::vector<EepromField> fields = FieldsOf(EepromSnapshot{});
    write(std::string(kByteOrderMark) + HeaderLine(fields));
    for (const JournalRecord& record : records) write(EntryLine(record, codec, fields));
}
