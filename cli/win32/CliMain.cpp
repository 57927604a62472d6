// pelvaro-cli.exe: the scan and "QV setzen" of the dialog from a command line, with a report.
#include <windows.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CliRun.h"
#include "CommandLine.h"
#include "ConsoleInterrupt.h"
#include "ConsoleOutput.h"
#include "ControlEscape.h"
#include "DeviceIdentifierFactory.h"
#include "LibrarySearch.h"
#include "LinePlatform.h"
#include "LockTexts.h"
#include "ProgramLock.h"
#include "ProgramServices.h"
#include "Report.h"
#include "Utf8.h"
#include "Win32AnsiCodec.h"

int wmain(int argc, wchar_t** argv) {
    LimitLibrarySearch();
    const CConsoleOutput output(STD_OUTPUT_HANDLE);
    const CConsoleOutput error(STD_ERROR_HANDLE);

    std::vector<std::wstring> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const CliParseResult parsed = ParseCommandLine(arguments);
    if (!parsed.options) {
        error.Write(ToUtf8(parsed.error + L"\n"));
        return kExitUsage;
    }
    const CliOptions& options = *parsed.options;
    CConsoleInterrupt interrupt;

    // Help and the journal touch no converter; everything else waits its turn.
    CProgramLock lock;
    bool abandoned = false;
    if (options.command != CliCommand::Help && options.command != CliCommand::Journal) {
        LockResult locked = lock.Acquire(0);
        const bool held = locked == LockResult::HeldByDialog || locked == LockResult::HeldByConsole;
        if (held && options.waitSeconds > 0) {
            error.Write(ToUtf8(
                WaitingText(locked == LockResult::HeldByDialog, options.waitSeconds) + L"\n"));
            locked = lock.Acquire(options.waitSeconds * 1000u,
                                  [&interrupt] { return interrupt.Flag().load(); });
        }
        if (locked == LockResult::Interrupted) {
            error.Write(ToUtf8(std::wstring(kWaitInterruptedText) + L"\n"));
            return kExitInterrupted;
        }
        if (locked == LockResult::HeldByDialog || locked == LockResult::HeldByConsole) {
            error.Write(ToUtf8(
                OtherRunningText(locked == LockResult::HeldByDialog, options.waitSeconds) + L"\n"));
            return kExitOtherRunning;
        }
        if (locked == LockResult::Failed) {
            // Without the lock two programs could write one converter at once: never run so.
            error.Write(ToUtf8(lock.FailureText() + L"\n"));
            return kExitOtherRunning;
        }
        if (locked == LockResult::AcquiredAbandoned) abandoned = true;
    }

    // --trace names the file; without it the environment may, as for the dialog.
    CProgramServices services(options.tracePath.empty() ? TraceFileFromEnvironment()
                                                        : options.tracePath);
    if (!options.tracePath.empty() && !services.TraceActive()) {
        error.Write(
            ToUtf8(L"Die Trace-Datei \"" + options.tracePath + L"\" lässt sich nicht anlegen.\n"));
        return kExitUsage;
    }

    if (abandoned) services.TraceNote("instance.Lock", "", "abandoned by a program that was ended");
    CDeviceIdentifierFactory identifiers(services.Ports());
    const CWin32AnsiCodec codec;
    CWin32LinePlatform line(std::filesystem::path(services.Journal().Folder()));
    const CliEnvironment environment{
        services.Libraries(),
        identifiers,
        codec,
        services.Journal(),
        interrupt.Flag(),
        [&output](std::string_view text) { output.Write(text); },
        // Whatever reaches standard error carries no control character but LF.
        [&error](std::string_view text) { error.Write(ControlsEscapedUtf8(text)); },
        CliPlatformTexts{},
        &line,
        [] {
            std::string text;
            return std::getline(std::cin, text) ? std::optional<std::string>(text)
                                                : std::optional<std::string>();
        },
    };
    const int exitCode = RunCli(options, environment);
    interrupt.Finished();
    return exitCode;
}
