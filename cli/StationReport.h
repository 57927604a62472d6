#pragma once
// What the station prints: one line per converter as it is done (German text, or one JSON
// object per line with --json), and a tally when it ends, with the exit code.
#include <string>

#include "AnsiCodec.h"
#include "Station.h"

// "15:31:02  COM7  FT4X7Q2A -> QV4X7Q2A  Norvalt USB-Stick  geschrieben und geprüft", with the
// line end. `clock`: the local time of day, "HH:MM:SS".
std::wstring StationLineText(const StationConverter& line, const IAnsiCodec& codec,
                             const std::wstring& clock);
// One JSON object and the line end; `utcTime` as the journal writes times.
std::string StationLineJson(const StationConverter& line, const IAnsiCodec& codec,
                            const std::string& utcTime);

// The German outcome of a line: "geschrieben und geprüft", "abgezogen beim Erkennen", …
std::wstring StationOutcomeText(const StationConverter& line);

// 0 when every converter ended well, 4 when one was cut short by the stop, else 1 when one
// did not end well.
int StationExitCode(const StationRun& run);
std::wstring StationSummaryText(const StationRun& run);
std::string StationSummaryJson(const StationRun& run);
