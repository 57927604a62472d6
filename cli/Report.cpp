#include "Report.h"

#include <algorithm>
#include <cwctype>

#include "DeviceIdentification.h"
#include "DeviceScan.h"

namespace {

std::optional<std::uint32_t> ParseTypeCode(const std::wstring& text) {
    if (text.empty() || text.size() > 9) return std::nullopt;
    std::uint32_t value = 0;
    for (const wchar_t digit : text) {
        if (!std::iswdigit(static_cast<wint_t>(digit))) return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(digit - L'0');
    }
    return value;
}

bool ScanFailed(const std::optional<ConverterCalls>& calls, std::wstring& step) {
    if (!calls) return false;
    if (calls->open && *calls->open != FT_OK) return step = L"open", true;
    if (calls->read && *calls->read != FT_OK) return step = L"read", true;
    if (calls->close && *calls->close != FT_OK) return step = L"close", true;
    return false;
}

bool HasMessages(const ConverterReport& converter, RunPhase phase) {
    for (const RunMessage& message : converter.messages)
        if (message.phase == phase) return true;
    return false;
}

// What the rewrite walk did to one converter, told by the library calls it made.
void JudgeRewrite(const CRunRecord& record, bool probe, ConverterReport& converter) {
    if (!record.Walked(converter.index)) {
        converter.outcome = ConverterOutcome::NotReached;
        return;
    }
    const std::optional<ConverterCalls> calls =
        record.FindCalls(RunPhase::Rewrite, converter.index);
    const ListRow& row = converter.listed;
    const bool needsRewrite = !row[kColumnRequiredDescription].empty() &&
                              row[kColumnRequiredDescription] != row[kColumnDescription];
    auto fail = [&converter](const wchar_t* step) {
        converter.outcome = ConverterOutcome::Failed;
        converter.failedStep = step;
    };
    if (!calls || !calls->open) {
        if (!needsRewrite) {
            converter.outcome = ConverterOutcome::NothingToDo;
        } else if (HasMessages(converter, RunPhase::Rewrite)) {
            fail(L"description");
        } else {
            fail(L"open");
        }
        return;
    }
    if (*calls->open != FT_OK) return fail(L"open");
    if (!calls->read || *calls->read != FT_OK) return fail(L"read");
    // Read, but not programmed: the converter at this index is not the listed one.
    if (!calls->program) return fail(L"guard");
    if (*calls->program != FT_OK) return fail(L"program");
    if (calls->close && *calls->close != FT_OK) return fail(L"close");
    converter.outcome = probe ? ConverterOutcome::WouldWrite : ConverterOutcome::Written;
}

}  // namespace

std::wstring DeviceKindName(std::optional<std::uint32_t> typeCode) {
    if (!typeCode) return L"none";
    switch (*typeCode) {
        case kDeviceTypeRadioStick:
            return L"stick";
        case kDeviceTypeHandUnit:
            return L"handUnit";
        case kDeviceTypeConfigTool:
            return L"configTool";
        default:
            return L"none";
    }
}

std::wstring OutcomeName(ConverterOutcome outcome) {
    switch (outcome) {
        case ConverterOutcome::Listed:
            return L"listed";
        case ConverterOutcome::NothingToDo:
            return L"nothingToDo";
        case ConverterOutcome::Written:
            return L"written";
        case ConverterOutcome::WouldWrite:
            return L"wouldWrite";
        case ConverterOutcome::Failed:
            return L"failed";
        case ConverterOutcome::NotReached:
            return L"notReached";
    }
    return L"failed";
}

RunReport MakeReport(const CRunRecord& record, const CliOptions& options,
                     const std::vector<int>& selected, bool interrupted) {
    RunReport report;
    report.command = options.command;
    report.probe = options.probe;
    report.serialFilter = options.serials;
    report.interrupted = interrupted;

    const std::vector<ListRow> listed = record.List(RunPhase::Scan);
    const std::vector<ListRow> listedAfter = record.List(RunPhase::ClosingScan);
    const std::vector<RunMessage> messages = record.Messages();
    bool anyFailed = false;
    for (const int index : selected) {
        if (index < 0 || static_cast<std::size_t>(index) >= listed.size()) continue;
        ConverterReport converter;
        converter.index = index;
        converter.listed = listed[static_cast<std::size_t>(index)];
        converter.typeCode = ParseTypeCode(converter.listed[kColumnType]);
        for (const RunMessage& message : messages)
            if (message.row == index) converter.messages.push_back(message);

        const std::optional<ConverterCalls> scan = record.FindCalls(RunPhase::Scan, index);
        if (scan) {
            // A converter without a port answers -1, which is no port number.
            if (scan->comPort && *scan->comPort >= 0) converter.comPort = scan->comPort;
            converter.before = scan->readRecord;
        }
        std::wstring step;
        const bool scanFailed = ScanFailed(scan, step);
        if (options.command == CliCommand::List) {
            converter.outcome = scanFailed ? ConverterOutcome::Failed : ConverterOutcome::Listed;
            converter.failedStep = scanFailed ? step : L"";
        } else {
            if (const auto rewrite = record.FindCalls(RunPhase::Rewrite, index))
                converter.written = rewrite->programRecord;
            if (static_cast<std::size_t>(index) < listedAfter.size())
                converter.listedAfter = listedAfter[static_cast<std::size_t>(index)];
            if (const auto closing = record.FindCalls(RunPhase::ClosingScan, index))
                converter.after = closing->readRecord;
            JudgeRewrite(record, options.probe, converter);
            if (scanFailed && converter.outcome != ConverterOutcome::Failed) {
                converter.outcome = ConverterOutcome::Failed;
                converter.failedStep = step;
            }
        }
        anyFailed = anyFailed || converter.outcome == ConverterOutcome::Failed;
        report.converters.push_back(std::move(converter));
    }
    for (const RunMessage& message : messages) {
        const bool ofSelected =
            std::find(selected.begin(), selected.end(), message.row) != selected.end();
        if (!ofSelected) report.generalMessages.push_back(message);
    }
    report.exitCode = interrupted ? kExitInterrupted : anyFailed ? kExitConverterFailed : kExitDone;
    return report;
}
