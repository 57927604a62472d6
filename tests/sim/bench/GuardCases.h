#pragma once
// The changes the one guard of every write must catch between a converter's read and its write:
// the rewrite's, the restore's and the station's tests each run the whole table.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "ConverterState.h"

// The chip every guarded converter starts with.
inline constexpr std::uint32_t kGuardedChip = 0x5A17C0DEu;

struct GuardCase {
    const char* name;
    // Done to the converter after it was read and before it is written.
    std::function<void(ConverterState&)> change;
    std::vector<std::string> differingFields;  // what the refusal names
};

inline void PrintTo(const GuardCase& guardCase, std::ostream* os) {
    *os << guardCase.name;
}

inline const std::vector<GuardCase>& GuardCases() {
    static const std::vector<GuardCase> cases{
        {"DescriptionChanged",
         [](ConverterState& c) { c.description = "Fremdes Ger\xE4t"; },
         {"Description"}},
        {"ManufacturerChanged",
         [](ConverterState& c) { c.manufacturer = "Andere"; },
         {"Manufacturer"}},
        {"FieldChanged", [](ConverterState& c) { c.eeprom.Cbus2 = 7; }, {"Cbus2"}},
        {"TwoFieldsChanged",
         [](ConverterState& c) {
             c.eeprom.InvertRTS = 1;
             c.eeprom.MaxPower = 500;
         },
         {"MaxPower", "InvertRTS"}},
        // The same record on another chip: another converter, programmed alike.
        {"OtherChip", [](ConverterState& c) { c.chipId = kGuardedChip + 1; }, {}},
    };
    return cases;
}
