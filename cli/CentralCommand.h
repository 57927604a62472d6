#pragma once
// "pelvaro-cli zentrale einrichten | senden | status": the line's database made ready, the
// journal's waiting lines sent to it, its state shown; the exit code says how it stands.
#include "CliRun.h"

int RunCentralCommand(const CliOptions& options, const CliEnvironment& environment);
