#include "JournalIndex.h"

#include <unordered_map>

#include "FileJournal.h"
#include "JournalFormat.h"

namespace {

// The text between `key` and the next quote, or nothing.
std::optional<std::string_view> QuotedAfter(std::string_view line, std::string_view key) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t start = at + key.size();
    const std::size_t end = line.find('"', start);
    if (end == std::string_view::npos || end == start) return std::nullopt;
    return line.substr(start, end - start);
}

// A line this program wrote is one JSON object: it opens and closes as one. A line cut off by a
// power loss does not close.
bool LooksWhole(std::string_view line) {
    return line.size() >= 2 && line.front() == '{' && line.back() == '}' &&
           line.size() <= kLongestLine;
}

// The line's format version is one this program reads; a later one is passed over as the reader
// passes it over.
bool FormatKnown(std::string_view line) {
    constexpr std::string_view kKey = "\"format\":";
    const std::size_t at = line.find(kKey);
    if (at == std::string_view::npos) return false;
    const std::size_t digit = at + kKey.size();
    if (digit + 1 >= line.size()) return false;
    const char version = line[digit];
    const char after = line[digit + 1];
    return version >= '1' && version <= static_cast<char>('0' + kJournalFormatVersion) &&
           (after == ',' || after == '}');
}

}  // namespace

CJournalIndex::CJournalIndex(std::string text) : m_text(std::move(text)) {
    std::unordered_map<std::string_view, std::size_t> byId;
    const std::string_view all(m_text);
    std::size_t start = 0;
    while (start < all.size()) {
        const std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) {
            // The last line without its newline was cut off while it was written.
            ++m_skipped;
            break;
        }
        const std::string_view line = all.substr(start, end - start);
        const Span span{start, static_cast<std::uint32_t>(std::min(line.size(), kLongestLine))};
        start = end + 1;
        if (!LooksWhole(line) || !FormatKnown(line)) {
            ++m_skipped;
            continue;
        }
        if (line.find("\"type\":\"entry\"") != std::string_view::npos) {
            const std::optional<std::string_view> id = QuotedAfter(line, "\"id\":\"");
            if (!id) {
                ++m_skipped;
                continue;
            }
            // A second entry of an id is passed over: the first one stands.
            if (!byId.emplace(*id, m_entries.size()).second) continue;
            m_entries.push_back({span, std::nullopt, *id});
        } else if (line.find("\"type\":\"outcome\"") != std::string_view::npos) {
            const std::optional<std::string_view> id = QuotedAfter(line, "\"entry\":\"");
            const auto found = id ? byId.find(*id) : byId.end();
            // An outcome of no entry before it belongs to nothing shown.
            if (found == byId.end()) continue;
            // The first outcome of an entry stands; a later one is passed over unread, as the
            // reader passes it over.
            Entry& entry = m_entries[found->second];
            if (!entry.outcome) entry.outcome = span;
        } else {
            ++m_skipped;
        }
    }
}

std::optional<JournalRecord> CJournalIndex::Record(std::size_t n) const {
    if (n >= m_entries.size()) return std::nullopt;
    const Entry& entry = m_entries[n];
    CJournalReader reader;
    reader.Line(Text(entry.line));
    if (entry.outcome) reader.Line(Text(*entry.outcome));
    std::vector<JournalRecord> records = reader.Take();
    if (records.size() != 1) return std::nullopt;
    return std::move(records.front());
}

std::string_view CJournalIndex::EntryId(std::size_t n) const {
    return n < m_entries.size() ? m_entries[n].id : std::string_view();
}

std::vector<JournalRecord> CJournalIndex::Records(const JournalQuery& query) const {
    return ReadJournalText(m_text, query);
}
