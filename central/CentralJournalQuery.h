#pragma once
// The line's journal read back from its database: every station's entries with their outcomes,
// oldest first, as the local journal's reader gives them, each with the station that wrote it.
// The filters go in as bound values; only the number of placeholders follows from them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "JournalEntry.h"
#include "OdbcConnection.h"

// The journal's 8-bit text as the line's readable columns keep it: each byte taken as Latin-1,
// in UTF-8, so no byte is lost (the line whole keeps the exact bytes).
std::string LineTextOf(const std::string& bytes);

struct CentralJournalFilter {
    std::vector<std::string> serials;  // as the database keeps them (LineTextOf); before or after
    std::vector<std::string> entryIds;
    std::vector<std::uint32_t> chipIds;
    std::vector<std::string> stations;
    std::string since;  // SQL's form, "2027-01-04 08:30:00"; empty: from the start
    // What a user types to find a converter (UTF-8, as LineTextOf keeps serials): entries whose
    // serial number before or after holds it, letters of either case, or, where it reads as the
    // start of a chip ID's text ("0x1A2B", "1a2b"), whose chip ID begins so. Empty: every entry.
    std::string typed;
    // Only the newest this many of the entries that match (still oldest first); 0: every one.
    std::size_t newestAtMost = 0;
};

struct CentralJournalRow {
    std::string station;
    std::string journalId;
    JournalRecord record;
};

struct CentralJournalRead {
    std::vector<CentralJournalRow> rows;
    // Lines the database holds that this program cannot read (a later format, damage).
    std::size_t unreadLines = 0;
    // `newestAtMost` left older entries that match out.
    bool moreMatch = false;
};

OdbcResult<CentralJournalRead> ReadCentralJournal(OdbcConnection& connection,
                                                  const CentralJournalFilter& filter);

// The statement ReadCentralJournal runs for `filter` and its values, for a look at its plan.
struct CentralJournalStatement {
    std::string sql;
    std::vector<SqlParameter> parameters;
};
CentralJournalStatement CentralJournalStatementOf(const CentralJournalFilter& filter);
