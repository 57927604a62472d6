/*
 * Reads the attached converters one after another through the library, then passes the rows whose
 * device must still be asked to FinishScan. RunDeviceScan drives this: ListConverter appends one
 * row to the result, fills it from the read, and either completes the row at once or returns its
 * port, which is queued with the row's index. The view gets an event after each stage of a row, so
 * display and result grow together.
 */
#include "DeviceScan.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "ConverterSession.h"
#include "EepromRecord.h"
#include "ScanBars.h"
#include "ScanIdentificationPhase.h"
#include "UserTexts.h"

namespace {

// Converter counts come from a library we do not control; the list and the bars count in int.
int ToListIndex(std::uint32_t value) {
    // Clamped before the cast: 3000000000 becomes 2147483647 instead of a negative index or count.
    return static_cast<int>(std::min<std::uint32_t>(value, INT_MAX));
}

void ShowFtError(IDeviceView& view, ScannedConverter& scanned, const wchar_t* text) {
    ShowAndKeep(view, scanned.messages, {kTextFtErrorCaption, text, kErrorBoxStyle});
}

}  // namespace

std::optional<PortName> ListConverter(const WorkflowServices& services, std::uint32_t index,
                                      const IdentifyWhich& identify, CScanBars& bars,
                                      ScanResult& scan) {
    IDeviceView& view = services.view;
    // Appended before anything is read, so a converter that cannot be read still has its row.
    ScannedConverter& scanned = scan.converters.emplace_back();
    scanned.row = ToListIndex(index);
    view.Sleep(50);
    view.ConverterAppended(scanned);

    ConverterRead read = ReadConverter(*services.library, static_cast<std::int32_t>(index));
    scanned.failure = read.failure;
    // Other read failures are kept in the row without a message box.
    if (read.failure && read.failure->call == LibraryCall::ReadEeprom)
        ShowFtError(view, scanned, kTextEepromReadFailed);
    if (read.reading) {
        scanned.record = read.reading->record;
        scanned.chipId = read.reading->chipId;
        if (read.portAnswer) {
            scanned.port = *read.portAnswer;
            scanned.portAnswered = true;
        }
        view.ConverterRead(scanned);
    }
    if (read.failure && read.failure->call == LibraryCall::ReadEeprom) {
        // Not shown in the list, which shows it as any converter that could not be read.
        scanned.contentsUnreadable = true;
        // Unlike for a record that was read, portAnswered is not set here, even if a port came
        // back.
        scanned.chipId = read.unreadableChipId;
        if (read.portAnswer) scanned.port = *read.portAnswer;
    }
    if (read.closeFailure) {
        // The earlier failure wins: after a failed read, the close failure is shown but does not
        // replace the cause.
        if (!scanned.failure) scanned.failure = read.closeFailure;
        ShowFtError(view, scanned, kTextCloseFailed);
    }

    // The order matters: `identify` is called only for a row whose record was read, and an empty
    // one must not be called at all.
    if (!read.reading || (identify && !identify(scanned))) {
        // Nothing to identify: the port is asked only for a converter whose record was read,
        // and only where the workflow needs its device.
        bars.RowComplete();
        return std::nullopt;
    }
    if (scanned.port.IsEmpty()) {
        // Without a port there is nothing to ask: identification fails at once.
        ShowIdentification(services, scanned, E_FAIL, kDeviceTypeNone);
        bars.RowComplete();
        return std::nullopt;
    }
    // The only exit that leaves the row incomplete on the bars, as its device is still to be
    // asked.
    return scanned.port;
}

bool IdentifyNone(const ScannedConverter&) {
    return false;
}

void MarkSharedChipIds(ScanResult& scan) {
    for (ScannedConverter& converter : scan.converters) {
        // Testing the chip ID first keeps two converters without one from counting as equal: IDs
        // 7, 7, none, none give true, true, false, false.
        converter.chipIdShared =
            converter.chipId && std::any_of(scan.converters.begin(), scan.converters.end(),
                                            [&converter](const auto& other) {
                                                // Compared by address, so a converter never matches
                                                // itself.
                                                return &other != &converter &&
                                                       other.chipId == converter.chipId;
                                            });
    }
}

void ShowIdentification(const WorkflowServices& services, ScannedConverter& scanned, HRESULT result,
                        std::uint32_t type) {
    const bool identified = !FAILED(result);
    scanned.typeCode = identified ? type : kDeviceTypeNone;
    // Set after a failure too, so this source together with kDeviceTypeNone means that
    // identification gave no kind.
    scanned.kindSource = KindSource::Identified;
    services.view.DeviceKindKnown(scanned);
}

void ShowKnownKind(const WorkflowServices& services, ScannedConverter& scanned, std::uint32_t type,
                   KindSource source) {
    scanned.typeCode = type;
    scanned.kindSource = source;
    services.view.DeviceKindKnown(scanned);
}

ScanResult RunDeviceScan(const WorkflowServices& services, const IdentifyWhich& identify) {
    ScanResult scan;
    IDeviceView& view = services.view;
    view.ListCleared();
    if (services.library == nullptr) {
        scan.libraryMissing = true;
        // Without the vendor's libraries the list would stay empty without a word.
        const std::wstring text =
            services.libraryProblem.empty() ? kTextLibraryMissing : services.libraryProblem;
        ShowAndKeep(view, scan.generalMessages, {kTextFtErrorCaption, text, kErrorBoxStyle});
        return scan;
    }

    std::uint32_t count = 0;
    if (services.library->GetDeviceCount(&count) != FT_OK || count == 0) return scan;

    CScanBars bars(view);
    bars.Begin(ToListIndex(count));
    std::vector<RowAwaitingIdentification> awaiting;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (view.CloseRequested()) {
            // Returns without FinishScan: rows listed so far stay in the result, but the ports
            // queued for them are dropped.
            scan.stopped = true;
            return scan;
        }
        if (const auto port = ListConverter(services, index, identify, bars, scan)) {
            awaiting.push_back({ToListIndex(index), *port});
        }
    }
    FinishScan(services, awaiting, bars, scan);
    return scan;
}
