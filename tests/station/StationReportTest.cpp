// What the station prints: each outcome's German words, the line's layout, the JSON line, the
// tally and the exit code.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "AnsiCodec.h"
#include "StationReport.h"
#include "TestPortNames.h"

namespace {

// Gives the tests a common line, a radio stick on COM7 with no new serial number and no journal
// entry, so that a test sets just what it is about. The default step and failure do not show in
// the output of outcomes that ended well.
StationConverter Line(StationOutcome outcome, StationStep step = StationStep::Read,
                      WriteOutcome failure = WriteOutcome::LeftAlone) {
    StationConverter line;
    line.serialBefore = "FT5K2M8A";
    line.port = Com(7);
    line.deviceType = kDeviceTypeRadioStick;
    line.outcome = outcome;
    line.step = step;
    line.failure = failure;
    return line;
}

TEST(StationReportTest, EachOutcomeHasItsGermanWords) {
    StationConverter differs =
        Line(StationOutcome::Failed, StationStep::ReadBack, WriteOutcome::ReadBackDiffers);
    // The names are joined with a comma and a space behind the failure's words, in the order given
    // here.
    differs.differingFields = {"Description", "Cbus0"};
    StationConverter noSerial = Line(StationOutcome::SerialAmbiguous);
    // One outcome has two wordings: an empty serial number selects the one for a converter without
    // any, a filled one the words for a serial number listed several times.
    noSerial.serialBefore.clear();
    // The umlauts are written as universal character names, so the expected texts do not depend on
    // the encoding in which the compiler reads the source.
    const struct {
        StationConverter line;
        std::wstring text;
    } cases[] = {
        {Line(StationOutcome::WrittenAndChecked), L"geschrieben und gepr\u00FCft"},
        {Line(StationOutcome::AlreadyRequired), L"bereits richtig"},
        {Line(StationOutcome::NoDeviceKnown), L"kein Ger\u00E4t erkannt"},
        {Line(StationOutcome::Unplugged, StationStep::Identify),
         L"abgezogen beim Erkennen; nicht fertig"},
        {Line(StationOutcome::CutShort, StationStep::Identify), L"abgebrochen beim Erkennen"},
        {Line(StationOutcome::Failed, StationStep::Write, WriteOutcome::JournalNotWritable),
         L"FEHLER beim Schreiben: Protokoll nicht beschreibbar; nichts geschrieben"},
        {differs,
         L"FEHLER beim Zur\u00FCcklesen: h\u00E4lt andere Werte als geschrieben: "
         L"Description, Cbus0"},
        {Line(StationOutcome::SerialAmbiguous),
         L"Seriennummer mehrfach angesteckt; nicht bearbeitet"},
        {noSerial, L"ohne Seriennummer; nicht bearbeitet"},
    };
    for (const auto& [line, text] : cases) EXPECT_EQ(StationOutcomeText(line), text);
}

// The parts are separated by two spaces and the line ends with a newline. The arrow and the second
// serial number appear only where serialAfter is filled, as in the first case and not in the later
// ones.
TEST(StationReportTest, ALineNamesTimePortSerialNumbersDeviceAndOutcome) {
    CLatin1Codec codec;
    StationConverter written = Line(StationOutcome::WrittenAndChecked, StationStep::ReadBack);
    written.serialAfter = "QV5K2M8A";
    EXPECT_EQ(StationLineText(written, codec, L"15:31:02"),
              L"15:31:02  COM7  FT5K2M8A -> QV5K2M8A  Norvalt USB-Stick  "
              L"geschrieben und gepr\u00FCft\n");
    // Without a port and a device, both columns keep their place with words of their own instead
    // of being left out.
    StationConverter portless = Line(StationOutcome::NoDeviceKnown);
    portless.port = PortName();
    portless.deviceType = kDeviceTypeNone;
    EXPECT_EQ(StationLineText(portless, codec, L"08:00:00"),
              L"08:00:00  kein Port  FT5K2M8A  kein Ger\u00E4t  kein Ger\u00E4t erkannt\n");
    // A port known by its device path is shown by it.
    StationConverter path = Line(StationOutcome::AlreadyRequired);
    path.port = NamedPort("/dev/ttyUSB0");
    EXPECT_EQ(StationLineText(path, codec, L"08:00:01"),
              L"08:00:01  /dev/ttyUSB0  FT5K2M8A  Norvalt USB-Stick  bereits richtig\n");
    // Control characters of a serial number are shown as escapes (a port's name is printable
    // ASCII); the JSON line keeps the exact text, as JSON escapes.
    StationConverter steering = Line(StationOutcome::AlreadyRequired);
    // ESC ]0; up to BEL sets a terminal's window title, and 0x9B is a control character in
    // Latin-1. Printed raw, they would act on the console; the line spells them out as \x1b, \x07
    // and \x9b.
    steering.serialBefore = "FT\x1b]0;x\x07\x9b";
    EXPECT_EQ(StationLineText(steering, codec, L"08:00:02"),
              L"08:00:02  COM7  FT\\x1b]0;x\\x07\\x9b  Norvalt USB-Stick  bereits richtig\n");
    const std::string json = StationLineJson(steering, codec, "t");
    EXPECT_EQ(json.find_first_of("\x07\x1b"), std::string::npos) << json;
    // JSON itself demands escapes only below 0x20 and would allow U+009B as raw UTF-8, so this
    // escape is a rule of the report and needs its own check.
    EXPECT_EQ(json.find("\xC2\x9B"), std::string::npos) << json;
    // Parsing undoes the escapes. The Latin-1 byte 0x9B comes back as the two UTF-8 bytes C2 9B,
    // because JSON text is Unicode.
    EXPECT_EQ(nlohmann::json::parse(json)["serialBefore"], "FT\x1b]0;x\x07\xC2\x9B");
}

TEST(StationReportTest, AJsonLineIsOneObjectWithTheOutcomeAndWhereItStopped) {
    CLatin1Codec codec;
    StationConverter failed =
        Line(StationOutcome::Failed, StationStep::Write, WriteOutcome::ProgramFailed);
    failed.journalEntry = "e1";
    const std::string text = StationLineJson(failed, codec, "2026-12-17T15:31:02.000Z");
    // The first newline is also the last character, so a reader can split the output into objects
    // line by line.
    ASSERT_EQ(text.find('\n'), text.size() - 1);
    const nlohmann::json json = nlohmann::json::parse(text);
    EXPECT_EQ(json["type"], "converter");
    EXPECT_EQ(json["comPort"], 7);
    EXPECT_EQ(json["port"], "COM7");
    EXPECT_EQ(json["serialBefore"], "FT5K2M8A");
    // The key must be there with the value null: reading an absent key from a const nlohmann::json
    // object is not allowed.
    EXPECT_TRUE(json["serialAfter"].is_null());
    EXPECT_EQ(json["deviceKind"], "stick");
    EXPECT_EQ(json["requiredDescription"], "Norvalt USB-Stick");
    EXPECT_EQ(json["outcome"], "failed");
    EXPECT_EQ(json["step"], "write");
    EXPECT_EQ(json["failure"], "programFailed");
    EXPECT_EQ(json["journalEntry"], "e1");

    const nlohmann::json done =
        nlohmann::json::parse(StationLineJson(Line(StationOutcome::AlreadyRequired), codec, "t"));
    // The line still carries the default step and failure from Line(); the report writes null for
    // them because the outcome is not one that stopped on the way.
    EXPECT_TRUE(done["step"].is_null());
    EXPECT_TRUE(done["failure"].is_null());

    // "comPort" is COMn's n alone; "port" names any port; both null without one.
    const struct {
        // com12 gives the number 12 although it is in lower case, and its name is kept as written.
        // A device path has a name but no number.
        PortName port;
        nlohmann::json comPort;
        nlohmann::json name;
    } ports[] = {{NamedPort("/dev/ttyUSB0"), nullptr, "/dev/ttyUSB0"},
                 {PortName(), nullptr, nullptr},
                 {NamedPort("com12"), 12, "com12"}};
    for (const auto& p : ports) {
        StationConverter line = Line(StationOutcome::NoDeviceKnown);
        line.port = p.port;
        const nlohmann::json shown = nlohmann::json::parse(StationLineJson(line, codec, "t"));
        EXPECT_EQ(shown["comPort"], p.comPort) << p.port.Text();
        EXPECT_EQ(shown["port"], p.name) << p.port.Text();
    }
}

// Three codes are told apart: 0 when nothing went wrong, 1 when a converter was left unfinished, 4
// when the run was cut short. No converters at all is 0, and so is a converter at which no device
// was recognised.
TEST(StationReportTest, TheExitCodeSaysWhetherEveryConverterEndedWell) {
    const auto run = [](std::vector<StationOutcome> outcomes) {
        StationRun result;
        for (const StationOutcome outcome : outcomes) result.converters.push_back(Line(outcome));
        return result;
    };
    EXPECT_EQ(StationExitCode(run({})), 0);
    EXPECT_EQ(
        StationExitCode(run({StationOutcome::WrittenAndChecked, StationOutcome::AlreadyRequired,
                             StationOutcome::NoDeviceKnown})),
        0);
    EXPECT_EQ(StationExitCode(run({StationOutcome::WrittenAndChecked, StationOutcome::Failed})), 1);
    EXPECT_EQ(StationExitCode(run({StationOutcome::Unplugged})), 1);
    EXPECT_EQ(StationExitCode(run({StationOutcome::SerialAmbiguous})), 1);
    // The stop outranks the failure: the same Failed outcome gives 1 in the run above without a
    // CutShort beside it.
    EXPECT_EQ(StationExitCode(run({StationOutcome::Failed, StationOutcome::CutShort})), 4);

    const StationRun mixed = run({StationOutcome::WrittenAndChecked,
                                  StationOutcome::WrittenAndChecked, StationOutcome::Unplugged});
    // Outcomes that did not occur are left out of the tally, and the numbers named add up to the
    // total: 2 written and 1 pulled out make 3.
    EXPECT_EQ(StationSummaryText(mixed),
              L"Station beendet: 3 Wandler \u2013 2 geschrieben und gepr\u00FCft, 1 w\u00E4hrend "
              L"der Arbeit abgezogen.\n");
    const nlohmann::json summary = nlohmann::json::parse(StationSummaryJson(mixed));
    EXPECT_EQ(summary["type"], "summary");
    EXPECT_EQ(summary["counts"]["writtenAndChecked"], 2);
    EXPECT_EQ(summary["counts"]["unplugged"], 1);
    // The summary carries the same code the process would end with, here 1 because of the one
    // converter pulled out.
    EXPECT_EQ(summary["exitCode"], 1);
}

}  // namespace
