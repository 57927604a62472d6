#pragma once
// What a scan found, converter by converter: the record and chip it read, the port, the device
// identified and the attempts that found it, and what failed with the library's status; no
// display text. The rewrite and the restore take their input from it, the front-ends write
// their list and report from it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "ConverterLibrary.h"
#include "DeviceIdentification.h"
#include "DeviceView.h"
#include "EepromRecord.h"
#include "PortName.h"

// The converter library's calls on one converter that can fail it.
enum class LibraryCall : std::uint8_t { Open, ReadEeprom, ProgramEeprom, ReadBack, Close };

// "FT_Open", "FT_EE_Read", "FT_EE_Program", "FT_EE_Read" (the read-back), "FT_Close".
constexpr const char* LibraryCallName(LibraryCall call) {
    constexpr const char* kNames[] = {"FT_Open", "FT_EE_Read", "FT_EE_Program", "FT_EE_Read",
                                      "FT_Close"};
    return kNames[static_cast<std::size_t>(call)];
}

// A converter library call that failed, and the status it gave.
struct LibraryFailure {
    LibraryCall call = LibraryCall::Open;
    FtStatus status = FT_OK;
};

// Where a row's device kind (its type and required description) comes from.
enum class KindSource : std::uint8_t {
    NotAsked,    // its device was not asked: both cells empty
    Identified,  // its port was identified by this scan (or it had no port to ask)
    LastScan,    // the same chip's identification in the scan before, kept
    Journal,     // the device kind the journal entry of the write to it recorded
};

struct ScannedConverter {
    int row = 0;                          // its index in the library's numbering, and its list row
    std::optional<EepromRecord> record;   // as read; none when opening or reading failed
    std::optional<std::uint32_t> chipId;  // where the library could read it
    // Another converter listed in the same scan reported the same chip ID: it tells neither
    // apart (ChipId.h for the values no chip's ID is trusted with).
    bool chipIdShared = false;
    // Opened, but its record could not be read (a write cut short leaves a wrong checksum):
    // `chipId` and `port` are still kept, so it can be found and restored.
    bool contentsUnreadable = false;
    PortName port;  // empty: no port, or the query failed
    // The library answered the port query of a converter whose record was read (`port` empty:
    // it has none).
    bool portAnswered = false;
    std::uint32_t typeCode = kDeviceTypeNone;
    KindSource kindSource = KindSource::NotAsked;
    // The identification attempts on its port, in the order they ended; empty without a port.
    std::vector<IdentificationAttempt> attempts;
    std::optional<LibraryFailure> failure;  // open, read or close
    std::vector<ShownMessage> messages;     // shown while it was in hand
};

struct ScanResult {
    std::vector<ScannedConverter> converters;   // one per list row, in row order
    std::vector<ShownMessage> generalMessages;  // shown for no converter in particular
    bool stopped = false;                       // a close request ended it early
    // The converter library could not be loaded: nothing was listed (generalMessages says why).
    bool libraryMissing = false;
};

// The serial number a converter's record holds, as text: what a user names it by. Empty when its
// record could not be read.
inline std::wstring SerialNumberOf(const ScannedConverter& converter, const IAnsiCodec& codec) {
    return converter.record ? codec.Decode(converter.record->serialNumber) : std::wstring();
}
