#include "StationReport.h"

#include <map>
#include <nlohmann/json.hpp>

#include "ControlEscape.h"
#include "Report.h"
#include "ReportJson.h"
#include "Utf8.h"

namespace {

using nlohmann::ordered_json;

std::wstring PortText(const StationConverter& line) {
    return line.port.IsEmpty() ? std::wstring(L"kein Port") : VisibleText(line.port.WideText());
}

std::wstring DeviceText(const StationConverter& line, const IAnsiCodec& codec) {
    const std::string_view required = RequiredDescription(line.deviceType);
    return required.empty() ? std::wstring(L"kein Ger\u00E4t") : codec.Decode(required);
}

// Counts per outcome, in the order the outcomes are declared.
std::map<StationOutcome, int> CountOutcomes(const StationRun& run) {
    std::map<StationOutcome, int> counts;
    for (const StationConverter& line : run.converters) ++counts[line.outcome];
    return counts;
}

std::wstring OutcomeTallyName(StationOutcome outcome) {
    switch (outcome) {
        case StationOutcome::WrittenAndChecked:
            return L"geschrieben und gepr\u00FCft";
        case StationOutcome::AlreadyRequired:
            return L"bereits richtig";
        case StationOutcome::NoDeviceKnown:
            return L"kein Ger\u00E4t erkannt";
        case StationOutcome::Unplugged:
            return L"w\u00E4hrend der Arbeit abgezogen";
        case StationOutcome::Failed:
            return L"fehlgeschlagen";
        case StationOutcome::SerialAmbiguous:
            return L"ohne eindeutige Seriennummer";
        case StationOutcome::CutShort:
            return L"abgebrochen";
    }
    return L"fehlgeschlagen";
}

}  // namespace

std::wstring StationOutcomeText(const StationConverter& line) {
    switch (line.outcome) {
        case StationOutcome::WrittenAndChecked:
        case StationOutcome::AlreadyRequired:
        case StationOutcome::NoDeviceKnown:
        case StationOutcome::CutShort:
            return line.outcome == StationOutcome::CutShort
                       ? L"abgebrochen beim " + WriteStepText(line.step)
                       : OutcomeTallyName(line.outcome);
        case StationOutcome::Unplugged:
            return L"abgezogen beim " + WriteStepText(line.step) + L"; nicht fertig";
        case StationOutcome::Failed:
            return L"FEHLER beim " + WriteStepText(line.step) + L": " +
                   WriteOutcomeText(line.failure, line.differingFields);
        case StationOutcome::SerialAmbiguous:
            return line.serialBefore.empty()
                       ? L"ohne Seriennummer; nicht bearbeitet"
                       : L"Seriennummer mehrfach angesteckt; nicht bearbeitet";
    }
    return L"fehlgeschlagen";
}

std::wstring StationLineText(const StationConverter& line, const IAnsiCodec& codec,
                             const std::wstring& clock) {
    // The serial numbers are the converter's bytes: shown visibly.
    std::wstring serial = line.serialBefore.empty() ? std::wstring(L"(ohne Seriennummer)")
                                                    : VisibleText(codec.Decode(line.serialBefore));
    if (!line.serialAfter.empty() && line.serialAfter != line.serialBefore)
        serial += L" -> " + VisibleText(codec.Decode(line.serialAfter));
    return clock + L"  " + PortText(line) + L"  " + serial + L"  " + DeviceText(line, codec) +
           L"  " + StationOutcomeText(line) + L"\n";
}

std::string StationLineJson(const StationConverter& line, const IAnsiCodec& codec,
                            const std::string& utcTime) {
    const bool failed = line.outcome == StationOutcome::Failed;
    const bool stopped = failed || line.outcome == StationOutcome::Unplugged ||
                         line.outcome == StationOutcome::CutShort;
    const std::string_view required = RequiredDescription(line.deviceType);
    ordered_json json;
    json["type"] = "converter";
    json["time"] = utcTime;
    AddPortJson(json, line.port);
    json["serialBefore"] = ToUtf8(codec.Decode(line.serialBefore));
    json["serialAfter"] = line.serialAfter.empty()
                              ? ordered_json(nullptr)
                              : ordered_json(ToUtf8(codec.Decode(line.serialAfter)));
    json["deviceKind"] = ::DeviceKindName(line.deviceType);
    json["requiredDescription"] =
        required.empty() ? ordered_json(nullptr) : ordered_json(ToUtf8(codec.Decode(required)));
    json["outcome"] = StationOutcomeName(line.outcome);
    json["step"] = stopped ? ordered_json(WriteStepName(line.step)) : ordered_json(nullptr);
    json["failure"] = failed ? ordered_json(WriteOutcomeName(line.failure)) : ordered_json(nullptr);
    json["differingFields"] = line.differingFields;
    json["libraryStatus"] = LibraryFailureJson(line.libraryFailure);
    json["journalEntry"] =
        line.journalEntry.empty() ? ordered_json(nullptr) : ordered_json(line.journalEntry);
    json["message"] =
        line.message.empty() ? ordered_json(nullptr) : ordered_json(ToUtf8(line.message));
    json["text"] = ToUtf8(StationOutcomeText(line));
    return JsonOutput(json) + "\n";
}

int StationExitCode(const StationRun& run) {
    bool failed = false;
    for (const StationConverter& line : run.converters) {
        if (line.outcome == StationOutcome::CutShort) return kExitInterrupted;
        if (!EndedWell(line.outcome)) failed = true;
    }
    return failed ? kExitConverterFailed : kExitDone;
}

std::wstring StationSummaryText(const StationRun& run) {
    const std::wstring text =
        L"Station beendet: " + std::to_wstring(run.converters.size()) + L" Wandler";
    std::wstring tally;
    for (const auto& [outcome, count] : CountOutcomes(run)) {
        tally += tally.empty() ? L" \u2013 " : L", ";
        tally += std::to_wstring(count) + L" " + OutcomeTallyName(outcome);
    }
    return text + tally + L".\n";
}

std::string StationSummaryJson(const StationRun& run) {
    ordered_json counts = ordered_json::object();
    for (const auto& [outcome, count] : CountOutcomes(run))
        counts[StationOutcomeName(outcome)] = count;
    ordered_json json;
    json["type"] = "summary";
    json["converters"] = run.converters.size();
    json["counts"] = counts;
    json["watchFailures"] = run.watchFailures;
    json["exitCode"] = StationExitCode(run);
    return JsonOutput(json) + "\n";
}
