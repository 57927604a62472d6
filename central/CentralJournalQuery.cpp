#include "CentralJournalQuery.h"

#include <variant>

#include "JournalFormat.h"

namespace {

// "?, ?, ?" for `count` values cast to `type`.
std::string Placeholders(std::size_t count, const char* type) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i)
        list += std::string(i == 0 ? "" : ", ") + "CAST(? AS " + type + ")";
    return list;
}

std::string QueryOf(const CentralJournalFilter& filter) {
    std::string sql =
        "SELECT e.station, e.journal_id, e.line, o.line FROM pelvaro_entry e"
        " LEFT JOIN pelvaro_outcome o"
        " ON o.journal_id = e.journal_id AND o.entry_id = e.entry_id WHERE 1 = 1";
    if (!filter.serials.empty()) {
        const std::string list = Placeholders(filter.serials.size(), "VARCHAR(64)");
        sql += " AND (e.serial_before IN (" + list + ") OR e.serial_after IN (" + list + "))";
    }
    if (!filter.entryIds.empty())
        sql += " AND e.entry_id IN (" + Placeholders(filter.entryIds.size(), "VARCHAR(64)") + ")";
    if (!filter.chipIds.empty())
        sql += " AND e.chip_id IN (" + Placeholders(filter.chipIds.size(), "BIGINT") + ")";
    if (!filter.stations.empty())
        sql += " AND e.station IN (" + Placeholders(filter.stations.size(), "VARCHAR(255)") + ")";
    if (!filter.since.empty()) sql += " AND e.entry_time >= CAST(? AS TIMESTAMP)";
    return sql + " ORDER BY e.entry_time, e.journal_id, e.entry_id";
}

std::vector<SqlParameter> ParametersOf(const CentralJournalFilter& filter) {
    std::vector<SqlParameter> parameters;
    for (int twice = 0; twice < 2 && !filter.serials.empty(); ++twice)
        for (const std::string& serial : filter.serials)
            parameters.emplace_back(std::optional<std::string>(serial));
    for (const std::string& id : filter.entryIds)
        parameters.emplace_back(std::optional<std::string>(id));
    for (const std::uint32_t chip : filter.chipIds)
        parameters.emplace_back(std::optional<std::int64_t>(chip));
    for (const std::string& station : filter.stations)
        parameters.emplace_back(std::optional<std::string>(station));
    if (!filter.since.empty()) parameters.emplace_back(std::optional<std::string>(filter.since));
    return parameters;
}

}  // namespace

std::string LineTextOf(const std::string& bytes) {
    std::string utf8;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x80) {
            utf8.push_back(byte);
        } else {
            utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return utf8;
}

CentralJournalStatement CentralJournalStatementOf(const CentralJournalFilter& filter) {
    return {QueryOf(filter), ParametersOf(filter)};
}

OdbcResult<CentralJournalRead> ReadCentralJournal(OdbcConnection& connection,
                                                  const CentralJournalFilter& filter) {
    const CentralJournalStatement query = CentralJournalStatementOf(filter);
    OdbcResult<OdbcStatement> statement = connection.Prepare(query.sql);
    if (!statement.ok()) return statement.failure();
    if (auto failure = statement.value().Execute(query.parameters)) return *failure;
    CentralJournalRead read;
    for (;;) {
        OdbcResult<bool> next = statement.value().Fetch();
        if (!next.ok()) return next.failure();
        if (!next.value()) break;
        OdbcResult<std::optional<std::string>> station = statement.value().Text(1);
        OdbcResult<std::optional<std::string>> journal = statement.value().Text(2);
        OdbcResult<std::optional<std::string>> entryLine = statement.value().Text(3);
        OdbcResult<std::optional<std::string>> outcomeLine = statement.value().Text(4);
        for (const auto* column : {&station, &journal, &entryLine, &outcomeLine})
            if (!column->ok()) return column->failure();
        const std::optional<JournalLine> entry =
            entryLine.value() ? ParseJournalLine(*entryLine.value()) : std::nullopt;
        if (!entry || !std::holds_alternative<JournalEntry>(*entry)) {
            ++read.unreadLines;
            continue;
        }
        CentralJournalRow row;
        row.station = station.value().value_or("");
        row.journalId = journal.value().value_or("");
        row.record.entry = std::get<JournalEntry>(*entry);
        if (outcomeLine.value()) {
            const std::optional<JournalLine> outcome = ParseJournalLine(*outcomeLine.value());
            if (outcome && std::holds_alternative<JournalOutcomeLine>(*outcome)) {
                row.record.outcome = std::get<JournalOutcomeLine>(*outcome);
                // As the local reader does: a read-back equal to the write is the entry's.
                if (row.record.outcome->readBackIsWrite) {
                    row.record.outcome->readBack = row.record.entry.write;
                    row.record.outcome->readBackIsWrite = false;
                }
            } else {
                ++read.unreadLines;
            }
        }
        read.rows.push_back(std::move(row));
    }
    return read;
}
