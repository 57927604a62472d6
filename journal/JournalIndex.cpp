#include "JournalIndex.h"

#include <unordered_map>
#include <variant>

#include "FileJournal.h"
#include "JournalLines.h"

class CJournalIndex::Builder {
public:
    explicit Builder(CJournalIndex& index) : m_index(index) {}

    void Line(std::string_view line) {
        const JournalLineLook look = LookAtJournalLine(line);
        if (look.kind == JournalLineKind::Damaged) {
            Damaged();
            return;
        }
        // The line is a view into the index's text (SplitJournalText).
        const Span span{static_cast<std::uint64_t>(look.text.data() - m_index.m_text.data()),
                        static_cast<std::uint32_t>(look.text.size())};
        if (look.kind != JournalLineKind::Unsure) {
            Take(look.kind == JournalLineKind::Entry, span, look.id, false);
            return;
        }
        // Not in the form this program writes (a line written by hand): parsed now, which is
        // rare, as the reader parses it.
        const std::optional<JournalLine> read = ReadLookedLine(look);
        if (!read) {
            Damaged();
            return;
        }
        const std::string_view id = m_index.m_parsedIds.emplace_back(IdOfLine(*read));
        Take(std::holds_alternative<JournalEntry>(*read), span, id, true);
    }
    void Damaged() { ++m_index.m_skipped; }

private:
    void Take(bool entry, const Span& span, std::string_view id, bool whole) {
        if (entry) {
            TakeEntry(span, id, whole);
        } else {
            TakeOutcome(span, id, whole);
        }
    }

    void TakeEntry(const Span& span, std::string_view id, bool whole) {
        std::vector<Entry>& entries = m_index.m_entries;
        const auto [found, first] = m_byId.try_emplace(id, entries.size());
        if (!first) {
            Entry& standing = entries[found->second];
            if (standing.lineWhole || IsWhole(standing.line)) {
                // A second entry of an id that stands: passed over and counted.
                standing.lineWhole = true;
                Damaged();
                return;
            }
            // The earlier line of the id was damaged, so this one takes the id; what was tied to
            // the earlier one named no entry that stands.
            Damaged();
            standing.dropped = true;
            if (standing.outcome) PassOverOutcome(*standing.outcome, standing.outcomeWhole);
            found->second = entries.size();
        }
        entries.push_back({span, std::nullopt, id, whole, false, false});
    }

    void TakeOutcome(const Span& span, std::string_view id, bool whole) {
        const auto found = m_byId.find(id);
        if (found == m_byId.end()) {
            PassOverOutcome(span, whole);
            return;
        }
        Entry& entry = m_index.m_entries[found->second];
        if (entry.outcome && !entry.outcomeWhole) {
            if (IsWhole(*entry.outcome)) {
                entry.outcomeWhole = true;
            } else {
                // A damaged first outcome: the next whole one stands.
                Damaged();
                entry.outcome.reset();
            }
        }
        if (!entry.outcome) {
            entry.outcome = span;
            entry.outcomeWhole = whole;
            return;
        }
        PassOverOutcome(span, whole);
    }

    // An outcome of no entry that stands, or after its entry's first: passed over, and counted
    // when it is damaged.
    void PassOverOutcome(const Span& span, bool whole) {
        if (!whole && !IsWhole(span)) Damaged();
    }

    bool IsWhole(const Span& span) const {
        return ReadLookedLine(LookAtJournalLine(m_index.Text(span))).has_value();
    }

    CJournalIndex& m_index;
    std::unordered_map<std::string_view, std::size_t> m_byId;
};

CJournalIndex::CJournalIndex(std::string text) : m_text(std::move(text)) {
    Builder builder(*this);
    SplitJournalText(
        m_text, [&builder](std::string_view line) { builder.Line(line); },
        [&builder] { builder.Damaged(); });
    std::erase_if(m_entries, [](const Entry& entry) { return entry.dropped; });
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

JournalContents CJournalIndex::Contents(const JournalQuery& query) const {
    // The listed lines, each entry with its outcome, through the reader: their ids are unique, so
    // a query leaves no id in doubt.
    CJournalReader reader(query);
    for (const Entry& entry : m_entries) {
        reader.Line(Text(entry.line));
        if (entry.outcome) reader.Line(Text(*entry.outcome));
    }
    JournalContents contents;
    contents.skippedLines = m_skipped + reader.SkippedLines();
    contents.records = reader.Take();
    return contents;
}
