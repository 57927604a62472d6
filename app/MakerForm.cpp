#include "MakerForm.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kManufacturer[] = "Quarnefeld";
constexpr char kManufacturerId[] = "QV";
constexpr char kSerialNumberPrefix[2] = {'Q', 'V'};

// FT232R CBUS option codes.
constexpr std::uint8_t kCbusTxLed = 3;
constexpr std::uint8_t kCbusTxRxLed = 4;
constexpr std::uint8_t kCbusTxdEnable = 0;
constexpr std::uint8_t kCbusPowerOn = 1;
constexpr std::uint8_t kCbusSleep = 5;

}  // namespace

void ClearMakerStrings(FtProgramStrings& strings) {
    std::memset(strings.Manufacturer, 0, sizeof(strings.Manufacturer));
    std::memset(strings.ManufacturerId, 0, sizeof(strings.ManufacturerId));
    std::memset(strings.Description, 0, sizeof(strings.Description));
}

void ApplyMakerForm(FT_PROGRAM_DATA& record, FtProgramStrings& strings,
                    std::string_view description) {
    std::memcpy(strings.Manufacturer, kManufacturer, sizeof(kManufacturer));
    std::memcpy(strings.ManufacturerId, kManufacturerId, sizeof(kManufacturerId));
    if (description.size() < FtProgramStrings::kDescriptionSize) {
        std::memcpy(strings.Description, description.data(), description.size());
    }
    std::memcpy(strings.SerialNumber, kSerialNumberPrefix, sizeof(kSerialNumberPrefix));
    // The library reads the serial number up to its zero; one it handed us filling its buffer
    // ends at the buffer's spare byte, which must stay zero whatever the library wrote there.
    strings.SerialNumber[FtProgramStrings::kSerialNumberSize] = '\0';
    // The library could have moved the record's pointers while reading; programming uses ours.
    record.Manufacturer = strings.Manufacturer;
    record.ManufacturerId = strings.ManufacturerId;
    record.Description = strings.Description;
    record.SerialNumber = strings.SerialNumber;

    record.PnP = 1;
    record.RemoteWakeup = 1;
    record.InvertTXD = 0;
    record.InvertRXD = 0;
    record.InvertRTS = 0;
    record.InvertCTS = 0;
    record.InvertDTR = 1;
    record.InvertDSR = 0;
    record.InvertDCD = 0;
    record.InvertRI = 0;
    record.Cbus0 = kCbusTxLed;
    record.Cbus1 = kCbusTxRxLed;
    record.Cbus2 = kCbusTxdEnable;
    record.Cbus3 = kCbusPowerOn;
    record.Cbus4 = kCbusSleep;
}

std::optional<EepromRecord> MakerFormOf(const EepromRecord& read, std::string_view description) {
    if (description.size() >= FtProgramStrings::kDescriptionSize) return std::nullopt;
    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    if (!StoreEepromRecord(read, record, strings)) return std::nullopt;
    ClearMakerStrings(strings);
    ApplyMakerForm(record, strings, description);
    return CaptureEepromRecord(record, strings);
}
