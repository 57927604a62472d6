#pragma once
// The journal as lines in one file (JournalFormat.h), through a store that puts each line on the
// disk before it returns.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Journal.h"
#include "JournalLines.h"
#include "JournalStore.h"
#include "TextSearch.h"

class CFileJournal final : public IRewriteJournal {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `program` and `version` go into every entry; `clock` gives the entries' times (UTC).
    CFileJournal(
        IJournalStore& store, std::string program, std::string version,
        Clock clock = [] { return std::chrono::system_clock::now(); });

    bool Append(JournalEntry& entry, JournalProblem& problem) override;
    bool AppendOutcome(JournalOutcomeLine& outcome, JournalProblem& problem) override;
    using IRewriteJournal::Read;
    bool Read(const JournalQuery& query, JournalContents& contents,
              JournalProblem& problem) const override;
    bool ReadText(std::string& text, JournalProblem& problem) const override {
        return m_store.ReadAll(text, problem);
    }
    std::wstring Folder() const override { return m_store.Folder(); }

private:
    IJournalStore& m_store;
    std::string m_program;
    std::string m_version;
    Clock m_clock;
    // Makes ids unique within this process; the time and a random part set processes apart.
    std::uint32_t m_sequence = 0;
    std::uint32_t m_processTag;
};

// "2026-12-17T12:25:30.123Z".
std::string UtcTimeText(std::chrono::system_clock::time_point time);

// Hashes of ids in one block of memory: a set with a node per id would leave a hundred thousand
// small blocks to free, which slowed every later allocation of the program under Wine.
class CIdHashes {
public:
    bool Contains(std::size_t hash) const;
    void Insert(std::size_t hash);

private:
    std::vector<std::size_t> m_slots;  // 0 for an empty slot; a hash of 0 is kept as 1
    std::size_t m_count = 0;
};

// Reads a journal line by line, keeping the entries a query asks for with their outcomes, under
// the rules of JournalLines.h: the first entry of an id that is whole stands, with the first whole
// outcome naming it after it; every line passed over is counted, but for an outcome that belongs
// to no entry or comes after its entry's first one.
class CJournalReader {
public:
    // Looked up by a view into a line, without a copy.
    struct IdHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view id) const {
            return std::hash<std::string_view>{}(id);
        }
    };
    using IdSet = std::unordered_set<std::string, IdHash, std::equal_to<>>;

    explicit CJournalReader(JournalQuery query = {}, IdSet lookAtIds = {});
    // One line without its newline.
    void Line(std::string_view text);
    // The entries kept, oldest first.
    std::vector<JournalRecord> Take();
    // A line too long to be one of ours, or a last line without its newline, passed over unread.
    void SkipLine() { ++m_skipped; }
    // Lines passed over: looked at closely and not whole lines of a known format, too long, cut
    // off, or entries of an id an earlier entry has.
    std::size_t SkippedLines() const { return m_skipped; }
    // With a query: ids that an entry not asked for gave before one asked for gave them again.
    // Which of the two stands only the earlier line's parse tells: a second read, given these ids
    // to look at closely, keeps exactly what a read of everything would.
    const IdSet& IdsInDoubt() const { return m_inDoubt; }

private:
    bool LookCloser(const JournalLineLook& look, bool& mayKeep);
    bool MayMatch(std::string_view line) const;
    bool GivenUnread(std::string_view id, bool asked);
    bool Stands(std::string_view id) const {
        return m_byId.contains(id) || m_standingUnkept.contains(id);
    }

    JournalQuery m_query;
    IdSet m_lookAt;
    std::vector<std::unique_ptr<CTextSearch>> m_needles;
    // Ids of the entries that stand (read closely and whole) but are not kept; those kept are in
    // m_byId, so a read of everything holds each id once.
    IdSet m_standingUnkept;
    // With a query: the ids of entries passed over unread, which may stand, by their hash (a hash
    // two ids share costs only a second read).
    CIdHashes m_unread;
    IdSet m_inDoubt;
    // The entries kept, by id.
    std::unordered_map<std::string, std::size_t, IdHash, std::equal_to<>> m_byId;
    std::vector<JournalRecord> m_records;
    std::size_t m_skipped = 0;
};

// Entries with their outcomes, oldest first, and the lines passed over, from the journal file's
// text.
JournalContents ReadJournalContents(std::string_view text, const JournalQuery& query = {});
// Entries with their outcomes, oldest first, from the journal file's text.
std::vector<JournalRecord> ReadJournalText(std::string_view text, const JournalQuery& query = {});
