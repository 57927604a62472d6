#pragma once
// The device list's five cells of a converter, written from what the scan found: what both
// programs show (the dialog's list, the console report's listed columns), in the list's words.
#include <array>
#include <cstdint>
#include <string>

#include "AnsiCodec.h"
#include "PortName.h"
#include "ScanResult.h"

// Columns of the device list.
inline constexpr int kColumnPort = 0;
inline constexpr int kColumnType = 1;
inline constexpr int kColumnDescription = 2;
inline constexpr int kColumnRequiredDescription = 3;
inline constexpr int kColumnSerial = 4;

// The five columns of a list row: port, type, current description, required description, serial.
using ListRow = std::array<std::wstring, 5>;

// The row as the list shows it once everything the scan found of the converter is in it.
ListRow DeviceListRow(const ScannedConverter& converter, const IAnsiCodec& codec);

// Column 0: "%1.1d Port: x" until the library named the port, then "%1.1d Port: %1.1d" (a port
// that is not COMn shows its name in place of the number), or "Kein Port gefunden".
std::wstring PortCell(const ScannedConverter& converter);
// Column 1: the type code once the device was asked (or had no port to ask), else empty.
std::wstring TypeCell(const ScannedConverter& converter);
// Column 3: the required description of the identified kind, else empty.
std::wstring RequiredDescriptionCell(const ScannedConverter& converter, const IAnsiCodec& codec);

std::wstring PortUnknownText(std::uint32_t index);
std::wstring PortText(std::uint32_t index, const PortName& port);
std::wstring NumberText(std::int32_t number);
