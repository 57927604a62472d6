/*
 * Builds one SELECT from a filter, runs it and parses the stored journal lines back into records.
 * QueryOf writes the SQL and ParametersOf the values; both walk the filter's fields in the same
 * order under the same conditions, because placeholders and values are matched by position alone.
 * A change to one therefore needs the same change in the other. ReadCentralJournal fetches the
 * rows, rebuilds each entry with its outcome from the line text, counts what it can't parse and
 * returns the rows oldest first.
 */
#include "CentralJournalQuery.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "JournalFormat.h"

namespace {

// The chip IDs whose text begins with `typed` ("0x" optional, one to eight hex digits), as the
// first and last of their range; nothing when it reads as no chip ID's start.
std::optional<std::pair<std::int64_t, std::int64_t>> ChipRangeOf(std::string_view typed) {
    // The prefix goes only when something follows it: "0x" alone stays as it is and fails at the
    // "x", so it matches no chip.
    if (typed.size() > 2 && typed[0] == '0' && (typed[1] == 'x' || typed[1] == 'X'))
        typed.remove_prefix(2);
    if (typed.empty() || typed.size() > 8) return std::nullopt;
    std::uint32_t first = 0;
    for (const char digit : typed) {
        if (!std::isxdigit(static_cast<unsigned char>(digit))) return std::nullopt;
        const int value = std::isdigit(static_cast<unsigned char>(digit))
                              ? digit - '0'
                              : std::toupper(static_cast<unsigned char>(digit)) - 'A' + 10;
        first = first << 4 | static_cast<std::uint32_t>(value);
    }
    // Each digit not yet typed leaves four bits open. "0x1A2B" has four digits, so 16 bits are
    // open and the range is 0x1A2B0000 to 0x1A2BFFFF; all eight digits leave none open, and first
    // and last are the same.
    const int openBits = 4 * static_cast<int>(8 - typed.size());
    // Widened before the shift: chip IDs reach 0xFFFFFFFF, which a signed 32-bit value can't hold,
    // and the column is a BIGINT.
    const std::int64_t low = static_cast<std::int64_t>(first) << openBits;
    return std::pair{low, low + ((std::int64_t{1} << openBits) - 1)};
}

// LIKE's pattern for "holds `text`": its own wildcards and the escape character taken as they
// are.
constexpr char kLikeEscape = '!';
// For "5%_A" the pattern is "%5!%!_A%". The escape character must stay the one named in QueryOf's
// ESCAPE clause, which spells it out separately.
std::string ContainsPattern(const std::string& text) {
    std::string pattern = "%";
    for (const char character : text) {
        if (character == '%' || character == '_' || character == kLikeEscape)
            pattern.push_back(kLikeEscape);
        pattern.push_back(character);
    }
    return pattern + "%";
}

// "?, ?, ?" for `count` values cast to `type`.
std::string Placeholders(std::size_t count, const char* type) {
    // A count of 0 gives an empty text, and "IN ()" is no valid SQL, so QueryOf adds a list only
    // for a filter that isn't empty.
    std::string list;
    for (std::size_t i = 0; i < count; ++i)
        list += std::string(i == 0 ? "" : ", ") + "CAST(? AS " + type + ")";
    return list;
}

std::string QueryOf(const CentralJournalFilter& filter) {
    // The left join keeps entries that have no outcome, with a NULL in the fourth column. "WHERE 1
    // = 1" lets each filter below append its " AND ..." without knowing whether it's the first;
    // all the filters given must hold together.
    std::string sql =
        "SELECT e.station, e.journal_id, e.line, o.line FROM pelvaro_entry e"
        " LEFT JOIN pelvaro_outcome o"
        " ON o.journal_id = e.journal_id AND o.entry_id = e.entry_id WHERE 1 = 1";
    if (!filter.serials.empty()) {
        // The same list is used for both columns, so every serial number needs two values. An
        // entry whose serial_before is NULL can still match by serial_after.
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
    if (!filter.typed.empty()) {
        const std::string holds = " LIKE UPPER(CAST(? AS VARCHAR(256))) ESCAPE '!'";
        sql += " AND (UPPER(e.serial_before)" + holds + " OR UPPER(e.serial_after)" + holds;
        // The same test decides in ParametersOf whether the two bounds are bound. Text that reads
        // as both is looked for as both: "12" finds serial numbers holding it and chip IDs from
        // 0x12000000 to 0x12FFFFFF.
        if (ChipRangeOf(filter.typed))
            sql += " OR e.chip_id BETWEEN CAST(? AS BIGINT) AND CAST(? AS BIGINT)";
        sql += ")";
    }
    // The newest first when only the newest are wanted; one more than asked for tells whether
    // any were left out.
    if (filter.newestAtMost != 0)
        return sql +
               " ORDER BY e.entry_time DESC, e.journal_id DESC, e.entry_id DESC"
               " LIMIT CAST(? AS BIGINT)";
    // The journal and entry IDs settle the order among entries of the same time, so repeated reads
    // give the same sequence.
    return sql + " ORDER BY e.entry_time, e.journal_id, e.entry_id";
}

std::vector<SqlParameter> ParametersOf(const CentralJournalFilter& filter) {
    std::vector<SqlParameter> parameters;
    // Once for serial_before and once for serial_after, the whole list each time: for serials A
    // and B the values are A, B, A, B.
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
    if (!filter.typed.empty()) {
        const std::string pattern = ContainsPattern(filter.typed);
        // Bound twice, for the serial number before and after. The server puts the pattern in
        // upper case, which leaves the wildcards and the escape character as they are.
        parameters.emplace_back(std::optional<std::string>(pattern));
        parameters.emplace_back(std::optional<std::string>(pattern));
        if (const auto range = ChipRangeOf(filter.typed)) {
            parameters.emplace_back(std::optional<std::int64_t>(range->first));
            parameters.emplace_back(std::optional<std::int64_t>(range->second));
        }
    }
    // With newestAtMost at 50 the limit is 51; ReadCentralJournal takes the 51st row only as a
    // sign that more match.
    if (filter.newestAtMost != 0)
        parameters.emplace_back(
            std::optional<std::int64_t>(static_cast<std::int64_t>(filter.newestAtMost) + 1));
    return parameters;
}

}  // namespace

std::string LineTextOf(const std::string& bytes) {
    std::string utf8;
    for (const char byte : bytes) {
        // Made unsigned first, as a plain char may be negative from 0x80 on and would then pass
        // the test for ASCII.
        const auto code = static_cast<unsigned char>(byte);
        if (code < 0x80) {
            utf8.push_back(byte);
        } else {
            // A byte from 0x80 up becomes two: 0xE4 gives 0xC3 and 0xA4. Text to be compared with
            // the stored serial numbers has to pass through here as well, or characters beyond
            // ASCII won't match.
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
    // `fetched` counts rows as they come, unreadable ones included, because the limit in the SQL
    // counts them too. A result can therefore hold fewer rows than newestAtMost while moreMatch is
    // set.
    for (std::size_t fetched = 0;; ++fetched) {
        OdbcResult<bool> next = statement.value().Fetch();
        if (!next.ok()) return next.failure();
        if (!next.value()) break;
        if (filter.newestAtMost != 0 && fetched == filter.newestAtMost) {
            read.moreMatch = true;
            break;
        }
        OdbcResult<std::optional<std::string>> station = statement.value().Text(1);
        OdbcResult<std::optional<std::string>> journal = statement.value().Text(2);
        OdbcResult<std::optional<std::string>> entryLine = statement.value().Text(3);
        OdbcResult<std::optional<std::string>> outcomeLine = statement.value().Text(4);
        // All four reads are checked before a value is used; a failed one ends the whole read and
        // discards the rows gathered so far.
        for (const auto* column : {&station, &journal, &entryLine, &outcomeLine})
            if (!column->ok()) return column->failure();
        const std::optional<JournalLine> entry =
            entryLine.value() ? ParseJournalLine(*entryLine.value()) : std::nullopt;
        // A missing line, one that doesn't parse and one that parses as an outcome are all left
        // out and counted.
        if (!entry || !std::holds_alternative<JournalEntry>(*entry)) {
            ++read.unreadLines;
            continue;
        }
        CentralJournalRow row;
        row.station = station.value().value_or("");
        row.journalId = journal.value().value_or("");
        row.record.entry = std::get<JournalEntry>(*entry);
        // NULL here means that the entry has no outcome stored, which isn't an error and isn't
        // counted.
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
                // The entry is still returned, but without an outcome, so only this count tells it
                // from one that has none.
                ++read.unreadLines;
            }
        }
        read.rows.push_back(std::move(row));
    }
    // The limited query runs newest first, so that the limit cuts off the oldest; turning the rows
    // round restores the promised order.
    if (filter.newestAtMost != 0) std::reverse(read.rows.begin(), read.rows.end());
    return read;
}
