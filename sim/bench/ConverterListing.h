#pragma once
// What the chip-id library lists of a converter. Windows lists a converter with the serial number
// and description it was plugged in with until it is plugged in again, and one whose COM port is
// open may be listed without a serial number; the stand-ins list alike unless told otherwise.
#include <cstdint>
#include <string>

#include "ConverterState.h"

struct ListingOptions {
    // Lists what each converter holds now, as if every programming call plugged it in again.
    bool listsCurrentSerial = false;
    // Lists a converter whose COM port is open without a serial number.
    bool openPortListsNoSerial = false;
};

// The descriptors the listing shows for `state`; `portOpen`: its COM port is open now.
PluggedInDescriptors ListedDescriptors(const ConverterState& state, const ListingOptions& options,
                                       bool portOpen);

// A listed serial number into a caller's buffer of `size` bytes, with its zero, as the chip-id
// library hands it out; a buffer too small for it is refused.
std::uint32_t CopyListedSerialNumber(const std::string& serial, char* buffer, std::uint32_t size);

// After a programming call took the converter from `before` to `after`: what it was plugged in
// with is kept as long as its serial number or description differs from it.
void RememberPluggedInDescriptors(const ConverterState& before, ConverterState& after);
