#pragma once
// Where people wait at the console: the undo of one converter's rewrite and the rewrite of one
// configuration tool with --serial, each beside the path they took before (a scan identifying
// every port before the write and after it), measured side by side on the same bench.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "BenchFile.h"
#include "Floors.h"
#include "PortDriver.h"

namespace perf {

// Per COM number, the type identification must answer (none: no device answers).
using PortAnswers = std::map<std::int32_t, std::optional<std::uint32_t>>;

struct UndoRow {
    std::string name;
    Ms floorMs = 0;     // the pauses the path must take: the library's and the link's
    Ms oldFloorMs = 0;  // the same for the path before
    std::vector<double> wallMs;
    std::vector<double> oldWallMs;
};

// Runs both paths `runs` times on `setup` (converters from the in-memory bench, devices on
// `ports`), adding its rows. False when a run wrote something other than it should.
bool RunUndoTiming(const std::string& file, const BenchSetup& setup, const PortAnswers& expected,
                   IPortDriver& ports, int runs, std::vector<UndoRow>& rows);

void PrintUndoTable(const std::vector<UndoRow>& rows);

}  // namespace perf
