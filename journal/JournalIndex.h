#pragma once
// The journal as its text with an index of its entries, so a list can show any entry of a
// station's journal of a hundred thousand writes without parsing the others first: the lines are
// found and each outcome line tied to its entry by a quick look at their ids, and an entry is
// parsed (with the reader's own rules) only when it is asked for.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Journal.h"

class CJournalIndex {
public:
    CJournalIndex() = default;
    // Takes the journal file's whole text.
    explicit CJournalIndex(std::string text);

    std::size_t EntryCount() const { return m_entries.size(); }
    // Entry `n` (oldest first) with its outcome, parsed now as the reader parses it; nothing when
    // its line, which looked whole, is damaged after all.
    std::optional<JournalRecord> Record(std::size_t n) const;
    // The id of entry `n` as its line gives it, without parsing the line.
    std::string_view EntryId(std::size_t n) const;
    // Lines passed over as damaged by the quick look: not a whole line of an entry or an outcome
    // (cut off, not JSON, too long). A line that looks whole but does not parse is found only
    // when its entry is asked for.
    std::size_t SkippedLines() const { return m_skipped; }
    // Every entry the query asks for, parsed, oldest first (what a reader of the file gives).
    std::vector<JournalRecord> Records(const JournalQuery& query = {}) const;

private:
    struct Span {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Entry {
        Span line;
        std::optional<Span> outcome;
        std::string_view id;
    };
    std::string_view Text(const Span& span) const {
        return std::string_view(m_text).substr(span.offset, span.length);
    }

    std::string m_text;
    std::vector<Entry> m_entries;
    std::size_t m_skipped = 0;
};
