#include "DescriptorRewrite.h"

#include <cstring>
#include <string>

#include "UserTexts.h"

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

void ShowFtError(IDeviceView& view, const wchar_t* text) {
    view.ShowMessage(text, kTextFtErrorCaption, kErrorBoxStyle);
}

// What the walk has to say beyond the library's failures, once per run for a changed set.
struct WalkNotices {
    bool devicesChangedShown = false;
};

// The required description as the EEPROM will hold it; nothing (and a message) when it cannot be
// stored whole: cutting it would leave the converter announcing a device that does not exist.
bool EncodeRequiredDescription(const WorkflowServices& services, int row,
                               const std::wstring& required, std::string& bytes) {
    const bool encoded =
        services.codec.Encode(required, bytes) && bytes.find('\0') == std::string::npos;
    if (encoded && bytes.size() < FtProgramStrings::kDescriptionSize) return true;
    services.view.ShowMessage(encoded ? DescriptionTooLongText(row, required)
                                      : DescriptionNotEncodableText(row, required),
                              kTextRewriteCaption, kWarningBoxStyle);
    return false;
}

// Row `row` was filled from the converter that index `row` opened at the last scan; if another
// one sits there now, its serial number tells.
bool IsConverterOfRow(const WorkflowServices& services, int row, const FtProgramStrings& strings,
                      WalkNotices& notices) {
    const std::wstring listed = services.view.GetItemText(row, kColumnSerial);
    const std::wstring present =
        DecodeEepromText(services.codec, strings.SerialNumber, FtProgramStrings::kSerialNumberSize);
    if (present == listed) return true;
    if (!notices.devicesChangedShown) {
        notices.devicesChangedShown = true;
        services.view.ShowMessage(DevicesChangedText(row, listed, present), kTextRewriteCaption,
                                  kWarningBoxStyle);
    }
    return false;
}

void RewriteRow(const WorkflowServices& services, int row, WalkNotices& notices) {
    IDeviceView& view = services.view;
    view.SetTotalPos(row);
    view.SetDevicePos(0);

    const std::wstring current = view.GetItemText(row, kColumnDescription);
    const std::wstring required = view.GetItemText(row, kColumnRequiredDescription);
    // Exact comparison, letter case included: a description that differs only in case is still
    // not the one the device requires.
    if (required.empty() || required == current) return;

    std::string description;
    if (!EncodeRequiredDescription(services, row, required, description)) return;

    view.SetDevicePos(1);
    FtHandle handle = nullptr;
    if (services.library == nullptr || services.library->Open(row, &handle) != FT_OK) {
        view.SetDevicePos(7);
        view.SetDevicePos(8);
        return;
    }
    IConverterLibrary& library = *services.library;

    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    PrepareProgramData(record, strings);
    view.SetDevicePos(2);
    if (library.ReadEeprom(handle, &record) != FT_OK) {
        ShowFtError(view, kTextEepromReadFailed);
    } else if (IsConverterOfRow(services, row, strings, notices)) {
        view.SetDevicePos(3);
        ClearMakerStrings(strings);
        view.SetDevicePos(4);
        ApplyMakerForm(record, strings, description);
        view.SetDevicePos(5);
        if (library.ProgramEeprom(handle, &record) != FT_OK) {
            ShowFtError(view, kTextEepromProgramFailed);
        } else {
            view.SetDevicePos(6);
        }
    }

    view.SetDevicePos(7);
    if (library.Close(handle) != FT_OK) ShowFtError(view, kTextCloseFailed);
    view.SetDevicePos(8);
}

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
    if (description.size() < sizeof(strings.Description)) {
        std::memcpy(strings.Description, description.data(), description.size());
    }
    std::memcpy(strings.SerialNumber, kSerialNumberPrefix, sizeof(kSerialNumberPrefix));
    // The library reads the serial number up to its zero; one it handed us without a zero must
    // not make it read past our buffer.
    strings.SerialNumber[sizeof(strings.SerialNumber) - 1] = '\0';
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

void RunDescriptorRewrite(const WorkflowServices& services) {
    IDeviceView& view = services.view;
    view.SetTotalRange(0, view.GetItemCount());
    view.SetDeviceRange(0, kRewriteStepCount);

    WalkNotices notices;
    for (int row = 0; row < view.GetItemCount(); ++row) {
        // A converter already opened is finished first; the next one is not started.
        if (view.CloseRequested()) break;
        RewriteRow(services, row, notices);
    }
    view.SetTotalPos(view.GetItemCount());

    RunDeviceScan(services);
}
