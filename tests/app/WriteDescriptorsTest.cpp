// "QV setzen" against the in-memory bench: which rows are rewritten, the EEPROM contents after
// it, the device bar's steps, the failure messages, the changed-converter guard and the new scan.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "ConverterSession.h"
#include "DescriptorRewrite.h"
#include "DeviceListCells.h"
#include "DeviceScan.h"
#include "Ft232rFieldTable.h"
#include "FtScalarFields.h"
#include "InMemoryConverterBench.h"
#include "MemoryJournal.h"
#include "RecordingView.h"
#include "ScriptedIdentifier.h"
#include "TestConverter.h"
#include "UserTexts.h"
#include "VendorRecord.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// Device bar positions the view records while the walk handles one row. A row passed over leaves
// just the 0.
const std::vector<int> kSkipped{0};
// A row rewritten to the end moves the bar through each position from 0 to 8. A row that fails
// part way leaves some out but still ends on 7 and 8, as the WalkFailure cases list.
const std::vector<int> kRewritten{0, 1, 2, 3, 4, 5, 6, 7, 8};

// The scalar fields the rewrite sets, with their values.
const std::map<std::string, std::uint32_t> kMakerValues{
    {"PnP", 1},       {"RemoteWakeup", 1}, {"InvertTXD", 0}, {"InvertRXD", 0}, {"InvertRTS", 0},
    {"InvertCTS", 0}, {"InvertDTR", 1},    {"InvertDSR", 0}, {"InvertDCD", 0}, {"InvertRI", 0},
    {"Cbus0", 3},     {"Cbus1", 4},        {"Cbus2", 0},     {"Cbus3", 1},     {"Cbus4", 5}};

// GoogleTest makes a new fixture object for each test, so bench, view, identifications and marks
// start fresh. A test fills the bench, scans into lastScan and then rewrites from that result. The
// marks taken on the way divide the view's calls and message boxes into first scan, walk and
// closing scan, so a test can check the walk alone.
class WriteDescriptorsTest : public ::testing::Test {
protected:
    WriteDescriptorsTest() {
        // Only these three ports get an answer. A converter on another port, such as 8 or 9, fails
        // its identification and so has no required description in its row.
        identifiers.typesByPort = {{Com(3), kDeviceTypeRadioStick},
                                   {Com(4), kDeviceTypeHandUnit},
                                   {Com(5), kDeviceTypeConfigTool}};
    }

    WorkflowServices Services() { return {view, &bench, codec, identifiers}; }

    // The list as a scan leaves it, then the rewrite; marks where the rewrite and its closing
    // scan begin in the view's calls and message boxes.
    void ScanThenRewrite() {
        lastScan = RunDeviceScan(Services());
        RewriteOnly();
    }
    // Rewrites from whatever lastScan holds. Tests that alter the bench or the view between scan
    // and rewrite run the scan themselves and then call this, because ScanThenRewrite would leave
    // them no moment in between.
    void RewriteOnly() {
        // The marks have to be taken before the rewrite starts. This one is the index of the first
        // call the rewrite will make on the view.
        rewriteStart = view.calls.size();
        boxesBeforeRewrite = view.messageBoxes.size();
        // The open counts run on through the whole test, so the opens of the first scan have to be
        // subtracted later to see those of the rewrite.
        opensBeforeRewrite.clear();
        for (std::size_t i = 0; i < bench.ConverterCount(); ++i)
            opensBeforeRewrite.push_back(bench.OpenCount(i));
        // Installed after the first scan, so the clearing that it sees is the one with which the
        // closing scan begins. That is the border between the walk and the new scan.
        view.onDeleteAll = [this] {
            // The view has already recorded the clearing when it calls this hook, so one less than
            // the size is the index of the clearing itself, and the call before it is the last one
            // of the walk.
            rescanStart = view.calls.size() - 1;
            boxesBeforeRescan = view.messageBoxes.size();
            // Lets a test change the bench between walk and closing scan, as WalkFailure does to
            // lift its failure.
            if (onRescan) onRescan();
        };
        RunDescriptorRewrite(Services(), journal.journal, lastScan);
    }

    // One inner list per row walked, in walk order. The calls from rescanStart on are left out,
    // since the closing scan moves the same device bar.
    std::vector<std::vector<int>> WalkSteps() const {
        return view.DeviceStepsPerTurn(rewriteStart, rescanStart);
    }
    // Message boxes of the walk alone. Meaningful only after a rewrite whose closing scan has
    // cleared the list, because boxesBeforeRescan is set at that moment.
    std::vector<MessageBoxRecord> WalkBoxes() const {
        return {view.messageBoxes.begin() + static_cast<long>(boxesBeforeRewrite),
                view.messageBoxes.begin() + static_cast<long>(boxesBeforeRescan)};
    }
    // Checks handle use for the whole test, scans included: nothing left open, no call with a
    // handle that was not valid, and as many closes as opens for each converter. The last check
    // names the converter at fault, which the total cannot.
    void ExpectConvertersReleased() const {
        EXPECT_EQ(bench.OpenHandles(), 0u);
        EXPECT_EQ(bench.InvalidHandleCalls(), 0);
        for (std::size_t i = 0; i < bench.ConverterCount(); ++i)
            EXPECT_EQ(bench.OpenCount(i), bench.CloseCount(i)) << "converter " << i;
    }

    InMemoryConverterBench bench;
    RecordingView view;
    CLatin1Codec codec;
    ScriptedIdentifiers identifiers;
    MemoryJournal journal;
    // Left as constructed, it stands for an empty list, which EmptyListOpensNothingAndScansAgain
    // uses.
    ScanResult lastScan;
    std::size_t rewriteStart = 0;
    // Until the closing scan clears the list there is no end mark; the largest value then leaves
    // the walk's range open at its end.
    std::size_t rescanStart = SIZE_MAX;
    std::size_t boxesBeforeRewrite = 0;
    std::size_t boxesBeforeRescan = 0;
    std::vector<int> opensBeforeRewrite;
    std::function<void()> onRescan;
};

// No first scan runs here, so the expected numbers cover the rewrite and its closing scan
// together: the list is cleared once and the devices are counted once in all.
TEST_F(WriteDescriptorsTest, EmptyListOpensNothingAndScansAgain) {
    RewriteOnly();
    EXPECT_THAT(view.totalRanges, ElementsAre(std::pair(0, 0)));
    EXPECT_THAT(view.deviceRanges, ElementsAre(std::pair(0, 8)));
    EXPECT_THAT(view.totalPositions, ElementsAre(0));
    EXPECT_EQ(view.deleteAllCount, 1);
    EXPECT_EQ(bench.DeviceCountCalls(), 1);
}

// Which rows the walk takes: exact, case-sensitive comparison of columns 2 and 3.
struct SelectionCase {
    const char* name;
    std::string description;
    std::int32_t port;  // 3 stick, 4 hand-held unit, 5 configuration tool, other: nothing
    bool rewritten;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its
// messages; without it, it would print the bytes of the struct.
void PrintTo(const SelectionCase& c, std::ostream* os) {
    *os << c.name;
}

class RowSelection : public WriteDescriptorsTest,
                     public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(RowSelection, OnlyRowsWhoseRequiredDescriptionDiffers) {
    const SelectionCase& c = GetParam();
    ConverterState converter = Converter("FT4X7Q2A", c.description, c.port);
    // Manufacturer and InvertDTR are set apart from what a rewrite writes (Quarnefeld and 1). If a
    // row that should be passed over were written after all, both would show it.
    converter.manufacturer = "FTDI";
    converter.eeprom.InvertDTR = 0;
    bench.AddConverter(converter);
    ScanThenRewrite();

    EXPECT_EQ(bench.ProgrammedCount(0), c.rewritten ? 1 : 0);
    EXPECT_THAT(WalkSteps(), ElementsAre(c.rewritten ? kRewritten : kSkipped));
    EXPECT_THAT(view.messageBoxes, IsEmpty());
    const ConverterState& after = bench.Converter(0);
    if (c.rewritten) {
        // The at() throws for a port without a scripted type, but the cases marked as rewritten
        // use only ports 3, 4 and 5, which have one.
        EXPECT_EQ(after.description,
                  std::string(RequiredDescription(identifiers.typesByPort.at(Com(c.port)))));
        EXPECT_EQ(view.rows.at(0)[kColumnDescription], view.rows.at(0)[kColumnRequiredDescription]);
    } else {
        // Nothing touched, not even the fields that differ from the maker's form.
        EXPECT_EQ(after.description, c.description);
        EXPECT_EQ(after.manufacturer, "FTDI");
        EXPECT_EQ(after.serialNumber, "FT4X7Q2A");
        EXPECT_EQ(after.eeprom.InvertDTR, 0);
        EXPECT_EQ(bench.OpenCount(0), opensBeforeRewrite.at(0) + 1);  // the new scan only
    }
    ExpectConvertersReleased();
}

// The last argument turns each case's name into part of the test's name, so the names must be
// unique and may hold only letters, digits and underscores. The two cases with nothing identified
// keep a factory description and are still passed over: without a required description there is
// nothing to compare with.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowSelection,
    ::testing::Values(SelectionCase{"FactoryDescriptionOfAStick", "FT232R USB UART", 3, true},
                      SelectionCase{"AlreadyRequired", "Norvalt USB-Stick", 3, false},
                      SelectionCase{"DiffersOnlyInLetterCase", "norvalt usb-stick", 3, true},
                      SelectionCase{"EmptyCurrentDescription", "", 4, true},
                      SelectionCase{"ConfigurationTool", "USB Serial Port", 5, true},
                      SelectionCase{"NothingIdentified", "FT232R USB UART", 8, false},
                      SelectionCase{"NoComPortNothingIdentified", "FT232R USB UART", -1, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(WriteDescriptorsTest, OnlyTheNamedFieldsChangeEverythingElseGoesBackAsRead) {
    ConverterState converter = Converter("FT4X7Q2A", "FT232R USB UART", 4);
    converter.manufacturerId = "FT";
    // Every scalar field gets a value of its own, different from the maker's form, so a field
    // written by mistake or lost on the way shows.
    std::uint32_t seed = 7;
    // The seed runs 7, 228, 7079 and so on, and the remainder keeps each value between 0 and the
    // field's maximum. Fields the rewrite sets then get the maker's value with its lowest bit
    // flipped instead, so they surely differ from it: PnP starts as 0 instead of 1, Cbus1 as 5
    // instead of 4.
    for (const FtScalarField& field : FtScalarFields()) {
        seed = seed * 31 + 11;
        WriteFtField(converter.eeprom, field, seed % (FtFieldMaximum(field) + 1u));
        if (kMakerValues.count(std::string(field.name)) != 0) {
            WriteFtField(converter.eeprom, field, kMakerValues.at(std::string(field.name)) ^ 1u);
        }
    }
    bench.AddConverter(converter);
    ScanThenRewrite();

    const ConverterState& after = bench.Converter(0);
    EXPECT_EQ(after.manufacturer, "Quarnefeld");
    EXPECT_EQ(after.manufacturerId, "QV");
    EXPECT_EQ(after.description, "Norvalt Tastkonsole");
    EXPECT_EQ(after.serialNumber, "QV4X7Q2A");
    EXPECT_EQ(after.comPort, converter.comPort);
    // Every field the record holds, the FT232R's; the other chips' fields of the vendor's record
    // are none of an FT232R's and go to programming as zero.
    for (const FtScalarField& field : FtScalarFields()) {
        if (FindFt232rFieldRow(field.name) == nullptr) continue;
        const std::string name(field.name);
        // A field in the maker's list must hold the listed value; any other must hold what it held
        // before, which the local converter still has.
        const std::uint32_t expected = kMakerValues.count(name) != 0
                                           ? kMakerValues.at(name)
                                           : ReadFtField(converter.eeprom, field);
        EXPECT_EQ(ReadFtField(after.eeprom, field), expected) << name;
    }
    EXPECT_EQ(bench.ProgrammedCount(0), 1);
    ExpectConvertersReleased();
}

TEST_F(WriteDescriptorsTest, SerialNumberGetsThePrefixAndKeepsTheRest) {
    struct SerialCase {
        std::string before;
        std::string after;
    };
    // The prefix replaces the first two characters and is not put in front of them, so 15
    // characters stay 15 and the C of ABC... comes right after QV. A serial number shorter than
    // two characters becomes the bare prefix, and a small qv is replaced like any other start.
    const std::vector<SerialCase> cases{{"FT4X7Q2A", "QV4X7Q2A"},
                                        {"QV123456", "QV123456"},
                                        {"qv123456", "QV123456"},
                                        {"A", "QV"},
                                        {"", "QV"},
                                        {"ABCDEFGHIJKLMNO", "QVCDEFGHIJKLMNO"}};
    for (const SerialCase& c : cases) bench.AddConverter(Converter(c.before, "USB UART", 3));
    ScanThenRewrite();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(bench.Converter(i).serialNumber, cases[i].after) << cases[i].before;
        // QV123456 is programmed too although its serial number stays the same: the description
        // decides whether a row is rewritten, and USB UART is not what port 3 requires.
        EXPECT_EQ(bench.ProgrammedCount(i), 1) << cases[i].before;
    }
    EXPECT_THAT(view.messageBoxes, IsEmpty());
}

// A library operation that fails during the walk only (the scans before and after succeed).
struct FailureCase {
    const char* name;
    ConverterOperation operation;
    std::vector<int> steps;
    std::vector<MessageBoxRecord> boxes;
    bool programmed;
    // Opens of converter 0 by the walk, without the one of the closing scan. An open that fails is
    // not counted, hence 0 in the Open case.
    int opensInWalk;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class WalkFailure : public WriteDescriptorsTest,
                    public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WalkFailure, ReportedAndTheWalkGoesOn) {
    const FailureCase& c = GetParam();
    bench.AddConverter(Converter("FT000001", "FT232R USB UART", 3));
    bench.AddConverter(Converter("FT000002", "FT232R USB UART", 4));
    lastScan = RunDeviceScan(Services());
    // Set after the first scan, so that the list is complete and the walk really reaches the
    // failing operation.
    bench.SetFailure(0, c.operation, true);
    onRescan = [&] { bench.SetFailure(0, c.operation, false); };
    // A copy, taken before the rewrite, to compare the converter with afterwards.
    const ConverterState before = bench.Converter(0);
    RewriteOnly();

    EXPECT_THAT(WalkSteps(), ElementsAre(c.steps, kRewritten));
    EXPECT_EQ(WalkBoxes(), c.boxes);
    // The one added is the open of the closing scan, which succeeds because the failure has been
    // lifted by then.
    EXPECT_EQ(bench.OpenCount(0) - opensBeforeRewrite[0], c.opensInWalk + 1);
    EXPECT_EQ(bench.ProgrammedCount(0), c.programmed ? 1 : 0);
    if (!c.programmed) {
        EXPECT_EQ(bench.Converter(0).description, before.description);
        EXPECT_EQ(bench.Converter(0).serialNumber, before.serialNumber);
        EXPECT_EQ(bench.Converter(0).manufacturer, before.manufacturer);
    }
    // The next converter is rewritten all the same, and the new scan lists both.
    EXPECT_EQ(bench.Converter(1).description, "Norvalt Tastkonsole");
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0][kColumnSerial], c.programmed ? L"QV000001" : L"FT000001");
    EXPECT_EQ(view.rows[1][kColumnDescription], L"Norvalt Tastkonsole");
    // No box has been added since the list was cleared, so the closing scan reported nothing.
    EXPECT_EQ(view.messageBoxes.size(), boxesBeforeRescan);
    ExpectConvertersReleased();
}

// A failure leaves out the steps that depend on the failed one, while 7 and 8 still follow. A
// failed open shows no message box. A failed close comes after programming, so that converter has
// its new contents although the box appears.
INSTANTIATE_TEST_SUITE_P(
    Operations, WalkFailure,
    ::testing::Values(FailureCase{"Open", ConverterOperation::Open, {0, 1, 7, 8}, {}, false, 0},
                      FailureCase{"Read",
                                  ConverterOperation::Read,
                                  {0, 1, 2, 7, 8},
                                  {FtError(L"Fehler bei FT_EE_Read")},
                                  false,
                                  1},
                      FailureCase{"Program",
                                  ConverterOperation::Program,
                                  {0, 1, 2, 3, 4, 5, 7, 8},
                                  {FtError(L"Fehler bei FT_EE_Program")},
                                  false,
                                  1},
                      FailureCase{"Close",
                                  ConverterOperation::Close,
                                  {0, 1, 2, 3, 4, 5, 6, 7, 8},
                                  {FtError(L"Fehler bei FT_Close")},
                                  true,
                                  1}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(WriteDescriptorsTest, ChangedConvertersAreNotWrittenAndTheUserIsToldOnce) {
    bench.AddConverter(Converter("FT000001", "FT232R USB UART", 3));
    bench.AddConverter(Converter("FT000002", "FT232R USB UART", 4));
    bench.AddConverter(Converter("FT000003", "FT232R USB UART", 5));
    lastScan = RunDeviceScan(Services());
    // Converter 1 is unplugged before the click: the indices after it move up by one.
    bench.SetConverters(
        {Converter("FT000001", "FT232R USB UART", 3), Converter("FT000003", "FT232R USB UART", 5)});
    // The rewrite still works from the three rows scanned before the change. Row 0 finds its own
    // converter at its index and is rewritten as usual.
    RewriteOnly();

    EXPECT_EQ(bench.Converter(0).description, "Norvalt USB-Stick");
    EXPECT_EQ(bench.Converter(1).description, "FT232R USB UART");
    EXPECT_EQ(bench.Converter(1).serialNumber, "FT000003");
    EXPECT_EQ(bench.ProgramCount(1), 0);
    // Row 1 now opens the converter listed in row 2; row 2's index no longer exists.
    EXPECT_THAT(WalkSteps(), ElementsAre(kRewritten, std::vector<int>{0, 1, 2, 7, 8},
                                         std::vector<int>{0, 1, 7, 8}));
    const std::vector<MessageBoxRecord> boxes = WalkBoxes();
    // Two rows could not be written, yet one box is expected: row 2 ends like a failed open, which
    // shows none.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, L"QV setzen");
    EXPECT_EQ(boxes[0].style, 0x40030u);
    // The serial number found now comes first, then the one the list had for that row.
    EXPECT_THAT(boxes[0].text, HasSubstr(L"\u201EFT000003\u201C statt \u201EFT000002\u201C"));
    EXPECT_THAT(boxes[0].text, HasSubstr(L"neuen Suche"));
    // The new scan shows the converters as they are now.
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[1][kColumnSerial], L"FT000003");
    ExpectConvertersReleased();
}

TEST_F(WriteDescriptorsTest, LongestStorableDescriptionReachesTheLibraryWhole) {
    class CapturingBench : public InMemoryConverterBench {
    public:
        FtStatus ProgramEeprom(FtHandle handle, const EepromRecord& data) override {
            // As the vendor's library gets it: the record in its buffers.
            FT_PROGRAM_DATA vendor;
            FtProgramStrings strings;
            // The vendor's record refers to its texts by pointer, so the buffers in strings must
            // live as long as it is read. Copying a fixed 64 bytes, not up to the first zero,
            // shows both a shortened text and a missing final zero.
            if (StoreEepromRecord(data, vendor, strings))
                description.assign(vendor.Description, 64);
            return InMemoryConverterBench::ProgramEeprom(handle, data);
        }
        std::string description;
    } capturing;
    capturing.AddConverter(Converter("FT000001", "FT232R USB UART", 3));
    // Services() would hand over the fixture's own bench, so the services are put together here
    // with the capturing one.
    lastScan = RunDeviceScan({view, &capturing, codec, identifiers});
    // The longest description the kinds' table lets a kind require.
    const std::string longest(63, 'y');
    // The plan is built by hand and given straight to WriteConverter, because none of the scripted
    // kinds requires a description of this length.
    ConverterWritePlan plan;
    plan.before = {*lastScan.converters.at(0).record, lastScan.converters.at(0).chipId};
    plan.caption = kTextRewriteCaption;
    plan.decide = [&](const ConverterReading& now, JournalEntry& entry,
                      ConverterWriteResult& decided) {
        return DecideMakerForm(now.record, longest, 3, {}, entry, decided);
    };
    ConverterWriteResult result;
    WriteConverter(capturing, journal.journal, plan, BarAndBoxes(view), result);
    // 63 bytes and the final zero: nothing cut (the FT232R itself has no room for it, which
    // the library reports).
    EXPECT_EQ(capturing.description, std::string(63, 'y') + '\0');
    EXPECT_THAT(view.messageBoxes, ElementsAre(FtError(L"Fehler bei FT_EE_Program")));
}

TEST_F(WriteDescriptorsTest, CloseRequestStopsBeforeTheNextConverter) {
    bench.AddConverter(Converter("FT000001", "FT232R USB UART", 3));
    bench.AddConverter(Converter("FT000002", "FT232R USB UART", 4));
    lastScan = RunDeviceScan(Services());
    // Position 8 ends a row's turn, so the request arrives when converter 0 is finished and before
    // converter 1 is begun.
    view.onDevicePos = [this](int position) {
        if (position == 8) view.closeRequested = true;
    };
    RewriteOnly();
    EXPECT_EQ(bench.ProgrammedCount(0), 1);
    EXPECT_EQ(bench.ProgramCount(1), 0);
    // No open at all since the rewrite began: neither the walk nor a closing scan has touched
    // converter 1. Where a closing scan does run, the count rises by one.
    EXPECT_EQ(bench.OpenCount(1), opensBeforeRewrite[1]);
    ExpectConvertersReleased();
}

TEST_F(WriteDescriptorsTest, AfterTheRewriteTheNewScanShowsRequiredEqualsCurrent) {
    bench.AddConverter(Converter("FT000001", "FT232R USB UART", 3));
    bench.AddConverter(Converter("FT000002", "USB Serial Port", 4));
    bench.AddConverter(Converter("FT000003", "FT232R USB UART", 5));
    // Port 9 has no scripted type, so this row gets no required description and stays as it is.
    bench.AddConverter(Converter("FT000004", "FT232R USB UART", 9));
    ScanThenRewrite();
    ASSERT_EQ(view.rows.size(), 4u);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(view.rows[row][kColumnDescription], view.rows[row][kColumnRequiredDescription]);
        EXPECT_EQ(view.rows[row][kColumnSerial].substr(0, 2), L"QV");
    }
    EXPECT_EQ(view.rows[3][kColumnDescription], L"FT232R USB UART");
    EXPECT_EQ(view.rows[3][kColumnRequiredDescription], L"");
    // The bar counts rows walked, not rows rewritten: it reaches 4 although three converters were
    // programmed.
    EXPECT_EQ(bench.ProgramCount(3), 0);
    // The overall bar ends on the row count before the new scan starts.
    EXPECT_EQ(view.calls.at(rescanStart - 1), "total 4");
    ExpectConvertersReleased();
}

}  // namespace
