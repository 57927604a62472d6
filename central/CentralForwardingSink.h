#pragma once
// The line's database as forwarding's sink: each batch in one transaction over one connection,
// made when the first batch comes and kept for the rest; a batch counts as stored only once the
// server says its transaction committed. A batch that fails is rolled back and the connection
// dropped, so the next forwarding begins afresh. The journal's lines go in with the columns a
// production engineer queries, and whole.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "CentralRecords.h"
#include "CentralSchema.h"
#include "JournalForwarding.h"
#include "OdbcConnection.h"

// The database's tables are not this program's version: missing (stored 0), older, or newer.
struct SchemaNotCurrent {
    int stored = 0;
    int known = 0;
};

using CentralFailure = std::variant<OdbcFailure, SchemaNotCurrent>;

// The version the database's tables have, 0 where it has none yet (no version table).
OdbcResult<int> CentralSchemaVersionOrNone(OdbcConnection& connection);

// A connection to the line's database whose tables are this program's version, or why there is
// none: a later program's tables might mean something else, an earlier one's lack columns.
std::variant<OdbcConnection, CentralFailure> OpenCurrentCentral(std::string_view connectionString,
                                                                std::chrono::seconds loginTimeout);

class CCentralForwardingSink final : public IForwardingSink {
public:
    CCentralForwardingSink(std::string connectionString, std::chrono::seconds loginTimeout);

    bool Store(const std::string& journalId, const std::string& station,
               const std::vector<ForwardedLine>& lines) override;

    // Why the last Store failed: the driver's cause, or tables not of this program's version.
    const std::optional<CentralFailure>& Failure() const { return m_failure; }

private:
    bool Connect();

    std::string m_connectionString;
    std::chrono::seconds m_loginTimeout;
    std::optional<OdbcConnection> m_connection;
    std::optional<CentralFailure> m_failure;
};

// The entry and outcome rows of one journal line.
CentralEntry CentralEntryOf(const JournalEntry& entry, const std::string& journalId,
                            const std::string& station, const std::string& line);
CentralOutcome CentralOutcomeOf(const JournalOutcomeLine& outcome, const std::string& journalId,
                                const std::string& line);
