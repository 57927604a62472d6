#include "CentralSchema.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string_view>

namespace {

// Version 1: an entry table and an outcome table, as the journal's two kinds of line, each keyed
// by the journal's id and the entry's, so a line sent twice is kept once; an entry without its
// outcome is a write cut short. The readable columns are what a production engineer asks for;
// `line` holds the journal's line whole.
constexpr std::array<std::string_view, 8> kVersion1 = {
    "CREATE TABLE pelvaro_entry ("
    " journal_id VARCHAR(64) NOT NULL,"
    " entry_id VARCHAR(64) NOT NULL,"
    " entry_time TIMESTAMP NOT NULL,"
    " station VARCHAR(255),"
    " program VARCHAR(64),"
    " program_version VARCHAR(32),"
    " action VARCHAR(16),"
    " restores VARCHAR(64),"
    " chip_id BIGINT,"
    " chip_id_usable SMALLINT NOT NULL,"
    " port VARCHAR(255),"
    " device_kind VARCHAR(16),"
    " serial_before VARCHAR(64),"
    " serial_after VARCHAR(64),"
    " description_before VARCHAR(255),"
    " description_after VARCHAR(255),"
    " line TEXT NOT NULL,"
    " PRIMARY KEY (journal_id, entry_id))",
    "CREATE TABLE pelvaro_outcome ("
    " journal_id VARCHAR(64) NOT NULL,"
    " entry_id VARCHAR(64) NOT NULL,"
    " outcome_time TIMESTAMP NOT NULL,"
    " outcome VARCHAR(32) NOT NULL,"
    " differing_fields VARCHAR(1024),"
    " library_status BIGINT,"
    " library_status_name VARCHAR(64),"
    " line TEXT NOT NULL,"
    " PRIMARY KEY (journal_id, entry_id))",
    "CREATE INDEX pelvaro_entry_by_chip_id ON pelvaro_entry (chip_id)",
    "CREATE INDEX pelvaro_entry_by_serial_after ON pelvaro_entry (serial_after)",
    "CREATE INDEX pelvaro_entry_by_serial_before ON pelvaro_entry (serial_before)",
    "CREATE INDEX pelvaro_entry_by_station ON pelvaro_entry (station)",
    "CREATE INDEX pelvaro_entry_by_time ON pelvaro_entry (entry_time)",
    // Each converter's latest write by its chip ID (only a chip ID that tells it from any
    // other): the last entry by time, then journal and entry id, with how it ended.
    "CREATE VIEW pelvaro_converter_latest AS"
    " SELECT e.chip_id, e.entry_time, e.station, e.program, e.program_version, e.action,"
    " e.port, e.device_kind, e.serial_before, e.serial_after, e.description_before,"
    " e.description_after, COALESCE(o.outcome, 'unfinished') AS outcome,"
    " o.differing_fields, o.library_status, o.library_status_name, e.journal_id, e.entry_id"
    " FROM pelvaro_entry e LEFT JOIN pelvaro_outcome o"
    " ON o.journal_id = e.journal_id AND o.entry_id = e.entry_id"
    " WHERE e.chip_id IS NOT NULL AND e.chip_id_usable = 1 AND NOT EXISTS ("
    " SELECT 1 FROM pelvaro_entry later WHERE later.chip_id = e.chip_id"
    " AND later.chip_id_usable = 1 AND (later.entry_time > e.entry_time"
    " OR (later.entry_time = e.entry_time AND (later.journal_id > e.journal_id"
    " OR (later.journal_id = e.journal_id AND later.entry_id > e.entry_id)))))",
};

constexpr std::array<std::span<const std::string_view>, kCentralSchemaVersion> kUpgrades = {
    std::span<const std::string_view>(kVersion1),
};

std::optional<SchemaFailure> Upgrade(OdbcConnection& connection) {
    if (auto failure = connection.Run("CREATE TABLE IF NOT EXISTS pelvaro_schema_version"
                                      " (version INTEGER NOT NULL PRIMARY KEY)")) {
        return *failure;
    }
    const OdbcResult<int> stored = StoredSchemaVersion(connection);
    if (!stored.ok()) return stored.failure();
    if (stored.value() > kCentralSchemaVersion) {
        return SchemaNewerThanProgram{stored.value(), kCentralSchemaVersion};
    }
    for (int version = stored.value() + 1; version <= kCentralSchemaVersion; ++version) {
        for (std::string_view statement : kUpgrades[static_cast<std::size_t>(version - 1)]) {
            if (auto failure = connection.Run(statement)) return *failure;
        }
        const std::array<SqlParameter, 1> parameters = {std::optional<std::int64_t>{version}};
        if (auto failure = connection.Run("INSERT INTO pelvaro_schema_version (version) VALUES (?)",
                                          parameters)) {
            return *failure;
        }
    }
    return std::nullopt;
}

}  // namespace

OdbcResult<int> StoredSchemaVersion(OdbcConnection& connection) {
    auto statement = connection.Prepare("SELECT MAX(version) FROM pelvaro_schema_version");
    if (!statement.ok()) return statement.failure();
    if (auto failure = statement.value().Execute({})) return *failure;
    const OdbcResult<bool> row = statement.value().Fetch();
    if (!row.ok()) return row.failure();
    if (!row.value()) return 0;
    const auto version = statement.value().Integer(1);
    if (!version.ok()) return version.failure();
    // The database's number, whatever it holds, as a version this program can compare.
    return static_cast<int>(
        std::clamp<std::int64_t>(version.value().value_or(0), 0, std::numeric_limits<int>::max()));
}

std::optional<SchemaFailure> EnsureCentralSchema(OdbcConnection& connection) {
    // Stations of a new line may make the tables at the same moment: the one whose transaction
    // loses fails on a table the other just made, and finds it made on its second try.
    constexpr int kTries = 2;
    std::optional<SchemaFailure> failure;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        failure = Upgrade(connection);
        if (!failure) {
            const auto commitFailure = connection.Commit();
            if (!commitFailure) return std::nullopt;
            failure = *commitFailure;
        }
        connection.Rollback();
        if (std::holds_alternative<SchemaNewerThanProgram>(*failure)) break;
    }
    return failure;
}
