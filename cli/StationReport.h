#pragma once
// What the station prints: one line per converter as it is done (German text, or one JSON
// object per line with --json), and a tally when it ends, with the exit code.
#include <cstddef>
#include <optional>
#include <string>

#include "AnsiCodec.h"
#include "Station.h"

// "15:31:02  COM7  FT4X7Q2A -> QV4X7Q2A  Norvalt USB-Stick  geschrieben und geprüft", with the
// line end. `clock`: the local time of day, "HH:MM:SS".
std::wstring StationLineText(const StationConverter& line, const IAnsiCodec& codec,
                             const std::wstring& clock);
// The line's database as the station's report names it.
struct StationLineTally {
    std::size_t sent = 0;     // lines this station sent
    std::size_t waiting = 0;  // lines still waiting
    std::wstring problem;     // why they wait, when the line failed; empty otherwise
};

// One JSON object and the line end; `utcTime` as the journal writes times. `lineWaiting`: the
// lines the last forwarding left waiting (none: no line, or none forwarded yet).
std::string StationLineJson(const StationConverter& line, const IAnsiCodec& codec,
                            const std::string& utcTime,
                            std::optional<std::size_t> lineWaiting = std::nullopt);

// The German outcome of a line: "geschrieben und geprüft", "abgezogen beim Erkennen", …
std::wstring StationOutcomeText(const StationConverter& line);

// 0 when every converter ended well, 4 when one was cut short by the stop, else 1 when one
// did not end well.
int StationExitCode(const StationRun& run);
// `line`: none when the station has no line.
std::wstring StationSummaryText(const StationRun& run,
                                const std::optional<StationLineTally>& line = std::nullopt);
std::string StationSummaryJson(const StationRun& run,
                               const std::optional<StationLineTally>& line = std::nullopt);
