#pragma once
// The one builder of a converter for the in-memory bench that every test uses: an FT232R as it
// leaves the factory (ConverterState's defaults) with the given serial number, description, COM
// port (none: no COM port) and library operations that fail for it.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "ConverterState.h"

inline ConverterState Converter(std::string serialNumber, std::string description,
                                std::optional<std::int32_t> comPort,
                                std::set<ConverterOperation> failing = {}) {
    ConverterState state;
    state.serialNumber = std::move(serialNumber);
    state.description = std::move(description);
    state.comPort = comPort;
    state.failingOperations = std::move(failing);
    return state;
}
