#pragma once
// The console program without its console: runs the command on the dialog's workflows through
// the console view, writes the report, and returns the exit code.
// The Win32 side only supplies the program's libraries, ports, codec and output.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "AnsiCodec.h"
#include "CommandLine.h"
#include "ConverterLibrarySource.h"
#include "DeviceIdentification.h"
#include "Journal.h"

class ILinePlatform;

struct CliEnvironment {
    IConverterLibrarySource& libraries;
    // Makes one identifier, with a link of its own, per COM port the scan identifies.
    IIdentifierFactory& identifiers;
    const IAnsiCodec& codec;
    // Every write goes into it first; "protokoll" and "wiederherstellen" read it.
    IRewriteJournal& journal;
    // Set by Ctrl+C or a closing console: the converter in hand is finished, no other is begun.
    const std::atomic<bool>& interrupted;
    // Standard output and standard error, each given UTF-8.
    std::function<void(std::string_view)> writeOutput;
    std::function<void(std::string_view)> writeError;
    // The help's platform words.
    CliPlatformTexts platform = {};
    // The line's settings and the files beside the journal; null: no line on this program.
    ILinePlatform* line = nullptr;
    // One line of standard input without its line end ("zentrale passwort"); none at its end.
    std::function<std::optional<std::string>()> readInputLine = {};
};

int RunCli(const CliOptions& options, const CliEnvironment& environment);
