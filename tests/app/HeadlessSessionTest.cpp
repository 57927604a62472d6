// A front-end with no view at all drives the application session through a scan, a rewrite, a
// restore and a stop: everything a front-end needs comes back typed from the session.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <string>

#include "AnsiCodec.h"
#include "ApplicationSession.h"
#include "DeviceIdentification.h"
#include "GatedConverterBench.h"
#include "MemoryJournal.h"
#include "ScriptedIdentifier.h"
#include "TestConverter.h"

using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace {

class HeadlessSessionTest : public ::testing::Test {
protected:
    HeadlessSessionTest() {
        ConverterState first = Converter("FT4A1B2C", "FT232R USB UART", 3);
        first.chipId = 0x10A1B2C3;
        ConverterState second = Converter("FT4D5E6F", "FT232R USB UART", 4);
        second.chipId = 0x20D4E5F6;
        bench.AddConverter(first);
        bench.AddConverter(second);
        identifiers.typesByPort = {{Com(3), kDeviceTypeRadioStick}, {Com(4), kDeviceTypeHandUnit}};
    }

    GatedConverterBench bench;
    FixedLibrarySource source{&bench};
    ScriptedIdentifiers identifiers;
    CLatin1Codec codec;
    MemoryJournal journal;
    CApplicationSession session{{source, identifiers, codec, journal.journal}};
};

TEST_F(HeadlessSessionTest, ScanRewriteAndRestoreComeBackTyped) {
    ASSERT_TRUE(session.TryClaim());
    EXPECT_FALSE(session.TryClaim()) << "one workflow at a time";
    const ScanResult scan = session.Scan(nullptr);
    ASSERT_THAT(scan.converters, SizeIs(2));
    EXPECT_EQ(scan.converters[0].typeCode, kDeviceTypeRadioStick);
    EXPECT_EQ(scan.converters[1].typeCode, kDeviceTypeHandUnit);
    EXPECT_EQ(scan.converters[1].kindSource, KindSource::Identified);
    EXPECT_EQ(scan.converters[1].port, Com(4));
    EXPECT_EQ(SerialNumberOf(scan.converters[1], codec), L"FT4D5E6F");
    const EepromRecord before = *scan.converters[1].record;

    const WriteRunResult rewrite = session.Rewrite(nullptr);
    ASSERT_THAT(rewrite.converters, SizeIs(2));
    for (const ConverterWriteResult& written : rewrite.converters)
        EXPECT_EQ(written.outcome, WriteOutcome::WrittenAndChecked) << written.row;
    const ScannedConverter& rewritten = session.LastScan().converters.at(1);
    EXPECT_EQ(rewritten.record->description, RequiredDescription(kDeviceTypeHandUnit));
    const std::wstring serialNow = SerialNumberOf(rewritten, codec);
    EXPECT_NE(serialNow, L"FT4D5E6F");
    session.Release();

    // The offer a right-click would find, and the restore of the journal's entry for that row.
    ASSERT_TRUE(session.Idle());
    const std::optional<RestoreOffer> offer = session.OfferFor(1, serialNow);
    ASSERT_TRUE(offer.has_value());
    ASSERT_TRUE(offer->choice.undone.has_value());
    EXPECT_FALSE(session.OfferFor(1, L"FT4D5E6F").has_value()) << "the row shows another serial";
    const EntryRestore restore = session.RestoreOfEntry(offer->choice.undone->entry);
    EXPECT_EQ(restore.request.row, std::optional<int>(1));
    EXPECT_FALSE(restore.chipNotListed.has_value());

    ASSERT_TRUE(session.TryClaim());
    session.PrepareRestore(restore.request);
    const WriteRunResult undone = session.RestorePrepared(nullptr);
    session.Release();
    ASSERT_THAT(undone.converters, SizeIs(1));
    EXPECT_EQ(undone.converters[0].outcome, WriteOutcome::WrittenAndChecked);
    EXPECT_THAT(undone.converters[0].messages, IsEmpty());
    const ScannedConverter& restored = session.LastScan().converters.at(1);
    EXPECT_EQ(restored.record->serialNumber, before.serialNumber);
    EXPECT_EQ(restored.record->description, before.description);
    EXPECT_TRUE(DifferingFields(before, *restored.record).empty());
    // The restore asked no device: the kind is the scan before's for the same chip.
    EXPECT_EQ(restored.kindSource, KindSource::LastScan);
    EXPECT_EQ(restored.typeCode, kDeviceTypeHandUnit);
    EXPECT_THAT(journal.Records(), SizeIs(3));
}

TEST_F(HeadlessSessionTest, AStopWhileBusyEndsTheScanBeforeItsNextConverterAndStartsNoOther) {
    ASSERT_TRUE(session.TryClaim());
    bench.CloseGate(GatedConverterBench::Gate::EepromRead);
    std::future<ScanResult> running =
        std::async(std::launch::async, [this] { return session.Scan(nullptr); });
    ASSERT_TRUE(bench.WaitForWaiter());
    // The scan holds the first converter: the front-end may not end yet.
    EXPECT_FALSE(session.RequestClose());
    EXPECT_FALSE(session.Idle());
    bench.OpenGate();
    const ScanResult scan = running.get();
    EXPECT_TRUE(scan.stopped);
    ASSERT_THAT(scan.converters, SizeIs(1)) << "the converter in hand is finished, no other begun";
    EXPECT_TRUE(scan.converters[0].record.has_value());
    EXPECT_EQ(bench.OpenCount(0), bench.CloseCount(0));
    EXPECT_EQ(bench.OpenCount(1), 0);
    EXPECT_THAT(identifiers.AskedPorts(), IsEmpty());
    session.Release();
    EXPECT_FALSE(session.TryClaim()) << "a closing session starts nothing";
    EXPECT_TRUE(session.RequestClose()) << "nothing runs: the front-end may end";
}

}  // namespace
