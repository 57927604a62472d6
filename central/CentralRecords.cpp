#include "CentralRecords.h"

#include <array>
#include <cctype>

namespace {

using Text = std::optional<std::string>;
using Number = std::optional<std::int64_t>;

// Inserted only where no row of that key is: portable SQL, one statement in the caller's
// transaction. Every value is cast, so a NULL or a text takes its column's type on any server.
OdbcResult<bool> InsertOnce(OdbcConnection& connection, std::string_view sql,
                            std::span<const SqlParameter> parameters) {
    auto statement = connection.Prepare(sql);
    if (!statement.ok()) return statement.failure();
    if (auto failure = statement.value().Execute(parameters)) return *failure;
    const auto rows = statement.value().AffectedRows();
    if (!rows.ok()) return rows.failure();
    return rows.value() > 0;
}

}  // namespace

OdbcResult<bool> StoreEntry(OdbcConnection& connection, const CentralEntry& entry) {
    const std::array<SqlParameter, 19> parameters = {
        Text{entry.journalId},
        Text{entry.entryId},
        Text{entry.time},
        entry.station,
        entry.program,
        entry.version,
        entry.action,
        entry.restores,
        entry.chipId,
        Number{entry.chipIdUsable ? 1 : 0},
        entry.port,
        entry.deviceKind,
        entry.serialBefore,
        entry.serialAfter,
        entry.descriptionBefore,
        entry.descriptionAfter,
        Text{entry.line},
        Text{entry.journalId},
        Text{entry.entryId},
    };
    return InsertOnce(
        connection,
        "INSERT INTO pelvaro_entry (journal_id, entry_id, entry_time, station, program,"
        " program_version, action, restores, chip_id, chip_id_usable, port, device_kind,"
        " serial_before, serial_after, description_before, description_after, line)"
        " SELECT CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(64)), CAST(? AS TIMESTAMP),"
        " CAST(? AS VARCHAR(255)), CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(32)),"
        " CAST(? AS VARCHAR(16)), CAST(? AS VARCHAR(64)), CAST(? AS BIGINT),"
        " CAST(? AS SMALLINT), CAST(? AS VARCHAR(255)), CAST(? AS VARCHAR(16)),"
        " CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(255)),"
        " CAST(? AS VARCHAR(255)), CAST(? AS TEXT)"
        " WHERE NOT EXISTS (SELECT 1 FROM pelvaro_entry"
        " WHERE journal_id = CAST(? AS VARCHAR(64)) AND entry_id = CAST(? AS VARCHAR(64)))",
        parameters);
}

OdbcResult<bool> StoreOutcome(OdbcConnection& connection, const CentralOutcome& outcome) {
    const std::array<SqlParameter, 10> parameters = {
        Text{outcome.journalId},   Text{outcome.entryId},   Text{outcome.time},
        Text{outcome.outcome},     outcome.differingFields, outcome.libraryStatus,
        outcome.libraryStatusName, Text{outcome.line},      Text{outcome.journalId},
        Text{outcome.entryId},
    };
    return InsertOnce(
        connection,
        "INSERT INTO pelvaro_outcome (journal_id, entry_id, outcome_time, outcome,"
        " differing_fields, library_status, library_status_name, line)"
        " SELECT CAST(? AS VARCHAR(64)), CAST(? AS VARCHAR(64)), CAST(? AS TIMESTAMP),"
        " CAST(? AS VARCHAR(32)), CAST(? AS VARCHAR(1024)), CAST(? AS BIGINT),"
        " CAST(? AS VARCHAR(64)), CAST(? AS TEXT)"
        " WHERE NOT EXISTS (SELECT 1 FROM pelvaro_outcome"
        " WHERE journal_id = CAST(? AS VARCHAR(64)) AND entry_id = CAST(? AS VARCHAR(64)))",
        parameters);
}

std::optional<std::string> SqlTimeOfJournalTime(const std::string& journalTime) {
    // YYYY-MM-DDTHH:MM:SS.mmmZ, digits where digits belong.
    constexpr std::string_view kShape = "0000-00-00T00:00:00.000Z";
    if (journalTime.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(journalTime[i])) != 0;
        if (kShape[i] == '0' ? !digit : journalTime[i] != kShape[i]) return std::nullopt;
    }
    std::string sqlTime = journalTime.substr(0, kShape.size() - 1);
    sqlTime[10] = ' ';
    return sqlTime;
}
