/*
 * Turns a batch of parsed journal lines into entry and outcome rows and stores them in a single
 * transaction. Store connects when it has no connection, which succeeds only on tables of the
 * expected schema version, then converts the lines, inserts both kinds of row and asks for the
 * transaction's id while that transaction is still open. Only then does it commit, and it uses the
 * id to ask the server whether the commit held. The connection outlives a successful batch and is
 * dropped after a failed one, with the cause left in m_failure.
 */
#include "CentralForwardingSink.h"

#include <array>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "CentralJournalQuery.h"
#include "FtStatusCodes.h"
#include "JournalEntry.h"

namespace {

// The result is cast to TIMESTAMP in the insert, so text of another form would fail the whole
// batch. A row given the 1970 time sorts before the others when read back, and a later `since`
// filter leaves it out; its original time is still in the stored line.
std::string TimeOf(const std::string& journalTime) {
    // A time not of the journal's form (an older writer's) still keys the row by its line.
    return SqlTimeOfJournalTime(journalTime).value_or("1970-01-01 00:00:00.000");
}

// The first column of the one row `sql` gives.
template <typename Value, typename Read>
OdbcResult<Value> OneValue(OdbcConnection& connection, std::string_view sql,
                           std::span<const SqlParameter> parameters, Read read) {
    auto statement = connection.Prepare(sql);
    if (!statement.ok()) return statement.failure();
    if (auto failure = statement.value().Execute(parameters)) return *failure;
    const OdbcResult<bool> row = statement.value().Fetch();
    if (!row.ok()) return row.failure();
    // No row at all is a failure without an SQL state, since the driver itself reported no error.
    if (!row.value()) return OdbcFailure{OdbcStep::Fetch, "", 0, ""};
    auto value = read(statement.value());
    if (!value.ok()) return value.failure();
    // A NULL in the column becomes an empty Value, such as "" or 0, so callers can't tell it from
    // a real one.
    return value.value().value_or(Value{});
}

// psqlODBC answers a commit with success and sends nothing when it takes the transaction for
// ended, as it does when the connection broke right after the batch's last statement had its
// answer: the mark would move past lines the server never kept. So the server is asked how the
// batch's own transaction ended before the batch counts as stored.
OdbcResult<std::int64_t> TransactionOfBatch(OdbcConnection& connection) {
    // This has to run in the same transaction as the inserts, before the commit. PostgreSQL
    // assigns an id here if the transaction has none yet, so a batch whose rows were all present
    // already can be confirmed too.
    return OneValue<std::int64_t>(connection, "SELECT CAST(txid_current() AS BIGINT)", {},
                                  [](OdbcStatement& statement) { return statement.Integer(1); });
}

// Takes the id that TransactionOfBatch read before the commit; nullopt means the server itself
// reported "committed". Any other answer counts as not stored, including the NULL that txid_status
// gives for an id too old to be known, which OneValue turns into "".
std::optional<OdbcFailure> CommitConfirmed(OdbcConnection& connection, std::int64_t transaction) {
    if (auto failure = connection.Commit()) return failure;
    const std::array<SqlParameter, 1> parameters = {std::optional<std::int64_t>{transaction}};
    const OdbcResult<std::string> status =
        OneValue<std::string>(connection, "SELECT txid_status(CAST(? AS BIGINT))", parameters,
                              [](OdbcStatement& statement) { return statement.Text(1); });
    // The question ran in a transaction of its own. Ending it here, before either return below,
    // leaves the kept connection without an open transaction and can't undo the batch, which is
    // already committed.
    connection.Rollback();
    if (!status.ok()) return status.failure();
    // 08007: the transaction's end is unknown to the client.
    if (status.value() != "committed") return OdbcFailure{OdbcStep::Commit, "08007", 0, ""};
    return std::nullopt;
}

}  // namespace

OdbcResult<int> CentralSchemaVersionOrNone(OdbcConnection& connection) {
    OdbcResult<int> version = StoredSchemaVersion(connection);
    if (version.ok()) return version;
    // No version table: nothing was set up yet. The failed statement ended the transaction.
    const std::string& state = version.failure().sqlState;
    // PostgreSQL's own state for an undefined table, and ODBC's. Any other failure, such as a lost
    // connection, is passed on, so it's never mistaken for an empty database.
    if (state == "42P01" || state == "42S02") {
        // Without this, PostgreSQL would refuse every further statement on the connection until
        // the failed transaction is ended.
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
    // Only an exact match will do. A database without tables arrives here as 0 and is reported as
    // SchemaNotCurrent, not as a driver failure.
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
    // Optional columns are set only when the journal has a value, so an absent one is stored as
    // NULL and not as an empty text or a zero.
    if (!entry.restores.empty()) row.restores = entry.restores;
    if (entry.chipId) row.chipId = static_cast<std::int64_t>(*entry.chipId);
    row.chipIdUsable = entry.chipIdUsable;
    if (!entry.port.IsEmpty()) row.port = entry.port.Text();
    row.deviceKind = entry.deviceKind;
    // When the contents before the write aren't known, both "before" columns stay NULL; an empty
    // text would claim that the device held an empty serial number.
    if (!entry.readUnknown) {
        row.serialBefore = LineTextOf(entry.read.serialNumber);
        row.descriptionBefore = LineTextOf(entry.read.description);
    }
    row.serialAfter = LineTextOf(entry.write.serialNumber);
    row.descriptionAfter = LineTextOf(entry.write.description);
    // The readable columns are converted copies; reading back parses this line alone, so it must
    // go in unchanged.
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
        // Names are joined by a comma without a space: "a" and "b" give "a,b". With no differing
        // field the column stays NULL.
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
    // Reached only with a connection whose schema was checked, so later batches on it skip that
    // check.
    m_connection = std::move(std::get<OdbcConnection>(opened));
    return true;
}

bool CCentralForwardingSink::Store(const std::string& journalId, const std::string& station,
                                   const std::vector<ForwardedLine>& lines) {
    // Failure() thus speaks of this call only and is empty after a success.
    m_failure.reset();
    if (!Connect()) return false;
    // Each kind's rows go in with a statement per many lines: the server's round trips, not the
    // rows, are what a batch costs.
    std::vector<CentralEntry> entries;
    std::vector<CentralOutcome> outcomes;
    for (const ForwardedLine& line : lines) {
        if (const auto* entry = std::get_if<JournalEntry>(&line.parsed)) {
            entries.push_back(CentralEntryOf(*entry, journalId, station, line.text));
        } else {
            // A line that is no entry must hold an outcome; std::get throws on any other
            // alternative.
            outcomes.push_back(
                CentralOutcomeOf(std::get<JournalOutcomeLine>(line.parsed), journalId, line.text));
        }
    }
    // `stored` changes its meaning on the way: first the number of entries inserted, then of
    // outcomes, and at last the transaction's id, which CommitConfirmed needs. Each step runs only
    // if the one before succeeded.
    OdbcResult<std::int64_t> stored = StoreEntries(*m_connection, entries);
    if (stored.ok()) stored = StoreOutcomes(*m_connection, outcomes);
    if (stored.ok()) stored = TransactionOfBatch(*m_connection);
    if (!stored.ok()) {
        m_failure = stored.failure();
        m_connection->Rollback();
        m_connection.reset();
        return false;
    }
    if (auto failure = CommitConfirmed(*m_connection, stored.value())) {
        m_failure = *failure;
        // No rollback here, because the transaction may have committed or its end may be unknown.
        // If the same lines come again, rows already kept are skipped by their key, so repeating
        // the batch adds no duplicates.
        m_connection.reset();
        return false;
    }
    return true;
}
