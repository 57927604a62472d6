#include "DeviceScan.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "EepromRecord.h"
#include "FtProgramData.h"
#include "ScanBars.h"
#include "ScanIdentificationPhase.h"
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

// Phase one, one converter's turn: fills row `index` as far as the library can, and gives the
// COM port whose device is still to be identified, if any. The converter is closed before any
// port is touched.
std::optional<PortName> ScanConverter(const WorkflowServices& services, std::uint32_t index,
                                      CScanBars& bars, ScanResult& scan) {
    IDeviceView& view = services.view;
    IConverterLibrary& library = *services.library;
    const int row = ToListIndex(index);

    std::wstring cellText = PortUnknownText(index);
    view.Sleep(50);
    view.InsertItem(row, cellText);

    FtHandle handle = nullptr;
    if (library.Open(static_cast<std::int32_t>(index), &handle) != FT_OK) {
        bars.RowComplete();
        return std::nullopt;
    }

    FT_PROGRAM_DATA record;
    FtProgramStrings strings;
    PrepareProgramData(record, strings);
    if (library.ReadEeprom(handle, &record) != FT_OK) {
        ShowFtError(view, kTextEepromReadFailed);
        CloseConverter(services, handle);
        bars.RowComplete();
        return std::nullopt;
    }

    ScannedConverter& scanned = scan.converters.emplace_back();
    scanned.row = row;
    scanned.serialNumber = CaptureEepromRecord(record, strings).serialNumber;
    std::uint32_t chipId = 0;
    if (library.GetChipId(handle, &chipId) == FT_OK) scanned.chipId = chipId;

    // The texts are taken from our own buffers, not through the record's pointers, which the
    // library could have changed.
    view.SetItemText(row, kColumnSerial,
                     DecodeEepromText(services.codec, strings.SerialNumber,
                                      FtProgramStrings::kSerialNumberSize));
    view.SetItemText(
        row, kColumnDescription,
        DecodeEepromText(services.codec, strings.Description, FtProgramStrings::kDescriptionSize));

    PortName port;
    if (library.GetPortName(handle, &port) == FT_OK) {
        cellText = port.IsEmpty() ? std::wstring(kTextNoPortFound) : PortText(index, port);
        view.SetItemText(row, kColumnPort, cellText);
    }

    CloseConverter(services, handle);

    if (port.IsEmpty()) {
        // Without a port there is nothing to ask: identification fails at once.
        ShowIdentification(services, row, E_FAIL, kDeviceTypeNone);
        bars.RowComplete();
        return std::nullopt;
    }
    return port;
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

std::wstring PortText(std::uint32_t index, const PortName& port) {
    const std::optional<std::int32_t> number = port.ComNumber();
    return std::to_wstring(index) + L" Port: " +
           (number ? std::to_wstring(*number) : port.WideText());
}

std::wstring NumberText(std::int32_t number) {
    return std::to_wstring(number);
}

void ShowIdentification(const WorkflowServices& services, int row, HRESULT result,
                        std::uint32_t type) {
    const bool identified = !FAILED(result);
    const std::uint32_t shownType = identified ? type : kDeviceTypeNone;
    services.view.SetItemText(
        row, kColumnRequiredDescription,
        identified ? services.codec.Decode(RequiredDescription(type)) : std::wstring());
    services.view.SetItemText(row, kColumnType, NumberText(static_cast<std::int32_t>(shownType)));
}

ScanResult RunDeviceScan(const WorkflowServices& services) {
    ScanResult scan;
    IDeviceView& view = services.view;
    view.DeleteAllItems();
    if (services.library == nullptr) {
        // Without the vendor's libraries the list would stay empty without a word.
        view.ShowMessage(
            services.libraryProblem.empty() ? kTextLibraryMissing : services.libraryProblem,
            kTextFtErrorCaption, kErrorBoxStyle);
        return scan;
    }

    std::uint32_t count = 0;
    if (services.library->GetDeviceCount(&count) != FT_OK || count == 0) return scan;

    CScanBars bars(view);
    bars.Begin(ToListIndex(count));
    std::vector<RowAwaitingIdentification> awaiting;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (view.CloseRequested()) return scan;
        if (const auto port = ScanConverter(services, index, bars, scan)) {
            awaiting.push_back({ToListIndex(index), *port});
        }
    }
    if (view.CloseRequested()) return scan;
    IdentifyAwaitingRows(services, awaiting, bars);
    return scan;
}

namespace {

std::optional<std::uint32_t> DecimalNumber(std::wstring_view text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint32_t value = 0;
    for (const wchar_t digit : text) {
        if (digit < L'0' || digit > L'9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(digit - L'0');
    }
    return value;
}

}  // namespace

PortName ListedComPort(const std::wstring& portText) {
    constexpr std::wstring_view kMarker = L" Port: ";
    const std::size_t at = portText.find(kMarker);
    if (at == std::wstring::npos) return {};
    const std::wstring_view shown = std::wstring_view(portText).substr(at + kMarker.size());
    if (const std::optional<std::uint32_t> number = DecimalNumber(shown))
        return PortName::FromComNumber(*number);
    // A device path stands as itself; anything else there ("x") is no port.
    if (shown.empty() || shown.front() != L'/' ||
        std::any_of(shown.begin(), shown.end(),
                    [](wchar_t c) { return static_cast<std::uint32_t>(c) > 0x7F; }))
        return {};
    return PortName::FromText(std::string(shown.begin(), shown.end())).value_or(PortName());
}

std::optional<std::uint32_t> ListedTypeCode(const std::wstring& typeText) {
    return DecimalNumber(typeText);
}
