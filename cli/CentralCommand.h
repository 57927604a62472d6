#pragma once
// "pelvaro-cli zentrale einrichten | senden | status": the line's database made ready, the
// journal's waiting lines sent to it, its state shown; the exit code says how it stands.
#include "CliRun.h"

int RunCentralCommand(const CliOptions& options, const CliEnvironment& environment);

// "pelvaro-cli protokoll --zentral": the line's journal, every station's entries, with the
// filters --serial, --chip, --station and --seit, as a table, JSON or CSV with a station column.
int ShowCentralJournal(const CliOptions& options, const CliEnvironment& environment);
