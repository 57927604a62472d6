#include "DescriptorRewrite.h"

#include <algorithm>
#include <string>

#include "ConverterSession.h"
#include "JournaledWrite.h"
#include "MakerForm.h"
#include "RowReread.h"
#include "UserTexts.h"

namespace {

// What the walk carries from converter to converter.
struct Walk {
    const WorkflowServices& services;
    IRewriteJournal& journal;
    const RewriteOptions& options;
    // Set by the first refusal that is put into words; GuardMessage stays silent from then on.
    bool devicesChangedShown = false;
    // Never reset within a walk: one journal failure bars each later write.
    bool journalFailed = false;
};

bool IsSelected(const RewriteOptions& options, const std::wstring& serial) {
    return options.serials.empty() || std::find(options.serials.begin(), options.serials.end(),
                                                serial) != options.serials.end();
}

// The converter at a row is not the one the scan read there; the user is told once per walk.
std::optional<ShownMessage> GuardMessage(Walk& walk, int row, const std::wstring& listedSerial,
                                         const GuardRefusal& refusal, const ConverterReading& now) {
    // Only the message is left out. The result still gets its Guard outcome and the differing
    // fields.
    if (walk.devicesChangedShown) return std::nullopt;
    walk.devicesChangedShown = true;
    return ShownMessage{
        kTextRewriteCaption,
        ConverterNotAsReadText(walk.services.codec, row, listedSerial, refusal, now.record),
        kWarningBoxStyle};
}

ConverterWriteResult RewriteConverter(Walk& walk, const ScannedConverter& scanned) {
    IDeviceView& view = walk.services.view;
    const int row = scanned.row;
    view.SetTotalPos(row);
    view.SetDevicePos(kBarRowStart);

    ConverterWriteResult result;
    result.row = row;
    // The kind's description as the EEPROM holds it (8-bit, checked to fit by the kinds' table).
    const std::string_view required = RequiredDescription(scanned.typeCode);
    result.listedSerial = SerialNumberOf(scanned, walk.services.codec);
    // A converter not selected was not identified either.
    if (!IsSelected(walk.options, result.listedSerial)) {
        result.leftAlone = LeftAloneReason::NotSelected;
        return result;
    }
    // Exact comparison, letter case included: a description that differs only in case is still
    // not the one the device requires.
    if (required.empty() || !scanned.record || required == scanned.record->description) {
        result.leftAlone = required.empty() || !scanned.record ? LeftAloneReason::NoDeviceKnown
                                                               : LeftAloneReason::AlreadyRequired;
        return result;
    }
    if (walk.journalFailed) {
        // Once the journal has failed, nothing more is written in this run.
        result.outcome = WriteOutcome::JournalNotWritable;
        return result;
    }

    if (walk.services.library == nullptr) {
        result.outcome = WriteOutcome::OpenFailed;
        return result;
    }

    ConverterWritePlan plan;
    plan.index = row;
    plan.before = {*scanned.record, scanned.chipId};
    plan.chipIdShared = scanned.chipIdShared;
    plan.probe = walk.options.probe;
    plan.caption = kTextRewriteCaption;
    plan.guardMessage = [&walk, row, &result](const GuardRefusal& refusal,
                                              const ConverterReading& now) {
        return GuardMessage(walk, row, result.listedSerial, refusal, now);
    };
    plan.decide = [&](const ConverterReading& now, JournalEntry& entry,
                      ConverterWriteResult& decided) {
        return DecideMakerForm(now.record, required, scanned.typeCode, scanned.port, entry,
                               decided);
    };
    if (!WriteConverter(*walk.services.library, walk.journal, plan, BarAndBoxes(view), result))
        walk.journalFailed = true;
    return result;
}

}  // namespace

// Fills only what the rewrite adds to the entry; WriteOpenConverter has already set the index, the
// chip ID and the record read. On false the entry is unchanged and no message is added.
bool DecideMakerForm(const EepromRecord& now, std::string_view description, std::uint32_t typeCode,
                     const PortName& port, JournalEntry& entry, ConverterWriteResult& result) {
    // An empty description never reaches MakerFormOf; it counts as having no form.
    const std::optional<EepromRecord> form =
        description.empty() ? std::nullopt : MakerFormOf(now, description);
    if (!form) {
        result.outcome = WriteOutcome::DescriptionNotStorable;
        return false;
    }
    entry.action = JournalAction::Rewrite;
    entry.port = port;
    entry.deviceKind = DeviceKindName(typeCode);
    entry.write = *form;
    return true;
}

WriteRunResult RunDescriptorRewrite(const WorkflowServices& services, IRewriteJournal& journal,
                                    const ScanResult& lastScan, const RewriteOptions& options) {
    IDeviceView& view = services.view;
    const int count = static_cast<int>(lastScan.converters.size());
    view.SetTotalRange(0, count);
    view.SetDeviceRange(0, kRewriteStepCount);

    WriteRunResult run;
    Walk walk{services, journal, options};
    for (const ScannedConverter& scanned : lastScan.converters) {
        // A converter already opened is finished first; the next one is not started.
        if (view.CloseRequested()) {
            run.stopped = true;
            for (int rest = scanned.row; rest < count; ++rest) {
                ConverterWriteResult notReached;
                notReached.row = rest;
                notReached.listedSerial = SerialNumberOf(
                    lastScan.converters[static_cast<std::size_t>(rest)], services.codec);
                notReached.outcome = WriteOutcome::NotReached;
                run.converters.push_back(std::move(notReached));
            }
            break;
        }
        run.converters.push_back(RewriteConverter(walk, scanned));
    }
    run.journalFailed = walk.journalFailed;
    view.SetTotalPos(count);

    if (options.probe) return run;
    if (options.serials.empty()) {
        run.closingScan = RunDeviceScan(services);
    } else {
        // Only the converters selected are read and identified again.
        std::vector<RowToReread> selected;
        for (const ScannedConverter& scanned : lastScan.converters)
            if (IsSelected(options, SerialNumberOf(scanned, services.codec)))
                selected.push_back({scanned.row, true});
        run.closingScan = RereadRows(services, lastScan, selected);
    }
    return run;
}
