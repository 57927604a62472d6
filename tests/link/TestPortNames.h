#pragma once
// Port names in tests: COMn by its number, a device path by its text, and how GoogleTest shows
// a name in a failure.
#include <cstdint>
#include <ostream>
#include <string_view>

#include "PortName.h"

inline PortName Com(std::int64_t number) {
    return PortName::FromComNumber(number);
}

// A name the test knows to be one; an empty name when it is not, which the test then shows.
inline PortName NamedPort(std::string_view text) {
    return PortName::FromText(text).value_or(PortName());
}

// Found by GoogleTest beside the type (the global namespace).
inline void PrintTo(const PortName& port, std::ostream* out) {
    if (port.IsEmpty()) {
        *out << "(no port)";
    } else {
        *out << '"' << port.Text() << '"';
    }
}
