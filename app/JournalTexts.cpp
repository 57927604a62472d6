#include "JournalTexts.h"

#include <algorithm>

#include "DeviceKinds.h"
#include "EepromFields.h"
#include "JournalStore.h"
#include "RowTables.h"
#include "Utf8.h"

namespace {

// The journal's own words (ids, field names, device kinds) are UTF-8 as its JSON lines hold them.
std::wstring JournalWord(const std::string& word) {
    return FromUtf8(word);
}

// Widens each candidate before comparing, because the rows carry their names as wide text while
// DifferingFields returns narrow ones.
bool Contains(const std::vector<std::string>& names, const std::wstring& name) {
    return std::any_of(names.begin(), names.end(), [&name](const std::string& candidate) {
        return FromUtf8(candidate) == name;
    });
}

}  // namespace

std::wstring JournalActionText(JournalAction action) {
    return action == JournalAction::Restore ? L"Zur\u00FCckschreiben" : L"Umschreiben";
}

namespace {

struct JournalOutcomeRow {
    JournalOutcome outcome;
    JournalOutcomeWords words;
};

// clang-format off
constexpr JournalOutcomeRow kJournalOutcomeWords[] = {
    {JournalOutcome::Checked, {L"gepr\u00FCft", L"geschrieben und gepr\u00FCft", false}},
    {JournalOutcome::ReadBackDiffers,
     {L"abweichend: ", L"zur\u00FCckgelesen abweichend: ", true}},
    {JournalOutcome::ReadBackFailed,
     {L"Zur\u00FCcklesen fehlgeschlagen", L"geschrieben, Zur\u00FCcklesen fehlgeschlagen", false}},
    {JournalOutcome::ProgramFailed,
     {L"Programmieren fehlgeschlagen", L"Schreiben fehlgeschlagen", false}},
};
constexpr JournalOutcomeWords kUnfinishedWords = {
    L"unvollendet", L"unvollendet (Programm w\u00E4hrend des Schreibens beendet)", false};
// clang-format on

// The enumeration's last outcome, by a switch without a default: an outcome added to it stops
// the build here (-Werror=switch) until the table above has its row.
consteval JournalOutcome LastJournalOutcome() {
    switch (JournalOutcome{}) {
        case JournalOutcome::Checked:
        case JournalOutcome::ReadBackDiffers:
        case JournalOutcome::ReadBackFailed:
        case JournalOutcome::ProgramFailed:
            break;
    }
    return JournalOutcome::ProgramFailed;
}

static_assert(OneRowPerValue(kJournalOutcomeWords,
                             static_cast<std::size_t>(LastJournalOutcome()) + 1,
                             [](const JournalOutcomeRow& row) { return row.outcome; }),
              "one row per outcome, in the enumeration's order");

}  // namespace

const JournalOutcomeWords& JournalOutcomeWordsOf(const JournalRecord& record) {
    if (!record.outcome) return kUnfinishedWords;
    return kJournalOutcomeWords[static_cast<std::size_t>(record.outcome->outcome)].words;
}

std::wstring JournalOutcomeText(const JournalRecord& record) {
    const JournalOutcomeWords& words = JournalOutcomeWordsOf(record);
    return words.namesFields ? words.column + JournalDifferingFieldsText(record) : words.column;
}

std::wstring JournalDifferingFieldsText(const JournalRecord& record) {
    std::wstring fields;
    if (!record.outcome) return fields;
    for (const std::string& field : record.outcome->differingFields)
        fields += (fields.empty() ? L"" : L", ") + JournalWord(field);
    return fields;
}

bool JournalNeedsAttention(const JournalRecord& record) {
    return !record.outcome || record.outcome->outcome != JournalOutcome::Checked;
}

bool JournalCanBeUndone(const JournalRecord& record) {
    return !record.entry.readUnknown;
}

std::wstring JournalDeviceText(const std::string& deviceKind) {
    // The table is searched first, so "none" and the raw word apply only when no kind has this
    // report name.
    for (const DeviceKind& kind : kDeviceKinds)
        if (deviceKind == kind.reportName) return JournalWord(kind.requiredDescription);
    if (deviceKind == "none") return L"kein Ger\u00E4t erkannt";
    return JournalWord(deviceKind);
}

std::wstring JournalPortText(const PortName& port) {
    return port.IsEmpty() ? L"\u2013" : port.WideText();
}

std::vector<JournalFieldRow> JournalEntryFields(const JournalRecord& record,
                                                const IAnsiCodec& codec) {
    const JournalEntry& entry = record.entry;
    // Null both without an outcome and with an outcome that holds no read-back. It points into
    // `record` and copies nothing.
    const EepromRecord* readBack =
        record.outcome && record.outcome->readBack ? &*record.outcome->readBack : nullptr;
    // Compared byte for byte, not as decoded text: two different bytes may decode alike.
    const std::vector<std::string> changed = DifferingFields(entry.read, entry.write);
    // Measured against the written record, not the one read before. Without a read-back the list
    // is empty, so readBackDiffers stays false in every row.
    const std::vector<std::string> differing =
        readBack ? DifferingFields(entry.write, *readBack) : std::vector<std::string>{};

    const std::vector<EepromField> read = FieldsOf(SnapshotOfRecord(codec, entry.read));
    const std::vector<EepromField> written = FieldsOf(SnapshotOfRecord(codec, entry.write));
    std::vector<EepromField> back;
    if (readBack) back = FieldsOf(SnapshotOfRecord(codec, *readBack));

    std::vector<JournalFieldRow> rows;
    rows.reserve(read.size());
    // Rows are paired by position and take their name from `read`, so FieldsOf must give the same
    // field order for each record. Where `back` is shorter or empty, the cell stays without a
    // value, which differs from an empty text.
    for (std::size_t at = 0; at < read.size() && at < written.size(); ++at) {
        JournalFieldRow row;
        row.name = read[at].name;
        row.read = read[at].value;
        row.written = written[at].value;
        if (at < back.size()) row.readBack = back[at].value;
        row.changedByWrite = Contains(changed, row.name);
        row.readBackDiffers = Contains(differing, row.name);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::wstring JournalFilePath(const std::wstring& folder) {
    if (folder.empty()) return kJournalFileName;
    // One backslash anywhere decides: "C:\data/logs" gets a backslash, while "data/logs" and a
    // bare "logs" get a slash.
    const wchar_t separator = folder.find(L'\\') != std::wstring::npos ? L'\\' : L'/';
    const wchar_t last = folder.back();
    // A folder that already ends in either separator gets no second one.
    if (last == L'\\' || last == L'/') return folder + kJournalFileName;
    return folder + separator + kJournalFileName;
}

std::wstring JournalSkippedLinesText(const std::wstring& file, std::size_t skipped) {
    const std::wstring lines =
        skipped == 1 ? L"wurde 1 besch\u00E4digte Zeile"
                     : L"wurden " + std::to_wstring(skipped) + L" besch\u00E4digte Zeilen";
    return L"Im Protokoll \"" + file + L"\" " + lines + L" \u00FCbersprungen.";
}
