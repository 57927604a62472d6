#pragma once
// The console program's command line: a command (liste, setzen), its options, or help.
#include <optional>
#include <string>
#include <vector>

enum class CliCommand { Help, List, Rewrite };

struct CliOptions {
    CliCommand command = CliCommand::Help;
    bool probe = false;  // setzen only: show what would be written, write nothing
    bool json = false;
    std::vector<std::wstring> serials;  // empty: every converter
    std::wstring tracePath;             // empty: no trace asked for on the command line
};

struct CliParseResult {
    std::optional<CliOptions> options;  // empty on a usage error
    std::wstring error;                 // German, for standard error
};

// `arguments` without the program name.
CliParseResult ParseCommandLine(const std::vector<std::wstring>& arguments);

// The German help text.
std::wstring CliHelpText();
