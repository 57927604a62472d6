/*
 * Renders journal records as an aligned text table or as JSON. Both forms walk the records in the
 * order given, without sorting, and pair each one with the station at the same position when a
 * station list is passed. Converter strings are decoded with the codec in both. The table then
 * makes outside text visible for the console, while the JSON takes the values without those
 * escapes.
 */
#include "JournalReport.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "ControlEscape.h"
#include "JournalTexts.h"
#include "Report.h"
#include "ReportJson.h"
#include "Utf8.h"

namespace {

using nlohmann::ordered_json;

// The journal's words (ids, times, kinds) as the file holds them, in UTF-8, shown visibly: the
// file may hold anything.
std::wstring Shown(const std::string& utf8) {
    return VisibleText(FromUtf8(utf8));
}

// Only the list of differing fields is escaped, as it is built from the record; the sentence is
// used as the word table gives it.
std::wstring OutcomeText(const JournalRecord& record) {
    const JournalOutcomeWords& words = JournalOutcomeWordsOf(record);
    return words.namesFields ? words.sentence + VisibleText(JournalDifferingFieldsText(record))
                             : words.sentence;
}

// The comparison protects the unsigned subtraction: a text longer than `width` would otherwise
// wrap round to a huge count. Such a text comes back unchanged, and six characters at width 8 get
// two spaces.
std::wstring Padded(const std::wstring& text, std::size_t width) {
    return text + std::wstring(width > text.size() ? width - text.size() : 0, L' ');
}

}  // namespace

std::wstring JournalTable(const std::vector<JournalRecord>& records, const IAnsiCodec& codec,
                          const std::wstring& folder, const std::vector<std::string>* stations) {
    std::wstring text = L"Protokoll: " + VisibleText(folder) + L"\n";
    if (records.empty()) return text + L"Keine Eintr\u00E4ge.\n";
    using Row = std::vector<std::wstring>;
    // The headings are an ordinary first row, so they count towards the column widths and are
    // printed by the same loop as the entries.
    std::vector<Row> rows = {{L"Zeit (UTC)", L"Aktion", L"Serial vorher", L"Serial nachher",
                              L"Ger\u00E4t", L"Chip-ID", L"Ergebnis", L"Eintrag"}};
    // The station goes second, right after the time. The entry rows below must insert theirs at
    // the same place, or headings and cells would no longer match.
    if (stations != nullptr) rows.front().insert(rows.front().begin() + 1, L"Station");
    for (std::size_t at = 0; at < records.size(); ++at) {
        const JournalRecord& record = records[at];
        const JournalEntry& entry = record.entry;
        rows.push_back(
            {Shown(entry.time), entry.action == JournalAction::Restore ? L"zur\u00FCck" : L"setzen",
             VisibleText(codec.Decode(entry.read.serialNumber)),
             VisibleText(codec.Decode(entry.write.serialNumber)), Shown(entry.deviceKind),
             entry.chipId ? FromUtf8(ChipIdText(*entry.chipId)) : L"-", OutcomeText(record),
             Shown(entry.id)});
        // A station list shorter than the records gives an empty cell, but the cell is still
        // inserted so that the row keeps as many columns as the heading.
        if (stations != nullptr)
            rows.back().insert(rows.back().begin() + 1,
                               at < stations->size() ? Shown((*stations)[at]) : L"");
    }
    // Sized from the heading row, so no row may have more cells than it. Widths are measured on
    // the escaped text: an ESC counts as the four characters of `\x1b`.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const Row& row : rows)
        for (std::size_t column = 0; column < row.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    for (const Row& row : rows) {
        // The last column is not padded, which avoids trailing spaces; the others get two spaces
        // beyond their widest cell.
        for (std::size_t column = 0; column < row.size(); ++column)
            text += column + 1 == row.size() ? row[column]
                                             : Padded(row[column], widths[column]) + L"  ";
        text += L"\n";
    }
    return text;
}

std::string JournalJson(const std::vector<JournalRecord>& records, const IAnsiCodec& codec,
                        const std::wstring& folder, const std::vector<std::string>* stations) {
    // ordered_json keeps the order of insertion, so the order of the assignments below is the
    // order of the keys in the output.
    ordered_json json;
    json["formatVersion"] = kJournalReportFormatVersion;
    json["command"] = "protokoll";
    json["folder"] = ToUtf8(folder);
    ordered_json entries = ordered_json::array();
    for (std::size_t at = 0; at < records.size(); ++at) {
        const JournalRecord& record = records[at];
        const JournalEntry& entry = record.entry;
        ordered_json item;
        // Without a station list the key is left out altogether; with a list that is too short it
        // is an empty string.
        if (stations != nullptr)
            item["station"] = at < stations->size() ? (*stations)[at] : std::string();
        item["id"] = entry.id;
        item["time"] = entry.time;
        item["program"] = entry.program;
        item["version"] = entry.version;
        item["action"] = entry.action == JournalAction::Restore ? "restore" : "rewrite";
        item["restores"] =
            entry.restores.empty() ? ordered_json(nullptr) : ordered_json(entry.restores);
        item["converterIndex"] = entry.converterIndex;
        AddPortJson(item, entry.port);
        item["deviceKind"] = entry.deviceKind;
        item["chipId"] =
            entry.chipId ? ordered_json(ChipIdText(*entry.chipId)) : ordered_json(nullptr);
        item["serialBefore"] = ToUtf8(codec.Decode(entry.read.serialNumber));
        item["serialAfter"] = ToUtf8(codec.Decode(entry.write.serialNumber));
        item["descriptionBefore"] = ToUtf8(codec.Decode(entry.read.description));
        item["descriptionAfter"] = ToUtf8(codec.Decode(entry.write.description));
        // True exactly when `outcome` below is null: the entry was begun but no outcome is
        // recorded for it.
        item["unfinished"] = !record.outcome.has_value();
        item["outcome"] = record.outcome ? ordered_json(JournalOutcomeName(record.outcome->outcome))
                                         : ordered_json(nullptr);
        // Every record in full, as the reader gives it back: what a restore would write.
        item["read"] = EepromJson(SnapshotOfRecord(codec, entry.read));
        item["write"] = EepromJson(SnapshotOfRecord(codec, entry.write));
        item["readBack"] = record.outcome && record.outcome->readBack
                               ? EepromJson(SnapshotOfRecord(codec, *record.outcome->readBack))
                               : ordered_json(nullptr);
        // Created before the check, so an unfinished entry gets an empty array here and not null.
        ordered_json fields = ordered_json::array();
        if (record.outcome)
            for (const std::string& field : record.outcome->differingFields)
                fields.push_back(field);
        item["differingFields"] = fields;
        entries.push_back(item);
    }
    json["entries"] = entries;
    return JsonOutput(json, 2) + "\n";
}
