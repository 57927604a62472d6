#pragma once
// The report of one run, made from what the workflows returned: per converter what the scan
// listed and read, and for "setzen" what was (or would be) written and what the scan after it
// read back, with the outcome.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "CommandLine.h"
#include "DeviceIdentification.h"
#include "DeviceListCells.h"
#include "EepromFields.h"
#include "RewriteResult.h"
#include "ScanResult.h"

// The run's stages: the first scan, the write, and the scan that follows the write.
enum class RunPhase { Scan, Rewrite, ClosingScan };

struct RunMessage {
    RunPhase phase = RunPhase::Scan;
    int row = -1;  // the converter in hand when it was shown; -1: none
    std::wstring caption;
    std::wstring text;
};

enum class ConverterOutcome {
    Listed,       // liste: read and listed
    NothingToDo,  // setzen: no device known, or the description is already the required one
    Written,
    WouldWrite,  // setzen --probe
    Failed,
    NotReached,  // setzen: the run was interrupted before this converter
};

// The step that failed: "open", "read", "program", "close", "guard", "description", "journal",
// "readBack"; wiederherstellen also "changed", "noEntry", "notListed".
struct ConverterReport {
    int index = 0;
    ListRow listed;                       // the dialog's five columns after the first scan
    std::optional<ListRow> listedAfter;   // after the scan that follows the rewrite
    PortName port;                        // empty: none, or its query failed
    std::optional<std::uint32_t> chipId;  // as the first scan read it, also where unreadable
    bool chipIdUsable = false;            // it tells this converter from every other
    std::optional<std::uint32_t> typeCode;
    // Where `typeCode` came from: this run's identification, or for a converter whose device was
    // not asked, the same chip's identification before or the journal entry of the write to it.
    KindSource kindSource = KindSource::NotAsked;
    bool identified = false;                   // the first scan asked its device
    bool identifiedAfter = false;              // the scan after the write asked it again
    std::optional<EepromSnapshot> before;      // read by the first scan
    std::optional<EepromSnapshot> written;     // handed over for programming (or would have been)
    std::optional<EepromSnapshot> after;       // read by the scan after the rewrite
    std::optional<EepromSnapshot> readBack;    // read right after programming
    std::vector<std::string> differingFields;  // read back, guarded, or since the undone write
    // The library call that failed the converter (the scan's or the write's), with its status.
    std::optional<LibraryFailure> libraryFailure;
    std::optional<FtStatus> closeStatus;  // the write's close, when it failed
    std::string journalEntry;             // the journal entry of the write
    std::string writeOutcome;             // the workflow's own outcome (WriteOutcomeName)
    // The identification attempts on its COM port, in the order they ended: by the first scan,
    // and by the scan after the rewrite. Empty without a port.
    std::vector<IdentificationAttempt> attempts;
    std::vector<IdentificationAttempt> attemptsAfter;
    ConverterOutcome outcome = ConverterOutcome::Listed;
    std::wstring failedStep;
    std::vector<RunMessage> messages;
};

struct RunReport {
    CliCommand command = CliCommand::List;
    bool probe = false;
    std::vector<std::wstring> serialFilter;
    bool interrupted = false;
    std::vector<RunMessage> generalMessages;  // not tied to one converter
    std::vector<ConverterReport> converters;  // the selected ones, by index
    int exitCode = 0;
};

inline constexpr int kExitDone = 0;
inline constexpr int kExitConverterFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitLibraryMissing = 3;
inline constexpr int kExitInterrupted = 4;
inline constexpr int kExitOtherRunning = 5;
// The line's database not reached, or the line's settings damaged.
inline constexpr int kExitLineUnreachable = 6;
// The line's tables missing or of another version than this program's.
inline constexpr int kExitLineSchema = 7;
// zentrale status: lines of the journal still wait to be sent.
inline constexpr int kExitLineWaiting = 8;
// zentrale, protokoll --zentral: no line set up.
inline constexpr int kExitNoLine = 9;

// `scan`: what the first scan found. `selected`: the indices to report (all listed ones when
// every converter is meant). `written`: what the rewrite or the restore did, when one ran.
// `generalMessages`: shown by the console program itself.
RunReport MakeReport(const ScanResult& scan, const CliOptions& options,
                     const std::vector<int>& selected, bool interrupted, const IAnsiCodec& codec,
                     const WriteRunResult* written = nullptr,
                     const std::vector<ShownMessage>& generalMessages = {});

// The kind's report name from the table of kinds (DeviceKindName); "none" without a code and
// for a code no kind has.
std::wstring DeviceKindName(std::optional<std::uint32_t> typeCode);
std::wstring OutcomeName(ConverterOutcome outcome);
// How an identification attempt ended, as the JSON report names it: "answered",
// "portNotOpened", "lineRefused", "transferFailed", "noAnswer", "answerNotUnderstood", "aborted",
// "excluded".
std::string AttemptEndName(OpeningEnd end);
// The same in German words for the table, with the system's error number and words if any.
std::wstring AttemptEndText(const OpeningOutcome& outcome);
