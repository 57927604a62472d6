// Every write through the journal: the entry on the disk before the programming call, nothing
// programmed without it, the record read back and compared, and the restore that puts a
// converter back as it was, byte for byte, only while it holds what was written.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "DescriptorRewrite.h"
#include "DeviceListCells.h"
#include "DeviceScan.h"
#include "InMemoryConverterBench.h"
#include "JournalProblemTexts.h"
#include "MemoryJournal.h"
#include "RecordRestore.h"
#include "RecordingView.h"
#include "ScriptedIdentifier.h"
#include "TestConverter.h"
#include "VendorRecord.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// Compares the four strings and every byte of the EEPROM structure, so a change in a field that no
// test names is noticed too. The chip id is not compared.
bool SameConverter(const ConverterState& a, const ConverterState& b) {
    return a.serialNumber == b.serialNumber && a.description == b.description &&
           a.manufacturer == b.manufacturer && a.manufacturerId == b.manufacturerId &&
           std::memcmp(&a.eeprom, &b.eeprom, sizeof(FT_PROGRAM_DATA)) == 0;
}

// The bench with a look at the journal at the moment of each programming call.
class WatchedBench final : public InMemoryConverterBench {
public:
    FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& data) override {
        if (onProgram) onProgram();
        const auto index = IndexOfHandle(handle);
        const FtStatus status = InMemoryConverterBench::ProgramEeprom(handle, data);
        if (status == FT_OK && index) damaged.erase(*index);
        return status;
    }
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& data) override {
        const auto index = IndexOfHandle(handle);
        if (failReadsAfterProgram && index && ProgrammedCount(*index) > 0) return 4;
        if (index && damaged.count(*index) != 0) return 11;
        return InMemoryConverterBench::ReadEeprom(handle, data);
    }
    // With portsAsDevicePaths the library names COMn /dev/ttyUSB(n-1), as a Linux library would.
    FtStatus GetPortName(FtHandle handle, PortName* port) override {
        const FtStatus status = InMemoryConverterBench::GetPortName(handle, port);
        if (status == FT_OK && portsAsDevicePaths && port != nullptr && port->ComNumber())
            *port = NamedPort("/dev/ttyUSB" + std::to_string(*port->ComNumber() - 1));
        return status;
    }
    std::function<void()> onProgram;
    bool failReadsAfterProgram = false;
    // Converters a cut write left with a wrong checksum: unreadable until programmed whole.
    std::set<std::size_t> damaged;
    bool portsAsDevicePaths = false;
};

// Holds one bench, one journal and one view for a test, and carries the list of converters from
// run to run in `lastScan`. GoogleTest makes a new object for each test, so nothing is left over
// from another one.
class JournaledWriteTest : public ::testing::Test {
protected:
    JournaledWriteTest() {
        // The keys must match the ports given to the converters below, 3 and 4, as the device kind
        // is found by port.
        identifiers.typesByPort = {{Com(3), kDeviceTypeRadioStick}, {Com(4), kDeviceTypeHandUnit}};
        // Both in the factory's form (Cbus1 2, InvertDTR 0), so a rewrite changes their values.
        bench.AddConverter(Converter("FT4X7Q2A", "FT232R USB UART", 3));
        bench.AddConverter(Converter("A7QX4T1N", "FT232R USB UART", 4));
        // Taken before any run, so `original` holds the factory state that later comparisons and
        // restores are measured against.
        for (std::size_t i = 0; i < bench.ConverterCount(); ++i)
            original.push_back(bench.Converter(i));
    }

    // Put together anew for each run, so a change a test makes to the fixture, such as other
    // identifier answers, reaches the next run.
    WorkflowServices Services() { return {view, &bench, codec, identifiers}; }
    // The list as the last scan left it, as the dialog keeps it for the next write.
    void Scan() { lastScan = RunDeviceScan(Services()); }
    // Works on the list of the last scan and does not scan beforehand, so Scan has to come first
    // when the bench has changed. The closing scan then becomes the list for the next call.
    WriteRunResult Rewrite(const RewriteOptions& options = {}) {
        WriteRunResult run = RunDescriptorRewrite(Services(), journal.journal, lastScan, options);
        lastScan = run.closingScan;
        return run;
    }
    WriteRunResult ScanThenRewrite(const RewriteOptions& options = {}) {
        Scan();
        return Rewrite(options);
    }
    // Like Rewrite, starts from the stored list and replaces it with the one scanned at the end,
    // so restores can follow one another without a Scan between them.
    WriteRunResult Restore(RestoreRequest request) {
        WriteRunResult run = RunRecordRestore(Services(), journal.journal, lastScan, request);
        lastScan = run.closingScan;
        return run;
    }
    // Names neither an entry nor a row, so the serial number alone has to lead to the converter
    // and to the journal entry.
    WriteRunResult Restore(std::wstring serial) {
        return Restore(RestoreRequest{std::move(serial), {}, false, std::nullopt});
    }
    // Besides no handle being open now, each converter must have been closed as often as it was
    // opened.
    void ExpectConvertersReleased() const {
        EXPECT_EQ(bench.OpenHandles(), 0u);
        for (std::size_t i = 0; i < bench.ConverterCount(); ++i)
            EXPECT_EQ(bench.OpenCount(i), bench.CloseCount(i)) << "converter " << i;
    }

    WatchedBench bench;
    RecordingView view;
    CLatin1Codec codec;
    ScriptedIdentifiers identifiers;
    MemoryJournal journal;
    // Empty until the first Scan.
    ScanResult lastScan;
    std::vector<ConverterState> original;
};

TEST_F(JournaledWriteTest, EntryIsInTheJournalBeforeTheProgrammingCall) {
    std::vector<std::size_t> entriesAtProgram;
    bench.onProgram = [this, &entriesAtProgram] {
        const std::vector<JournalRecord> records = journal.Records();
        entriesAtProgram.push_back(records.size());
        // The entry is there without its outcome: the write has not happened yet.
        ASSERT_FALSE(records.empty());
        EXPECT_FALSE(records.back().outcome.has_value());
    };
    const WriteRunResult run = ScanThenRewrite();

    EXPECT_THAT(entriesAtProgram, ElementsAre(1u, 2u));
    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const JournalEntry& entry = records[i].entry;
        EXPECT_EQ(entry.converterIndex, static_cast<int>(i));
        EXPECT_EQ(entry.port, Com(static_cast<int>(i) + 3));
        EXPECT_EQ(entry.deviceKind, i == 0 ? "stick" : "handUnit");
        // The record as read is the converter before the run, field by field.
        EXPECT_EQ(entry.read.serialNumber, original[i].serialNumber);
        EXPECT_EQ(entry.read.description, original[i].description);
        EXPECT_EQ(entry.read.manufacturer, original[i].manufacturer);
        EXPECT_EQ(entry.read.fields, Ft232rFieldsOf(original[i].eeprom));
        // What was written is what the converter now holds.
        EXPECT_EQ(entry.write.description, bench.Converter(i).description);
        EXPECT_EQ(entry.write.serialNumber, bench.Converter(i).serialNumber);
        ASSERT_TRUE(records[i].outcome.has_value());
        EXPECT_EQ(records[i].outcome->outcome, JournalOutcome::Checked);
        EXPECT_EQ(run.converters[i].outcome, WriteOutcome::WrittenAndChecked);
        EXPECT_EQ(run.converters[i].journalEntry, entry.id);
    }
    EXPECT_TRUE(view.messageBoxes.empty());
}

TEST_F(JournaledWriteTest, UnwritableJournalProgramsNothingSaysSoOnceAndStillScans) {
    journal.store.failAppends = true;
    const WriteRunResult run = ScanThenRewrite();

    for (std::size_t i = 0; i < bench.ConverterCount(); ++i) {
        EXPECT_EQ(bench.ProgramCount(i), 0) << i;
        EXPECT_TRUE(SameConverter(bench.Converter(i), original[i])) << i;
        EXPECT_EQ(run.converters[i].outcome, WriteOutcome::JournalNotWritable) << i;
    }
    EXPECT_TRUE(run.journalFailed);
    ASSERT_EQ(view.messageBoxes.size(), 1u);
    EXPECT_THAT(view.messageBoxes[0].text, HasSubstr(L"C:\\Test\\Pelvaro\\Protokoll"));
    EXPECT_THAT(view.messageBoxes[0].text,
                HasSubstr(JournalProblemText(CMemoryJournalStore::kAppendProblem)));
    EXPECT_THAT(view.messageBoxes[0].text, HasSubstr(L"FT4X7Q2A"));
    // The second converter is not even opened; the closing scan runs.
    EXPECT_EQ(bench.OpenCount(1), 2);
    EXPECT_EQ(view.deleteAllCount, 2);
    ExpectConvertersReleased();
}

// `kept` names the fields the converter holds on to although the programming call succeeds;
// `differing` names those the read-back should report. The two need not be equal.
struct KeptCase {
    const char* name;
    std::set<std::string> kept;
    std::vector<std::string> differing;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeptCase. Failures then show the case by its name.
void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the fixture with GoogleTest's parameter interface, so the parameterized test has the bench
// and the journal as well as its case.
class ReadBack : public JournaledWriteTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(ReadBack, ConverterThatKeepsFieldsIsReportedWithThem) {
    // Only the first converter keeps fields; the second one shows that the run goes on after a
    // difference.
    bench.Converter(0).keptOnProgram = GetParam().kept;
    const WriteRunResult run = ScanThenRewrite();

    const ConverterWriteResult& result = run.converters[0];
    EXPECT_EQ(result.outcome, WriteOutcome::ReadBackDiffers);
    // Compares the order as well, so the names have to be reported in the order of the record's
    // fields.
    EXPECT_EQ(result.differingFields, GetParam().differing);
    ASSERT_EQ(view.messageBoxes.size(), 1u);
    EXPECT_EQ(view.messageBoxes[0].caption, L"FT-Fehler");
    EXPECT_THAT(view.messageBoxes[0].text, HasSubstr(L"FT4X7Q2A"));
    // Each case keeps the description, which is why this name can be expected in all of them.
    EXPECT_THAT(view.messageBoxes[0].text, HasSubstr(L"Description"));
    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_TRUE(records[0].outcome.has_value());
    EXPECT_EQ(records[0].outcome->outcome, JournalOutcome::ReadBackDiffers);
    EXPECT_EQ(records[0].outcome->differingFields, GetParam().differing);
    // The next converter is written as usual.
    EXPECT_EQ(run.converters[1].outcome, WriteOutcome::WrittenAndChecked);
}

// The first case keeps twelve fields, yet seven are reported. PnP, Cbus0, Cbus2, Cbus3 and Cbus4
// are missing from the list because the rewrite writes the value these already held, so keeping it
// makes no difference. The lambda gives each test its readable suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBack,
    ::testing::Values(
        KeptCase{"KeepsEverything",
                 {"Manufacturer", "ManufacturerId", "Description", "SerialNumber", "PnP",
                  "RemoteWakeup", "InvertDTR", "Cbus0", "Cbus1", "Cbus2", "Cbus3", "Cbus4"},
                 {"Manufacturer", "ManufacturerId", "Description", "SerialNumber", "RemoteWakeup",
                  "InvertDTR", "Cbus1"}},
        KeptCase{"KeepsTheDescription", {"Description"}, {"Description"}},
        KeptCase{"KeepsDescriptionAndOneCbus", {"Description", "Cbus1"}, {"Description", "Cbus1"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(JournaledWriteTest, FailedReadBackIsReportedAndJournaled) {
    // The programming itself succeeds; only the reads after it fail. The outcome must therefore
    // differ from that of a failed write.
    bench.failReadsAfterProgram = true;
    const WriteRunResult run = ScanThenRewrite();
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::ReadBackFailed);
    EXPECT_EQ(run.converters[1].outcome, WriteOutcome::ReadBackFailed);
    // Each converter gets a box of its own. The number is a minimum, so further boxes do not fail
    // the test.
    ASSERT_GE(view.messageBoxes.size(), 2u);
    EXPECT_THAT(view.messageBoxes[0].text, HasSubstr(L"zur\u00FCcklesen"));
    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].outcome->outcome, JournalOutcome::ReadBackFailed);
    ExpectConvertersReleased();
}

TEST_F(JournaledWriteTest, ProbeWritesNothingJournalsNothingAndSaysWhatItWouldWrite) {
    // The empty first member selects no serial numbers and so leaves no converter out; `true`
    // turns the run into a probe.
    const WriteRunResult run = ScanThenRewrite(RewriteOptions{{}, true});
    EXPECT_EQ(bench.ProgramCount(0), 0);
    EXPECT_TRUE(journal.store.text.empty());
    EXPECT_EQ(view.deleteAllCount, 1);  // no scan after the walk
    // Filled although nothing was programmed: in a probe it holds the record that would have been
    // written.
    ASSERT_TRUE(run.converters[0].programmed.has_value());
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::WouldWrite);
    EXPECT_EQ(run.converters[0].programmed->description, "Norvalt USB-Stick");
    // The rewrite exchanges the first two characters and keeps the rest: FT4X7Q2A becomes
    // QV4X7Q2A.
    EXPECT_EQ(run.converters[0].programmed->serialNumber, "QV4X7Q2A");
}

TEST_F(JournaledWriteTest, SerialSelectionLeavesTheOthersAlone) {
    // The selection names the second converter by the serial number it has before the rewrite.
    const WriteRunResult run = ScanThenRewrite(RewriteOptions{{L"A7QX4T1N"}, false});
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::LeftAlone);
    EXPECT_EQ(run.converters[0].leftAlone, LeftAloneReason::NotSelected);
    EXPECT_EQ(run.converters[1].outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_TRUE(SameConverter(bench.Converter(0), original[0]));
}

TEST_F(JournaledWriteTest, PortsNamedByDevicePathAreListedIdentifiedAndJournaledByName) {
    bench.portsAsDevicePaths = true;
    const PortName stickPath = NamedPort("/dev/ttyUSB2");
    const PortName unitPath = NamedPort("/dev/ttyUSB3");
    // Replaces the answers keyed by COM number, which would not be found under the new names. It
    // has to happen before the scan, which already asks for the device kinds.
    identifiers.typesByPort = {{stickPath, kDeviceTypeRadioStick}, {unitPath, kDeviceTypeHandUnit}};
    Scan();
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0][kColumnPort], L"0 Port: /dev/ttyUSB2");
    EXPECT_EQ(view.rows[1][kColumnPort], L"1 Port: /dev/ttyUSB3");
    EXPECT_EQ(view.rows[0][kColumnType], L"1");
    EXPECT_EQ(view.rows[1][kColumnType], L"3");
    // The identifier is asked with the full path, once for each port and in the order of the list.
    EXPECT_THAT(identifiers.AskedPorts(), ElementsAre(stickPath, unitPath));

    Rewrite();
    // Not const, since it is read again after the restore has added a third entry.
    std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].entry.port, stickPath);
    EXPECT_EQ(records[1].entry.port, unitPath);

    // A restore journals the port the same way.
    EXPECT_EQ(Restore(L"QV4X7Q2A").converters.at(0).outcome, WriteOutcome::WrittenAndChecked);
    records = journal.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].entry.port, stickPath);
    ExpectConvertersReleased();
}

// The restore finds the entry by the serial number that was written, puts that entry's read record
// back and journals this as a new entry. That entry can be undone in the same way, which the
// second half of the test does.
TEST_F(JournaledWriteTest, RestorePutsTheConverterBackByteForByteAndCanBeUndoneInTurn) {
    ScanThenRewrite();
    // Both states are copied now, because the bench's own converters change with the next writes.
    const ConverterState rewritten = bench.Converter(0);
    const ConverterState otherRewritten = bench.Converter(1);
    ASSERT_EQ(rewritten.serialNumber, "QV4X7Q2A");

    WriteRunResult run = Restore(L"QV4X7Q2A");
    ASSERT_EQ(run.converters.size(), 1u);
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_TRUE(SameConverter(bench.Converter(0), original[0]));
    // The second converter was rewritten too and must keep its new form; a restore concerns one
    // converter.
    EXPECT_TRUE(SameConverter(bench.Converter(1), otherRewritten));
    std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].entry.action, JournalAction::Restore);
    // The new entry names the one it undoes, here the first converter's rewrite.
    EXPECT_EQ(records[2].entry.restores, records[0].entry.id);
    EXPECT_EQ(records[2].outcome->outcome, JournalOutcome::Checked);
    // The list after the restore's scan shows the old converter.
    EXPECT_EQ(view.rows.at(0)[kColumnSerial], L"FT4X7Q2A");

    // The restore is a write like any other: undoing it brings the maker's form back.
    run = Restore(L"FT4X7Q2A");
    // The only entry that wrote FT4X7Q2A is the restore itself. Its read record is the rewritten
    // form, so that is what goes back.
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_TRUE(SameConverter(bench.Converter(0), rewritten));
    ExpectConvertersReleased();
}

TEST_F(JournaledWriteTest, RestoreRefusesAConverterChangedSinceTheWrite) {
    ScanThenRewrite();
    // Changed directly on the bench, without a journal entry, as another program would do it. The
    // serial number stays, so the entry is still found and the comparison of the contents has to
    // notice.
    bench.Converter(0).eeprom.Cbus2 = 7;
    bench.Converter(0).description = "anders";
    Scan();
    const ConverterState changed = bench.Converter(0);
    // The rewrite has already programmed this converter, so the test compares with the count up to
    // here and not with zero.
    const int programsBefore = bench.ProgramCount(0);

    const WriteRunResult run = Restore(L"QV4X7Q2A");
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::ChangedSinceWrite);
    // The names come in the order of the record's fields, not in the order in which the test
    // changed them.
    EXPECT_THAT(run.converters[0].differingFields, ElementsAre("Description", "Cbus2"));
    EXPECT_EQ(bench.ProgramCount(0), programsBefore);
    EXPECT_TRUE(SameConverter(bench.Converter(0), changed));
    ASSERT_FALSE(view.messageBoxes.empty());
    EXPECT_THAT(view.messageBoxes.back().text, HasSubstr(L"Description, Cbus2"));
    EXPECT_EQ(journal.Records().size(), 2u);  // nothing journaled either
    ExpectConvertersReleased();
}

TEST_F(JournaledWriteTest, RestoreWithoutAJournaledWriteOrListedConverterWritesNothing) {
    Scan();
    // The converter is listed, but nothing has been written yet, so there is no entry to go back
    // to.
    EXPECT_EQ(Restore(L"FT4X7Q2A").converters[0].outcome, WriteOutcome::NoJournaledWrite);
    ScanThenRewrite();
    // Leaves only the second converter, in its factory form. The journal still knows QV4X7Q2A, but
    // no converter in the list shows it.
    bench.SetConverters({original[1]});
    Scan();
    EXPECT_EQ(Restore(L"QV4X7Q2A").converters[0].outcome, WriteOutcome::NotListed);
    // Index 0 is now the converter just put there. The first one had been programmed once, so the
    // zero also relies on SetConverters starting the counts anew.
    EXPECT_EQ(bench.ProgramCount(0), 0);
    ExpectConvertersReleased();
}

// Two converters of one kind whose serial numbers differ only in the first two characters both
// become QV123456; each must only ever get its own record back.
class TwinConvertersTest : public JournaledWriteTest {
protected:
    // Runs after the base fixture's constructor. Both twins may use port 3, because they are
    // rewritten one after the other and never together.
    void SetUp() override {
        x = Converter("AB123456", "FT232R USB UART", 3);
        y = Converter("CD123456", "FT232R USB UART", 3);
        x.eeprom.MaxPower = 100;  // factory values apart, so a wrong restore shows
        y.eeprom.MaxPower = 200;
        // After the rewrite the serial numbers are equal, so the chip ids are what the restore has
        // to tell the twins apart by.
        x.chipId = 0x11111111;
        y.chipId = 0x22222222;
    }

    // Rewrites X, then Y, each alone at the bench as a technician would; then `attached` is
    // plugged in and scanned.
    void RewriteEachThenAttach(std::vector<ConverterState> attached) {
        bench.SetConverters({x});
        ScanThenRewrite();
        bench.SetConverters({y});
        ScanThenRewrite();
        ASSERT_EQ(bench.Converter(0).serialNumber, "QV123456");
        const std::vector<JournalRecord> records = journal.Records();
        ASSERT_GE(records.size(), 2u);
        const JournalEntry& ofX = records[records.size() - 2].entry;
        const JournalEntry& ofY = records.back().entry;
        for (ConverterState& converter : attached) {
            const JournalEntry& own = converter.serialNumber == "AB123456" ? ofX : ofY;
            converter.serialNumber = own.write.serialNumber;
            converter.description = own.write.description;
            converter.manufacturer = own.write.manufacturer;
            converter.manufacturerId = own.write.manufacturerId;
            PutFt232rFields(own.write.fields, converter.eeprom);
        }
        bench.SetConverters(attached);
        Scan();
    }

    // The row picks between converters with the same serial number. An empty entry id leaves the
    // choice of the entry to the restore.
    WriteRunResult RestoreRow(int row, std::string entryId = {}) {
        return Restore(RestoreRequest{L"QV123456", std::move(entryId), false, row});
    }

    ConverterState x;
    ConverterState y;
};

TEST_F(TwinConvertersTest, EachGetsItsOwnRecordBackByItsChip) {
    RewriteEachThenAttach({x});
    // Two entries wrote QV123456, and the later one is Y's. Taking the latest would write MaxPower
    // 200 into X, which has 100, and the comparison below would fail.
    WriteRunResult run = Restore(L"QV123456");
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_TRUE(SameConverter(bench.Converter(0), x));
    EXPECT_EQ(journal.Records().back().entry.chipId, x.chipId);

    // Both attached: the row asked for is the converter restored, with its own record.
    RewriteEachThenAttach({x, y});
    // Row 1 is Y, the second one attached.
    run = RestoreRow(1);
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_EQ(run.converters[0].row, 1);
    EXPECT_TRUE(SameConverter(bench.Converter(1), y));
    // X shows the same serial number but was not asked for, so it keeps its rewritten form.
    EXPECT_EQ(bench.Converter(0).serialNumber, "QV123456");
    ExpectConvertersReleased();
}

TEST_F(TwinConvertersTest, WithoutChipIdsTheRestoreIsRefusedAndNamesTheEntries) {
    // Cleared before the rewrites, so that the journal entries have no chip ids either and nothing
    // links an entry to its converter.
    x.chipId.reset();
    y.chipId.reset();
    RewriteEachThenAttach({x});
    const ConverterState before = bench.Converter(0);
    const std::vector<JournalRecord> records = journal.Records();

    const WriteRunResult run = Restore(L"QV123456");
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::RestoreAmbiguous);
    EXPECT_TRUE(SameConverter(bench.Converter(0), before));
    // The refusal comes before any programming call. A guess could give the converter its twin's
    // record.
    EXPECT_EQ(bench.ProgramCount(0), 0);
    ASSERT_FALSE(view.messageBoxes.empty());
    // The message has to name both entries, because the user needs an id to ask for one of them.
    for (const JournalRecord& record : records) {
        const std::wstring id(record.entry.id.begin(), record.entry.id.end());
        EXPECT_THAT(view.messageBoxes.back().text, HasSubstr(id));
    }

    // Named, the entry of X is written back into the one converter showing the serial number.
    const WriteRunResult named = RestoreRow(0, records[0].entry.id);
    EXPECT_EQ(named.converters[0].outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_TRUE(SameConverter(bench.Converter(0), x));
    ExpectConvertersReleased();
}

TEST_F(TwinConvertersTest, TheOtherChipsEntryIsRefusedEvenWhenNamed) {
    RewriteEachThenAttach({x});
    const ConverterState before = bench.Converter(0);
    // The second entry is Y's, with chip id 0x22222222, while the converter attached is X with
    // 0x11111111. Naming an entry settles which one is meant, but does not override a chip id that
    // contradicts it.
    const WriteRunResult run = RestoreRow(0, journal.Records()[1].entry.id);
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::OtherConverter);
    EXPECT_TRUE(SameConverter(bench.Converter(0), before));
    EXPECT_EQ(bench.ProgramCount(0), 0);
}

// A programming call that failed leaves the converter's contents unknown: named with its entry,
// the converter of that chip gets its old record back without the comparison.
TEST_F(TwinConvertersTest, AFailedWriteOfThisChipCanBeUndoneByName) {
    bench.SetConverters({x});
    Scan();
    // Set after the scan and taken back before the restore, so the rewrite is the only run that
    // fails to program.
    bench.SetFailure(0, ConverterOperation::Program, true);
    Rewrite();
    const std::vector<JournalRecord> records = journal.Records();
    // The entry exists although the write failed, because it is stored before the programming
    // call.
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].outcome->outcome, JournalOutcome::ProgramFailed);
    bench.SetFailure(0, ConverterOperation::Program, false);
    // Matches neither the record read before nor the one meant to be written, so a restore that
    // insisted on the comparison would refuse.
    bench.Converter(0).description = "halb geschrieben";
    Scan();

    // Asks by the old serial number, which the converter still shows after the failed call, and
    // names the entry and the row.
    const WriteRunResult run = Restore(RestoreRequest{L"AB123456", records[0].entry.id, false, 0});
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_TRUE(SameConverter(bench.Converter(0), x));
    // The restore succeeds but must still say that the contents were unknown, since the usual
    // comparison was left out.
    ASSERT_FALSE(run.converters[0].messages.empty());
    EXPECT_THAT(run.converters[0].messages.front().text, HasSubstr(L"unbekannt"));
}

// Clones, and chips whose factory words are blank, report one chip ID for all of them: such an
// ID tells nothing apart. Both twins rewritten at once to QV123456 are then told apart only by the
// entry the user names and the port it wrote through.
TEST_F(TwinConvertersTest, AChipIdTheTwinsShareIsNoChipId) {
    identifiers.typesByPort[Com(4)] = kDeviceTypeRadioStick;
    y.comPort = 4;
    for (const std::uint32_t shared : {0x5A0F082Eu, 0x12345678u}) {
        SCOPED_TRACE(shared);
        x.chipId = shared;
        y.chipId = shared;
        bench.SetConverters({x, y});
        ScanThenRewrite();
        ASSERT_EQ(bench.Converter(0).serialNumber, "QV123456");
        ASSERT_EQ(bench.Converter(1).serialNumber, "QV123456");
        std::vector<JournalRecord> records = journal.Records();
        ASSERT_GE(records.size(), 2u);
        records.erase(records.begin(), records.end() - 2);  // this round's rewrites
        for (const JournalRecord& record : records) {
            EXPECT_EQ(record.entry.chipId, shared);  // kept as read, marked unusable
            EXPECT_FALSE(UsableChipIdOf(record.entry).has_value());
        }
        const ConverterState twinX = bench.Converter(0);

        WriteRunResult run = Restore(L"QV123456");
        EXPECT_EQ(run.converters[0].outcome, WriteOutcome::RestoreAmbiguous);
        for (const JournalRecord& record : records)
            EXPECT_THAT(view.messageBoxes.back().text,
                        HasSubstr(std::wstring(record.entry.id.begin(), record.entry.id.end())));
        EXPECT_TRUE(SameConverter(bench.Converter(0), twinX));

        // Named, each entry goes back into the converter on its port, and nowhere else.
        run = Restore(RestoreRequest{L"QV123456", records[1].entry.id, false, std::nullopt});
        EXPECT_EQ(run.converters[0].outcome, WriteOutcome::WrittenAndChecked);
        EXPECT_TRUE(SameConverter(bench.Converter(1), y));
        EXPECT_TRUE(SameConverter(bench.Converter(0), twinX));
        run = Restore(RestoreRequest{L"QV123456", records[0].entry.id, false, std::nullopt});
        EXPECT_EQ(run.converters[0].outcome, WriteOutcome::WrittenAndChecked);
        EXPECT_TRUE(SameConverter(bench.Converter(0), x));
        EXPECT_TRUE(SameConverter(bench.Converter(1), y));
    }
    ExpectConvertersReleased();
}

// Only X's write is in the journal, and Y's chip cannot be read: X's record is never chosen for
// Y, though Y holds what X's write left.
TEST_F(TwinConvertersTest, AnEntryWithAChipIdIsNotChosenForAConverterWithoutOne) {
    bench.SetConverters({x});
    ScanThenRewrite();
    ConverterState twinY = bench.Converter(0);
    twinY.chipId.reset();
    twinY.eeprom.MaxPower = y.eeprom.MaxPower;  // what the maker's form left of Y
    bench.SetConverters({twinY});
    Scan();

    const WriteRunResult run = Restore(L"QV123456");
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::RestoreAmbiguous);
    EXPECT_EQ(bench.ProgramCount(0), 0);
    ASSERT_FALSE(view.messageBoxes.empty());
    EXPECT_THAT(view.messageBoxes.back().text, HasSubstr(L"Chip-ID ist nicht lesbar"));
    const std::string id = journal.Records()[0].entry.id;
    EXPECT_THAT(view.messageBoxes.back().text, HasSubstr(std::wstring(id.begin(), id.end())));
}

// A programming call that stopped half-way leaves a wrong checksum: the converter cannot be read,
// yet it is listed with its chip ID, and the serial number before or after the cut write finds
// its entry, whose record goes back whole.
TEST_F(TwinConvertersTest, AConverterACutWriteLeftUnreadableIsRestoredByItsChip) {
    for (const std::wstring& named : {std::wstring(L"AB123456"), std::wstring(L"QV123456")}) {
        SCOPED_TRACE(named);
        bench.SetConverters({x});
        Scan();
        bench.SetFailure(0, ConverterOperation::Program, true);
        Rewrite();
        ASSERT_EQ(journal.Records().back().outcome->outcome, JournalOutcome::ProgramFailed);
        bench.SetFailure(0, ConverterOperation::Program, false);
        bench.Converter(0).serialNumber = "QV12";  // what the cut write left
        bench.damaged = {0};
        Scan();
        ASSERT_TRUE(lastScan.converters[0].contentsUnreadable);
        EXPECT_EQ(lastScan.converters[0].chipId, x.chipId);

        const WriteRunResult run = Restore(named);
        EXPECT_EQ(run.converters[0].outcome, WriteOutcome::WrittenAndChecked);
        EXPECT_TRUE(SameConverter(bench.Converter(0), x));
        const std::vector<JournalRecord> records = journal.Records();
        ASSERT_GE(records.size(), 2u);
        const JournalRecord& restore = records.back();
        EXPECT_TRUE(restore.entry.readUnknown);
        EXPECT_EQ(restore.entry.restores, records[records.size() - 2].entry.id);
        // The restore's own entry has nothing to go back to.
        EXPECT_EQ(Restore(L"AB123456").converters[0].outcome, WriteOutcome::NoJournaledWrite);
    }
    ExpectConvertersReleased();
}

// Without a usable chip ID a damaged converter is tied to no entry by itself: the user names the
// entry, and the converter on its port gets the record back.
TEST_F(TwinConvertersTest, ADamagedConverterWithoutAUsableChipIdNeedsItsEntryNamed) {
    x.chipId = 0x5A0F082Eu;
    bench.SetConverters({x});
    Scan();
    bench.SetFailure(0, ConverterOperation::Program, true);
    Rewrite();
    bench.SetFailure(0, ConverterOperation::Program, false);
    bench.damaged = {0};
    Scan();

    const int programmed = bench.ProgramCount(0);
    WriteRunResult run = Restore(L"AB123456");
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::RestoreAmbiguous);
    EXPECT_EQ(bench.ProgramCount(0), programmed);
    run = Restore(RestoreRequest{L"AB123456", journal.Records()[0].entry.id, false, std::nullopt});
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_TRUE(SameConverter(bench.Converter(0), x));
}

// A serial number that fills its whole buffer is kept whole by the rewrite, journaled and
// restored.
TEST_F(JournaledWriteTest, ASixteenCharacterSerialNumberIsJournaledAndRestored) {
    ConverterState full = Converter("FT4X7Q2A5B6C7D8E", "FT232R USB UART", 3);
    full.chipId = 7;
    // Replaces the fixture's two converters, so the journal gets a single entry and the long
    // serial number stands in row 0.
    bench.SetConverters({full});
    ScanThenRewrite();
    // All sixteen characters have to come through. A place that kept one for a terminating zero
    // would lose the final E.
    EXPECT_EQ(view.rows.at(0)[kColumnSerial], L"QV4X7Q2A5B6C7D8E");
    const std::vector<JournalRecord> records = journal.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].entry.read.serialNumber, "FT4X7Q2A5B6C7D8E");
    EXPECT_EQ(records[0].entry.write.serialNumber, "QV4X7Q2A5B6C7D8E");

    // The search for the entry uses the long serial number too, so a shortened copy in the journal
    // or in the list would not match.
    const WriteRunResult run = Restore(L"QV4X7Q2A5B6C7D8E");
    EXPECT_EQ(run.converters[0].outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_TRUE(SameConverter(bench.Converter(0), full));
}

}  // namespace
