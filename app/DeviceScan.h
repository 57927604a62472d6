#pragma once
// The device scan: one row per attached converter with its number, record, chip ID and port and
// the device behind it, while the bars show progress.
// First every converter is read in turn through the library, then the devices behind all COM
// ports found are identified at the same time.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "ConverterLibrary.h"
#include "DeviceIdentification.h"
#include "DeviceView.h"
#include "ScanResult.h"

// What the workflows work with. `library` is null when the vendor libraries could not be loaded;
// `libraryProblem` then says why (a general text is shown when it is empty).
struct WorkflowServices {
    IDeviceView& view;
    IConverterLibrary* library;
    const IAnsiCodec& codec;
    // Makes one identifier, with a link of its own, per COM port to identify.
    IIdentifierFactory& identifiers;
    std::wstring libraryProblem = {};
};

// Which converters' devices a scan asks for, decided for each once its record is read; an empty
// one asks for every converter's.
using IdentifyWhich = std::function<bool(const ScannedConverter&)>;

// For a listing: records, chip IDs and ports read, no device asked, no serial port opened.
bool IdentifyNone(const ScannedConverter& scanned);

ScanResult RunDeviceScan(const WorkflowServices& services, const IdentifyWhich& identify = {});

// Marks each converter whose chip ID another converter of the scan reported too.
void MarkSharedChipIds(ScanResult& scan);

// A row whose identification has ended: the type code on success, 0 otherwise.
void ShowIdentification(const WorkflowServices& services, ScannedConverter& scanned, HRESULT result,
                        std::uint32_t type);

// A row whose device kind was known without asking it.
void ShowKnownKind(const WorkflowServices& services, ScannedConverter& scanned, std::uint32_t type,
                   KindSource source);

class CScanBars;
// One converter's turn of the scan's first phase: its row appended to `scan` and filled as far
// as the library can. Gives the port whose device is still to be identified, if `identify`
// (empty: every one) asks for it; the converter is closed before any port is touched.
std::optional<PortName> ListConverter(const WorkflowServices& services, std::uint32_t index,
                                      const IdentifyWhich& identify, CScanBars& bars,
                                      ScanResult& scan);
