#pragma once
// The central database's tables, made and brought up to this program's version by the program
// itself: every station may be the first to connect, and running it again changes nothing. The
// version stands in a table of its own; a database of a later version is left alone.
#include <optional>
#include <variant>

#include "OdbcConnection.h"

// The schema version this program writes and reads.
inline constexpr int kCentralSchemaVersion = 1;

// The database was made by a later program: this one does not know its tables.
struct SchemaNewerThanProgram {
    int stored = 0;
    int known = 0;
};

using SchemaFailure = std::variant<OdbcFailure, SchemaNewerThanProgram>;

// Makes or upgrades the tables in one transaction, committed when all of it succeeded; tried a
// second time when it failed, since another station may have been making them at once.
std::optional<SchemaFailure> EnsureCentralSchema(OdbcConnection& connection);

// The version the database holds, 0 for none; the version table must exist.
OdbcResult<int> StoredSchemaVersion(OdbcConnection& connection);
