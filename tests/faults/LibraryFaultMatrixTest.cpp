// The fault matrix of the converter library: each operation failing in turn for the middle one
// of three converters, through the automatic scan, "QV setzen" and its new scan. The devices
// answer on the fake port (virtual time), so each row runs the whole flow in milliseconds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AnsiCodec.h"
#include "DescriptorRewrite.h"
#include "DeviceScan.h"
#include "FaultCheck.h"
#include "InMemoryConverterBench.h"
#include "KeptLinkIdentifiers.h"
#include "LinkFixture.h"
#include "MemoryJournal.h"
#include "RecordingView.h"
#include "TestConverter.h"

using ::testing::ElementsAreArray;

namespace {

using Row = RecordingView::Row;

struct LibraryFaultRow {
    const char* name;
    // Empty when no single operation fails, as in the rows NothingFails and DeviceCount.
    std::optional<ConverterOperation> failing;  // for converter 1, the whole run long
    bool deviceCountFails;
    std::vector<Row> listAfter;  // after "QV setzen" and its new scan
    std::vector<std::wstring> boxes;
    std::vector<bool> rewritten;  // per converter: maker's form, else exactly as before
};

// GoogleTest finds this overload by argument lookup and prints the row's name in its messages
// instead of a dump of the struct.
void PrintTo(const LibraryFaultRow& row, std::ostream* os) {
    *os << row.name;
}

// The cells are list index with COM port, identified type, present description, required
// description and serial number. After a successful rewrite the two descriptions are equal.
const Row kStickDone{L"0 Port: 3", L"1", L"Norvalt USB-Stick", L"Norvalt USB-Stick", L"QV000001"};
const Row kToolDone{L"2 Port: 5", L"4", L"KP-Einrichter", L"KP-Einrichter", L"QV000003"};
const Row kUnitDone{L"1 Port: 4", L"3", L"Norvalt Tastkonsole", L"Norvalt Tastkonsole",
                    L"QV000002"};
// A converter that could not be opened or read keeps its place in the list, so the tool behind it
// still has index 2.
const Row kUnitUnread{L"1 Port: x", L"", L"", L"", L""};

class LibraryFaultMatrix : public ::testing::TestWithParam<LibraryFaultRow> {
protected:
    // Converters 0, 1 and 2 sit on ports 3, 4 and 5, and each port is given the answer to one kind
    // of probe: stick, hand-held unit, configuration tool. Converter 1 starts with a description
    // of its own, so a row that leaves it untouched shows "USB Serial Port".
    LibraryFaultMatrix() {
        bench.AddConverter(Converter("FT000001", "FT232R USB UART", 3));
        bench.AddConverter(Converter("FT000002", "USB Serial Port", 4));
        bench.AddConverter(Converter("FT000003", "FT232R USB UART", 5));
        Respond(ports.AddPort(3), {{StickFrame(0x01, 2), {Chunk(StickFrame(0x81, 2))}}});
        Respond(ports.AddPort(4), {{{0x01, 0x00, 0x01, 0x90}, {Chunk(TKWire(0x02, {}))}}});
        Respond(ports.AddPort(5), {{{0x02, 0x01, 0x01, 0x01, 0x03}, {Chunk(KPEWire(0x81, {}))}}});
    }

    // Every opening of a port ended with the farewell frame before its close.
    void ExpectEveryOpeningSaidGoodbye() const {
        std::map<std::wstring, Bytes> sinceOpen;
        int openings = 0;
        for (const FakeEvent& e : ports.events) {
            if (e.kind == FakeEvent::Kind::Open) {
                // Starting afresh at each opening keeps a farewell sent in an earlier one from
                // passing for this one.
                sinceOpen[e.port].clear();
                ++openings;
            } else if (e.kind == FakeEvent::Kind::Write) {
                // Bytes are collected over all writes, so the check does not depend on how the
                // frame was divided among them.
                sinceOpen[e.port].insert(sinceOpen[e.port].end(), e.bytes.begin(), e.bytes.end());
            } else if (e.kind == FakeEvent::Kind::Close) {
                const Bytes& written = sinceOpen[e.port];
                // Must come before the subtraction below, which would otherwise step in front of
                // the buffer. A failure here leaves only this helper; the test body goes on with
                // its next check.
                ASSERT_GE(written.size(), 22u);
                EXPECT_EQ(Bytes(written.end() - 22, written.end()), Farewell());
                --openings;
            }
        }
        EXPECT_EQ(openings, 0) << "a port was left open";
    }

    InMemoryConverterBench bench;
    RecordingView view;
    CLatin1Codec codec;
    FakePortDriver ports;
    // Built from ports, so it has to stay declared after it: members are constructed in
    // declaration order.
    KeptLinkIdentifiers identifiers{ports};
    MemoryJournal journal;
};

TEST_P(LibraryFaultMatrix, ListMessagesAndEepromsAfterScanAndRewrite) {
    const LibraryFaultRow& row = GetParam();
    if (row.failing) bench.SetFailure(1, *row.failing, true);
    bench.SetDeviceCountFails(row.deviceCountFails);
    // The copies must be taken before the scan. The maker's form of an already rewritten converter
    // is that same state, so later copies would hide a wrong or unwanted rewrite.
    std::vector<ConverterState> before;
    for (std::size_t i = 0; i < bench.ConverterCount(); ++i) before.push_back(bench.Converter(i));

    const WorkflowServices services{view, &bench, codec, identifiers};
    const ScanResult scan = RunDeviceScan(services);
    RunDescriptorRewrite(services, journal.journal, scan);

    EXPECT_THAT(view.rows, ElementsAreArray(row.listAfter));
    // Boxes add up over the first scan, the rewrite and the new scan, while the list is compared
    // as the new scan left it. The caption is the same for every box, so the table holds only the
    // texts.
    std::vector<std::wstring> boxes;
    for (const MessageBoxRecord& box : view.messageBoxes) {
        EXPECT_EQ(box.caption, L"FT-Fehler");
        boxes.push_back(box.text);
    }
    EXPECT_THAT(boxes, ElementsAreArray(row.boxes));
    // Indexed like the converters the constructor adds; a different order there needs the same
    // change here and in each row's flags.
    const char* const required[] = {"Norvalt USB-Stick", "Norvalt Tastkonsole", "KP-Einrichter"};
    for (std::size_t i = 0; i < before.size(); ++i) {
        const ConverterState expected =
            row.rewritten[i] ? MakerFormOf(before[i], required[i]) : before[i];
        EXPECT_EQ(DifferenceBetween(expected, bench.Converter(i)), "") << "converter " << i;
        // Compared per converter because a missing close on one and a surplus close on another
        // would cancel out in a total.
        EXPECT_EQ(bench.OpenCount(i), bench.CloseCount(i)) << "converter " << i;
        // Equal contents alone would not reveal a converter programmed with its own old values. In
        // the Program row the failed attempt must not count either.
        if (!row.rewritten[i]) {
            EXPECT_EQ(bench.ProgrammedCount(i), 0) << "converter " << i;
        }
    }
    EXPECT_EQ(bench.OpenHandles(), 0u);
    EXPECT_EQ(bench.InvalidHandleCalls(), 0);
    ExpectEveryOpeningSaidGoodbye();
    EXPECT_EQ(identifiers.LinksLeftOpenOrLocked(), 0u);
}

// Except for DeviceCount, which expects an empty list and no box, every row expects converters 0
// and 2 to be finished whatever happens to converter 1. Open and Read leave the same blank row,
// but only Read reports boxes. With ComPort the EEPROM is still read, so description and serial
// number appear, yet type 0 gives no required description and nothing is rewritten. With Program
// the type 3 is found, but the old strings stay. A failing Close does not stop the rewrite.
INSTANTIATE_TEST_SUITE_P(
    Operations, LibraryFaultMatrix,
    ::testing::Values(
        LibraryFaultRow{"NothingFails",
                        std::nullopt,
                        false,
                        {kStickDone, kUnitDone, kToolDone},
                        {},
                        {true, true, true}},
        LibraryFaultRow{"DeviceCount", std::nullopt, true, {}, {}, {false, false, false}},
        LibraryFaultRow{"Open",
                        ConverterOperation::Open,
                        false,
                        {kStickDone, kUnitUnread, kToolDone},
                        {},
                        {true, false, true}},
        LibraryFaultRow{"Read",
                        ConverterOperation::Read,
                        false,
                        {kStickDone, kUnitUnread, kToolDone},
                        {L"Fehler bei FT_EE_Read", L"Fehler bei FT_EE_Read"},
                        {true, false, true}},
        LibraryFaultRow{
            "ComPort",
            ConverterOperation::ComPort,
            false,
            {kStickDone, Row{L"1 Port: x", L"0", L"USB Serial Port", L"", L"FT000002"}, kToolDone},
            {},
            {true, false, true}},
        LibraryFaultRow{
            "Program",
            ConverterOperation::Program,
            false,
            {kStickDone,
             Row{L"1 Port: 4", L"3", L"USB Serial Port", L"Norvalt Tastkonsole", L"FT000002"},
             kToolDone},
            {L"Fehler bei FT_EE_Program"},
            {true, false, true}},
        LibraryFaultRow{"Close",
                        ConverterOperation::Close,
                        false,
                        {kStickDone, kUnitDone, kToolDone},
                        // the scan, the rewrite and the new scan each report it
                        {L"Fehler bei FT_Close", L"Fehler bei FT_Close", L"Fehler bei FT_Close"},
                        {true, true, true}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
