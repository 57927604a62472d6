#include "CentralForwardingSink.h"

#include <utility>
#include <variant>

#include "CentralJournalQuery.h"
#include "FtStatusCodes.h"
#include "JournalEntry.h"

namespace {

std::string TimeOf(const std::string& journalTime) {
    // A time not of the journal's form (an older writer's) still keys the row by its line.
    return SqlTimeOfJournalTime(journalTime).value_or("1970-01-01 00:00:00.000");
}

}  // namespace

OdbcResult<int> CentralSchemaVersionOrNone(OdbcConnection& connection) {
    OdbcResult<int> version = StoredSchemaVersion(connection);
    if (version.ok()) return version;
    // No version table: nothing was set up yet. The failed statement ended the transaction.
    const std::string& state = version.failure().sqlState;
    if (state == "42P01" || state == "42S02") {
        connection.Rollback();
        return 0;
    }
    return version;
}

std::variant<OdbcConnection, CentralFailure> OpenCurrentCentral(std::string_view connectionString,
                                                                std::chrono::seconds loginTimeout) {
    OdbcResult<OdbcConnection> opened = OdbcConnection::Open(connectionString, loginTimeout);
    if (!opened.ok()) return CentralFailure{opened.failure()};
    OdbcResult<int> version = CentralSchemaVersionOrNone(opened.value());
    if (!version.ok()) return CentralFailure{version.failure()};
    if (version.value() != kCentralSchemaVersion)
        return CentralFailure{SchemaNotCurrent{version.value(), kCentralSchemaVersion}};
    return std::move(opened.value());
}

CentralEntry CentralEntryOf(const JournalEntry& entry, const std::string& journalId,
                            const std::string& station, const std::string& line) {
    CentralEntry row;
    row.journalId = journalId;
    row.entryId = entry.id;
    row.time = TimeOf(entry.time);
    row.station = station;
    row.program = entry.program;
    row.version = entry.version;
    row.action = entry.action == JournalAction::Restore ? "restore" : "rewrite";
    if (!entry.restores.empty()) row.restores = entry.restores;
    if (entry.chipId) row.chipId = static_cast<std::int64_t>(*entry.chipId);
    row.chipIdUsable = entry.chipIdUsable;
    if (!entry.port.IsEmpty()) row.port = entry.port.Text();
    row.deviceKind = entry.deviceKind;
    if (!entry.readUnknown) {
        row.serialBefore = LineTextOf(entry.read.serialNumber);
        row.descriptionBefore = LineTextOf(entry.read.description);
    }
    row.serialAfter = LineTextOf(entry.write.serialNumber);
    row.descriptionAfter = LineTextOf(entry.write.description);
    row.line = line;
    return row;
}

CentralOutcome CentralOutcomeOf(const JournalOutcomeLine& outcome, const std::string& journalId,
                                const std::string& line) {
    CentralOutcome row;
    row.journalId = journalId;
    row.entryId = outcome.entryId;
    row.time = TimeOf(outcome.time);
    row.outcome = JournalOutcomeName(outcome.outcome);
    if (!outcome.differingFields.empty()) {
        std::string fields;
        for (const std::string& field : outcome.differingFields)
            fields += (fields.empty() ? "" : ",") + field;
        row.differingFields = fields;
    }
    if (outcome.status) {
        row.libraryStatus = static_cast<std::int64_t>(*outcome.status);
        row.libraryStatusName = FtStatusName(*outcome.status);
    }
    row.line = line;
    return row;
}

CCentralForwardingSink::CCentralForwardingSink(std::string connectionString,
                                               std::chrono::seconds loginTimeout)
    : m_connectionString(std::move(connectionString)), m_loginTimeout(loginTimeout) {}

bool CCentralForwardingSink::Connect() {
    if (m_connection) return true;
    auto opened = OpenCurrentCentral(m_connectionString, m_loginTimeout);
    if (auto* failure = std::get_if<CentralFailure>(&opened)) {
        m_failure = std::move(*failure);
        return false;
    }
    m_connection = std::move(std::get<OdbcConnection>(opened));
    return true;
}

bool CCentralForwardingSink::Store(const std::string& journalId, const std::string& station,
                                   const std::vector<ForwardedLine>& lines) {
    m_failure.reset();
    if (!Connect()) return false;
    for (const ForwardedLine& line : lines) {
        const OdbcResult<bool> stored =
            std::holds_alternative<JournalEntry>(line.parsed)
                ? StoreEntry(*m_connection, CentralEntryOf(std::get<JournalEntry>(line.parsed),
                                                           journalId, station, line.text))
                : StoreOutcome(*m_connection,
                               CentralOutcomeOf(std::get<JournalOutcomeLine>(line.parsed),
                                                journalId, line.text));
        if (!stored.ok()) {
            m_failure = stored.failure();
            m_connection->Rollback();
            m_connection.reset();
            return false;
        }
    }
    if (auto failure = m_connection->Commit()) {
        m_failure = *failure;
        m_connection.reset();
        return false;
    }
    return true;
}
