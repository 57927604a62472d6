#pragma once
// What a scan read of each converter: what a restore needs to tell converters apart.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct ScannedConverter {
    int row = 0;
    std::string serialNumber;             // 8-bit, as the EEPROM holds it
    std::optional<std::uint32_t> chipId;  // where the library could read it
};

struct ScanResult {
    std::vector<ScannedConverter> converters;  // the rows whose record was read, in row order
};
