#include "RowReread.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <optional>

#include "ConverterSession.h"
#include "ScanBars.h"
#include "ScanIdentificationPhase.h"

namespace {

const RowToReread* Wanted(const std::vector<RowToReread>& rows, std::uint32_t index) {
    const auto found = std::find_if(rows.begin(), rows.end(), [index](const RowToReread& row) {
        return row.row >= 0 && static_cast<std::uint32_t>(row.row) == index;
    });
    return found == rows.end() ? nullptr : &*found;
}

// A row as the scan before listed it, shown again: nothing of it was asked or shown this time.
void ShowAsBefore(IDeviceView& view, const ScannedConverter& kept, ScanResult& scan) {
    ScannedConverter& shown = scan.converters.emplace_back(kept);
    shown.messages.clear();
    shown.attempts.clear();
    if (shown.kindSource == KindSource::Identified) shown.kindSource = KindSource::LastScan;
    view.ConverterKept(shown);
}

// The kind of a converter read again without asking its device: the scan before's for the same
// chip, else the journal's.
void KeepKnownKind(const WorkflowServices& services, const ScannedConverter& earlier,
                   std::uint32_t journalKind, ScannedConverter& now) {
    if (!now.record) return;
    if (earlier.kindSource != KindSource::NotAsked && earlier.chipId == now.chipId) {
        ShowKnownKind(services, now, earlier.typeCode,
                      earlier.kindSource == KindSource::Identified ? KindSource::LastScan
                                                                   : earlier.kindSource);
    } else if (journalKind != kDeviceTypeNone) {
        ShowKnownKind(services, now, journalKind, KindSource::Journal);
    }
}

// Every converter read again; none of the scan before's rows can be trusted to be the same.
ScanResult ListEveryConverter(const WorkflowServices& services, const ScanResult& before,
                              const std::vector<RowToReread>& rows) {
    const bool anyIdentified =
        std::any_of(rows.begin(), rows.end(), [](const RowToReread& row) { return row.identify; });
    if (anyIdentified) return RunDeviceScan(services);
    ScanResult scan = RunDeviceScan(services, IdentifyNone);
    for (ScannedConverter& now : scan.converters) {
        const auto usable = UsableChipId(now.chipId, now.chipIdShared);
        if (!usable) continue;
        const auto earlier = std::find_if(
            before.converters.begin(), before.converters.end(), [&usable](const auto& converter) {
                return UsableChipId(converter.chipId, converter.chipIdShared) == usable;
            });
        if (earlier != before.converters.end()) KeepKnownKind(services, *earlier, 0, now);
    }
    return scan;
}

}  // namespace

ScanResult RereadRows(const WorkflowServices& services, const ScanResult& before,
                      const std::vector<RowToReread>& rows) {
    IDeviceView& view = services.view;
    std::uint32_t count = 0;
    if (services.library == nullptr || services.library->GetDeviceCount(&count) != FT_OK ||
        count != before.converters.size())
        return ListEveryConverter(services, before, rows);

    ScanResult scan;
    scan.generalMessages = before.generalMessages;
    view.ListCleared();
    CScanBars bars(view);
    bars.Begin(static_cast<int>(std::min<std::uint32_t>(count, INT_MAX)));
    std::vector<RowAwaitingIdentification> awaiting;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (view.CloseRequested()) {
            scan.stopped = true;
            return scan;
        }
        const RowToReread* wanted = Wanted(rows, index);
        if (wanted == nullptr) {
            ShowAsBefore(view, before.converters[index], scan);
            bars.RowComplete();
            continue;
        }
        const IdentifyWhich identify = [wanted](const ScannedConverter&) {
            return wanted->identify;
        };
        const ScannedConverter& earlier = before.converters[index];
        if (const auto port = ListConverter(services, index, identify, bars, scan)) {
            // The same chip's device is asked first for the kind it answered before.
            const ScannedConverter& now = scan.converters.back();
            const bool known =
                earlier.kindSource != KindSource::NotAsked && earlier.chipId == now.chipId;
            awaiting.push_back(
                {static_cast<int>(index), *port, known ? earlier.typeCode : kDeviceTypeNone});
        }
        if (!wanted->identify)
            KeepKnownKind(services, earlier, wanted->journalKind, scan.converters.back());
    }
    FinishScan(services, awaiting, bars, scan);
    return scan;
}
