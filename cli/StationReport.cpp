#include "StationReport.h"

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>

#include "ControlEscape.h"
#include "LineTexts.h"
#include "Report.h"
#include "ReportJson.h"
#include "RowTables.h"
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
    // The increment first creates a missing entry at 0, so an outcome that did not occur has no
    // entry and neither summary mentions it.
    for (const StationConverter& line : run.converters) ++counts[line.outcome];
    return counts;
}

// Each outcome in the words of the console: as the summary counts it and as a converter's line
// says it. An outcome without its row does not compile.
struct StationOutcomeWords {
    StationOutcome outcome;
    const wchar_t* tally;  // "2 abgebrochen"
    // The converter's line, the step it stopped at in place of "{}"; null: the tally's words.
    const wchar_t* line;
    // The line of a converter without a serial number; null: as `line`.
    const wchar_t* lineWithoutSerial;
    bool namesFailure;  // the failure's own words follow the line
};

// clang-format off
constexpr StationOutcomeWords kStationOutcomeWords[] = {
    {StationOutcome::WrittenAndChecked, L"geschrieben und gepr\u00FCft", nullptr, nullptr, false},
    {StationOutcome::AlreadyRequired, L"bereits richtig", nullptr, nullptr, false},
    {StationOutcome::NoDeviceKnown, L"kein Ger\u00E4t erkannt", nullptr, nullptr, false},
    {StationOutcome::Unplugged, L"w\u00E4hrend der Arbeit abgezogen",
     L"abgezogen beim {}; nicht fertig", nullptr, false},
    {StationOutcome::Failed, L"fehlgeschlagen", L"FEHLER beim {}: ", nullptr, true},
    {StationOutcome::SerialAmbiguous, L"ohne eindeutige Seriennummer",
     L"Seriennummer mehrfach angesteckt; nicht bearbeitet",
     L"ohne Seriennummer; nicht bearbeitet", false},
    {StationOutcome::CutShort, L"abgebrochen", L"abgebrochen beim {}", nullptr, false},
};
// clang-format on

constexpr bool NamesStep(const wchar_t* text) {
    for (; text != nullptr && *text != L'\0'; ++text)
        if (text[0] == L'{' && text[1] == L'}') return true;
    return false;
}

static_assert(OneRowPerValue(
                  kStationOutcomeWords, static_cast<std::size_t>(StationOutcome::Count),
                  [](const StationOutcomeWords& words) { return words.outcome; },
                  // A line names its step exactly where the outcome stops at one.
                  [](const StationOutcomeWords& words) {
                      return NamesStep(words.line) == RowOf(words.outcome).stopsAtStep;
                  }),
              "one row per outcome, in the enumeration's order; a stop names its step");

const StationOutcomeWords& WordsOf(StationOutcome outcome) {
    return kStationOutcomeWords[static_cast<std::size_t>(outcome)];
}

}  // namespace

std::wstring StationOutcomeText(const StationConverter& line) {
    const StationOutcomeWords& words = WordsOf(line.outcome);
    const wchar_t* form = line.serialBefore.empty() && words.lineWithoutSerial != nullptr
                              ? words.lineWithoutSerial
                              : words.line;
    if (form == nullptr) return words.tally;
    std::wstring text = form;
    if (const std::size_t at = text.find(L"{}"); at != std::wstring::npos)
        text.replace(at, 2, WriteStepText(line.step));
    if (words.namesFailure) text += WriteOutcomeText(line.failure, line.differingFields);
    return text;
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
                            const std::string& utcTime, std::optional<std::size_t> lineWaiting) {
    const bool failed = line.outcome == StationOutcome::Failed;
    const bool stopped = RowOf(line.outcome).stopsAtStep;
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
    if (lineWaiting) json["lineWaiting"] = *lineWaiting;
    return JsonOutput(json) + "\n";
}

int StationExitCode(const StationRun& run) {
    bool failed = false;
    for (const StationConverter& line : run.converters) {
        // CutShort wins over failures whatever their order: Failed then CutShort returns 4, Failed
        // alone 1, and a run with no converters 0.
        if (line.outcome == StationOutcome::CutShort) return kExitInterrupted;
        if (!EndedWell(line.outcome)) failed = true;
    }
    return failed ? kExitConverterFailed : kExitDone;
}

std::wstring StationSummaryText(const StationRun& run,
                                const std::optional<StationLineTally>& line) {
    const std::wstring text =
        L"Station beendet: " + std::to_wstring(run.converters.size()) + L" Wandler";
    std::wstring tally;
    for (const auto& [outcome, count] : CountOutcomes(run)) {
        tally += tally.empty() ? L" \u2013 " : L", ";
        tally += std::to_wstring(count) + L" " + WordsOf(outcome).tally;
    }
    std::wstring lineText;
    if (line) {
        lineText = L"Linie: " + ForwardingSummaryText(line->sent, line->waiting);
        if (!line->problem.empty()) lineText += L" " + line->problem;
        lineText = VisibleMessage(lineText) + L"\n";
    }
    return text + tally + L".\n" + lineText;
}

std::string StationSummaryJson(const StationRun& run, const std::optional<StationLineTally>& line) {
    ordered_json counts = ordered_json::object();
    for (const auto& [outcome, count] : CountOutcomes(run))
        counts[StationOutcomeName(outcome)] = count;
    ordered_json json;
    json["type"] = "summary";
    json["converters"] = run.converters.size();
    json["counts"] = counts;
    json["watchFailures"] = run.watchFailures;
    if (line) {
        json["line"] = {{"sent", line->sent},
                        {"waiting", line->waiting},
                        {"problem", line->problem.empty() ? ordered_json(nullptr)
                                                          : ordered_json(ToUtf8(line->problem))}};
    }
    json["exitCode"] = StationExitCode(run);
    return JsonOutput(json) + "\n";
}
