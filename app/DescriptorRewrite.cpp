#include "DescriptorRewrite.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "JournaledWrite.h"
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

// What the walk carries from row to row.
struct Walk {
    const WorkflowServices& services;
    IRewriteJournal& journal;
    const RewriteOptions& options;
    bool devicesChangedShown = false;
    bool journalFailed = false;
};

void ShowFtError(IDeviceView& view, ConverterWriteResult& result, const wchar_t* text) {
    ShowAndKeep(view, result, kTextFtErrorCaption, text, kErrorBoxStyle);
}

// The required description as the EEPROM will hold it; nothing (and a message) when it cannot be
// stored whole: cutting it would leave the converter announcing a device that does not exist.
bool EncodeRequiredDescription(const WorkflowServices& services, int row,
                               const std::wstring& required, std::string& bytes,
                               ConverterWriteResult& result) {
    const bool encoded =
        services.codec.Encode(required, bytes) && bytes.find('\0') == std::string::npos;
    if (encoded && bytes.size() < FtProgramStrings::kDescriptionSize) return true;
    ShowAndKeep(services.view, result, kTextRewriteCaption,
                encoded ? DescriptionTooLongText(row, required)
                        : DescriptionNotEncodableText(row, required),
                kWarningBoxStyle);
    return false;
}

// Row `row` was filled from the converter that index `row` opened at the last scan; if another
// one sits there now, its serial number tells.
bool IsConverterOfRow(Walk& walk, int row, const FtProgramStrings& strings,
                      ConverterWriteResult& result) {
    const std::wstring present = DecodeEepromText(walk.services.codec, strings.SerialNumber,
                                                  FtProgramStrings::kSerialNumberSize);
    if (present == result.listedSerial) return true;
    if (!walk.devicesChangedShown) {
        walk.devicesChangedShown = true;
        ShowAndKeep(walk.services.view, result, kTextRewriteCaption,
                    DevicesChangedText(row, result.listedSerial, present), kWarningBoxStyle);
    }
    return false;
}

bool IsSelected(const RewriteOptions& options, const std::wstring& serial) {
    return options.serials.empty() || std::find(options.serials.begin(), options.serials.end(),
                                                serial) != options.serials.end();
}

JournalEntry RewriteEntry(IDeviceView& view, int row, const EepromRecord& read,
                          const EepromRecord& write) {
    JournalEntry entry;
    entry.action = JournalAction::Rewrite;
    entry.converterIndex = row;
    entry.port = ListedComPort(view.GetItemText(row, kColumnPort));
    entry.deviceKind =
        DeviceKindName(ListedTypeCode(view.GetItemText(row, kColumnType)).value_or(0));
    entry.read = read;
    entry.write = write;
    return entry;
}

// Open, read, check, write and close the converter of one row; `result.outcome` is set unless
// everything went well up to the close.
void RewriteOpenConverter(Walk& walk, int row, FtHandle handle, const std::string& description,
                          ConverterWriteResult& result) {
    IDeviceView& view = walk.services.view;
    IConverterLibrary& library = *walk.services.library;
    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    PrepareProgramData(record, strings);
    view.SetDevicePos(2);
    if (library.ReadEeprom(handle, &record) != FT_OK) {
        result.outcome = WriteOutcome::ReadFailed;
        ShowFtError(view, result, kTextEepromReadFailed);
        return;
    }
    result.read = CaptureEepromRecord(record, strings);
    if (!IsConverterOfRow(walk, row, strings, result)) {
        result.outcome = WriteOutcome::Guard;
        return;
    }
    view.SetDevicePos(3);
    ClearMakerStrings(strings);
    view.SetDevicePos(4);
    ApplyMakerForm(record, strings, description);
    const EepromRecord write = CaptureEepromRecord(record, strings);
    if (walk.options.probe) {
        view.SetDevicePos(5);
        result.programmed = write;
        result.outcome = WriteOutcome::WouldWrite;
        return;
    }
    JournalEntry entry = RewriteEntry(view, row, *result.read, write);
    const JournaledWriteStep step{view, library, walk.journal, kTextRewriteCaption};
    if (!WriteJournaled(step, handle, entry, result)) walk.journalFailed = true;
}

ConverterWriteResult RewriteRow(Walk& walk, int row) {
    IDeviceView& view = walk.services.view;
    view.SetTotalPos(row);
    view.SetDevicePos(0);

    ConverterWriteResult result;
    result.row = row;
    const std::wstring current = view.GetItemText(row, kColumnDescription);
    const std::wstring required = view.GetItemText(row, kColumnRequiredDescription);
    result.listedSerial = view.GetItemText(row, kColumnSerial);
    // Exact comparison, letter case included: a description that differs only in case is still
    // not the one the device requires.
    if (required.empty() || required == current) {
        result.leftAlone =
            required.empty() ? LeftAloneReason::NoDeviceKnown : LeftAloneReason::AlreadyRequired;
        return result;
    }
    if (!IsSelected(walk.options, result.listedSerial)) {
        result.leftAlone = LeftAloneReason::NotSelected;
        return result;
    }
    if (walk.journalFailed) {
        // Once the journal has failed, nothing more is written in this run.
        result.outcome = WriteOutcome::JournalNotWritable;
        return result;
    }

    std::string description;
    if (!EncodeRequiredDescription(walk.services, row, required, description, result)) {
        result.outcome = WriteOutcome::DescriptionNotStorable;
        return result;
    }

    view.SetDevicePos(1);
    FtHandle handle = nullptr;
    if (walk.services.library == nullptr || walk.services.library->Open(row, &handle) != FT_OK) {
        result.outcome = WriteOutcome::OpenFailed;
        view.SetDevicePos(7);
        view.SetDevicePos(8);
        return result;
    }

    // Written stays the outcome until something says otherwise.
    result.outcome = WriteOutcome::WrittenAndChecked;
    RewriteOpenConverter(walk, row, handle, description, result);

    view.SetDevicePos(7);
    if (walk.services.library->Close(handle) != FT_OK) {
        result.closeFailed = true;
        if (!IsFailure(result.outcome)) result.outcome = WriteOutcome::CloseFailed;
        ShowFtError(view, result, kTextCloseFailed);
    }
    view.SetDevicePos(8);
    return result;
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

WriteRunResult RunDescriptorRewrite(const WorkflowServices& services, IRewriteJournal& journal,
                                    const RewriteOptions& options) {
    IDeviceView& view = services.view;
    view.SetTotalRange(0, view.GetItemCount());
    view.SetDeviceRange(0, kRewriteStepCount);

    WriteRunResult run;
    Walk walk{services, journal, options};
    for (int row = 0; row < view.GetItemCount(); ++row) {
        // A converter already opened is finished first; the next one is not started.
        if (view.CloseRequested()) {
            run.stopped = true;
            for (int rest = row; rest < view.GetItemCount(); ++rest) {
                ConverterWriteResult notReached;
                notReached.row = rest;
                notReached.listedSerial = view.GetItemText(rest, kColumnSerial);
                notReached.outcome = WriteOutcome::NotReached;
                run.converters.push_back(std::move(notReached));
            }
            break;
        }
        run.converters.push_back(RewriteRow(walk, row));
    }
    run.journalFailed = walk.journalFailed;
    view.SetTotalPos(view.GetItemCount());

    if (!options.probe) run.closingScan = RunDeviceScan(services);
    return run;
}
