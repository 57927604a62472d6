#pragma once
// The journal as its text with an index of its entries, so a list can show any entry of a
// station's journal of a hundred thousand writes without parsing the others first: the lines are
// found and each outcome line tied to its entry by the quick look of JournalLines.h, and an entry
// is parsed (with the reader's own rules) only when it is asked for.
//
// The index keeps the reader's rules: the first whole entry of an id stands, with the first whole
// outcome naming it after it. Where an id or an outcome comes twice, the earlier line is parsed
// there and then to know which stands (rare: the writer never gives an id twice). A line left
// that looks whole but does not parse is the one thing the quick look cannot see: its entry is
// listed without a record, and the line is counted once it is parsed (Contents).
#include <cstddef>
#include <cstdint>
#include <deque>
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
    // Its entries are views into its text.
    CJournalIndex(const CJournalIndex&) = delete;
    CJournalIndex& operator=(const CJournalIndex&) = delete;

    std::size_t EntryCount() const { return m_entries.size(); }
    // Entry `n` (oldest first) with its outcome, parsed now as the reader parses it; nothing when
    // its line, which looked whole, is damaged after all.
    std::optional<JournalRecord> Record(std::size_t n) const;
    // The id of entry `n` as its line gives it, without parsing the line.
    std::string_view EntryId(std::size_t n) const;
    // Lines passed over as damaged: as the reader counts them, but for lines that look whole and
    // do not parse, found only when their entry is parsed.
    std::size_t SkippedLines() const { return m_skipped; }
    // The listed entries the query asks for, each parsed, oldest first, and the lines passed over
    // with those found damaged now: for everything, what the reader gives for the file.
    JournalContents Contents(const JournalQuery& query = {}) const;
    std::vector<JournalRecord> Records(const JournalQuery& query = {}) const {
        return Contents(query).records;
    }

private:
    struct Span {
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };
    struct Entry {
        Span line;
        std::optional<Span> outcome;
        std::string_view id;
        // Parsed already and whole, so a doubled id or outcome needs no parse of it.
        bool lineWhole = false;
        bool outcomeWhole = false;
        // Its id was given again after it and it did not parse: the later line stands instead.
        bool dropped = false;
    };
    class Builder;
    std::string_view Text(const Span& span) const {
        return std::string_view(m_text).substr(span.offset, span.length);
    }

    std::string m_text;
    std::vector<Entry> m_entries;
    // Ids only a parse gave (written with escapes in their line), for the entries' views.
    std::deque<std::string> m_parsedIds;
    std::size_t m_skipped = 0;
};
