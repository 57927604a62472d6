// Whole runs of the console program on the in-memory bench with scripted identification: the
// report, the exit codes, probe and serial selection, the guard, interruption, and that
// "setzen" leaves the converters exactly as the dialog's workflows do.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "CliRun.h"
#include "DescriptorRewrite.h"
#include "DeviceListCells.h"
#include "DeviceScan.h"
#include "InMemoryConverterBench.h"
#include "JournalCsv.h"
#include "MemoryJournal.h"
#include "RecordingView.h"
#include "ScriptedIdentifier.h"
#include "TestConverter.h"
#include "Utf8.h"

using nlohmann::json;

namespace {

// One converter of each kind, a silent device, one without a port, one already prepared.
void FillBench(InMemoryConverterBench& bench) {
    // The order fixes the indexes that the tests use: 0 is the stick at COM51, 1 the hand unit at
    // COM52, 2 the configuration tool at COM53, 3 the silent device at COM54, 4 has no port, and 5
    // at COM55 is already prepared. A normal "setzen" therefore writes exactly 0, 1 and 2.
    bench.AddConverter(Converter("FT5K2M8A", "FT232R USB UART", 51));
    bench.AddConverter(Converter("A7QX4T1N", "FT232R USB UART", 52));
    bench.AddConverter(Converter("FTB8D3LW", "USB Serial Port", 53));
    bench.AddConverter(Converter("FTS6R0VE", "FT232R USB UART", 54));
    bench.AddConverter(Converter("AL9C4H2P", "FT232R USB UART", std::nullopt));
    ConverterState prepared = Converter("QV3N7F5J", "Norvalt USB-Stick", 55);
    prepared.manufacturer = "Quarnefeld";
    prepared.manufacturerId = "QV";
    bench.AddConverter(prepared);
}

// Identification by script, one identifier per port as the scan asks.
class HookedIdentifiers final : public ScriptedIdentifiers {
public:
    // COM54 is left out on purpose, which makes the device there the one that gives no type.
    HookedIdentifiers() { typesByPort = {{Com(51), 1}, {Com(52), 3}, {Com(53), 4}, {Com(55), 1}}; }
};

// The bench behind a hook on programming; `forbidProgramming` fails the test on any attempt.
class HookedLibrary final : public IConverterLibrary {
public:
    explicit HookedLibrary(IConverterLibrary& inner) : m_inner(inner) {}
    FtStatus GetDeviceCount(std::uint32_t* count) override { return m_inner.GetDeviceCount(count); }
    FtStatus GetDeviceSerialNumber(std::uint32_t index, std::string& serial) override {
        return m_inner.GetDeviceSerialNumber(index, serial);
    }
    FtStatus GetChipId(FtHandle handle, std::uint32_t* chipId) override {
        return m_inner.GetChipId(handle, chipId);
    }
    // The later calls get only a handle, so the index behind it is noted here. A handle value that
    // is used again gets its new index at its next successful open.
    FtStatus Open(std::int32_t index, FtHandle* handle) override {
        const FtStatus status = m_inner.Open(index, handle);
        if (status == FT_OK) m_indexOfHandle[*handle] = index;
        return status;
    }
    FtStatus Close(FtHandle handle) override { return m_inner.Close(handle); }
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& data) override {
        // A damaged converter still opens and gives its chip ID through the bench; only reading
        // its contents fails.
        if (damaged.count(m_indexOfHandle[handle]) != 0) return 11;
        return m_inner.ReadEeprom(handle, data);
    }
    // The hook runs before the bench writes, so whatever it sets is already in force while this
    // write is in hand. A successful write ends the damage, a failed one leaves it.
    FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& data) override {
        // Records the failure but lets the call go on, so the rest of the test still shows what
        // the write led to.
        if (forbidProgramming) ADD_FAILURE() << "ProgramEeprom called";
        if (onProgram) onProgram();
        const FtStatus status = m_inner.ProgramEeprom(handle, data);
        if (status == FT_OK) damaged.erase(m_indexOfHandle[handle]);
        return status;
    }
    FtStatus GetPortName(FtHandle handle, PortName* port) override {
        return m_inner.GetPortName(handle, port);
    }
    bool forbidProgramming = false;
    // Set by a test to act in the middle of a rewrite; left empty it does nothing.
    std::function<void()> onProgram;
    // Converters a cut write left with a wrong checksum: unreadable until programmed whole.
    std::set<std::int32_t> damaged;

private:
    IConverterLibrary& m_inner;
    std::map<FtHandle, std::int32_t> m_indexOfHandle;
};

// Hands the same library to each caller without owning it. A null pointer plays a PC on which the
// libraries cannot be loaded, and only then is the problem text filled in.
class FixedLibrarySource final : public IConverterLibrarySource {
public:
    explicit FixedLibrarySource(IConverterLibrary* library) : m_library(library) {}
    IConverterLibrary* Acquire(std::wstring& problem) override {
        if (m_library == nullptr) problem = L"FTD2XX.dll fehlt im Programmordner.";
        return m_library;
    }

private:
    IConverterLibrary* m_library;
};

// What one run left behind. The exit code starts at -1 so that a run that never finished cannot
// pass for a success.
struct RunResult {
    int exitCode = -1;
    std::string output;
    std::string error;
    // Parses standard output as a whole, so any stray text beside the report makes this throw and
    // fails the test.
    json Report() const { return json::parse(output); }
};

// Holds the bench, the scripted devices and the journal for a whole test. They keep their state
// from one Run to the next, which is how a test can rewrite converters first and then restore them
// or list the journal.
class CliRunTest : public ::testing::Test {
protected:
    void SetUp() override { FillBench(bench); }

    // Goes the way of the real program: the arguments are parsed, then RunCli works on an
    // environment whose two writers collect standard output and standard error apart. The source
    // and the result are locals the environment refers to, so they have to live until RunCli
    // returns.
    RunResult Run(std::vector<std::wstring> arguments, IConverterLibrary* served) {
        const CliParseResult parsed = ParseCommandLine(arguments);
        EXPECT_TRUE(parsed.options.has_value());
        FixedLibrarySource source(served);
        RunResult result;
        const CliEnvironment environment{
            source,
            identifiers,
            codec,
            journal.journal,
            interrupted,
            [&result](std::string_view text) { result.output += text; },
            [&result](std::string_view text) { result.error += text; },
        };
        result.exitCode = RunCli(*parsed.options, environment);
        // Checked after each run, whatever its outcome: no path, not even a failing or interrupted
        // one, may leave a converter open.
        EXPECT_EQ(bench.OpenHandles(), 0u);
        return result;
    }
    // The usual case serves the hooked library; the overload above lets a test pass null instead.
    RunResult Run(std::vector<std::wstring> arguments) {
        return Run(std::move(arguments), &library);
    }

    InMemoryConverterBench bench;
    // Keeps a reference to the bench, which therefore has to be declared before it.
    HookedLibrary library{bench};
    HookedIdentifiers identifiers;
    CLatin1Codec codec;
    MemoryJournal journal;
    // The environment refers to this flag, so a hook that sets it during a run takes effect in
    // that same run. It stays set until a test clears it.
    std::atomic<bool> interrupted{false};
};

// Compares the JSON list with a table of what the bench was filled with. The silent converter and
// the one without a port look alike in type and kind, 0 and "none"; only the port tells them
// apart.
TEST_F(CliRunTest, ListReportsEveryConverterWithWhatTheScanFound) {
    library.forbidProgramming = true;
    const RunResult result = Run({L"liste", L"--json"});
    EXPECT_EQ(result.exitCode, 0);
    const json report = result.Report();
    EXPECT_EQ(report["formatVersion"], 1);
    EXPECT_EQ(report["command"], "liste");
    ASSERT_EQ(report["converters"].size(), 6u);
    struct Expected {
        // A JSON value instead of a number, so that the row without a port can hold null.
        json comPort;
        json typeCode;
        const char* kind;
        const char* required;
        const char* serial;
        const char* manufacturer;
    };
    const Expected expected[] = {
        {51, 1, "stick", "Norvalt USB-Stick", "FT5K2M8A", "FTDI"},
        {52, 3, "handUnit", "Norvalt Tastkonsole", "A7QX4T1N", "FTDI"},
        {53, 4, "configTool", "KP-Einrichter", "FTB8D3LW", "FTDI"},
        {54, 0, "none", "", "FTS6R0VE", "FTDI"},
        {nullptr, 0, "none", "", "AL9C4H2P", "FTDI"},
        {55, 1, "stick", "Norvalt USB-Stick", "QV3N7F5J", "Quarnefeld"},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        const json& converter = report["converters"][i];
        EXPECT_EQ(converter["index"], i);
        EXPECT_EQ(converter["comPort"], expected[i].comPort) << i;
        // The port's name is derived from the number in the table, 51 giving "COM51", and is null
        // where the number is null.
        EXPECT_EQ(converter["port"], expected[i].comPort.is_null()
                                         ? json(nullptr)
                                         : json("COM" + expected[i].comPort.dump()))
            << i;
        EXPECT_EQ(converter["typeCode"], expected[i].typeCode) << i;
        EXPECT_EQ(converter["deviceKind"], expected[i].kind) << i;
        EXPECT_EQ(converter["requiredDescription"], expected[i].required) << i;
        EXPECT_EQ(converter["serialNumber"], expected[i].serial) << i;
        EXPECT_EQ(converter["manufacturer"], expected[i].manufacturer) << i;
        EXPECT_EQ(converter["outcome"], "listed");
    }
    EXPECT_EQ(report["converters"][4]["columns"][0], "Kein Port gefunden");
    EXPECT_EQ(report["converters"][1]["manufacturerId"], "FT");
}

TEST_F(CliRunTest, ListTableHasTheDialogsFiveColumns) {
    const RunResult result = Run({L"liste"});
    EXPECT_EQ(result.exitCode, 0);
    // rfind with position 0 looks at the start only, so this means that the output begins with
    // "Port".
    EXPECT_EQ(result.output.rfind("Port", 0), 0u);
    for (const char* part : {"Typ", "Aktuelle Bezeichnung", "Zuk\xc3\xbcnftige Bezeichnung",
                             "Serial", "0 Port: 51", "Norvalt Tastkonsole", "AL9C4H2P"})
        EXPECT_NE(result.output.find(part), std::string::npos) << part;
}

// Attempts as the link reports them: COM54 is held by another program, COM51 answers at once.
void ScriptAttempts(ScriptedIdentifiers& identifiers) {
    // The held port gets one outcome for four attempts: the stick is tried twice, then the hand
    // unit, then the configuration tool. An error code and its text belong to a port that would
    // not open.
    OpeningOutcome held(OpeningEnd::PortNotOpened);
    held.systemError = 5;
    held.systemErrorText = L"Zugriff verweigert";
    identifiers.attemptsByPort[Com(54)] = {{Com(54), kDeviceTypeRadioStick, held},
                                           {Com(54), kDeviceTypeRadioStick, held},
                                           {Com(54), kDeviceTypeHandUnit, held},
                                           {Com(54), kDeviceTypeConfigTool, held}};
    // The first attempt is answered, so no other kind follows for this port.
    identifiers.attemptsByPort[Com(51)] = {
        {Com(51), kDeviceTypeRadioStick, OpeningOutcome(OpeningEnd::Answered)}};
}

// Looks at the same attempts in both forms of the output: as objects in the JSON report and as
// text under the table.
TEST_F(CliRunTest, ListReportsEachAttemptWithItsReason) {
    ScriptAttempts(identifiers);
    const RunResult listed = Run({L"liste", L"--json"});
    const json report = listed.Report();
    const json held = {{"kind", "stick"},
                       {"outcome", "portNotOpened"},
                       {"systemError", 5},
                       {"systemErrorText", "Zugriff verweigert"}};
    // All four entries are copies of the stick's; only the kinds of the third and fourth differ,
    // following the order in which the kinds are tried.
    json heldAll = json::array({held, held, held, held});
    heldAll[2]["kind"] = "handUnit";
    heldAll[3]["kind"] = "configTool";
    EXPECT_EQ(report["converters"][3]["attempts"], heldAll);
    // An attempt without a system error carries both error fields as null, so a reader finds the
    // same keys in each entry.
    EXPECT_EQ(report["converters"][0]["attempts"], json::array({{{"kind", "stick"},
                                                                 {"outcome", "answered"},
                                                                 {"systemError", nullptr},
                                                                 {"systemErrorText", nullptr}}}));
    // No port, no attempt.
    EXPECT_EQ(report["converters"][4]["attempts"], json::array());

    const RunResult table = Run({L"liste"});
    // The literal is split after the escape for "ö", because the "ff" that follows are hex digits
    // and would be taken into it.
    EXPECT_NE(table.output.find("Wandler 3, COM54: stick: Port l\xc3\xa4sst sich nicht "
                                "\xc3\xb6"
                                "ffnen (Systemfehler 5: Zugriff verweigert); stick:"),
              std::string::npos)
        << table.output;
    // The line break right after "erkannt" shows that nothing is listed after the attempt that was
    // answered.
    EXPECT_NE(table.output.find("Wandler 0, COM51: stick: erkannt\n"), std::string::npos);
}

// The script answers by port and does not change between the two scans, so a port that stays held
// must show the same four attempts before and after. The stick at COM51 is written in between and
// has to answer the second scan as well.
TEST_F(CliRunTest, RewriteReportsTheAttemptsOfBothScans) {
    ScriptAttempts(identifiers);
    const json report = Run({L"setzen", L"--json"}).Report();
    const json& held = report["converters"][3];
    ASSERT_EQ(held["attempts"].size(), 4u);
    EXPECT_EQ(held["attempts"], held["attemptsAfter"]);
    EXPECT_EQ(held["attempts"][0]["outcome"], "portNotOpened");
    EXPECT_EQ(report["converters"][0]["attemptsAfter"][0]["outcome"], "answered");
}

// Runs the dialog's workflow and the console program on two benches filled alike and compares the
// converters afterwards. Whatever the rewrite does, both ways have to do the same, so a change to
// only one of them shows up here.
TEST_F(CliRunTest, RewriteLeavesTheConvertersAsTheDialogsWorkflowDoes) {
    InMemoryConverterBench dialogBench;
    FillBench(dialogBench);
    RecordingView view;
    HookedIdentifiers dialogIdentifiers;
    // The dialog's rewrite works on the result of an earlier scan, so the scan has to come first,
    // on the same bench and with the same identifiers.
    const ScanResult scan = RunDeviceScan({view, &dialogBench, codec, dialogIdentifiers});
    MemoryJournal dialogJournal;
    RunDescriptorRewrite({view, &dialogBench, codec, dialogIdentifiers}, dialogJournal.journal,
                         scan);

    const RunResult result = Run({L"setzen", L"--json"});
    EXPECT_EQ(result.exitCode, 0);
    for (std::size_t i = 0; i < bench.ConverterCount(); ++i) {
        const ConverterState& ours = bench.Converter(i);
        const ConverterState& dialogs = dialogBench.Converter(i);
        EXPECT_EQ(ours.serialNumber, dialogs.serialNumber) << i;
        EXPECT_EQ(ours.description, dialogs.description) << i;
        EXPECT_EQ(ours.manufacturer, dialogs.manufacturer) << i;
        EXPECT_EQ(ours.manufacturerId, dialogs.manufacturerId) << i;
        // The strings are compared one by one above, the remaining settings byte for byte here.
        EXPECT_EQ(std::memcmp(&ours.eeprom, &dialogs.eeprom, sizeof(FT_PROGRAM_DATA)), 0) << i;
    }
    const json report = result.Report();
    // The last three are left alone for different reasons: no answer, no port, and contents that
    // are already as required.
    const char* outcomes[] = {"written",     "written",     "written",
                              "nothingToDo", "nothingToDo", "nothingToDo"};
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(report["converters"][i]["outcome"], outcomes[i]) << i;
    const json& stick = report["converters"][0];
    EXPECT_EQ(stick["before"]["Description"], "FT232R USB UART");
    EXPECT_EQ(stick["written"]["Description"], "Norvalt USB-Stick");
    // The first two characters of the serial number are replaced by "QV" and the rest is kept, so
    // FT5K2M8A becomes QV5K2M8A.
    EXPECT_EQ(stick["written"]["SerialNumber"], "QV5K2M8A");
    EXPECT_EQ(stick["after"]["Manufacturer"], "Quarnefeld");
    EXPECT_EQ(stick["after"]["Cbus0"], 3);
    // A converter that was not written has null here rather than an empty record.
    EXPECT_EQ(report["converters"][3]["written"], nullptr);
}

// A probe goes through the same decisions as a rewrite but reports "wouldWrite" and the fields
// that would change. A second bench that is never run on serves as the picture of the untouched
// state.
TEST_F(CliRunTest, ProbeShowsEachChangedFieldAndNeverPrograms) {
    library.forbidProgramming = true;
    InMemoryConverterBench untouched;
    FillBench(untouched);
    const RunResult result = Run({L"setzen", L"--probe", L"--json"});
    EXPECT_EQ(result.exitCode, 0);
    for (std::size_t i = 0; i < bench.ConverterCount(); ++i) {
        EXPECT_EQ(bench.Converter(i).description, untouched.Converter(i).description);
        EXPECT_EQ(bench.Converter(i).serialNumber, untouched.Converter(i).serialNumber);
        EXPECT_EQ(std::memcmp(&bench.Converter(i).eeprom, &untouched.Converter(i).eeprom,
                              sizeof(FT_PROGRAM_DATA)),
                  0);
    }
    const json report = result.Report();
    EXPECT_EQ(report["probe"], true);
    const json& unit = report["converters"][1];
    EXPECT_EQ(unit["outcome"], "wouldWrite");
    // Nothing was written, so there is nothing to read back.
    EXPECT_EQ(unit["after"], nullptr);
    const json changes = unit["changes"];
    // Finds the entry of one field and returns a null value if there is none, so a test can also
    // ask for fields that must not be listed.
    auto changed = [&changes](const std::string& field) {
        for (const json& change : changes)
            if (change["field"] == field) return change;
        return json();
    };
    EXPECT_EQ(changed("Description"), json({{"field", "Description"},
                                            {"before", "FT232R USB UART"},
                                            {"after", "Norvalt Tastkonsole"}}));
    // The two leading characters are replaced whatever they are: here "A7" gives way to "QV".
    EXPECT_EQ(changed("SerialNumber")["after"], "QVQX4T1N");
    EXPECT_EQ(changed("Manufacturer")["after"], "Quarnefeld");
    EXPECT_EQ(changed("InvertDTR")["after"], "1");
    // A field that keeps its value does not appear among the changes.
    EXPECT_EQ(changed("VendorId"), json());
    EXPECT_EQ(report["converters"][3]["outcome"], "nothingToDo");
}

// The selection narrows both the writing and the report. The single entry keeps the index 1 it has
// on the bench, so an index in the report is not a position in the list.
TEST_F(CliRunTest, SerialSelectsTheConvertersToRewrite) {
    const RunResult result = Run({L"setzen", L"--serial", L"A7QX4T1N", L"--json"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(bench.ProgramCount(0), 0);
    EXPECT_EQ(bench.ProgramCount(1), 1);
    EXPECT_EQ(bench.ProgramCount(2), 0);
    const json report = result.Report();
    ASSERT_EQ(report["converters"].size(), 1u);
    EXPECT_EQ(report["converters"][0]["index"], 1);
    EXPECT_EQ(report["converters"][0]["outcome"], "written");
    EXPECT_EQ(report["serialFilter"], json({"A7QX4T1N"}));
}

// With --serial only the selected converters' devices are asked, before the write and after it;
// without it every port is, twice, as the dialog's "QV setzen" does.
TEST_F(CliRunTest, SerialRewriteIdentifiesOnlyTheSelectedConvertersPort) {
    const json report = Run({L"setzen", L"--serial", L"A7QX4T1N", L"--json"}).Report();
    // The one selected port is asked twice, once by the scan before the write and once by the scan
    // after it.
    EXPECT_EQ(identifiers.AskedPorts(), (std::vector<PortName>{Com(52), Com(52)}));
    const json& unit = report["converters"].at(0);
    EXPECT_EQ(unit["outcome"], "written");
    EXPECT_EQ(unit["identified"], true);
    EXPECT_EQ(unit["identifiedAfter"], true);
    EXPECT_EQ(unit["deviceKindFrom"], "identification");
    // These are the table's five columns after the write: port, type, current description, future
    // description and serial number. Current and future agree because the rewrite is done.
    EXPECT_EQ(unit["columnsAfter"],
              json({"1 Port: 52", "3", "Norvalt Tastkonsole", "Norvalt Tastkonsole", "QVQX4T1N"}));

    ASSERT_EQ(Run({L"setzen"}).exitCode, 0);
    // The list covers both runs of this test, grouped by port. COM52 appears four times, twice
    // from the run with --serial and twice from this one, and the other ports twice each. The
    // converter without a port adds nothing.
    std::vector<PortName> everyPortTwice = {Com(51), Com(51), Com(52), Com(52), Com(52), Com(52),
                                            Com(53), Com(53), Com(54), Com(54), Com(55), Com(55)};
    EXPECT_EQ(identifiers.AskedPorts(), everyPortTwice);
}

// An undo needs no device: no port is asked, and the kind reported is the one the undone
// journal entry recorded.
TEST_F(CliRunTest, RestoreAsksNoDeviceAndReportsTheKindTheJournalRecorded) {
    ASSERT_EQ(Run({L"setzen"}).exitCode, 0);
    // The rewrite has asked the ports already, so the test compares counts instead of expecting
    // none.
    const std::size_t asked = identifiers.AskedPorts().size();
    // The converter is named by the serial number it has now, the one the rewrite gave it.
    const RunResult result = Run({L"wiederherstellen", L"--serial", L"QVQX4T1N", L"--json"});
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(identifiers.AskedPorts().size(), asked);
    const json report = result.Report();
    ASSERT_EQ(report["converters"].size(), 1u);
    const json& restored = report["converters"][0];
    EXPECT_EQ(restored["index"], 1);
    EXPECT_EQ(restored["outcome"], "written");
    EXPECT_EQ(restored["typeCode"], 3);
    EXPECT_EQ(restored["deviceKind"], "handUnit");
    EXPECT_EQ(restored["deviceKindFrom"], "journal");
    EXPECT_EQ(restored["identified"], false);
    EXPECT_EQ(restored["identifiedAfter"], false);
    EXPECT_EQ(restored["attempts"], json::array());
    EXPECT_EQ(restored["attemptsAfter"], json::array());
    // Before the undo the type column is empty, as no device was asked. Afterwards the type comes
    // from the journal entry.
    EXPECT_EQ(restored["columns"][kColumnType], "");
    // After the undo the old description is back while the future one still names the hand unit,
    // so the row shows that the converter could be rewritten again.
    EXPECT_EQ(restored["columnsAfter"],
              json({"1 Port: 52", "3", "FT232R USB UART", "Norvalt Tastkonsole", "A7QX4T1N"}));
    EXPECT_EQ(bench.Converter(1).serialNumber, "A7QX4T1N");
}

// A write cut in the middle leaves the converter unreadable, so no converter shows its serial
// number: the restore finds it through the journal by the serial number before the cut write,
// writes its record back whole and reports it written.
TEST_F(CliRunTest, RestoreFindsAConverterACutWriteLeftUnreadableByItsSerialNumberBefore) {
    // The chip ID stays readable when the contents are not, so it is what can tie the damaged
    // converter to its journal entry.
    bench.Converter(0).chipId = 0x13572468u;
    // A copy, not a reference, because the converter changes below.
    const ConverterState before = bench.Converter(0);
    // The write is made to fail after its journal entry has been made, so the run ends with 1 and
    // the journal keeps the record of before. The failure is then switched off so that the restore
    // can write.
    bench.SetFailure(0, ConverterOperation::Program, true);
    ASSERT_EQ(Run({L"setzen", L"--serial", L"FT5K2M8A"}).exitCode, 1);
    bench.SetFailure(0, ConverterOperation::Program, false);
    // From here on reading converter 0 fails, as the list that follows confirms, until it has been
    // programmed successfully.
    library.damaged = {0};
    const RunResult listed = Run({L"liste", L"--json"});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_EQ(listed.Report()["converters"][0]["failedStep"], "read");

    const RunResult result = Run({L"wiederherstellen", L"--serial", L"FT5K2M8A", L"--json"});
    EXPECT_EQ(result.exitCode, 0) << result.error;
    const json report = result.Report();
    ASSERT_EQ(report["converters"].size(), 1u) << report.dump();
    EXPECT_EQ(report["converters"][0]["index"], 0);
    EXPECT_EQ(report["converters"][0]["outcome"], "written");
    EXPECT_EQ(report["converters"][0]["columnsAfter"][4], "FT5K2M8A");
    // The hooked library clears the damage only on a successful write, so an empty set means that
    // the record really was written.
    EXPECT_TRUE(library.damaged.empty());
    EXPECT_EQ(bench.Converter(0).serialNumber, before.serialNumber);
    EXPECT_EQ(bench.Converter(0).description, before.description);
    EXPECT_EQ(std::memcmp(&bench.Converter(0).eeprom, &before.eeprom, sizeof(FT_PROGRAM_DATA)), 0);

    // A serial number nothing in the journal gave or took stays unknown to the restore.
    library.damaged = {1};
    library.forbidProgramming = true;
    const RunResult unknown = Run({L"wiederherstellen", L"--serial", L"NIRGENDS", L"--json"});
    // The restore ends with 1 here, while "setzen" ends with 2 for a serial number it does not
    // know.
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_NE(unknown.error.find("NIRGENDS"), std::string::npos);
}

// One of the two serial numbers exists, but the run must not rewrite that converter and then
// complain about the other. The selection is checked as a whole before anything is written, and
// the report lists no converter.
TEST_F(CliRunTest, UnknownSerialIsAnErrorAndNothingIsWritten) {
    library.forbidProgramming = true;
    const RunResult result =
        Run({L"setzen", L"--serial", L"A7QX4T1N", L"--serial", L"NIRGENDS", L"--json"});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.error.find("Kein Wandler mit der Seriennummer \"NIRGENDS\""),
              std::string::npos);
    const json report = result.Report();
    EXPECT_EQ(report["exitCode"], 2);
    EXPECT_EQ(report["converters"].size(), 0u);
    EXPECT_EQ(report["messages"][0]["caption"], "pelvaro-cli");
}

// Null makes the source refuse with its reason. Standard error puts "FT-Fehler: " in front of it,
// while the report still comes out complete as JSON and carries the bare text.
TEST_F(CliRunTest, MissingLibrariesEndWithThreeAndTheLoadersReason) {
    const RunResult result = Run({L"liste", L"--json"}, nullptr);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.error, "FT-Fehler: FTD2XX.dll fehlt im Programmordner.\n");
    const json report = result.Report();
    EXPECT_EQ(report["exitCode"], 3);
    EXPECT_EQ(report["messages"][0]["text"], "FTD2XX.dll fehlt im Programmordner.");
}

// Makes one step fail on converter 2 and expects the run to go on for the others yet end with 1. A
// close that fails counts as well, although the write before it went through.
TEST_F(CliRunTest, AFailingConverterStepEndsWithOneAndNamesTheStep) {
    const std::pair<ConverterOperation, const char*> cases[] = {
        {ConverterOperation::Program, "program"},
        {ConverterOperation::Close, "close"},
    };
    for (const auto& [operation, step] : cases) {
        // Each case starts with a bench and a journal of its own, since the first case already
        // rewrites the other converters. That is why the environment is built here and Run is not
        // used.
        InMemoryConverterBench failing;
        FillBench(failing);
        HookedLibrary hooked(failing);
        failing.SetFailure(2, operation, true);
        FixedLibrarySource source(&hooked);
        std::string output;
        std::string error;
        MemoryJournal failingJournal;
        const CliEnvironment environment{source,
                                         identifiers,
                                         codec,
                                         failingJournal.journal,
                                         interrupted,
                                         [&output](std::string_view text) { output += text; },
                                         [&error](std::string_view text) { error += text; }};
        const CliOptions options = *ParseCommandLine({L"setzen", L"--json"}).options;
        EXPECT_EQ(RunCli(options, environment), 1) << step;
        const json report = json::parse(output);
        EXPECT_EQ(report["converters"][2]["outcome"], "failed");
        EXPECT_EQ(report["converters"][2]["failedStep"], step);
        EXPECT_EQ(report["converters"][1]["outcome"], "written");
        EXPECT_FALSE(report["converters"][2]["messages"].empty());
        EXPECT_NE(error.find("FT-Fehler"), std::string::npos);
    }
}

TEST_F(CliRunTest, ReadFailureInTheListEndsWithOne) {
    bench.SetFailure(3, ConverterOperation::Read, true);
    // Two chip IDs for comparison: an ordinary one that is reported as usable and the one below
    // that is not. An ID is shown as eight lower-case hex digits, leading zeros included.
    bench.Converter(3).chipId = 0x00C0FFEE;
    bench.Converter(2).chipId = 0x5A0F082E;  // what a chip with blank factory words reports
    const RunResult result = Run({L"liste", L"--json"});
    EXPECT_EQ(result.exitCode, 1);
    const json report = result.Report();
    const json& converter = report["converters"][3];
    EXPECT_EQ(converter["failedStep"], "read");
    // Unreadable contents still give the chip, by which a cut write is undone.
    EXPECT_EQ(converter["chipId"], "0x00c0ffee");
    EXPECT_EQ(converter["chipIdUsable"], true);
    EXPECT_EQ(report["converters"][2]["chipId"], "0x5a0f082e");
    EXPECT_EQ(report["converters"][2]["chipIdUsable"], false);
    EXPECT_EQ(converter["messages"][0]["text"], "Fehler bei FT_EE_Read");
    // The whole of standard error is compared, so the failure is said exactly once.
    EXPECT_EQ(result.error, "FT-Fehler: Fehler bei FT_EE_Read\n");
}

// The rewrite relies on what the scan read, so a converter swapped in between must not receive the
// record meant for another. The guard notices that the serial number differs, and only this
// converter is left out.
TEST_F(CliRunTest, GuardLeavesAReplacedConverterAloneAndEndsWithOne) {
    // The last identification of the scan: another converter takes index 0's place.
    identifiers.onIdentify = [this](const PortName& port) {
        // The scan reads every converter before it asks the devices, so index 0 was already read
        // as FT5K2M8A when COM55, the last port, is asked.
        if (port == Com(55)) bench.Converter(0).serialNumber = "FTNEU001";
    };
    const RunResult result = Run({L"setzen", L"--json"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(bench.ProgramCount(0), 0);
    EXPECT_EQ(bench.Converter(0).description, "FT232R USB UART");
    const json report = result.Report();
    EXPECT_EQ(report["converters"][0]["failedStep"], "guard");
    EXPECT_EQ(report["converters"][1]["outcome"], "written");
    EXPECT_NE(result.error.find("QV setzen: "), std::string::npos);
}

// The flag goes up just before the first write reaches the bench. That write still has to be
// finished and closed, because stopping halfway could leave a converter unreadable; only the next
// one is not begun. Exit code 4 tells an interrupted run from a failed one.
TEST_F(CliRunTest, InterruptionFinishesTheConverterInHandAndStops) {
    library.onProgram = [this] { interrupted = true; };
    const RunResult result = Run({L"setzen", L"--json"});
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(bench.ProgrammedCount(0), 1);
    // As many closes as opens mean that the converter was let go properly despite the
    // interruption.
    EXPECT_EQ(bench.OpenCount(0), bench.CloseCount(0));
    EXPECT_EQ(bench.ProgramCount(1), 0);
    const json report = result.Report();
    EXPECT_EQ(report["interrupted"], true);
    EXPECT_EQ(report["converters"][0]["outcome"], "written");
    EXPECT_EQ(report["converters"][1]["outcome"], "notReached");
}

TEST_F(CliRunTest, InterruptionDuringTheScanListsWhatWasScanned) {
    // Every converter is read before the devices are identified: interrupted while the devices
    // answer, the report lists all of them and nothing is written to any.
    identifiers.onIdentify = [this](const PortName& port) {
        // Raised while the second device is being asked, so the scan itself is cut short and the
        // writing never begins.
        if (port == Com(52)) interrupted = true;
    };
    const RunResult result = Run({L"setzen", L"--json"});
    EXPECT_EQ(result.exitCode, 4);
    const json report = result.Report();
    EXPECT_EQ(report["interrupted"], true);
    ASSERT_EQ(report["converters"].size(), bench.ConverterCount());
    for (std::size_t index = 0; index < bench.ConverterCount(); ++index) {
        EXPECT_EQ(bench.ProgramCount(index), 0) << index;
        EXPECT_EQ(bench.OpenCount(index), bench.CloseCount(index)) << index;
        EXPECT_EQ(report["converters"][index]["outcome"], "notReached") << index;
    }
}

// Ties the report to the journal: three writes make three entries in the converters' order, and
// each converter names the id of its own entry.
TEST_F(CliRunTest, RewriteJournalsEachWriteAndReportsItsEntry) {
    const RunResult result = Run({L"setzen", L"--json"});
    EXPECT_EQ(result.exitCode, 0);
    const json report = result.Report();
    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const json& converter = report["converters"][i];
        EXPECT_EQ(converter["journalEntry"], records[i].entry.id) << i;
        EXPECT_EQ(converter["writeOutcome"], "writtenAndChecked") << i;
        EXPECT_EQ(converter["readBack"]["Description"], converter["written"]["Description"]) << i;
        // The entry keeps the record read before the write, which is what an undo later writes
        // back.
        EXPECT_EQ(records[i].entry.read.serialNumber, converter["before"]["SerialNumber"]) << i;
    }
    // Converter 3 was not written, so it has no entry to name.
    EXPECT_EQ(report["converters"][3]["journalEntry"], nullptr);
}

TEST_F(CliRunTest, ConverterKeepingItsContentsFailsTheRunWithTheFields) {
    // These two fields keep their old values although programming reports success. Only the
    // comparison of what is read back with what was written can notice that.
    bench.Converter(1).keptOnProgram = {"Description", "Cbus1"};
    const RunResult result = Run({L"setzen", L"--json"});
    EXPECT_EQ(result.exitCode, 1);
    const json report = result.Report();
    const json& converter = report["converters"][1];
    EXPECT_EQ(converter["outcome"], "failed");
    EXPECT_EQ(converter["failedStep"], "readBack");
    // The report names exactly the fields that did not take, so the operator sees what is wrong
    // with the converter.
    EXPECT_EQ(converter["differingFields"], json({"Description", "Cbus1"}));
    EXPECT_NE(result.error.find("A7QX4T1N"), std::string::npos);
    // The entry at index 1 belongs to this converter. Its outcome is recorded as differing, so the
    // journal does not claim a checked write.
    EXPECT_EQ(journal.Records()[1].outcome->outcome, JournalOutcome::ReadBackDiffers);
}

// The entry is written before the converter is, so a journal that takes no entries stops the
// write. Otherwise there would be a changed converter without a record to undo it by.
TEST_F(CliRunTest, UnwritableJournalWritesNothingAndEndsWithOne) {
    journal.store.failAppends = true;
    library.forbidProgramming = true;
    const RunResult result = Run({L"setzen", L"--json"});
    EXPECT_EQ(result.exitCode, 1);
    const json report = result.Report();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(report["converters"][i]["failedStep"], "journal");
    // Said once, naming the folder.
    std::size_t said = 0;
    // Counts how often the folder appears, starting each search one character after the last find.
    // Three converters fail for the same reason, but the operator is told once.
    for (std::size_t at = result.error.find("C:\\Test"); at != std::string::npos;
         at = result.error.find("C:\\Test", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << result.error;
}

// Walks through an undo in three stages: as a probe that writes nothing, for real, and on a
// converter that was changed after its rewrite.
TEST_F(CliRunTest, RestoreWritesBackTheRecordOfBeforeAndRefusesAChangedConverter) {
    // Copies are taken before the rewrite, since the restored converter is later compared with
    // them byte for byte.
    std::vector<ConverterState> before;
    for (std::size_t i = 0; i < bench.ConverterCount(); ++i) before.push_back(bench.Converter(i));
    ASSERT_EQ(Run({L"setzen"}).exitCode, 0);

    library.forbidProgramming = true;
    // With --probe the restore reports the record it would write, including the old serial number,
    // while programming is still forbidden.
    RunResult result = Run({L"wiederherstellen", L"--serial", L"QV5K2M8A", L"--probe", L"--json"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.Report()["converters"][0]["outcome"], "wouldWrite");
    EXPECT_EQ(result.Report()["converters"][0]["written"]["SerialNumber"], "FT5K2M8A");
    library.forbidProgramming = false;

    result = Run({L"wiederherstellen", L"--serial", L"QV5K2M8A", L"--json"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.Report()["command"], "wiederherstellen");
    EXPECT_EQ(result.Report()["converters"][0]["outcome"], "written");
    const ConverterState& restored = bench.Converter(0);
    EXPECT_EQ(restored.serialNumber, before[0].serialNumber);
    EXPECT_EQ(restored.description, before[0].description);
    EXPECT_EQ(restored.manufacturer, before[0].manufacturer);
    EXPECT_EQ(std::memcmp(&restored.eeprom, &before[0].eeprom, sizeof(FT_PROGRAM_DATA)), 0);

    // Changes one setting behind the journal's back. The converter no longer holds what the
    // journal says was written, so an undo would overwrite someone's later change; it is refused
    // and the field is named.
    bench.Converter(1).eeprom.Cbus3 = 9;
    library.forbidProgramming = true;
    result = Run({L"wiederherstellen", L"--serial", L"QVQX4T1N", L"--json"});
    EXPECT_EQ(result.exitCode, 1);
    const json report = result.Report();
    const json& refused = report["converters"][0];
    EXPECT_EQ(refused["failedStep"], "changed");
    EXPECT_EQ(refused["differingFields"], json({"Cbus3"}));
}

// Has one finished entry and one without an outcome, and lists them in the order they were made.
TEST_F(CliRunTest, JournalListsEntriesAndMarksTheUnfinished) {
    ASSERT_EQ(Run({L"setzen", L"--serial", L"FT5K2M8A"}).exitCode, 0);
    // A write cut short: its entry has no outcome.
    JournalEntry cut;
    cut.deviceKind = "handUnit";
    cut.read.serialNumber = "A7QX4T1N";
    cut.write.serialNumber = "QVQX4T1N";
    JournalProblem problem;
    ASSERT_TRUE(journal.journal.Append(cut, problem));

    library.forbidProgramming = true;
    RunResult result = Run({L"protokoll", L"--json"});
    EXPECT_EQ(result.exitCode, 0);
    const json entries = result.Report()["entries"];
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["serialBefore"], "FT5K2M8A");
    EXPECT_EQ(entries[0]["serialAfter"], "QV5K2M8A");
    EXPECT_EQ(entries[0]["outcome"], "checked");
    EXPECT_EQ(entries[0]["unfinished"], false);
    EXPECT_EQ(entries[0]["comPort"], 51);
    EXPECT_EQ(entries[0]["port"], "COM51");
    EXPECT_EQ(entries[1]["unfinished"], true);
    EXPECT_EQ(entries[1]["outcome"], nullptr);
    EXPECT_EQ(entries[1]["comPort"], nullptr);
    EXPECT_EQ(entries[1]["port"], nullptr);

    // The filter also finds an entry by the serial number it was meant to give, here for a write
    // that never finished. The other entry must not appear.
    result = Run({L"protokoll", L"--serial", L"QVQX4T1N"});
    EXPECT_NE(result.output.find("unvollendet"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("QV5K2M8A"), std::string::npos) << result.output;
}

// "protokoll --csv" writes the export the journal window saves, of the entries asked for.
TEST_F(CliRunTest, JournalAsCsvIsTheExportOfTheEntriesAskedFor) {
    ASSERT_EQ(Run({L"setzen", L"--serial", L"FT5K2M8A", L"--serial", L"A7QX4T1N"}).exitCode, 0);
    library.forbidProgramming = true;
    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[1].entry.write.serialNumber, "QVQX4T1N");
    const auto csv = [this](const std::vector<JournalRecord>& wanted) {
        std::string text;
        WriteJournalCsv(wanted, codec, [&text](std::string_view piece) { text += piece; });
        return text;
    };
    // The first filter uses a serial number after the write, the second one before it, and --csv
    // may stand before or after --serial. A serial number that nothing matches gives the export of
    // no entries and still ends with 0.
    const struct {
        std::vector<std::wstring> arguments;
        std::vector<JournalRecord> expected;
    } cases[] = {
        {{L"protokoll", L"--csv"}, records},
        {{L"protokoll", L"--serial", L"QVQX4T1N", L"--csv"}, {records[1]}},
        {{L"protokoll", L"--csv", L"--serial", L"FT5K2M8A"}, {records[0]}},
        {{L"protokoll", L"--csv", L"--serial", L"QV000000"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.size());
        const RunResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.output, csv(c.expected));
        EXPECT_EQ(result.error, "");
    }
}

// Damaged lines are passed over, and every form of "protokoll" says so on standard error, naming
// the file; what could be read is shown as always.
TEST_F(CliRunTest, JournalSaysHowManyDamagedLinesItPassedOver) {
    ASSERT_EQ(Run({L"setzen", L"--serial", L"FT5K2M8A"}).exitCode, 0);
    library.forbidProgramming = true;
    const std::string whole = journal.store.text;
    const std::string file = "\"C:\\Test\\Pelvaro\\Protokoll\\pelvaro-protokoll.jsonl\"";
    // A line that breaks off inside its JSON, but with its line break, so the lines after it can
    // still be read.
    const std::string damaged = "{\"format\":3,\"type\"\n";
    // Covers no damage, one damaged line and three. In the last case two are the line above and
    // the third is the first 30 characters of the good text, like a write that was cut at the end
    // of the file. The German note changes from singular to plural. Its literals are split where
    // the next letter would extend a hex escape.
    const struct {
        std::string text;
        std::string note;
    } journals[] = {
        {whole, ""},
        {damaged + whole, "Im Protokoll " + file +
                              " wurde 1 besch\xC3\xA4"
                              "digte Zeile \xC3\xBC"
                              "bersprungen.\n"},
        {damaged + whole + damaged + whole.substr(0, 30), "Im Protokoll " + file +
                                                              " wurden 3 besch\xC3\xA4"
                                                              "digte Zeilen \xC3\xBC"
                                                              "bersprungen.\n"},
    };
    // The note goes to standard error, so the JSON and CSV on standard output stay clean for
    // whoever reads them. The exit code stays 0 in each form.
    for (const std::vector<std::wstring>& form : std::vector<std::vector<std::wstring>>{
             {L"protokoll"}, {L"protokoll", L"--json"}, {L"protokoll", L"--csv"}}) {
        for (const auto& j : journals) {
            SCOPED_TRACE(std::string(form.back().begin(), form.back().end()) + ": " + j.note);
            // The journal's text is replaced directly, as no normal write produces such lines.
            journal.store.text = j.text;
            const RunResult result = Run(form);
            EXPECT_EQ(result.exitCode, 0);
            EXPECT_EQ(result.error, j.note);
            EXPECT_NE(result.output.find("QV5K2M8A"), std::string::npos) << result.output;
        }
    }
}

// A serial number that fills its whole buffer goes through the journal whole: listed by
// "protokoll" with the converter's chip ID, and restored.
TEST_F(CliRunTest, ASixteenCharacterSerialNumberIsListedAndRestored) {
    ConverterState full = bench.Converter(0);
    // Sixteen characters, with no room left over. The rewrite swaps the first two for "QV" and so
    // keeps the length; a cut anywhere on the way through the journal would lose the last
    // character.
    full.serialNumber = "FT5K2M8A9B0C1D2E";
    full.chipId = 0x00C0FFEE;
    bench.Converter(0) = full;
    ASSERT_EQ(Run({L"setzen", L"--serial", L"FT5K2M8A9B0C1D2E"}).exitCode, 0);
    ASSERT_EQ(bench.Converter(0).serialNumber, "QV5K2M8A9B0C1D2E");

    RunResult result = Run({L"protokoll", L"--serial", L"QV5K2M8A9B0C1D2E", L"--json"});
    EXPECT_EQ(result.exitCode, 0);
    const json entries = result.Report()["entries"];
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["serialBefore"], "FT5K2M8A9B0C1D2E");
    EXPECT_EQ(entries[0]["serialAfter"], "QV5K2M8A9B0C1D2E");
    EXPECT_EQ(entries[0]["chipId"], "0x00c0ffee");

    // The restore has to match the full serial number and write back the old one just as long,
    // along with the strings saved in `full`.
    result = Run({L"wiederherstellen", L"--serial", L"QV5K2M8A9B0C1D2E"});
    EXPECT_EQ(result.exitCode, 0) << result.output << result.error;
    EXPECT_EQ(bench.Converter(0).serialNumber, "FT5K2M8A9B0C1D2E");
    EXPECT_EQ(bench.Converter(0).description, full.description);
    EXPECT_EQ(bench.Converter(0).manufacturer, full.manufacturer);
}

}  // namespace

namespace {

// The station through the console program: JSON lines as the converters are done, then the
// tally; Ctrl+C (here: once every converter has its line) ends it.
TEST_F(CliRunTest, StationWritesAJsonLinePerConverterThenTheTally) {
    std::string output;
    std::string error;
    FixedLibrarySource source(&library);
    const CliEnvironment environment{
        source,
        identifiers,
        codec,
        journal.journal,
        interrupted,
        [&](std::string_view text) {
            output += text;
            // Each converter gives one line, so the sixth line break means that all six are done.
            // Interrupting earlier would lose converters, and without it the station would not
            // end.
            if (std::count(output.begin(), output.end(), '\n') == 6) interrupted = true;
        },
        [&](std::string_view text) { error += text; },
    };
    const int exitCode = RunCli(*ParseCommandLine({L"station", L"--json"}).options, environment);
    // For the station an interruption is the normal way to stop, so it ends with 0 and not with
    // the 4 that an interrupted "setzen" gives.
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(error.find("Station l\xC3\xA4uft"), std::string::npos) << error;

    std::vector<json> lines;
    std::size_t start = 0;
    // Cuts the output at its line breaks and parses each line on its own, as a program reading the
    // lines one by one would.
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(json::parse(output.substr(start, end - start)));
    ASSERT_EQ(lines.size(), 7u) << output;
    // Collected by serial number, so the test does not depend on the order in which the converters
    // are finished.
    std::map<std::string, std::string> outcomes;
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i]["type"], "converter");
        outcomes[lines[i]["serialBefore"]] = lines[i]["outcome"];
    }
    EXPECT_EQ(outcomes, (std::map<std::string, std::string>{
                            {"FT5K2M8A", "writtenAndChecked"},
                            {"A7QX4T1N", "writtenAndChecked"},
                            {"FTB8D3LW", "writtenAndChecked"},
                            {"FTS6R0VE", "noDeviceKnown"},
                            {"AL9C4H2P", "noDeviceKnown"},
                            {"QV3N7F5J", "alreadyRequired"},
                        }));
    // The tally comes after the sixth line, that is, after the interruption. It counts the three
    // written converters and repeats the exit code.
    EXPECT_EQ(lines[6]["type"], "summary");
    EXPECT_EQ(lines[6]["counts"]["writtenAndChecked"], 3);
    EXPECT_EQ(lines[6]["exitCode"], 0);
    // Run makes this check for the other tests; this one calls RunCli itself.
    EXPECT_EQ(bench.OpenHandles(), 0u);
}

// Without the libraries there is nothing to wait for, so the station must return by itself with 3.
// No line and no tally is written.
TEST_F(CliRunTest, StationWithoutTheLibrariesEndsAtOnceWithTheirProblem) {
    library.forbidProgramming = true;
    const RunResult result = Run({L"station"}, nullptr);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_TRUE(result.output.empty());
    EXPECT_NE(result.error.find("FTD2XX.dll"), std::string::npos) << result.error;
}

// A converter's description that would retitle and clear the terminal, and C1's CSI (0x9B, in
// Latin-1 U+009B); a serial number that would hide what follows it.
constexpr std::string_view kSteeringDescription =
    "\x1b]0;pwned\x07\x1b[2J\x9b"
    "1mUART";
// The escape sequence sits behind the first two characters, so it is still there after the rewrite
// has replaced "FT" with "QV".
constexpr std::string_view kSteeringSerial = "FT\x1b[8mK2";

// No byte that a terminal takes for a control: C0 but the line break, DEL, and C1 as UTF-8.
std::string ControlBytesIn(std::string_view text) {
    std::string found;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // In UTF-8 the C1 controls U+0080 to U+009F are the byte C2 followed by 80 to 9F. Both
        // bytes have to be looked at: C2 A0 is a no-break space, and 9F may also be the second
        // byte of an ordinary letter such as C3 9F, "ß".
        const bool c1 = byte == 0xC2 && at + 1 < text.size() &&
                        static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                        static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1)
            found += "offset " + std::to_string(at) + "; ";
    }
    return found;
}

// Every form of the output shows the converter's control characters only as escapes; the JSON
// report keeps its exact text.
TEST_F(CliRunTest, AConvertersControlCharactersReachNoOutputButAsEscapes) {
    // Added as the seventh converter, so it has index 6, with a device that answers as a stick and
    // thereby makes it one that "setzen" would write.
    bench.AddConverter(
        Converter(std::string(kSteeringSerial), std::string(kSteeringDescription), 56));
    identifiers.typesByPort[Com(56)] = 1;
    // The command line takes wide text, so the serial number is decoded with the same codec as the
    // converters' strings.
    const std::wstring serial = codec.Decode(kSteeringSerial);
    // With the doubled backslashes this is visible text: a backslash, an x and two hex digits for
    // each control character. The description has four of them and the serial number one.
    const std::string shownDescription = "\\x1b]0;pwned\\x07\\x1b[2J\\x9b1mUART";
    const std::string shownSerial = "FT\\x1b[8mK2";
    const std::string shownNewSerial = "QV\\x1b[8mK2";

    // The JSON report: the exact text, every control a JSON escape.
    const RunResult list = Run({L"liste", L"--json"});
    EXPECT_EQ(ControlBytesIn(list.output), "");
    EXPECT_NE(list.output.find("\\u001b]0;pwned\\u0007\\u001b[2J\\u009b1mUART"), std::string::npos);
    // Escaping must not change the value: after parsing, the report holds the same characters as
    // the converter, only as UTF-8.
    EXPECT_EQ(list.Report()["converters"][6]["description"],
              ToUtf8(codec.Decode(kSteeringDescription)));

    // The cases share one bench and one journal, so their order matters. The restore comes while
    // nothing has been journaled and therefore fails with 1, naming the serial number; "protokoll"
    // comes after the write whose entry it shows.
    const struct {
        std::vector<std::wstring> arguments;
        int exitCode;
        std::vector<std::string> output;  // what the output shows of the converter
        std::string error;
    } cases[] = {
        {{L"liste"}, 0, {shownDescription + "  Norvalt USB-Stick", shownSerial + "\n"}, ""},
        // A message naming the serial number, on standard error.
        {{L"wiederherstellen", L"--serial", serial},
         1,
         {},
         "Seriennummer \xE2\x80\x9E" + shownSerial + "\xE2\x80\x9C"},
        {{L"setzen", L"--probe", L"--serial", serial}, 0, {"Serial \"" + shownSerial + "\""}, ""},
        {{L"setzen", L"--serial", serial},
         0,
         {"Description     " + shownDescription + " -> Norvalt USB-Stick",
          "SerialNumber    " + shownSerial + " -> " + shownNewSerial},
         ""},
        // Its write is journaled with the strings it had.
        {{L"protokoll"}, 0, {shownSerial + "    " + shownNewSerial}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.arguments.front()));
        const RunResult result = Run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.error;
        // Both streams are searched in each case, since a message on standard error reaches the
        // same terminal.
        EXPECT_EQ(ControlBytesIn(result.output), "") << result.output;
        EXPECT_EQ(ControlBytesIn(result.error), "") << result.error;
        for (const std::string& shown : c.output)
            EXPECT_NE(result.output.find(shown), std::string::npos) << shown << "\n"
                                                                    << result.output;
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }

    const RunResult journalJson = Run({L"protokoll", L"--json"});
    EXPECT_EQ(ControlBytesIn(journalJson.output), "");
    const json entries = json::parse(journalJson.output)["entries"];
    // The journal keeps the exact strings as well, and only showing them escapes anything. An undo
    // needs them unchanged to write back what the converter had.
    EXPECT_EQ(entries.back()["descriptionBefore"], ToUtf8(codec.Decode(kSteeringDescription)));
    EXPECT_EQ(entries.back()["serialBefore"], std::string(kSteeringSerial));
}

}  // namespace
