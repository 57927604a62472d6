/*
 * Turns a finished RunReport into the JSON text to print. ReportJson fills the run's own keys,
 * calls ConverterJson for each converter and hands the whole tree to JsonOutput, which dumps it
 * and escapes the control characters the library leaves raw. ordered_json keeps keys in the order
 * they are inserted, so the order of the assignments is the order in the output. Wide strings pass
 * through ToUtf8 before they enter the tree. The functions after the anonymous namespace are
 * declared in the header, and ConverterJson builds ports, records and library statuses with them.
 */
#include "ReportJson.h"

#include <nlohmann/json.hpp>

#include "DeviceListCells.h"
#include "EepromFields.h"
#include "FtStatusCodes.h"
#include "JournalEntry.h"
#include "PortProblemTexts.h"
#include "Utf8.h"

namespace {

using nlohmann::ordered_json;

std::string PhaseName(RunPhase phase) {
    switch (phase) {
        case RunPhase::Scan:
            return "scan";
        case RunPhase::Rewrite:
            return "rewrite";
        case RunPhase::ClosingScan:
            return "closingScan";
    }
    // Reached only by a value outside the enumerators. Without a default case a compiler can warn
    // when a new phase has no name here.
    return "scan";
}

ordered_json MessageJson(const RunMessage& message) {
    ordered_json json;
    // Row 0 is a real converter, so only negative rows become null. Both branches are wrapped in
    // ordered_json because an int and nullptr have no common type for the conditional.
    json["index"] = message.row >= 0 ? ordered_json(message.row) : ordered_json(nullptr);
    json["stage"] = PhaseName(message.phase);
    json["caption"] = ToUtf8(message.caption);
    json["text"] = ToUtf8(message.text);
    return json;
}

ordered_json AttemptsJson(const std::vector<IdentificationAttempt>& attempts) {
    // Starting as an array makes an empty list print as []; a default ordered_json would print as
    // null.
    ordered_json json = ordered_json::array();
    for (const IdentificationAttempt& attempt : attempts) {
        const OpeningOutcome& outcome = attempt.outcome;
        // nlohmann-json reads this list of name and value pairs as one object. The system error is
        // tested for presence, not value, so a stored 0 is still printed as 0 with its words.
        json.push_back({{"kind", DeviceKindName(attempt.typeCode)},
                        {"outcome", AttemptEndName(outcome.end)},
                        {"systemError", outcome.systemError ? ordered_json(*outcome.systemError)
                                                            : ordered_json(nullptr)},
                        {"systemErrorText", outcome.systemError
                                                ? ordered_json(ToUtf8(SystemErrorWords(outcome)))
                                                : ordered_json(nullptr)}});
    }
    return json;
}

std::string KindSourceName(KindSource source) {
    switch (source) {
        case KindSource::Identified:
            return "identification";
        case KindSource::LastScan:
            return "lastScan";
        case KindSource::Journal:
            return "journal";
        // Leaves the switch for "none". ConverterJson prints that name only beside a known type
        // code; without a code "deviceKindFrom" is null.
        case KindSource::NotAsked:
            break;
    }
    return "none";
}

template <typename T>
ordered_json Optional(const std::optional<T>& value) {
    return value ? ordered_json(*value) : ordered_json(nullptr);
}

// Which keys appear depends on the command alone. A value that a converter lacks is given as null,
// an empty list or "none", so the key itself stays.
ordered_json ConverterJson(const RunReport& report, const ConverterReport& converter) {
    ordered_json json;
    json["index"] = converter.index;
    AddPortJson(json, converter.port);
    json["chipId"] = converter.chipId ? ordered_json(ChipIdText(*converter.chipId)) : nullptr;
    json["chipIdUsable"] = converter.chipIdUsable;
    json["typeCode"] = Optional(converter.typeCode);
    json["deviceKind"] = ToUtf8(DeviceKindName(converter.typeCode));
    json["deviceKindFrom"] = converter.typeCode ? ordered_json(KindSourceName(converter.kindSource))
                                                : ordered_json(nullptr);
    json["identified"] = converter.identified;
    json["attempts"] = AttemptsJson(converter.attempts);
    json["description"] = ToUtf8(converter.listed[kColumnDescription]);
    json["requiredDescription"] = ToUtf8(converter.listed[kColumnRequiredDescription]);
    json["serialNumber"] = ToUtf8(converter.listed[kColumnSerial]);
    json["manufacturer"] = converter.before ? ordered_json(ToUtf8(converter.before->manufacturer))
                                            : ordered_json(nullptr);
    json["manufacturerId"] =
        converter.before ? ordered_json(ToUtf8(converter.before->manufacturerId)) : nullptr;
    ordered_json columns = ordered_json::array();
    for (const std::wstring& cell : converter.listed) columns.push_back(ToUtf8(cell));
    json["columns"] = columns;
    if (report.command == CliCommand::Rewrite || report.command == CliCommand::Restore) {
        // Stays null without a second row, which tells "not listed again" apart from a row of
        // empty cells.
        ordered_json columnsAfter = nullptr;
        if (converter.listedAfter) {
            columnsAfter = ordered_json::array();
            for (const std::wstring& cell : *converter.listedAfter)
                columnsAfter.push_back(ToUtf8(cell));
        }
        json["columnsAfter"] = columnsAfter;
        json["attemptsAfter"] = AttemptsJson(converter.attemptsAfter);
        json["identifiedAfter"] = converter.identifiedAfter;
        json["before"] = EepromJson(converter.before);
        json["written"] = EepromJson(converter.written);
        json["after"] = EepromJson(converter.after);
        ordered_json changes = ordered_json::array();
        // Comparing needs both records. An empty list therefore means either no difference or
        // nothing to compare; a null "before" or "written" above tells which.
        if (converter.before && converter.written) {
            for (const FieldChange& change : ChangedFields(*converter.before, *converter.written))
                changes.push_back({{"field", ToUtf8(change.name)},
                                   {"before", ToUtf8(change.before)},
                                   {"after", ToUtf8(change.after)}});
        }
        json["changes"] = changes;
        json["readBack"] = EepromJson(converter.readBack);
        ordered_json differing = ordered_json::array();
        for (const std::string& field : converter.differingFields) differing.push_back(field);
        json["differingFields"] = differing;
        json["journalEntry"] = converter.journalEntry.empty()
                                   ? ordered_json(nullptr)
                                   : ordered_json(converter.journalEntry);
        json["writeOutcome"] = converter.writeOutcome.empty()
                                   ? ordered_json(nullptr)
                                   : ordered_json(converter.writeOutcome);
    }
    json["libraryStatus"] = LibraryFailureJson(converter.libraryFailure);
    // The same test as above, made again so that "closeStatus" follows "libraryStatus"; moving it
    // into the block above would change the key order.
    if (report.command == CliCommand::Rewrite || report.command == CliCommand::Restore)
        json["closeStatus"] = LibraryStatusJson(converter.closeStatus);
    json["outcome"] = ToUtf8(OutcomeName(converter.outcome));
    json["failedStep"] = converter.failedStep.empty() ? ordered_json(nullptr)
                                                      : ordered_json(ToUtf8(converter.failedStep));
    ordered_json messages = ordered_json::array();
    for (const RunMessage& message : converter.messages) messages.push_back(MessageJson(message));
    json["messages"] = messages;
    return json;
}

}  // namespace

// Writes into the caller's object instead of returning one, so both keys land at the point of the
// call.
void AddPortJson(ordered_json& json, const PortName& port) {
    json["comPort"] = Optional(port.ComNumber());
    json["port"] = port.IsEmpty() ? ordered_json(nullptr) : ordered_json(port.Text());
}

ordered_json LibraryStatusJson(const std::optional<FtStatus>& status) {
    if (!status) return nullptr;
    return {{"status", *status}, {"statusName", FtStatusName(*status)}};
}

ordered_json LibraryFailureJson(const std::optional<LibraryFailure>& failure) {
    if (!failure) return nullptr;
    ordered_json json{{"call", LibraryCallName(failure->call)}};
    // Merges the status keys in behind "call". update takes only an object and throws on null, so
    // LibraryStatusJson must have a status to show here.
    json.update(LibraryStatusJson(failure->status));
    return json;
}

ordered_json EepromJson(const std::optional<EepromSnapshot>& snapshot) {
    if (!snapshot) return nullptr;
    // Made an object at once, so that a record without fields would give {} and null keeps meaning
    // "no record".
    ordered_json json = ordered_json::object();
    for (const EepromField& field : FieldsOf(*snapshot)) {
        if (field.isText) {
            json[ToUtf8(field.name)] = ToUtf8(field.value);
        } else {
            // A field not marked as text must start with a decimal number that fits an unsigned
            // long, since stoul throws otherwise. It reads base 10 and stops at the first other
            // character: "0x1F" would give 0.
            json[ToUtf8(field.name)] = std::stoul(field.value);
        }
    }
    return json;
}

std::string JsonOutput(const ordered_json& json, int indent) {
    const std::string dumped =
        json.dump(indent, ' ', false, ordered_json::error_handler_t::replace);
    // Outside its strings the dump is printable ASCII, and in its valid UTF-8 DEL is the byte
    // 0x7F and U+0080-U+009F are C2 80 - C2 9F (a C2 byte never continues another character).
    constexpr char kHexDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(dumped.size());
    for (std::size_t at = 0; at < dumped.size(); ++at) {
        // char may be signed, and then 0xC2 would be negative and match none of the comparisons
        // below.
        const auto byte = static_cast<unsigned char>(dumped[at]);
        unsigned control = 0;
        if (byte == 0x7F) {
            control = byte;
        } else if (byte == 0xC2 && at + 1 < dumped.size() &&
                   static_cast<unsigned char>(dumped[at + 1]) >= 0x80 &&
                   static_cast<unsigned char>(dumped[at + 1]) <= 0x9F) {
            // The second byte equals the code point here: C2 9B is U+009B. The increment consumes
            // it, so it is not copied as well. C2 A0 fails the range test and passes through
            // unchanged, one byte per round.
            control = static_cast<unsigned char>(dumped[++at]);
        } else {
            out.push_back(dumped[at]);
            continue;
        }
        out += "\\u00";
        out.push_back(kHexDigits[control >> 4]);
        out.push_back(kHexDigits[control & 0xF]);
    }
    return out;
}

std::string ReportJson(const RunReport& report) {
    ordered_json json;
    json["formatVersion"] = kReportFormatVersion;
    // Any command other than these two is reported as "liste".
    json["command"] = report.command == CliCommand::Rewrite   ? "setzen"
                      : report.command == CliCommand::Restore ? "wiederherstellen"
                                                              : "liste";
    json["probe"] = report.probe;
    ordered_json serials = ordered_json::array();
    for (const std::wstring& serial : report.serialFilter) serials.push_back(ToUtf8(serial));
    json["serialFilter"] = serials;
    json["interrupted"] = report.interrupted;
    json["exitCode"] = report.exitCode;
    ordered_json messages = ordered_json::array();
    for (const RunMessage& message : report.generalMessages)
        messages.push_back(MessageJson(message));
    json["messages"] = messages;
    ordered_json converters = ordered_json::array();
    for (const ConverterReport& converter : report.converters)
        converters.push_back(ConverterJson(report, converter));
    json["converters"] = converters;
    return JsonOutput(json, 2) + "\n";
}
