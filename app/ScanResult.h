#pragma once
// What a scan found, converter by converter: what the list shows, the record and chip it read,
// the port, the device identified and the attempts that found it, and what failed with the
// library's status. The rewrite and the restore take their input from it, and the console
// program reports from it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ConverterLibrary.h"
#include "DeviceIdentification.h"
#include "DeviceView.h"
#include "EepromRecord.h"
#include "PortName.h"

// The five columns of a list row: port, type, current description, required description, serial.
using ListRow = std::array<std::wstring, 5>;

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
    int row = 0;  // its index in the library's numbering, and its list row
    ListRow columns;
    std::optional<EepromRecord> record;   // as read; none when opening or reading failed
    std::optional<std::uint32_t> chipId;  // where the library could read it
    // Another converter listed in the same scan reported the same chip ID: it tells neither
    // apart (ChipId.h for the values no chip's ID is trusted with).
    bool chipIdShared = false;
    // Opened, but its record could not be read (a write cut short leaves a wrong checksum):
    // `chipId` and `port` are still kept, so it can be found and restored.
    bool contentsUnreadable = false;
    PortName port;  // empty: no port, or the query failed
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
};
