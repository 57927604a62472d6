#pragma once
// The journal as lines in one file (JournalFormat.h), through a store that puts each line on the
// disk before it returns.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "Journal.h"
#include "JournalStore.h"

class CFileJournal final : public IRewriteJournal {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // `program` and `version` go into every entry; `clock` gives the entries' times (UTC).
    CFileJournal(
        IJournalStore& store, std::string program, std::string version,
        Clock clock = [] { return std::chrono::system_clock::now(); });

    bool Append(JournalEntry& entry, std::wstring& problem) override;
    bool AppendOutcome(JournalOutcomeLine& outcome, std::wstring& problem) override;
    bool ReadAll(std::vector<JournalRecord>& records, std::wstring& problem) const override;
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

// Entries with their outcomes, oldest first, from the journal file's text.
std::vector<JournalRecord> ReadJournalText(const std::string& text);
