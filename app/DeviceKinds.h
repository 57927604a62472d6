#pragma once
// The maker's device kinds, in one table: what identification asks for and in which order, the
// type code it yields, the description a converter in front of such a device must carry, and
// the kind's name in the console report and the journal. Everything else reads it from here,
// the end-to-end checkers too (tests/e2e/device_kinds.py reads the rows of this file).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "DeviceHandshake.h"

struct DeviceKind {
    std::uint32_t typeCode;            // the list's "Typ"; never 0, which stands for none
    const char* reportName;            // console report and journal; never "none"
    const DeviceHandshake* handshake;  // what recognises it: line, probe and answer rule
    int attempts;                      // how often it is tried in a row before the next kind
    const char* requiredDescription;   // 8-bit text, at most 63 bytes
};

// The rows in the order identification tries them; the first kind that answers wins, so a
// device answering two handshakes is taken for the earlier kind.
// A new kind is one more row here and one protocol file in link/ that defines its handshake.
// Row form, one row a line (the checkers' parser refuses any other line that is no comment):
//   {code, "reportName", &kNameHandshake, attempts, "required description"},  // comment
// with the description in printable ASCII, no quote, no backslash.
// clang-format off
inline constexpr DeviceKind kDeviceKinds[] = {
    {1, "stick",      &kStickHandshake,      2, "Norvalt USB-Stick"},    // may miss its first opening
    {3, "handUnit",   &kHandUnitHandshake,   1, "Norvalt Tastkonsole"},
    {4, "configTool", &kConfigToolHandshake, 1, "KP-Einrichter"},
};
// clang-format on

// The row of a type code; null for a code no kind has (0 among them).
constexpr const DeviceKind* FindDeviceKind(std::uint32_t typeCode) {
    for (const DeviceKind& kind : kDeviceKinds)
        if (kind.typeCode == typeCode) return &kind;
    return nullptr;
}

// The type code of the kind named so in reports; a name no row has does not compile where the
// code is needed at compile time.
consteval std::uint32_t TypeCodeOf(std::string_view reportName) {
    for (const DeviceKind& kind : kDeviceKinds)
        if (std::string_view(kind.reportName) == reportName) return kind.typeCode;
    throw "no device kind of that name";
}

// Every connection attempt an identification makes at most.
consteval int CountIdentificationAttempts() {
    int attempts = 0;
    for (const DeviceKind& kind : kDeviceKinds) attempts += kind.attempts;
    return attempts;
}

consteval bool KindsAreDistinct() {
    constexpr std::size_t count = sizeof(kDeviceKinds) / sizeof(kDeviceKinds[0]);
    for (std::size_t i = 0; i < count; ++i) {
        const DeviceKind& kind = kDeviceKinds[i];
        if (kind.typeCode == 0 || kind.attempts < 1 || std::string_view(kind.reportName) == "none")
            return false;
        if (std::string_view(kind.requiredDescription).size() > 63) return false;
        for (std::size_t j = i + 1; j < count; ++j) {
            if (kDeviceKinds[j].typeCode == kind.typeCode ||
                std::string_view(kDeviceKinds[j].reportName) == kind.reportName)
                return false;
        }
    }
    return true;
}
static_assert(KindsAreDistinct(),
              "each kind has its own code (not 0) and name (not \"none\"), at least one attempt "
              "and a description of at most 63 bytes");
