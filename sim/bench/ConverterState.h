#pragma once
// What one attached converter holds and how it behaves, as the stand-in libraries serve it.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FtProgramData.h"
#include "FtScalarFields.h"

// An FT232R as it leaves the factory (strings aside): FTDI's ids, 90 mA, plug and play, the
// usual CBUS functions. String pointers and header are zero.
FT_PROGRAM_DATA Ft232rDefaultRecord();

// The library operations a test can make fail for one converter.
enum class ConverterOperation { Open, Read, Program, Close, ComPort };

// The bench-file names: "open", "read", "program", "close", "comPort".
std::string_view ConverterOperationName(ConverterOperation operation);
std::optional<ConverterOperation> ConverterOperationFromName(std::string_view name);

// The names a converter can keep on programming: the four strings, then every scalar field.
std::vector<std::string> KeepableFieldNames();
bool IsKeepableFieldName(std::string_view name);

// The serial number and description a converter was plugged in with. Windows lists it with them
// until it is plugged in again, whatever has been programmed since.
struct PluggedInDescriptors {
    std::string serialNumber;
    std::string description;

    bool operator==(const PluggedInDescriptors&) const = default;
};

struct ConverterState {
    // EEPROM strings, 8-bit text.
    std::string serialNumber;
    std::string description = "FT232R USB UART";
    std::string manufacturer = "FTDI";
    std::string manufacturerId = "FT";
    // The FT232R's unique chip ID; empty for a converter whose library or chip has none.
    std::optional<std::uint32_t> chipId;
    // n for COMn; empty when the converter has no COM port.
    std::optional<std::int32_t> comPort;
    // The scalar EEPROM fields; header and string pointers are unused here.
    FT_PROGRAM_DATA eeprom = Ft232rDefaultRecord();
    std::set<ConverterOperation> failingOperations;
    // Fields a programming call reports as written but leaves as they were, as some converter
    // clones do: the strings by their record names ("Manufacturer", "ManufacturerId",
    // "Description", "SerialNumber") and any scalar field by its name.
    std::set<std::string> keptOnProgram;
    // Set while its serial number or description differs from what it was plugged in with (a
    // programming call changed them since); empty: plugged in with what it holds now.
    std::optional<PluggedInDescriptors> pluggedInAs;

    bool Fails(ConverterOperation operation) const {
        return failingOperations.count(operation) != 0;
    }
};

// After a programming call took `programmed` into `state`: the fields `before` keeps on
// programming go back to what they were.
void KeepFieldsOnProgram(const ConverterState& before, ConverterState& state);
