#include "FileJournal.h"

#include <cstdio>
#include <map>
#include <random>

#include "JournalFormat.h"
#include "RecordBytes.h"

namespace {

std::string CompactTime(const std::string& utc) {
    std::string compact;
    for (const char character : utc)
        if (character != '-' && character != ':' && character != '.') compact.push_back(character);
    return compact;
}

bool SameRecord(const EepromRecord& a, const EepromRecord& b) {
    return RecordBytes(a) == RecordBytes(b);
}

bool ReadsBackAs(const std::string& line, const JournalEntry& entry) {
    std::optional<JournalLine> parsed = ParseJournalLine(line.substr(0, line.size() - 1));
    const auto* read = parsed ? std::get_if<JournalEntry>(&*parsed) : nullptr;
    return read != nullptr && read->id == entry.id && read->action == entry.action &&
           read->restores == (entry.action == JournalAction::Restore ? entry.restores : "") &&
           read->converterIndex == entry.converterIndex && read->port == entry.port &&
           read->chipId == entry.chipId && read->chipIdUsable == entry.chipIdUsable &&
           read->readUnknown == entry.readUnknown && read->deviceKind == entry.deviceKind &&
           SameRecord(read->read, entry.read) && SameRecord(read->write, entry.write);
}

}  // namespace

bool JournalQuery::Matches(const JournalEntry& entry) const {
    if (Everything()) return true;
    if (!entryId.empty() && entry.id == entryId) return true;
    for (const std::string& serial : serialNumbers)
        if (entry.read.serialNumber == serial || entry.write.serialNumber == serial) return true;
    return false;
}

CJournalReader::CJournalReader(JournalQuery query) : m_query(std::move(query)) {
    for (const std::string& serial : m_query.serialNumbers) {
        m_needles.push_back(std::make_unique<CTextSearch>(JournalHexText(serial)));
        m_needles.push_back(std::make_unique<CTextSearch>(JournalStringToken(serial)));
    }
    if (!m_query.entryId.empty())
        m_needles.push_back(std::make_unique<CTextSearch>(JournalStringToken(m_query.entryId)));
}

// The id an outcome line names, found without parsing the line; empty when it is not there in
// the form this program writes.
std::string_view CJournalReader::NamedEntry(std::string_view line) const {
    const std::size_t key = m_entryKey.In(line);
    if (key == std::string_view::npos) return {};
    const std::size_t start = key + m_entryKey.Size();
    const std::size_t end = line.find('"', start);
    if (end == std::string_view::npos) return {};
    return line.substr(start, end - start);
}

bool CJournalReader::MayMatch(std::string_view line) const {
    for (const auto& needle : m_needles)
        if (needle->In(line) != std::string_view::npos) return true;
    return false;
}

void CJournalReader::Line(std::string_view text) {
    // A cheap look first: most lines of a large journal are about other converters. It may let
    // through a line that then does not match, never hold back one this program wrote that does.
    if (!m_query.Everything()) {
        const std::string_view named = NamedEntry(text);
        const bool outcomeOfOurs = !named.empty() && m_byId.count(std::string(named)) != 0;
        if (!outcomeOfOurs && !MayMatch(text)) return;
    }
    const std::optional<JournalLine> line = ParseJournalLine(std::string(text));
    if (!line) {
        ++m_skipped;
        return;
    }
    if (const auto* entry = std::get_if<JournalEntry>(&*line)) {
        if (!m_query.Matches(*entry)) return;
        if (m_byId.count(entry->id) != 0) return;  // the first of a doubled id stands
        m_byId[entry->id] = m_records.size();
        m_records.push_back({*entry, std::nullopt});
        return;
    }
    const auto& outcome = std::get<JournalOutcomeLine>(*line);
    const auto found = m_byId.find(outcome.entryId);
    if (found == m_byId.end()) return;
    JournalRecord& record = m_records[found->second];
    if (record.outcome) return;
    record.outcome = outcome;
    if (outcome.readBackIsWrite) {
        record.outcome->readBack = record.entry.write;
        record.outcome->readBackIsWrite = false;
    }
}

std::vector<JournalRecord> CJournalReader::Take() {
    m_byId.clear();
    return std::move(m_records);
}

std::string UtcTimeText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto day = floor<days>(milliseconds);
    const year_month_day date{day};
    const hh_mm_ss clock{milliseconds - day};
    char text[32];
    std::snprintf(
        text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

CFileJournal::CFileJournal(IJournalStore& store, std::string program, std::string version,
                           Clock clock)
    : m_store(store),
      m_program(std::move(program)),
      m_version(std::move(version)),
      m_clock(std::move(clock)),
      m_processTag(std::random_device{}()) {}

bool CFileJournal::Append(JournalEntry& entry, std::wstring& problem) {
    entry.time = UtcTimeText(m_clock());
    entry.program = m_program;
    entry.version = m_version;
    char tag[32];
    std::snprintf(tag, sizeof(tag), "-%08x-%u", static_cast<unsigned>(m_processTag),
                  static_cast<unsigned>(++m_sequence));
    entry.id = CompactTime(entry.time) + tag;
    const std::string line = EntryLine(entry);
    // What a restore would read must be what is about to be written: an entry that would not
    // read back the same is no record, and nothing may be programmed on its strength.
    if (!ReadsBackAs(line, entry)) {
        problem = L"Der Protokolleintrag lie\u00DFe sich nicht unver\u00E4ndert wieder lesen.";
        return false;
    }
    return m_store.AppendLine(line, problem);
}

bool CFileJournal::AppendOutcome(JournalOutcomeLine& outcome, std::wstring& problem) {
    outcome.time = UtcTimeText(m_clock());
    return m_store.AppendLine(OutcomeLine(outcome), problem);
}

bool CFileJournal::Read(const JournalQuery& query, JournalContents& contents,
                        std::wstring& problem) const {
    CJournalReader reader(query);
    // A line may be split between two pieces: its start waits here for the rest. A damaged file
    // may hold a "line" of any length; past kLongestLine it is no line of ours and is dropped up
    // to its end, so memory stays bounded whatever the file holds.
    std::string partial;
    bool overlong = false;
    const bool read = m_store.ReadPieces(
        [&reader, &partial, &overlong](std::string_view piece) {
            while (!piece.empty()) {
                const std::size_t end = piece.find('\n');
                const std::string_view part = piece.substr(0, end);
                if (!overlong && partial.size() + part.size() > kLongestLine) {
                    overlong = true;
                    partial.clear();
                    reader.SkipLine();
                }
                if (!overlong) {
                    if (end != std::string_view::npos && partial.empty()) {
                        reader.Line(part);
                    } else {
                        partial.append(part);
                        if (end != std::string_view::npos) reader.Line(partial);
                    }
                }
                if (end == std::string_view::npos) return;
                partial.clear();
                overlong = false;
                piece.remove_prefix(end + 1);
            }
        },
        problem);
    if (!read) return false;
    // A last line without its newline was cut off while it was written: passed over.
    if (!partial.empty() && !overlong) reader.SkipLine();
    contents.skippedLines = reader.SkippedLines();
    contents.records = reader.Take();
    return true;
}

std::vector<JournalRecord> ReadJournalText(std::string_view text, const JournalQuery& query) {
    CJournalReader reader(query);
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // A last line without its newline was cut off while it was written.
        if (end == std::string_view::npos) break;
        reader.Line(text.substr(start, end - start));
        start = end + 1;
    }
    return reader.Take();
}
