// pelvaro-cli.exe: the scan and "QV setzen" of the dialog from a command line, with a report.
#include <windows.h>

#include <string>
#include <vector>

#include "CliRun.h"
#include "CommandLine.h"
#include "ConsoleInterrupt.h"
#include "ConsoleOutput.h"
#include "DeviceIdentifierFactory.h"
#include "ProgramServices.h"
#include "Report.h"
#include "Utf8.h"
#include "Win32AnsiCodec.h"

int wmain(int argc, wchar_t** argv) {
    const CConsoleOutput output(STD_OUTPUT_HANDLE);
    const CConsoleOutput error(STD_ERROR_HANDLE);

    std::vector<std::wstring> arguments(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    const CliParseResult parsed = ParseCommandLine(arguments);
    if (!parsed.options) {
        error.Write(ToUtf8(parsed.error + L"\n"));
        return kExitUsage;
    }
    const CliOptions& options = *parsed.options;

    if (!options.tracePath.empty()) {
        // The program's trace seam reads its file from the environment when it is first used.
        ::SetEnvironmentVariableW(L"PELVARO_TRACE", options.tracePath.c_str());
        if (!ProgramTraceActive()) {
            error.Write(ToUtf8(L"Die Trace-Datei \"" + options.tracePath +
                               L"\" lässt sich nicht anlegen.\n"));
            return kExitUsage;
        }
    }

    CConsoleInterrupt interrupt;
    CDeviceIdentifierFactory identifiers(ProgramPorts());
    const CWin32AnsiCodec codec;
    const CliEnvironment environment{
        ProgramLibraries(),
        identifiers,
        codec,
        ProgramJournal(),
        interrupt.Flag(),
        [&output](std::string_view text) { output.Write(text); },
        [&error](std::string_view text) { error.Write(text); },
    };
    const int exitCode = RunCli(options, environment);
    interrupt.Finished();
    return exitCode;
}
