#pragma once
// The station's work on one converter through the library, on the station's thread: reading it
// when it appears, and writing the maker's form once its device is known, both through the one
// converter session every workflow uses.
#include <cstdint>
#include <optional>

#include "AnsiCodec.h"
#include "ConverterLibrary.h"
#include "EepromRecord.h"
#include "Journal.h"
#include "StationResult.h"

struct ConverterAsRead {
    EepromRecord record;
    std::optional<std::uint32_t> chipId;  // where the library could read it
    PortName port;                        // empty: the converter has no port
};

// Opens converter `index`, reads its record, chip ID and port and closes it again. Nothing
// (and `line` set to the failure at StationStep::Read) when the library refuses.
std::optional<ConverterAsRead> ReadNewConverter(IConverterLibrary& library, std::uint32_t index,
                                                StationConverter& line);

struct StationWriteContext {
    IConverterLibrary& library;
    const IAnsiCodec& codec;
    IRewriteJournal& journal;
};

// Writes the maker's form for device `line.deviceType` into converter `index`, but only while
// it is still the chip and holds exactly the record `asRead` (anything else is another
// converter, or one changed since): journaled first, read back after. Sets `line`'s outcome,
// step and what it wrote.
void WriteMakerForm(const StationWriteContext& context, std::uint32_t index,
                    const ConverterAsRead& asRead, StationConverter& line);
