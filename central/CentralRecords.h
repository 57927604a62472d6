#pragma once
// The journal's lines as the central tables keep them. Each is stored at most once, by the
// journal's id and the entry's: a line sent again (the answer to the first send lost) is passed
// over, not an error; of two lines of one key in one call the first stands. The caller commits.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "OdbcConnection.h"

struct CentralEntry {
    std::string journalId;  // unique to the journal that wrote the line, across all stations
    std::string entryId;
    std::string time;  // UTC as SQL writes it: "2026-12-17 12:25:30.123"
    std::optional<std::string> station;
    std::optional<std::string> program;
    std::optional<std::string> version;
    std::optional<std::string> action;
    std::optional<std::string> restores;
    std::optional<std::int64_t> chipId;
    bool chipIdUsable = true;
    std::optional<std::string> port;
    std::optional<std::string> deviceKind;
    std::optional<std::string> serialBefore;
    std::optional<std::string> serialAfter;
    std::optional<std::string> descriptionBefore;
    std::optional<std::string> descriptionAfter;
    std::string line;  // the journal's line whole
};

struct CentralOutcome {
    std::string journalId;
    std::string entryId;
    std::string time;
    std::string outcome;
    std::optional<std::string> differingFields;  // the field names, comma-separated
    std::optional<std::int64_t> libraryStatus;
    std::optional<std::string> libraryStatusName;
    std::string line;
};

// True when the line was stored now, false when it was there already.
OdbcResult<bool> StoreEntry(OdbcConnection& connection, const CentralEntry& entry);
OdbcResult<bool> StoreOutcome(OdbcConnection& connection, const CentralOutcome& outcome);

// Many lines with a statement per as many rows as kMostParametersPerStatement values allow, each
// value bound: a round trip to the server per statement, not per line. How many were stored now.
// libpq takes the server's description of a statement's parameters only up to 30,000 bytes,
// four a parameter.
inline constexpr std::size_t kMostParametersPerStatement = 7000;
OdbcResult<std::int64_t> StoreEntries(OdbcConnection& connection,
                                      std::span<const CentralEntry> entries);
OdbcResult<std::int64_t> StoreOutcomes(OdbcConnection& connection,
                                       std::span<const CentralOutcome> outcomes);

// The journal's time ("2026-12-17T12:25:30.123Z") as SQL writes it, or nullopt when it is not
// of that form.
std::optional<std::string> SqlTimeOfJournalTime(const std::string& journalTime);
