#include "FileJournal.h"

#include <cstdio>
#include <map>
#include <random>

#include "JournalFormat.h"

namespace {

std::string CompactTime(const std::string& utc) {
    std::string compact;
    for (const char character : utc)
        if (character != '-' && character != ':' && character != '.') compact.push_back(character);
    return compact;
}

}  // namespace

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
    return m_store.AppendLine(EntryLine(entry), problem);
}

bool CFileJournal::AppendOutcome(JournalOutcomeLine& outcome, std::wstring& problem) {
    outcome.time = UtcTimeText(m_clock());
    return m_store.AppendLine(OutcomeLine(outcome), problem);
}

bool CFileJournal::ReadAll(std::vector<JournalRecord>& records, std::wstring& problem) const {
    std::string text;
    if (!m_store.ReadAll(text, problem)) return false;
    records = ReadJournalText(text);
    return true;
}

std::vector<JournalRecord> ReadJournalText(const std::string& text) {
    std::vector<JournalRecord> records;
    std::map<std::string, std::size_t> byId;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without its newline was cut off while it was written.
        if (end == std::string::npos) break;
        const std::optional<JournalLine> line = ParseJournalLine(text.substr(start, end - start));
        start = end + 1;
        if (!line) continue;
        if (const auto* entry = std::get_if<JournalEntry>(&*line)) {
            if (byId.count(entry->id) != 0) continue;  // the first of a doubled id stands
            byId[entry->id] = records.size();
            records.push_back({*entry, std::nullopt});
        } else {
            const auto& outcome = std::get<JournalOutcomeLine>(*line);
            const auto found = byId.find(outcome.entryId);
            if (found != byId.end() && !records[found->second].outcome)
                records[found->second].outcome = outcome;
        }
    }
    return records;
}
