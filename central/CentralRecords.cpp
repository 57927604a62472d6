/*
 * Inserts entry and outcome rows into their tables, many rows to a statement, and leaves out those
 * whose key is already there. Both kinds go through InsertOnce, which splits the rows by the
 * parameter limit, binds them through the AddParameters overload for their type and adds up how
 * many were really inserted. For each table the column list, the row of casts and the
 * AddParameters overload must agree in number and order. Nothing here commits: the caller owns the
 * transaction and has to roll it back after a failure.
 */
#include "CentralRecords.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

namespace {

using Text = std::optional<std::string>;
using Number = std::optional<std::int64_t>;

// Every value is cast, so a NULL or a text takes its column's type on the server.
constexpr std::string_view kEntryColumns =
    "journal_id, entry_id, entry_time, station, program, program_version, action, restores,"
    " chip_id, chip_id_usable, port, device_kind, serial_before, serial_after,"
    " description_before, description_after, line";
// One placeholder for each name in kEntryColumns, 17 in all; InsertOnce counts the question marks
// to size its statements. An explicit cast to VARCHAR(n) cuts longer text without an error in
// PostgreSQL, while the journal line is cast to TEXT and stays whole.
constexpr std::string_view kEntryRow =
    "(CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(64)), CAST(? AS TIMESTAMP),"
    " CAST(? AS VARCHAR(255)), CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(32)),"
    " CAST(? AS VARCHAR(16)), CAST(? AS VARCHAR(64)), CAST(? AS BIGINT),"
    " CAST(? AS SMALLINT), CAST(? AS VARCHAR(255)), CAST(? AS VARCHAR(16)),"
    " CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(255)),"
    " CAST(? AS VARCHAR(255)), CAST(? AS TEXT))";
constexpr std::string_view kOutcomeColumns =
    "journal_id, entry_id, outcome_time, outcome, differing_fields, library_status,"
    " library_status_name, line";
// Eight placeholders for the eight names in kOutcomeColumns, in the same order.
constexpr std::string_view kOutcomeRow =
    "(CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(64)), CAST(? AS TIMESTAMP),"
    " CAST(? AS VARCHAR(32)), CAST(? AS VARCHAR(1024)), CAST(? AS BIGINT),"
    " CAST(? AS VARCHAR(64)), CAST(? AS TEXT))";

void AddParameters(const CentralEntry& entry, std::vector<SqlParameter>& parameters) {
    // An initializer list's elements are const, so the loop takes a copy of each and moves that
    // copy into the vector. The flag chipIdUsable goes in as 1 or 0, as its column is a SMALLINT.
    for (SqlParameter parameter : {
             SqlParameter{Text{entry.journalId}},
             SqlParameter{Text{entry.entryId}},
             SqlParameter{Text{entry.time}},
             SqlParameter{entry.station},
             SqlParameter{entry.program},
             SqlParameter{entry.version},
             SqlParameter{entry.action},
             SqlParameter{entry.restores},
             SqlParameter{entry.chipId},
             SqlParameter{Number{entry.chipIdUsable ? 1 : 0}},
             SqlParameter{entry.port},
             SqlParameter{entry.deviceKind},
             SqlParameter{entry.serialBefore},
             SqlParameter{entry.serialAfter},
             SqlParameter{entry.descriptionBefore},
             SqlParameter{entry.descriptionAfter},
             SqlParameter{Text{entry.line}},
         })
        parameters.push_back(std::move(parameter));
}

// Appends to what is already there, as the values of many rows are gathered for one statement.
void AddParameters(const CentralOutcome& outcome, std::vector<SqlParameter>& parameters) {
    for (SqlParameter parameter : {
             SqlParameter{Text{outcome.journalId}},
             SqlParameter{Text{outcome.entryId}},
             SqlParameter{Text{outcome.time}},
             SqlParameter{Text{outcome.outcome}},
             SqlParameter{outcome.differingFields},
             SqlParameter{outcome.libraryStatus},
             SqlParameter{outcome.libraryStatusName},
             SqlParameter{Text{outcome.line}},
         })
        parameters.push_back(std::move(parameter));
}

// Inserted only where no row of the key is, the rows' values bound: the conflict clause keeps
// the row already there (or the first of one statement), and two stations' transactions at
// once never fail on each other's keys.
std::string InsertSql(std::string_view table, std::string_view columns, std::string_view row,
                      std::size_t rows) {
    std::string sql =
        "INSERT INTO " + std::string(table) + " (" + std::string(columns) + ") VALUES ";
    // Room for each row with its ", " and for the conflict clause, so the text of a large
    // statement is built without being moved again and again.
    sql.reserve(sql.size() + rows * (row.size() + 2) + 48);
    // `rows` must be at least 1, because VALUES with nothing after it is no valid SQL; InsertOnce
    // never asks for fewer.
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) sql += ", ";
        sql += row;
    }
    return sql + " ON CONFLICT (journal_id, entry_id) DO NOTHING";
}

template <typename Row>
OdbcResult<std::int64_t> InsertOnce(OdbcConnection& connection, std::string_view table,
                                    std::string_view columns, std::string_view rowSql,
                                    std::span<const Row> rows) {
    const auto valuesPerRow =
        static_cast<std::size_t>(std::count(rowSql.begin(), rowSql.end(), '?'));
    // If the limit were 1000, entries with 17 values would go 58 to a statement, and 130 of them
    // would take three: 58, 58 and 14. The minimum of 1 keeps the loop's step from becoming 0,
    // which would never end.
    const std::size_t rowsPerStatement =
        std::max<std::size_t>(1, kMostParametersPerStatement / valuesPerRow);
    std::int64_t stored = 0;
    // No rows means no statement and a result of 0. A failure in a later chunk returns at once,
    // with the earlier chunks still in the open transaction.
    for (std::size_t start = 0; start < rows.size(); start += rowsPerStatement) {
        const std::span<const Row> chunk =
            rows.subspan(start, std::min(rowsPerStatement, rows.size() - start));
        std::vector<SqlParameter> parameters;
        for (const Row& row : chunk) AddParameters(row, parameters);
        auto statement = connection.Prepare(InsertSql(table, columns, rowSql, chunk.size()));
        if (!statement.ok()) return statement.failure();
        if (auto failure = statement.value().Execute(parameters)) return *failure;
        // Rows skipped by the conflict clause aren't counted, so the sum may be smaller than the
        // number of rows given.
        const auto inserted = statement.value().AffectedRows();
        if (!inserted.ok()) return inserted.failure();
        stored += inserted.value();
    }
    return stored;
}

// True when the row is new, false when its key was already stored; false is no failure, and the
// row already there is unchanged.
OdbcResult<bool> StoredOne(const OdbcResult<std::int64_t>& stored) {
    if (!stored.ok()) return stored.failure();
    return stored.value() > 0;
}

}  // namespace

// A result below entries.size() means that some keys were present before or came twice in the
// batch.
OdbcResult<std::int64_t> StoreEntries(OdbcConnection& connection,
                                      std::span<const CentralEntry> entries) {
    return InsertOnce(connection, "pelvaro_entry", kEntryColumns, kEntryRow, entries);
}

OdbcResult<std::int64_t> StoreOutcomes(OdbcConnection& connection,
                                       std::span<const CentralOutcome> outcomes) {
    return InsertOnce(connection, "pelvaro_outcome", kOutcomeColumns, kOutcomeRow, outcomes);
}

// Treats the one entry as a span of length 1, so a single row follows the same path and rules as a
// batch.
OdbcResult<bool> StoreEntry(OdbcConnection& connection, const CentralEntry& entry) {
    return StoredOne(StoreEntries(connection, std::span<const CentralEntry>(&entry, 1)));
}

OdbcResult<bool> StoreOutcome(OdbcConnection& connection, const CentralOutcome& outcome) {
    return StoredOne(StoreOutcomes(connection, std::span<const CentralOutcome>(&outcome, 1)));
}

std::optional<std::string> SqlTimeOfJournalTime(const std::string& journalTime) {
    // YYYY-MM-DDTHH:MM:SS.mmmZ, digits where digits belong.
    constexpr std::string_view kShape = "0000-00-00T00:00:00.000Z";
    // The equal length makes the index into both texts below valid and refuses times with more or
    // fewer decimals.
    if (journalTime.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(journalTime[i])) != 0;
        // A '0' in the shape stands for any digit; every other character must be found exactly as
        // it stands, so a lower-case "t" or "z" is refused.
        if (kShape[i] == '0' ? !digit : journalTime[i] != kShape[i]) return std::nullopt;
    }
    // Leaves out the final Z and puts a space for the T at index 10: "2027-01-04T08:30:00.000Z"
    // becomes "2027-01-04 08:30:00.000". The clock time isn't converted, so the column holds UTC,
    // and a time to compare with it must be UTC too.
    std::string sqlTime = journalTime.substr(0, kShape.size() - 1);
    sqlTime[10] = ' ';
    return sqlTime;
}
