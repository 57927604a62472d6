// The device scan against the in-memory bench, scripted identification and a recording view:
// rows, bar movements and message boxes, checked exactly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "DeviceListCells.h"
#include "DeviceScan.h"
#include "InMemoryConverterBench.h"
#include "RecordingView.h"
#include "ScriptedIdentifier.h"
#include "TestConverter.h"
#include "UserTexts.h"
#include "VendorRecord.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace {

// Runs RunDeviceScan against fakes and compares what the user would see, down to single calls. A
// test fills the bench with converters, scripts device types per port, scans, and reads rows, bar
// movements and boxes back from the recording view. The expectations rest on two phases: first the
// library opens, reads and closes the converters and fills their rows, then the distinct ports are
// identified and their rows get type and required description. Calls of the first phase come in an
// exact order, while identifications may end in either order. Derived fixtures feed tables of
// cases through the same Scan helper.
class ScanDevicesTest : public ::testing::Test {
protected:
    void Scan() { RunDeviceScan(Services()); }
    // The library goes in as a pointer because null is a legal value: it tells the scan that the
    // vendor libraries are not available. Tests of that state, or with another library or view,
    // build the services themselves.
    WorkflowServices Services() { return {view, &bench, codec, identifiers}; }

    // Every converter opened was closed again, no call used a stale handle, and only the scan's
    // own thread touched the view.
    void ExpectConvertersReleased() const {
        EXPECT_EQ(view.callsFromOtherThreads, 0);
        EXPECT_EQ(bench.OpenHandles(), 0u);
        EXPECT_EQ(bench.InvalidHandleCalls(), 0);
        // Comparing per converter shows which one was left open or closed twice; a sum over all of
        // them could hide one error behind another.
        for (std::size_t i = 0; i < bench.ConverterCount(); ++i) {
            EXPECT_EQ(bench.OpenCount(i), bench.CloseCount(i)) << "converter " << i;
        }
    }

    // GoogleTest builds a new fixture object for each test, so rows, counters and scripted types
    // never carry over from one test to the next.
    InMemoryConverterBench bench;
    RecordingView view;
    CLatin1Codec codec;
    ScriptedIdentifiers identifiers;
};

// The device bar counts identification attempts over all ports: with one port to identify it
// ends at four of four; with none it goes straight to the end of a range of one.
const std::vector<int> kOnePortIdentified{0, 4};
// A range holds the bar's two ends, while the vectors list successive positions. The leading 0 in
// them is set at the start of the scan, before the range is known; the second value is reached in
// the identification phase.
const std::pair<int, int> kOnePortRange{0, 4};
const std::vector<int> kNothingToIdentify{0, 1};
const std::pair<int, int> kNothingRange{0, 1};

TEST_F(ScanDevicesTest, NoConverterEmptiesTheListAndLeavesTheBarsAlone) {
    // A leftover row from an earlier scan, so that the empty list at the end proves a deletion and
    // not just a list that was never filled.
    view.rows.push_back(RecordingView::Row(5, L"alt"));
    Scan();
    EXPECT_THAT(view.rows, IsEmpty());
    EXPECT_EQ(view.deleteAllCount, 1);
    EXPECT_THAT(view.calls, ElementsAre("delete all"));
    EXPECT_THAT(view.messageBoxes, IsEmpty());
}

TEST_F(ScanDevicesTest, FailedDeviceCountIsSilentAndOpensNothing) {
    bench.AddConverter(Converter("A1", "Gerät", 5));
    bench.SetDeviceCountFails(true);
    Scan();
    // The converter on the bench is never reached. Since message boxes and bar movements are
    // recorded as calls too, a single entry also proves that no box appeared and no bar moved.
    EXPECT_THAT(view.calls, ElementsAre("delete all"));
    EXPECT_EQ(bench.OpenCount(0), 0);
}

TEST_F(ScanDevicesTest, MissingVendorLibrariesAreReportedInsteadOfAnEmptyList) {
    view.rows.push_back(RecordingView::Row(5, L"alt"));
    // A null library still clears the old rows first, then shows one box with the default text.
    // The bars are not given a range, because there is no device count to scale them by.
    RunDeviceScan({view, nullptr, codec, identifiers});
    EXPECT_THAT(view.rows, IsEmpty());
    ASSERT_EQ(view.messageBoxes.size(), 1u);
    EXPECT_EQ(view.messageBoxes[0].text, kTextLibraryMissing);
    EXPECT_EQ(view.messageBoxes[0].caption, L"FT-Fehler");
    EXPECT_EQ(view.messageBoxes[0].style, 0x40010u);
    EXPECT_TRUE(view.totalRanges.empty() && view.deviceRanges.empty());
}

TEST_F(ScanDevicesTest, LoaderReasonIsShownWhenGiven) {
    // The optional fifth field replaces the default text of the box; caption and style stay the
    // same.
    RunDeviceScan({view, nullptr, codec, identifiers, L"FTChipID.dll fehlt im Programmordner."});
    EXPECT_THAT(view.messageBoxes,
                ElementsAre(MessageBoxRecord{L"FTChipID.dll fehlt im Programmordner.", L"FT-Fehler",
                                             0x40010}));
}

// One converter and all that its scan should leave behind. The cells of expectedRow follow the
// list's columns: port text, type, description, required description, serial number.
struct OneConverterCase {
    const char* name;
    ConverterState converter;
    RecordingView::Row expectedRow;
    std::vector<int> expectedDevicePositions;
    std::pair<int, int> expectedDeviceRange;
    std::vector<MessageBoxRecord> expectedBoxes;
    std::vector<PortName> expectedIdentifiedPorts;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in
// failures instead of the raw bytes of the struct.
void PrintTo(const OneConverterCase& c, std::ostream* os) {
    *os << c.name;
}

// Test names may hold only letters, digits and underscores, so "open fails" becomes "open_fails".
// The results must stay distinct within the suite. The cast is needed because isalnum is undefined
// for negative char values.
std::string CaseName(const ::testing::TestParamInfo<OneConverterCase>& param) {
    std::string name = param.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

class OneConverterScan : public ScanDevicesTest,
                         public ::testing::WithParamInterface<OneConverterCase> {};

TEST_P(OneConverterScan, RowStepsAndMessagesAreExact) {
    const OneConverterCase& c = GetParam();
    bench.AddConverter(c.converter);
    Scan();

    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_THAT(view.rows[0], ElementsAreArray(c.expectedRow));
    EXPECT_THAT(view.devicePositions, ElementsAreArray(c.expectedDevicePositions));
    EXPECT_THAT(view.messageBoxes, ElementsAreArray(c.expectedBoxes));
    EXPECT_THAT(identifiers.AskedPorts(), ElementsAreArray(c.expectedIdentifiedPorts));
    // With a single converter the overall bar runs from 0 to 1 in each case, whatever fails: a row
    // that could not be read counts as complete too.
    EXPECT_THAT(view.totalRanges, ElementsAre(std::make_pair(0, 1)));
    EXPECT_THAT(view.deviceRanges, ElementsAre(c.expectedDeviceRange));
    EXPECT_THAT(view.totalPositions, ElementsAre(0, 1));
    EXPECT_EQ(view.misplacedWrites, 0);
    // This must hold for the failing cases as well: a failed read is still followed by a close,
    // and a close that reports an error is not repeated.
    ExpectConvertersReleased();
}

// A failed open or COM port query leaves only an "x" in the port column, while a failed read or
// close shows a box. "Kein Port gefunden" is kept for a query that succeeded without finding a
// port. A failed close does not stop the identification of port 12. The serial number literal is
// split after \xFC because a hex escape takes every hex digit that follows, so the "1" would
// otherwise become part of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OneConverterScan,
    ::testing::Values(
        OneConverterCase{"complete",
                         Converter("FT4XK2PQ", "FT232R USB UART", 5),
                         {L"0 Port: 5", L"0", L"FT232R USB UART", L"", L"FT4XK2PQ"},
                         kOnePortIdentified,
                         kOnePortRange,
                         {},
                         {Com(5)}},
        OneConverterCase{"open fails",
                         Converter("FT4XK2PQ", "FT232R USB UART", 5, {ConverterOperation::Open}),
                         {L"0 Port: x", L"", L"", L"", L""},
                         kNothingToIdentify,
                         kNothingRange,
                         {},
                         {}},
        OneConverterCase{"EEPROM read fails",
                         Converter("FT4XK2PQ", "FT232R USB UART", 5, {ConverterOperation::Read}),
                         {L"0 Port: x", L"", L"", L"", L""},
                         kNothingToIdentify,
                         kNothingRange,
                         {FtError(L"Fehler bei FT_EE_Read")},
                         {}},
        OneConverterCase{"EEPROM read and close fail",
                         Converter("FT4XK2PQ", "FT232R USB UART", 5,
                                   {ConverterOperation::Read, ConverterOperation::Close}),
                         {L"0 Port: x", L"", L"", L"", L""},
                         kNothingToIdentify,
                         kNothingRange,
                         {FtError(L"Fehler bei FT_EE_Read"), FtError(L"Fehler bei FT_Close")},
                         {}},
        OneConverterCase{"COM port query fails",
                         Converter("FT4XK2PQ", "FT232R USB UART", 5, {ConverterOperation::ComPort}),
                         {L"0 Port: x", L"0", L"FT232R USB UART", L"", L"FT4XK2PQ"},
                         kNothingToIdentify,
                         kNothingRange,
                         {},
                         {}},
        OneConverterCase{"no COM port",
                         Converter("FT4XK2PQ", "FT232R USB UART", std::nullopt),
                         {L"Kein Port gefunden", L"0", L"FT232R USB UART", L"", L"FT4XK2PQ"},
                         kNothingToIdentify,
                         kNothingRange,
                         {},
                         {}},
        OneConverterCase{"close fails",
                         Converter("FT4XK2PQ", "FT232R USB UART", 12, {ConverterOperation::Close}),
                         {L"0 Port: 12", L"0", L"FT232R USB UART", L"", L"FT4XK2PQ"},
                         kOnePortIdentified,
                         kOnePortRange,
                         {FtError(L"Fehler bei FT_Close")},
                         {Com(12)}},
        OneConverterCase{"umlauts in the EEPROM",
                         Converter("QV00\xFC"
                                   "1",
                                   "Ger\xE4t f\xFCr Tests", 3),
                         {L"0 Port: 3", L"0", L"Gerät für Tests", L"", L"QV00ü1"},
                         kOnePortIdentified,
                         kOnePortRange,
                         {},
                         {Com(3)}}),
    CaseName);

TEST_F(ScanDevicesTest, OverallBarCountsCompleteRowsAndEndsWithTheLast) {
    bench.AddConverter(Converter("A0000001", "Eins", 4));
    bench.AddConverter(Converter("A0000002", "Zwei", 6, {ConverterOperation::Read}));
    bench.AddConverter(Converter("A0000003", "Drei", std::nullopt));
    Scan();

    EXPECT_THAT(view.totalRanges, ElementsAre(std::make_pair(0, 3)));
    // Rows 1 and 2 are complete after the library's phase, row 0 once its port is identified.
    EXPECT_THAT(view.totalPositions, ElementsAre(0, 1, 2, 3));
    // Only row 0 has a known port, so the device bar covers one port's four attempts although
    // three converters were scanned.
    EXPECT_THAT(view.devicePositions, ElementsAreArray(kOnePortIdentified));
    EXPECT_THAT(view.rows,
                ElementsAre(ElementsAre(L"0 Port: 4", L"0", L"Eins", L"", L"A0000001"),
                            ElementsAre(L"1 Port: x", L"", L"", L"", L""),
                            ElementsAre(L"Kein Port gefunden", L"0", L"Drei", L"", L"A0000003")));
    EXPECT_THAT(view.messageBoxes, ElementsAre(FtError(L"Fehler bei FT_EE_Read")));
    // The pause applies to each converter, including the one whose read fails.
    EXPECT_THAT(view.sleeps, ElementsAre(50u, 50u, 50u));
    ExpectConvertersReleased();
}

TEST_F(ScanDevicesTest, EachConverterPausesBeforeItsRowIsInserted) {
    bench.AddConverter(Converter("A0000001", "Eins", 4));
    bench.AddConverter(Converter("A0000002", "Zwei", 5));
    Scan();
    std::vector<std::string> pauseAndInsert;
    for (const std::string& call : view.calls) {
        // Keeps just the two kinds of call whose order matters here; texts and bar movements
        // between them are checked elsewhere.
        if (call.starts_with("sleep") || call.starts_with("insert")) pauseAndInsert.push_back(call);
    }
    EXPECT_THAT(pauseAndInsert, ElementsAre("sleep 50", "insert 0", "sleep 50", "insert 1"));
}

TEST_F(ScanDevicesTest, ConverterIsClosedBeforeIdentificationTalksToItsPort) {
    bench.AddConverter(Converter("A0000001", "Eins", 7));
    bench.AddConverter(Converter("A0000002", "Zwei", 8));
    // The two ports may be identified at the same time, so the callback writes to atomics.
    std::atomic<std::size_t> mostOpenWhileIdentifying{0};
    std::atomic<int> openCountsWhileIdentifying{0};
    identifiers.onIdentify = [&](const PortName&) {
        mostOpenWhileIdentifying = std::max(mostOpenWhileIdentifying.load(), bench.OpenHandles());
        openCountsWhileIdentifying = bench.OpenCount(0) + bench.OpenCount(1);
    };
    Scan();
    EXPECT_EQ(mostOpenWhileIdentifying.load(), 0u);
    // Identification begins once the library is done with every converter.
    EXPECT_EQ(openCountsWhileIdentifying.load(), 2);
}

TEST_F(ScanDevicesTest, LibraryPhaseFillsEveryRowBeforeAnyPortIsIdentified) {
    bench.AddConverter(Converter("A0000001", "Eins", 4));
    bench.AddConverter(Converter("A0000002", "Zwei", 5));
    // The types are looked up by port, not by row; a port without an entry here is answered with
    // type 0.
    identifiers.typesByPort = {{Com(4), kDeviceTypeRadioStick}, {Com(5), kDeviceTypeConfigTool}};
    Scan();
    // The two identifications may end in either order; everything before them is fixed.
    ASSERT_EQ(view.calls.size(), 23u);
    // A text call names row and column: "text 0 4" is row 0's serial number, followed by its
    // description in column 2 and its port in column 0.
    EXPECT_THAT(std::vector<std::string>(view.calls.begin(), view.calls.begin() + 15),
                ElementsAre("delete all", "total range", "total 0", "device 0", "sleep 50",
                            "insert 0", "text 0 4", "text 0 2", "text 0 0", "sleep 50", "insert 1",
                            "text 1 4", "text 1 2", "text 1 0", "device range"));
    // Each port owns four steps of the device bar, so the first to end brings it to 4 and the
    // second to 8, whichever port that is.
    EXPECT_THAT(view.devicePositions, ElementsAre(0, 4, 8));
    EXPECT_THAT(view.totalPositions, ElementsAre(0, 1, 2));
    EXPECT_THAT(
        view.rows,
        ElementsAre(ElementsAre(L"0 Port: 4", L"1", L"Eins", L"Norvalt USB-Stick", L"A0000001"),
                    ElementsAre(L"1 Port: 5", L"4", L"Zwei", L"KP-Einrichter", L"A0000002")));
}

TEST_F(ScanDevicesTest, TwoRowsWithOnePortAreIdentifiedOnceAndBothShowTheResult) {
    bench.AddConverter(Converter("A0000001", "Eins", 6));
    bench.AddConverter(Converter("A0000002", "Zwei", 9));
    bench.AddConverter(Converter("A0000003", "Drei", 6));
    identifiers.typesByPort[Com(6)] = kDeviceTypeHandUnit;
    Scan();
    // Port 6 appears in rows 0 and 2 but is asked once, and its single answer fills both rows.
    EXPECT_THAT(identifiers.AskedPorts(), ElementsAre(Com(6), Com(9)));
    EXPECT_THAT(
        view.rows,
        ElementsAre(ElementsAre(L"0 Port: 6", L"3", L"Eins", L"Norvalt Tastkonsole", L"A0000001"),
                    ElementsAre(L"1 Port: 9", L"0", L"Zwei", L"", L"A0000002"),
                    ElementsAre(L"2 Port: 6", L"3", L"Drei", L"Norvalt Tastkonsole", L"A0000003")));
    // Two ports to identify; three rows complete.
    EXPECT_THAT(view.deviceRanges, ElementsAre(std::make_pair(0, 8)));
    EXPECT_EQ(view.devicePositions.back(), 8);
    EXPECT_THAT(view.totalPositions, ElementsAre(0, 1, 2, 3));
    ExpectConvertersReleased();
}

TEST_F(ScanDevicesTest, DeviceBarCountsEachEndedAttemptAndFillsAPortsShareWhenItIsDone) {
    bench.AddConverter(Converter("A0000001", "Eins", 4));
    // The port ends after two of its four possible attempts: the bar goes to 1 and 2 as they are
    // reported, then jumps to 4 to fill the port's share.
    identifiers.attemptsReported = 2;
    identifiers.typesByPort[Com(4)] = kDeviceTypeHandUnit;
    Scan();
    EXPECT_THAT(view.devicePositions, ElementsAre(0, 1, 2, 4));
    EXPECT_THAT(view.deviceRanges, ElementsAre(std::make_pair(0, 4)));
}

// A type number from identification with the texts expected for it in the type and required
// description columns.
struct IdentifiedCase {
    std::uint32_t type;
    const wchar_t* typeText;
    const wchar_t* requiredDescription;
};

class IdentifiedScan : public ScanDevicesTest,
                       public ::testing::WithParamInterface<IdentifiedCase> {};

TEST_P(IdentifiedScan, TypeAndRequiredDescriptionFollowTheTable) {
    bench.AddConverter(Converter("QV123456", "FT232R USB UART", 9));
    identifiers.typesByPort[Com(9)] = GetParam().type;
    Scan();
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0][kColumnType], GetParam().typeText);
    EXPECT_EQ(view.rows[0][kColumnRequiredDescription], GetParam().requiredDescription);
    // The port's share of the bar is filled for unknown types too, since it depends on the
    // identification having ended and not on its answer.
    EXPECT_THAT(view.devicePositions, ElementsAreArray(kOnePortIdentified));
}

// Types 2 and 0xFFFFFFFF have no required description, so that column stays empty. The type is
// shown as a signed 32-bit number, which turns 0xFFFFFFFF into -1.
INSTANTIATE_TEST_SUITE_P(Types, IdentifiedScan,
                         ::testing::Values(IdentifiedCase{1, L"1", L"Norvalt USB-Stick"},
                                           IdentifiedCase{3, L"3", L"Norvalt Tastkonsole"},
                                           IdentifiedCase{4, L"4", L"KP-Einrichter"},
                                           IdentifiedCase{2, L"2", L""},
                                           IdentifiedCase{0xFFFFFFFFu, L"-1", L""}));

TEST_F(ScanDevicesTest, UnidentifiedConverterAfterAnIdentifiedOneShowsTypeZero) {
    bench.AddConverter(Converter("QV000001", "Norvalt Tastkonsole", 3));
    bench.AddConverter(Converter("FT000002", "FT232R USB UART", 8));
    // Port 8 gets no entry. Its row must show 0 and an empty text, not the values of the row
    // identified before it.
    identifiers.typesByPort[Com(3)] = kDeviceTypeHandUnit;
    Scan();
    ASSERT_EQ(view.rows.size(), 2u);
    EXPECT_EQ(view.rows[0][kColumnType], L"3");
    EXPECT_EQ(view.rows[0][kColumnRequiredDescription], L"Norvalt Tastkonsole");
    EXPECT_EQ(view.rows[1][kColumnType], L"0");
    EXPECT_EQ(view.rows[1][kColumnRequiredDescription], L"");
    EXPECT_THAT(identifiers.AskedPorts(), ElementsAre(Com(3), Com(8)));
}

// The vendor's record of a converter as a library left it (`leave` changes it), captured as the
// Windows program captures what the vendor's DLL wrote.
template <typename Leave>
FtStatus CapturedAsLeft(InMemoryConverterBench& bench, FtHandle handle, EepromRecord& record,
                        Leave leave) {
    EepromRecord held;
    const FtStatus status = bench.InMemoryConverterBench::ReadEeprom(handle, held);
    FT_PROGRAM_DATA data;
    FtProgramStrings strings;
    StoreEepromRecord(held, data, strings);
    leave(data, strings);
    if (status == FT_OK) record = CaptureEepromRecord(data, strings);
    return status;
}

// A library that fills every string buffer to its last byte, with no terminating zero.
class UnterminatedStringsLibrary : public InMemoryConverterBench {
public:
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& record) override {
        return CapturedAsLeft(*this, handle, record, [](FT_PROGRAM_DATA&, FtProgramStrings& s) {
            std::memset(s.SerialNumber, 'S', FtProgramStrings::kSerialNumberSize + 1);
            std::memset(s.Description, 'D', FtProgramStrings::kDescriptionSize + 1);
            std::memset(s.Manufacturer, 'M', FtProgramStrings::kManufacturerSize + 1);
            std::memset(s.ManufacturerId, 'I', FtProgramStrings::kManufacturerIdSize + 1);
        });
    }
};

TEST_F(ScanDevicesTest, UnterminatedStringsEndAtTheBufferEnd) {
    UnterminatedStringsLibrary library;
    library.AddConverter(Converter("A", "B", 5));
    RunDeviceScan({view, &library, codec, identifiers});
    ASSERT_EQ(view.rows.size(), 1u);
    // Exactly 16 and 64 characters: the scan has to stop at the size of the buffer, as there is no
    // zero to stop at.
    EXPECT_EQ(view.rows[0][kColumnSerial], std::wstring(16, L'S'));
    EXPECT_EQ(view.rows[0][kColumnDescription], std::wstring(64, L'D'));
}

// A library that points the record's string fields at storage of its own.
class RedirectingLibrary : public InMemoryConverterBench {
public:
    FtStatus ReadEeprom(FtHandle handle, EepromRecord& record) override {
        return CapturedAsLeft(*this, handle, record,
                              [this](FT_PROGRAM_DATA& data, FtProgramStrings&) {
                                  data.Description = foreign;
                                  data.SerialNumber = foreign;
                              });
    }
    char foreign[4] = {'X', 'Y', 'Z', 'W'};
};

TEST_F(ScanDevicesTest, TextsComeFromTheScansOwnBuffersNotFromRedirectedPointers) {
    RedirectingLibrary library;
    library.AddConverter(Converter("SER1", "Beschreibung", 5));
    RunDeviceScan({view, &library, codec, identifiers});
    ASSERT_EQ(view.rows.size(), 1u);
    EXPECT_EQ(view.rows[0][kColumnSerial], L"SER1");
    EXPECT_EQ(view.rows[0][kColumnDescription], L"Beschreibung");
}

TEST_F(ScanDevicesTest, ScanningTwiceGivesTheSameRows) {
    bench.AddConverter(Converter("A0000001", "Eins", 4));
    bench.AddConverter(Converter("A0000002", "Zwei", std::nullopt));
    Scan();
    // A copy, because the second scan empties and refills view.rows.
    const auto firstRows = view.rows;
    Scan();
    EXPECT_EQ(view.deleteAllCount, 2);
    EXPECT_EQ(view.rows, firstRows);
    EXPECT_EQ(view.rows.size(), 2u);
    ExpectConvertersReleased();
}

TEST_F(ScanDevicesTest, CloseRequestStopsBeforeTheNextConverterAfterFinishingTheCurrent) {
    bench.AddConverter(Converter("A0000001", "Eins", 4));
    bench.AddConverter(Converter("A0000002", "Zwei", 5));
    bench.AddConverter(Converter("A0000003", "Drei", 6));
    // The user closes the dialog while the first converter is open.
    view.onItemText = [this](int row, int column) {
        // The serial number is the first text written after a row is inserted, so the request
        // arrives in the middle of the first converter's turn.
        if (row == 0 && column == kColumnSerial) view.closeRequested = true;
    };
    Scan();
    ASSERT_EQ(view.rows.size(), 1u);
    // Description and port were written after the request, because the converter in progress is
    // finished; the type stays empty because identification never starts.
    EXPECT_THAT(view.rows[0], ElementsAre(L"0 Port: 4", L"", L"Eins", L"", L"A0000001"));
    EXPECT_EQ(bench.OpenCount(1), 0);
    // Nothing is identified once the user has asked to close.
    EXPECT_THAT(identifiers.AskedPorts(), IsEmpty());
    // Just the initial reset: the bar gets no further position when identification is skipped.
    EXPECT_THAT(view.devicePositions, ElementsAre(0));
    ExpectConvertersReleased();
}

// A view whose close request can come from another thread, as the dialog's does.
class ClosableView : public RecordingView {
public:
    // Either source counts: the atomic, which another thread may set, or the base class's own
    // flag.
    bool CloseRequested() override { return closing.load() || RecordingView::CloseRequested(); }
    std::atomic<bool> closing{false};
};

TEST_F(ScanDevicesTest, CloseDuringIdentificationAbortsItAndLeavesItsRowsIncomplete) {
    bench.AddConverter(Converter("A0000001", "Eins", 4));
    bench.AddConverter(Converter("A0000002", "Zwei", 5));
    ClosableView closable;
    // Identification of port 5 waits for its abort, so the scan has to notice the close request
    // while identifications are still running and pass it on.
    identifiers.waitForAbortOn = {Com(5)};
    identifiers.onIdentify = [&closable](const PortName& port) {
        if (port == Com(5)) closable.closing = true;
    };
    RunDeviceScan({closable, &bench, codec, identifiers});
    EXPECT_THAT(identifiers.AskedPorts(), ElementsAre(Com(4), Com(5)));
    EXPECT_EQ(identifiers.AbortedWhileWaiting(), 1);
    ASSERT_EQ(closable.rows.size(), 2u);
    // Row 0 is not checked, since port 4 may or may not have ended before the abort.
    EXPECT_EQ(closable.rows[1][kColumnType], L"") << "an aborted identification shows nothing";
    EXPECT_NE(closable.totalPositions.back(), 2);
    // The shared release check looks at the fixture's own view, which this scan does not use, so
    // the checks are written out here.
    EXPECT_EQ(closable.callsFromOtherThreads, 0);
    EXPECT_EQ(bench.OpenHandles(), 0u);
}

// The list's port column: a COM port's text exactly as ever, a device path by its name.
TEST(PortColumn, ATextForEachPort) {
    // A port named "com7" gives the same text as number 7, in digits only, while a device path is
    // shown whole after the row's index.
    const struct {
        std::uint32_t index;
        PortName port;
        const wchar_t* text;
    } cases[] = {
        {0, Com(7), L"0 Port: 7"},
        {12, Com(1), L"12 Port: 1"},
        {3, Com(999999999), L"3 Port: 999999999"},
        {0, NamedPort("com7"), L"0 Port: 7"},
        {1, NamedPort("/dev/ttyUSB0"), L"1 Port: /dev/ttyUSB0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port.Text());
        EXPECT_EQ(PortText(c.index, c.port), c.text);
    }
}

// The order of what one converter's turn shows, call by call: serial before description, the
// required description before the type, the message box before anything else moves, the bars
// only forward.
TEST_F(ScanDevicesTest, OneTurnShowsItsStepsInOrder) {
    bench.AddConverter(Converter("FT4XK2PQ", "FT232R USB UART", 5));
    Scan();
    EXPECT_THAT(view.calls,
                ElementsAre("delete all", "total range", "total 0", "device 0", "sleep 50",
                            "insert 0", "text 0 4", "text 0 2", "text 0 0", "device range",
                            "device 4", "text 0 3", "text 0 1", "total 1"));
}

TEST_F(ScanDevicesTest, FailedReadShowsItsBoxAndMovesNothingElse) {
    bench.AddConverter(Converter("FT4XK2PQ", "FT232R USB UART", 5));
    // Sets the same failure as listing it in the Converter call, here on the converter already
    // added at index 0.
    bench.SetFailure(0, ConverterOperation::Read, true);
    Scan();
    // No text call follows the insertion, so the port text "0 Port: x" of a failed row comes with
    // the insertion itself. The box comes before the row counts as complete, and with nothing to
    // identify the device bar goes to 1 of 1.
    EXPECT_THAT(view.calls,
                ElementsAre("delete all", "total range", "total 0", "device 0", "sleep 50",
                            "insert 0", "box", "total 1", "device range", "device 1"));
    EXPECT_EQ(bench.CloseCount(0), 1);
}

}  // namespace
