#pragma once
// The console program's command line: a command (liste, setzen, wiederherstellen, protokoll,
// station, zentrale), its options, or help.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

enum class CliCommand { Help, List, Rewrite, Restore, Journal, Station, Central };

// What "zentrale" does with the line's database.
enum class CentralAction { Setup, Send, Status, Password };

struct CliOptions {
    CliCommand command = CliCommand::Help;
    bool probe = false;  // setzen, wiederherstellen: show what would be written, write nothing
    bool json = false;
    bool csv = false;                   // protokoll: the journal as CSV for a spreadsheet
    std::vector<std::wstring> serials;  // empty: every converter
    std::wstring entryId;               // wiederherstellen: the journal entry to undo
    std::wstring tracePath;             // empty: no trace asked for on the command line
    // How long to wait for another running Pelvaro to end; 0: not at all.
    std::uint32_t waitSeconds = 0;
    CentralAction centralAction = CentralAction::Status;  // zentrale
    bool forThePc = false;  // zentrale passwort --pc: for every user of the PC
    // protokoll --zentral: the line's database instead of this PC's journal, with its filters.
    bool central = false;
    std::vector<std::uint32_t> chipIds;
    std::vector<std::wstring> stations;
    std::wstring since;  // "JJJJ-MM-TT" or "JJJJ-MM-TTThh:mm" (UTC); empty: from the start
};

struct CliParseResult {
    std::optional<CliOptions> options;  // empty on a usage error
    std::wstring error;                 // German, for standard error
};

// `arguments` without the program name.
CliParseResult ParseCommandLine(const std::vector<std::wstring>& arguments);

// The German help text.
// The help's words that differ by platform; Windows's unless a program gives its own.
struct CliPlatformTexts {
    std::wstring port = L"COM-Port";
    std::wstring ports = L"COM-Ports";
    std::wstring linePort = L"COM-Port";  // as a station line names it
    std::wstring journalFile = L"%LOCALAPPDATA%\\Pelvaro\\Protokoll\\pelvaro-protokoll.jsonl";
    std::wstring librariesMissing =
        L"die Wandler-Bibliotheken (FTD2XX.dll, FTChipID.dll) fehlen oder passen nicht";
    std::wstring interruption = L"Strg+C oder Konsole geschlossen";
};

std::wstring CliHelpText(const CliPlatformTexts& platform = {});
