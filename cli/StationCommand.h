#pragma once
// "pelvaro-cli station": runs the station until Ctrl+C, writing each converter's line as it is
// done and the tally at the end; returns the exit code.
#include <chrono>

#include "CliRun.h"

int RunStationCommand(const CliOptions& options, const CliEnvironment& environment,
                      std::chrono::milliseconds watchInterval = std::chrono::milliseconds(500));
