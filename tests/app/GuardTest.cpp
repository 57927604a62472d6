// The one guard of every write, for the rewrite and the restore: a converter that is not the
// chip, or does not hold the record, that the last scan read is refused, nothing is programmed
// or journaled, and the user is told what changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DescriptorRewrite.h"
#include "DeviceScan.h"
#include "GuardCases.h"
#include "InMemoryConverterBench.h"
#include "MemoryJournal.h"
#include "RecordRestore.h"
#include "RecordingView.h"
#include "ScriptedIdentifier.h"
#include "TestConverter.h"

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::SizeIs;

namespace {

// Checks that a converter altered between a scan and a write is refused, with the parameter
// supplying the alteration and the fields the refusal should name. A test scans, applies the
// change to the bench, then runs the rewrite or restore with the older scan result, and
// ExpectRefused compares program, journal and message box counts with those from before the run.
// The change must come after the scan, or there would be nothing to notice.
class WriteGuard : public ::testing::TestWithParam<GuardCase> {
protected:
    WriteGuard() {
        identifiers.typesByPort = {{Com(3), kDeviceTypeRadioStick}};
        ConverterState converter = Converter("FT4X7Q2A", "FT232R USB UART", 3);
        converter.chipId = kGuardedChip;
        bench.AddConverter(converter);
    }

    WorkflowServices Services() { return {view, &bench, codec, identifiers}; }

    // The refused converter's result: nothing programmed, nothing new in the journal, the
    // changed fields named in its result and in the one message.
    void ExpectRefused(const WriteRunResult& run, std::size_t programsBefore,
                       std::size_t entriesBefore, std::size_t boxesBefore) {
        ASSERT_THAT(run.converters, SizeIs(1));
        const ConverterWriteResult& result = run.converters[0];
        EXPECT_EQ(result.outcome, WriteOutcome::Guard);
        EXPECT_THAT(result.differingFields, ElementsAreArray(GetParam().differingFields));
        EXPECT_EQ(static_cast<std::size_t>(bench.ProgramCount(0)), programsBefore);
        EXPECT_THAT(journal.Records(), SizeIs(entriesBefore));
        ASSERT_THAT(result.messages, SizeIs(1));
        ASSERT_EQ(view.messageBoxes.size(), boxesBefore + 1);
        EXPECT_EQ(view.messageBoxes.back().text, result.messages[0].text);
        EXPECT_EQ(view.messageBoxes.back().style, 0x40030u);
        for (const std::string& field : GetParam().differingFields)
            EXPECT_THAT(result.messages[0].text,
                        HasSubstr(std::wstring(field.begin(), field.end())));
        // No differing field means that the record matches and just the chip id was changed, so
        // the message has to give both ids: the one found, then the one scanned.
        if (GetParam().differingFields.empty()) {
            EXPECT_THAT(result.messages[0].text, HasSubstr(L"Chip-ID 0x5a17c0df statt 0x5a17c0de"));
        }
        // A refusal must still close the converter it opened for checking.
        EXPECT_EQ(bench.OpenHandles(), 0u);
    }

    InMemoryConverterBench bench;
    RecordingView view;
    CLatin1Codec codec;
    ScriptedIdentifiers identifiers;
    MemoryJournal journal;
};

TEST_P(WriteGuard, RewriteRefusesAConverterChangedSinceTheScan) {
    const ScanResult scan = RunDeviceScan(Services());
    GetParam().change(bench.Converter(0));
    // Copied after the change, so the comparison at the end shows that the refused rewrite left
    // the altered description in place.
    const ConverterState changed = bench.Converter(0);

    const WriteRunResult run = RunDescriptorRewrite(Services(), journal.journal, scan);

    ExpectRefused(run, 0, 0, 0);
    EXPECT_EQ(bench.Converter(0).description, changed.description);
    EXPECT_EQ(bench.Converter(0).serialNumber, "FT4X7Q2A");
}

TEST_P(WriteGuard, RestoreRefusesAConverterChangedSinceTheScan) {
    const ScanResult first = RunDeviceScan(Services());
    const WriteRunResult rewrite = RunDescriptorRewrite(Services(), journal.journal, first);
    ASSERT_EQ(rewrite.converters.at(0).outcome, WriteOutcome::WrittenAndChecked);
    GetParam().change(bench.Converter(0));
    const std::size_t boxes = view.messageBoxes.size();

    // The rewrite's closing scan counts as the last one here; the first scan still holds the old
    // record under FT4X7Q2A, while the request asks for QV4X7Q2A.
    const WriteRunResult run =
        RunRecordRestore(Services(), journal.journal, rewrite.closingScan,
                         RestoreRequest{L"QV4X7Q2A", {}, false, std::nullopt});

    // One program and one journal entry come from the successful rewrite; the refused restore must
    // add none.
    ExpectRefused(run, 1, 1, boxes);
    EXPECT_EQ(bench.Converter(0).serialNumber, "QV4X7Q2A");
}

INSTANTIATE_TEST_SUITE_P(Changes, WriteGuard, ::testing::ValuesIn(GuardCases()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
