// The console program's command line: each accepted form and each usage error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"

namespace {

// Feeds argument lists, starting at the command word, to ParseCommandLine and checks which side of
// the result is filled: the parsed options or a German error text. Accepted and refused command
// lines run through separate tables, so a new form usually needs only a new row. The last two
// tests search the text built by CliHelpText, once with its default words and once with words
// passed in.
struct AcceptedCase {
    std::vector<std::wstring> arguments;
    CliCommand command;
    bool probe;
    bool json;
    std::vector<std::wstring> serials;
    std::wstring tracePath;
};

TEST(CommandLine, AcceptsEachCommandWithItsOptions) {
    // The entry id is compared as text, hyphen included, so "20261217-1" must come through
    // unchanged and not be read as a number or date.
    const CliParseResult entry =
        ParseCommandLine({L"wiederherstellen", L"--serial", L"QV1", L"--eintrag", L"20261217-1"});
    // The ASSERT ends the test here, because the next line dereferences the optional and must not
    // run when it is empty.
    ASSERT_TRUE(entry.options.has_value());
    EXPECT_EQ(entry.options->entryId, L"20261217-1");
    const CliParseResult waiting = ParseCommandLine({L"setzen", L"--wait", L"30"});
    ASSERT_TRUE(waiting.options.has_value());
    EXPECT_EQ(waiting.options->waitSeconds, 30u);
    // Without --wait the wait is 0 seconds, so leaving the option out means the same as asking for
    // no wait.
    EXPECT_EQ(ParseCommandLine({L"liste"}).options->waitSeconds, 0u);
    // Rows list command, probe, json, serials and trace path in the field order of AcceptedCase. A
    // repeated --serial collects its values in the order given, A1 before B2. A help switch wins
    // over a command already read: "setzen --help" must yield Help, not Rewrite.
    const AcceptedCase cases[] = {
        {{L"liste"}, CliCommand::List, false, false, {}, L""},
        {{L"liste", L"--json"}, CliCommand::List, false, true, {}, L""},
        {{L"setzen"}, CliCommand::Rewrite, false, false, {}, L""},
        {{L"setzen", L"--probe", L"--json"}, CliCommand::Rewrite, true, true, {}, L""},
        {{L"setzen", L"--serial", L"A1", L"--serial", L"B2"},
         CliCommand::Rewrite,
         false,
         false,
         {L"A1", L"B2"},
         L""},
        {{L"liste", L"--trace", L"C:\\t.txt"}, CliCommand::List, false, false, {}, L"C:\\t.txt"},
        {{L"wiederherstellen", L"--serial", L"QV1", L"--probe"},
         CliCommand::Restore,
         true,
         false,
         {L"QV1"},
         L""},
        {{L"protokoll", L"--serial", L"QV1", L"--json"},
         CliCommand::Journal,
         false,
         true,
         {L"QV1"},
         L""},
        {{L"station", L"--json"}, CliCommand::Station, false, true, {}, L""},
        {{L"/?"}, CliCommand::Help, false, false, {}, L""},
        {{L"-h"}, CliCommand::Help, false, false, {}, L""},
        {{L"setzen", L"--help"}, CliCommand::Help, false, false, {}, L""},
    };
    for (const AcceptedCase& c : cases) {
        const CliParseResult result = ParseCommandLine(c.arguments);
        ASSERT_TRUE(result.options.has_value()) << c.arguments.front();
        EXPECT_EQ(result.options->command, c.command);
        EXPECT_EQ(result.options->probe, c.probe);
        EXPECT_EQ(result.options->json, c.json);
        EXPECT_EQ(result.options->serials, c.serials);
        EXPECT_EQ(result.options->tracePath, c.tracePath);
        // No row in this table passes --csv, so the flag has to stay off for every one of them.
        EXPECT_FALSE(result.options->csv);
    }
    // The --csv forms have their own loop because AcceptedCase has no field for that flag. The
    // journal export is accepted both with and without a serial number.
    for (const std::vector<std::wstring>& arguments : std::vector<std::vector<std::wstring>>{
             {L"protokoll", L"--csv"}, {L"protokoll", L"--csv", L"--serial", L"QV1"}}) {
        const CliParseResult csv = ParseCommandLine(arguments);
        ASSERT_TRUE(csv.options.has_value());
        EXPECT_EQ(csv.options->command, CliCommand::Journal);
        EXPECT_TRUE(csv.options->csv);
        EXPECT_FALSE(csv.options->json);
    }
}

TEST(CommandLine, TakesTheLinesCommandsAndTheCentralJournalsFilters) {
    const std::pair<std::wstring, CentralAction> actions[] = {
        {L"einrichten", CentralAction::Setup},
        {L"senden", CentralAction::Send},
        {L"status", CentralAction::Status},
        {L"passwort", CentralAction::Password}};
    for (const auto& [word, action] : actions) {
        const CliParseResult result = ParseCommandLine({L"zentrale", word, L"--json"});
        ASSERT_TRUE(result.options.has_value()) << result.error.size();
        EXPECT_EQ(result.options->command, CliCommand::Central);
        EXPECT_EQ(result.options->centralAction, action);
        EXPECT_TRUE(result.options->json);
    }
    EXPECT_TRUE(ParseCommandLine({L"zentrale", L"passwort", L"--pc"}).options->forThePc);
    const CliParseResult line = ParseCommandLine(
        {L"protokoll", L"--zentral", L"--chip", L"0x1A2B3C4D", L"--chip", L"4294967295",
         L"--station", L"Linie 2 / Platz 3", L"--seit", L"2027-01-04T08:30", L"--csv"});
    ASSERT_TRUE(line.options.has_value());
    EXPECT_TRUE(line.options->central);
    EXPECT_EQ(line.options->chipIds, (std::vector<std::uint32_t>{0x1A2B3C4Du, 0xFFFFFFFFu}));
    EXPECT_EQ(line.options->stations, std::vector<std::wstring>{L"Linie 2 / Platz 3"});
    EXPECT_EQ(line.options->since, L"2027-01-04T08:30");
    EXPECT_TRUE(line.options->csv);
    EXPECT_EQ(
        ParseCommandLine({L"protokoll", L"--zentral", L"--seit", L"2027-01-04"}).options->since,
        L"2027-01-04");
}

TEST(CommandLine, RefusesWhatItDoesNotKnowWithAGermanReason) {
    const std::pair<std::vector<std::wstring>, std::wstring> cases[] = {
        {{}, L"Kein Befehl"},
        {{L"list"}, L"Unbekannter Befehl \"list\""},
        {{L"liste", L"--probe"}, L"--probe gibt es nur bei \"setzen\""},
        {{L"setzen", L"--serial"}, L"--serial braucht eine Seriennummer"},
        {{L"setzen", L"--serial", L""}, L"--serial braucht eine Seriennummer"},
        {{L"liste", L"--trace"}, L"--trace braucht einen Dateinamen"},
        {{L"liste", L"--trace", L"a", L"--trace", L"b"}, L"nur einmal"},
        {{L"liste", L"--jsn"}, L"Unbekannte Angabe \"--jsn\""},
        {{L"wiederherstellen"}, L"genau eine Seriennummer"},
        {{L"wiederherstellen", L"--serial", L"A", L"--serial", L"B"}, L"genau eine Seriennummer"},
        {{L"setzen", L"--eintrag", L"x"}, L"--eintrag gibt es nur bei"},
        {{L"wiederherstellen", L"--serial", L"A", L"--eintrag"}, L"--eintrag braucht"},
        {{L"protokoll", L"--probe"}, L"--probe gibt es nur bei"},
        {{L"station", L"--probe"}, L"--probe gibt es nur bei"},
        {{L"station", L"--serial", L"A1"}, L"--serial gibt es bei \"station\" nicht"},
        {{L"liste", L"--wait"}, L"--wait braucht eine Zahl"},
        {{L"liste", L"--wait", L"-1"}, L"--wait braucht eine Zahl"},
        {{L"liste", L"--wait", L"86401"}, L"--wait braucht eine Zahl"},
        {{L"liste", L"--wait", L"9999999999"}, L"--wait braucht eine Zahl"},
        {{L"liste", L"--csv"}, L"--csv gibt es nur bei \"protokoll\""},
        {{L"setzen", L"--csv"}, L"--csv gibt es nur bei \"protokoll\""},
        {{L"station", L"--csv"}, L"--csv gibt es nur bei \"protokoll\""},
        {{L"protokoll", L"--csv", L"--json"}, L"--json und --csv gehen nicht zusammen"},
        {{L"protokoll", L"--json", L"--csv"}, L"--json und --csv gehen nicht zusammen"},
        {{L"zentrale"}, L"braucht einrichten, senden, status oder passwort"},
        {{L"zentrale", L"loeschen"}, L"braucht einrichten, senden, status oder passwort"},
        {{L"zentrale", L"status", L"--pc"}, L"--pc gibt es nur bei \"zentrale passwort\""},
        {{L"zentrale", L"senden", L"--serial", L"A"}, L"kennt nur --json"},
        {{L"zentrale", L"status", L"--wait", L"3"}, L"kennt nur --json"},
        {{L"liste", L"--zentral"}, L"--zentral gibt es nur bei \"protokoll\""},
        {{L"protokoll", L"--chip", L"0x1"}, L"nur mit --zentral"},
        {{L"setzen", L"--station", L"A"}, L"--station gibt es nur bei"},
        {{L"protokoll", L"--zentral", L"--chip", L"0x123456789"}, L"--chip braucht eine Chip-ID"},
        {{L"protokoll", L"--zentral", L"--chip", L"4294967296"}, L"--chip braucht eine Chip-ID"},
        {{L"protokoll", L"--zentral", L"--chip", L"0xZZ"}, L"--chip braucht eine Chip-ID"},
        {{L"protokoll", L"--zentral", L"--chip"}, L"--chip braucht eine Chip-ID"},
        {{L"protokoll", L"--zentral", L"--station", L""}, L"--station braucht den Namen"},
        {{L"protokoll", L"--zentral", L"--seit", L"2027-13-01"}, L"--seit braucht ein Datum"},
        {{L"protokoll", L"--zentral", L"--seit", L"gestern"}, L"--seit braucht ein Datum"},
        {{L"protokoll", L"--zentral", L"--seit", L"2027-01-04T24:00"}, L"--seit braucht"},
        {{L"protokoll", L"--zentral", L"--seit", L"2027-01-04", L"--seit", L"2027-01-05"},
         L"--seit darf nur einmal"},
    };
    for (const auto& [arguments, reason] : cases) {
        const CliParseResult result = ParseCommandLine(arguments);
        EXPECT_FALSE(result.options.has_value());
        EXPECT_NE(result.error.find(reason), std::wstring::npos)
            << std::string(reason.begin(), reason.end());
    }
}

TEST(CommandLine, HelpIsGermanAndNamesEveryCommandOptionAndExitCode) {
    const std::wstring help = CliHelpText();
    for (const wchar_t* part : {L"liste",
                                L"setzen",
                                L"wiederherstellen",
                                L"protokoll",
                                L"station",
                                L"zentrale",
                                L"--zentral",
                                L"--chip",
                                L"--seit",
                                L"--eintrag",
                                L"Pelvaro\\Protokoll",
                                L"--probe",
                                L"--serial",
                                L"--json",
                                L"--csv",
                                L"--trace",
                                L"Rückgabewerte",
                                L"  0",
                                L"  1",
                                L"  2",
                                L"  3",
                                L"  4",
                                L"  6",
                                L"  7",
                                L"  8",
                                L"  9"})
        EXPECT_NE(help.find(part), std::wstring::npos);
    EXPECT_EQ(help.find(L"{"), std::wstring::npos);
}

TEST(CommandLine, HelpTakesThePlatformsOwnWords) {
    // The six words are filled in by position, so reordering the fields of CliPlatformTexts would
    // put them in the wrong sentences.
    const CliPlatformTexts linux{L"seriellen Port",         L"serielle Ports", L"Port (/dev/tty)",
                                 L"~/.local/state/pelvaro", L"libusb fehlt",   L"SIGTERM"};
    const std::wstring help = CliHelpText(linux);
    // Some parts include neighbouring text, such as "  3  libusb fehlt", to prove that the word
    // landed in its proper place, here beside exit code 3.
    for (const wchar_t* part : {L"seriellen Port", L"serielle Ports", L"Zeit, Port (/dev/tty),",
                                L"~/.local/state/pelvaro", L"  3  libusb fehlt", L"(SIGTERM)"})
        EXPECT_NE(help.find(part), std::wstring::npos) << std::wstring(part).size();
    // These words belong to the Windows wording. Finding one here means that a sentence still has
    // it fixed in the text instead of taking it from the passed set.
    for (const wchar_t* windowsOnly : {L"COM", L"LOCALAPPDATA", L"FTD2XX", L"Konsole", L"{"})
        EXPECT_EQ(help.find(windowsOnly), std::wstring::npos);
}

}  // namespace
