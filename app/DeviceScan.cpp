#include "DeviceScan.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include "FtProgramData.h"
#include "UserTexts.h"

namespace {

// Converter counts come from a library we do not control; the list and the bars count in int.
int ToListIndex(std::uint32_t value) {
    return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX));
}

void ShowFtError(IDeviceView& view, const wchar_t* text) {
    view.ShowMessage(text, kTextFtErrorCaption, kErrorBoxStyle);
}

void CloseConverter(const WorkflowServices& services, FtHandle handle) {
    if (services.library->Close(handle) != FT_OK) ShowFtError(services.view, kTextCloseFailed);
}

// One converter's turn: fills row `index` and moves the device bar from 0 to 10 (or to 3 when
// its EEPROM cannot be read).
void ScanConverter(const WorkflowServices& services, std::uint32_t index) {
    IDeviceView& view = services.view;
    IConverterLibrary& library = *services.library;
    const int row = ToListIndex(index);

    view.SetTotalPos(row);
    view.SetDevicePos(0);
    std::wstring cellText = PortUnknownText(index);
    view.Sleep(50);
    view.InsertItem(row, cellText);
    view.SetDevicePos(1);

    FtHandle handle = nullptr;
    const FtStatus openStatus = library.Open(static_cast<std::int32_t>(index), &handle);
    view.SetDevicePos(2);
    if (openStatus != FT_OK) {
        view.SetDevicePos(kDeviceStepCount);
        return;
    }

    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    PrepareProgramData(record, strings);
    view.SetDevicePos(3);
    if (library.ReadEeprom(handle, &record) != FT_OK) {
        ShowFtError(view, kTextEepromReadFailed);
        CloseConverter(services, handle);
        return;
    }

    // The texts are taken from our own buffers, not through the record's pointers, which the
    // library could have changed.
    view.SetDevicePos(4);
    view.SetItemText(row, kColumnSerial,
                     DecodeEepromText(services.codec, strings.SerialNumber,
                                      FtProgramStrings::kSerialNumberSize));
    view.SetDevicePos(5);
    view.SetItemText(
        row, kColumnDescription,
        DecodeEepromText(services.codec, strings.Description, FtProgramStrings::kDescriptionSize));
    view.SetDevicePos(6);

    std::int32_t portNumber = -1;
    if (library.GetComPortNumber(handle, &portNumber) == FT_OK) {
        cellText = portNumber < 0 ? std::wstring(kTextNoPortFound) : PortText(index, portNumber);
        view.SetItemText(row, kColumnPort, cellText);
    }
    view.SetDevicePos(7);

    CloseConverter(services, handle);
    view.SetDevicePos(8);

    int nextDevicePos = 9;
    std::uint32_t type = kDeviceTypeNone;
    cellText.clear();
    if (!FAILED(services.identifier.IdentifyDeviceType(portNumber, type))) {
        view.SetDevicePos(9);
        nextDevicePos = kDeviceStepCount;
        cellText = services.codec.Decode(RequiredDescription(type));
    }
    view.SetItemText(row, kColumnRequiredDescription, cellText);
    view.SetItemText(row, kColumnType, NumberText(static_cast<std::int32_t>(type)));
    view.SetDevicePos(nextDevicePos);
    view.SetDevicePos(kDeviceStepCount);
}

}  // namespace

std::wstring DecodeEepromText(const IAnsiCodec& codec, const char* buffer, std::size_t size) {
    const void* zero = std::memchr(buffer, '\0', size);
    const std::size_t length =
        zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - buffer) : size;
    return codec.Decode(std::string_view(buffer, length));
}

std::wstring PortUnknownText(std::uint32_t index) {
    return std::to_wstring(index) + L" Port: x";
}

std::wstring PortText(std::uint32_t index, std::int32_t portNumber) {
    return std::to_wstring(index) + L" Port: " + std::to_wstring(portNumber);
}

std::wstring NumberText(std::int32_t number) {
    return std::to_wstring(number);
}

void RunDeviceScan(const WorkflowServices& services) {
    IDeviceView& view = services.view;
    view.DeleteAllItems();
    if (services.library == nullptr) {
        // Without the vendor's libraries the list would stay empty without a word.
        view.ShowMessage(
            services.libraryProblem.empty() ? kTextLibraryMissing : services.libraryProblem,
            kTextFtErrorCaption, kErrorBoxStyle);
        return;
    }

    std::uint32_t count = 0;
    if (services.library->GetDeviceCount(&count) != FT_OK || count == 0) return;

    view.SetTotalRange(0, ToListIndex(count));
    view.SetDeviceRange(0, kDeviceStepCount);
    for (std::uint32_t index = 0; index < count; ++index) {
        if (view.CloseRequested()) return;
        ScanConverter(services, index);
    }
    view.SetTotalPos(ToListIndex(count));
}
