#pragma once
// What every row of the fault matrix checks besides its own expectations: converters opened and
// closed in pairs, and the EEPROM either exactly as before or exactly in the maker's form.
#include <string>

#include "ConverterState.h"

// `before` as a successful rewrite leaves it: the maker's strings and FT232R values, the serial
// number's first two characters "QV", everything else as it was.
ConverterState MakerFormOf(const ConverterState& before, const std::string& requiredDescription);

// Empty when equal, else the first difference (strings and every scalar EEPROM field).
std::string DifferenceBetween(const ConverterState& expected, const ConverterState& actual);
