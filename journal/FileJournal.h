#pragma once
// The journal as lines in one file (JournalFormat.h), through a store that puts each line on the
// disk before it returns.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Journal.h"
#include "JournalStore.h"
#include "TextSearch.h"

class CFileJournal final : public IRewriteJournal {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `program` and `version` go into every entry; `clock` gives the entries' times (UTC).
    CFileJournal(
        IJournalStore& store, std::string program, std::string version,
        Clock clock = [] { return std::chrono::system_clock::now(); });

    bool Append(JournalEntry& entry, std::wstring& problem) override;
    bool AppendOutcome(JournalOutcomeLine& outcome, std::wstring& problem) override;
    using IRewriteJournal::Read;
    bool Read(const JournalQuery& query, JournalContents& contents,
              std::wstring& problem) const override;
    bool ReadText(std::string& text, std::wstring& problem) const override {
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

// Far longer than any line this program writes (about 2 KB); a longer one is damage.
inline constexpr std::size_t kLongestLine = 64 * 1024;

// Reads a journal line by line, keeping the entries a query asks for with their outcomes.
class CJournalReader {
public:
    explicit CJournalReader(JournalQuery query = {});
    // One line without its newline.
    void Line(std::string_view text);
    // The entries kept, oldest first.
    std::vector<JournalRecord> Take();
    // A line too long to be one of ours, passed over unread.
    void SkipLine() { ++m_skipped; }
    // Lines passed over: looked at closely and not whole lines of a known format, or too long.
    std::size_t SkippedLines() const { return m_skipped; }

private:
    bool MayMatch(std::string_view line) const;
    std::string_view NamedEntry(std::string_view line) const;

    JournalQuery m_query;
    std::vector<std::unique_ptr<CTextSearch>> m_needles;
    CTextSearch m_entryKey{"\"entry\":\""};
    std::map<std::string, std::size_t> m_byId;
    std::vector<JournalRecord> m_records;
    std::size_t m_skipped = 0;
};

// Entries with their outcomes, oldest first, from the journal file's text.
std::vector<JournalRecord> ReadJournalText(std::string_view text, const JournalQuery& query = {});
