#pragma once
// The station's time to a line: from the moment a converter appears (the library lists it from
// then on) to the moment its line is out, against the identification floor of its device plus
// one second (the watch's interval and the write allowed on top).
#include <cstdint>
#include <string>
#include <vector>

#include "Floors.h"
#include "PortDriver.h"

namespace perf {

struct StationKind {
    std::string name;
    int comPort;
    Ms identificationFloorMs;
};

// Plugs one converter per run in front of each kind's device (ports of `ports`), at a moment
// spread over the watch's interval, and prints the table. False when a run got no line.
bool RunStationTiming(IPortDriver& ports, const std::vector<StationKind>& kinds, int runs);

}  // namespace perf
