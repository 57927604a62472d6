// pelvaro-cli on Linux: the scan and "QV setzen" from a command line, with a report, on the
// converters libftdi reaches.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CliRun.h"
#include "CommandLine.h"
#include "ControlEscape.h"
#include "ConverterProblemTexts.h"
#include "DeviceIdentifierFactory.h"
#include "LinePlatform.h"
#include "LockTexts.h"
#include "ProgramLock.h"
#include "ProgramServices.h"
#include "Report.h"
#include "SignalInterrupt.h"
#include "Utf8.h"

namespace {

// Whole or not at all as far as the descriptor allows; a closed pipe is not our failure.
void WriteAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Whatever reaches standard error, a terminal most often, carries no control character but LF.
void WriteError(std::string_view text) {
    WriteAll(STDERR_FILENO, ControlsEscapedUtf8(text));
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::wstring> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(FromUtf8(argv[i]));
    const CliParseResult parsed = ParseCommandLine(arguments);
    if (!parsed.options) {
        WriteError(ToUtf8(parsed.error + L"\n"));
        return kExitUsage;
    }
    const CliOptions& options = *parsed.options;
    const CSignalInterrupt interrupt;

    // Help and the journal touch no converter; everything else waits its turn.
    CProgramLock lock;
    if (options.command != CliCommand::Help && options.command != CliCommand::Journal) {
        LockResult locked = lock.Acquire(0);
        if (locked == LockResult::HeldByConsole && options.waitSeconds > 0) {
            WriteError(ToUtf8(WaitingText(false, options.waitSeconds) + L"\n"));
            locked = lock.Acquire(options.waitSeconds * 1000u,
                                  [&interrupt] { return interrupt.Flag().load(); });
        }
        if (locked == LockResult::Interrupted) {
            WriteError(ToUtf8(std::wstring(kWaitInterruptedText) + L"\n"));
            return kExitInterrupted;
        }
        if (locked == LockResult::HeldByConsole) {
            WriteError(ToUtf8(OtherRunningText(false, options.waitSeconds) + L"\n"));
            return kExitOtherRunning;
        }
        // Without the lock another Pelvaro could be at work unseen: the same refusal as for one
        // that is seen.
        if (locked == LockResult::Failed) {
            WriteError(ToUtf8(lock.FailureText() + L"\n"));
            return kExitOtherRunning;
        }
    }

    // --trace names the file; without it the environment may, as for the dialog.
    const std::string tracePath =
        options.tracePath.empty() ? TraceFileFromEnvironment() : ToUtf8(options.tracePath);
    // The converter library's causes, worded here at the edge, go to standard error.
    CProgramServices services(tracePath, [](const ConverterProblem& problem) {
        WriteError(ToUtf8(ConverterProblemText(problem) + L"\n"));
    });
    if (!options.tracePath.empty() && !services.TraceActive()) {
        WriteError(ToUtf8(L"Die Trace-Datei \"" + options.tracePath +
                          L"\" l\u00E4sst sich nicht anlegen.\n"));
        return kExitUsage;
    }

    CDeviceIdentifierFactory identifiers(services.Ports());
    const CLatin1Codec codec;
    CPosixLinePlatform line(UserJournalFolder());
    const CliEnvironment environment{
        services.Libraries(),
        identifiers,
        codec,
        services.Journal(),
        interrupt.Flag(),
        [](std::string_view text) { WriteAll(STDOUT_FILENO, text); },
        [](std::string_view text) { WriteError(text); },
        CliPlatformTexts{
            L"seriellen Port",
            L"serielle Ports",
            L"Port (/dev/ttyUSBn)",
            L"$XDG_STATE_HOME/pelvaro/pelvaro-protokoll.jsonl (ohne XDG_STATE_HOME in "
            L"~/.local/state/pelvaro/)",
            L"die USB-Bibliothek (libusb) l\u00E4sst sich nicht starten",
            L"Strg+C, SIGTERM oder Terminal geschlossen",
        },
        &line,
        [] {
            std::string text;
            return std::getline(std::cin, text) ? std::optional<std::string>(text)
                                                : std::optional<std::string>();
        },
    };
    return RunCli(options, environment);
}
