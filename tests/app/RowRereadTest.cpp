// After a write only what it touched is read again: a restore asks no device and opens no other
// converter, its row's kind kept from the scan before or taken from the journal; a rewrite of
// some converters identifies only theirs; a bench that changed in between is listed whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "DescriptorRewrite.h"
#include "DeviceListCells.h"
#include "DeviceScan.h"
#include "InMemoryConverterBench.h"
#include "MemoryJournal.h"
#include "RecordRestore.h"
#include "RecordingView.h"
#include "RowReread.h"
#include "ScriptedIdentifier.h"
#include "TestConverter.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

class RowRereadTest : public ::testing::Test {
protected:
    RowRereadTest() {
        identifiers.typesByPort = {{Com(1), kDeviceTypeRadioStick},
                                   {Com(2), kDeviceTypeHandUnit},
                                   {Com(3), kDeviceTypeConfigTool}};
        const char* serials[] = {"FT1A2B3C", "FT4D5E6F", "FT7G8H9J"};
        for (int i = 0; i < 3; ++i) {
            ConverterState converter = Converter(serials[i], "FT232R USB UART", i + 1);
            converter.chipId = 0x11110000u + static_cast<std::uint32_t>(i);
            bench.AddConverter(converter);
        }
        original = bench.Converter(1);
    }

    WorkflowServices Services() { return {view, &bench, codec, identifiers}; }

    // Every converter rewritten into its maker's form; the rewrite's closing scan.
    ScanResult RewriteAll() {
        const WriteRunResult rewrite =
            RunDescriptorRewrite(Services(), journal.journal, RunDeviceScan(Services()));
        EXPECT_EQ(rewrite.converters.at(1).outcome, WriteOutcome::WrittenAndChecked);
        return rewrite.closingScan;
    }

    std::vector<int> Opens() const {
        return {bench.OpenCount(0), bench.OpenCount(1), bench.OpenCount(2)};
    }

    InMemoryConverterBench bench;
    RecordingView view;
    CLatin1Codec codec;
    // A converter's row as the list shows it.
    RecordingView::Row Cells(const ScannedConverter& scanned) const {
        const ListRow row = DeviceListRow(scanned, codec);
        return RecordingView::Row(row.begin(), row.end());
    }
    ScriptedIdentifiers identifiers;
    MemoryJournal journal;
    ConverterState original;
};

TEST_F(RowRereadTest, RestoreReadsAgainOnlyItsConverterAndKeepsTheKindOfTheScanBefore) {
    const ScanResult before = RewriteAll();
    const std::size_t asked = identifiers.AskedPorts().size();
    const std::vector<int> opens = Opens();

    const WriteRunResult run = RunRecordRestore(Services(), journal.journal, before,
                                                RestoreRequest{L"QV4D5E6F", {}, false, {}});

    ASSERT_EQ(run.converters.at(0).outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_EQ(std::memcmp(&bench.Converter(1).eeprom, &original.eeprom, sizeof(FT_PROGRAM_DATA)),
              0);
    EXPECT_THAT(identifiers.AskedPorts(), SizeIs(asked));
    // The write's open and the read after it; no other converter opened.
    EXPECT_THAT(Opens(), ElementsAre(opens[0], opens[1] + 2, opens[2]));
    const ScanResult& after = run.closingScan;
    ASSERT_THAT(after.converters, SizeIs(3));
    const ScannedConverter& restored = after.converters[1];
    EXPECT_EQ(restored.kindSource, KindSource::LastScan);
    EXPECT_EQ(restored.typeCode, kDeviceTypeHandUnit);
    EXPECT_EQ(Cells(restored), (RecordingView::Row{L"1 Port: 2", L"3", L"FT232R USB UART",
                                                   L"Norvalt Tastkonsole", L"FT4D5E6F"}));
    EXPECT_TRUE(restored.attempts.empty());
    for (const std::size_t kept : {0u, 2u}) {
        EXPECT_EQ(Cells(after.converters[kept]), Cells(before.converters[kept])) << kept;
        EXPECT_EQ(after.converters[kept].typeCode, before.converters[kept].typeCode) << kept;
        // Not asked again: its kind is the scan before's, and no attempt is this scan's.
        EXPECT_EQ(after.converters[kept].kindSource, KindSource::LastScan) << kept;
        EXPECT_THAT(after.converters[kept].attempts, IsEmpty()) << kept;
    }
    // The list shows every row, the kept ones as before.
    ASSERT_THAT(view.rows, SizeIs(3));
    for (std::size_t row = 0; row < 3; ++row)
        EXPECT_EQ(view.rows[row], Cells(after.converters[row])) << row;
    EXPECT_EQ(view.misplacedWrites, 0);
}

TEST_F(RowRereadTest, RestoreAfterAListingTakesTheKindTheJournalEntryRecorded) {
    RewriteAll();
    const ScanResult listing = RunDeviceScan(Services(), IdentifyNone);
    const std::size_t asked = identifiers.AskedPorts().size();
    ASSERT_EQ(listing.converters.at(1).kindSource, KindSource::NotAsked);
    EXPECT_EQ(Cells(listing.converters[1])[kColumnType], L"");

    const WriteRunResult run = RunRecordRestore(Services(), journal.journal, listing,
                                                RestoreRequest{L"QV4D5E6F", {}, false, {}});

    ASSERT_EQ(run.converters.at(0).outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_THAT(identifiers.AskedPorts(), SizeIs(asked));
    const ScannedConverter& restored = run.closingScan.converters.at(1);
    EXPECT_EQ(restored.kindSource, KindSource::Journal);
    EXPECT_EQ(restored.typeCode, kDeviceTypeHandUnit);
    EXPECT_EQ(Cells(restored)[kColumnRequiredDescription], L"Norvalt Tastkonsole");
    EXPECT_EQ(run.closingScan.converters[0].kindSource, KindSource::NotAsked);
}

TEST_F(RowRereadTest, AConverterPluggedInMeanwhileListsEveryConverterAgainAskingNoDevice) {
    const ScanResult before = RewriteAll();
    ConverterState added = Converter("FTK2L3M4", "FT232R USB UART", 4);
    added.chipId = 0x11110009u;
    bench.AddConverter(added);
    const std::size_t asked = identifiers.AskedPorts().size();

    const WriteRunResult run = RunRecordRestore(Services(), journal.journal, before,
                                                RestoreRequest{L"QV4D5E6F", {}, false, {}});

    ASSERT_EQ(run.converters.at(0).outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_THAT(identifiers.AskedPorts(), SizeIs(asked));
    const ScanResult& after = run.closingScan;
    ASSERT_THAT(after.converters, SizeIs(4));
    EXPECT_EQ(Cells(after.converters[1])[kColumnSerial], L"FT4D5E6F");
    // Known by their chips, the converters listed before keep their kinds; the new one has none.
    EXPECT_EQ(after.converters[0].typeCode, kDeviceTypeRadioStick);
    EXPECT_EQ(after.converters[1].typeCode, kDeviceTypeHandUnit);
    EXPECT_EQ(after.converters[1].kindSource, KindSource::LastScan);
    EXPECT_EQ(after.converters[3].kindSource, KindSource::NotAsked);
}

TEST_F(RowRereadTest, AChipThatIsNoLongerTheOneReadBeforeKeepsNoKind) {
    const ScanResult before = RewriteAll();
    ScanResult stale = before;
    stale.converters[1].chipId = 0x22220000u;

    const ScanResult after = RereadRows(Services(), stale, {{1, false, kDeviceTypeNone}});

    EXPECT_EQ(after.converters.at(1).kindSource, KindSource::NotAsked);
    EXPECT_EQ(Cells(after.converters[1])[kColumnType], L"");
    EXPECT_EQ(after.converters[1].chipId, 0x11110001u);
}

TEST_F(RowRereadTest, ARowKeptFromTheScanBeforeShowsItsMessagesNoMoreThanOnce) {
    bench.SetFailure(2, ConverterOperation::Read, true);
    const ScanResult before = RunDeviceScan(Services());
    ASSERT_THAT(before.converters.at(2).messages, SizeIs(1));
    const std::size_t boxes = view.messageBoxes.size();

    const ScanResult after = RereadRows(Services(), before, {{0, false, kDeviceTypeNone}});

    EXPECT_THAT(after.converters.at(2).messages, IsEmpty());
    EXPECT_EQ(view.messageBoxes.size(), boxes);
    EXPECT_TRUE(after.converters[2].failure.has_value());
    EXPECT_EQ(bench.OpenCount(2), 1);
}

TEST_F(RowRereadTest, ARewriteOfOneConverterIdentifiesOnlyItsPortBeforeAndAfter) {
    const IdentifyWhich selected = [this](const ScannedConverter& scanned) {
        return Cells(scanned)[kColumnSerial] == L"FT4D5E6F";
    };
    const ScanResult first = RunDeviceScan(Services(), selected);
    EXPECT_THAT(identifiers.AskedPorts(), ElementsAre(Com(2)));
    EXPECT_EQ(first.converters.at(0).kindSource, KindSource::NotAsked);
    EXPECT_THAT(first.converters[0].attempts, IsEmpty());

    const WriteRunResult run = RunDescriptorRewrite(Services(), journal.journal, first,
                                                    RewriteOptions{{L"FT4D5E6F"}, false});

    EXPECT_EQ(run.converters.at(1).outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_EQ(run.converters[0].leftAlone, LeftAloneReason::NotSelected);
    EXPECT_EQ(bench.ProgramCount(0), 0);
    EXPECT_THAT(identifiers.AskedPorts(), ElementsAre(Com(2), Com(2)));
    // The second time, the kind the first found is asked first.
    EXPECT_EQ(identifiers.KnownKindsAsked(),
              (std::map<PortName, std::uint32_t>{{Com(2), kDeviceTypeHandUnit}}));
    const ScannedConverter& rewritten = run.closingScan.converters.at(1);
    EXPECT_EQ(rewritten.kindSource, KindSource::Identified);
    EXPECT_EQ(Cells(rewritten)[kColumnSerial], L"QV4D5E6F");
    EXPECT_EQ(Cells(rewritten)[kColumnDescription], L"Norvalt Tastkonsole");
    EXPECT_EQ(run.closingScan.converters[2].kindSource, KindSource::NotAsked);
}

}  // namespace
