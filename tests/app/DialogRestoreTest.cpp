// The right-click menu of the device list that writes back what "QV setzen" replaced: the real
// dialog on its own user-interface thread, the real popup menu and question box, driven by
// posted mouse and key messages and button clicks, against the in-memory bench.
#include "RestoreDialogFixture.h"
#include "VendorRecord.h"

namespace {

using DialogRestoreTest = RestoreDialogFixture;

TEST_F(DialogRestoreTest, YesWritesBackTheValuesFromBeforeTheRewrite) {
    const ConverterState before = bench.Converter(0);
    Open();
    Rewrite();
    // The rewrite changed strings and fields alike.
    EXPECT_NE(bench.Converter(0).eeprom.Cbus1, before.eeprom.Cbus1);
    EXPECT_NE(bench.Converter(0).eeprom.InvertDTR, before.eeprom.InvertDTR);
    const JournalRecord rewrite = journal.Records().front();

    const HWND box = AskRestore(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(::GetWindow(box, GW_OWNER), Window());
    EXPECT_NE(::GetDlgItem(box, IDYES), nullptr);
    EXPECT_NE(::GetDlgItem(box, IDNO), nullptr);
    EXPECT_THAT(
        testsupport::ChildTexts(box),
        ::testing::Contains(RestoreQuestionText(
            L"QV4X7Q2A", {L"FTDI", L"FT", L"USB Serial Port", L"FT4X7Q2A"}, rewrite.entry.time)));
    // Nothing is written while the question is open.
    EXPECT_EQ(bench.ProgramCount(0), 1);
    EXPECT_EQ(harness->Dialog().writeBegins.load(), 1);

    ::SendMessageW(::GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
    ASSERT_TRUE(harness->WaitForWritesEnded(2));
    harness->Sync();
    EXPECT_EQ(harness->Dialog().writeBegins.load(), 2);
    EXPECT_EQ(harness->Dialog().writeEnds.load(), 2);
    // The restore's closing scan runs inside its worker.
    EXPECT_EQ(harness->Dialog().scanBegins.load(), 1);

    ExpectSameEeprom(bench.Converter(0), before);
    EXPECT_EQ(bench.ProgrammedCount(0), 2);
    EXPECT_EQ(bench.ProgramCount(1), 0);
    EXPECT_EQ(bench.OpenHandles(), 0u);
    EXPECT_THAT(
        Rows(),
        ElementsAre(
            ElementsAre(L"0 Port: 3", L"1", L"USB Serial Port", L"Norvalt USB-Stick", L"FT4X7Q2A"),
            ElementsAre(L"Kein Port gefunden", L"0", L"FT232R USB UART", L"", L"AL05JX3C")));
    EXPECT_TRUE(ReadDialogState(Window()).Idle());
    EXPECT_THAT(Questions(), IsEmpty());

    // The restore is journaled like any write, naming the write it undid.
    const auto records = journal.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].entry.action, JournalAction::Restore);
    EXPECT_EQ(records[1].entry.restores, rewrite.entry.id);
    ASSERT_TRUE(records[1].outcome.has_value());
    EXPECT_EQ(records[1].outcome->outcome, JournalOutcome::Checked);
}

TEST_F(DialogRestoreTest, RowsWithoutAJournaledWriteOfferNoMenu) {
    Open();
    // Before any write no row has one.
    EXPECT_FALSE(OffersMenu(0));
    EXPECT_FALSE(OffersMenu(1));
    Rewrite();
    // Converter 1 has no device behind it and was left alone.
    EXPECT_FALSE(OffersMenu(1));
    EXPECT_THAT(Questions(), IsEmpty());

    // The rewritten row does offer it; Escape closes the menu without a question.
    EXPECT_TRUE(OffersMenu(0));
    EXPECT_THAT(Questions(), IsEmpty());
    EXPECT_EQ(harness->Dialog().writeBegins.load(), 1);
    EXPECT_EQ(bench.ProgramCount(0), 1);
    EXPECT_FALSE(harness->Dialog().IsWorkerRunning());
}

TEST_F(DialogRestoreTest, NoWritesNothing) {
    Open();
    Rewrite();
    const ConverterState rewritten = bench.Converter(0);
    const int opens = bench.OpenCount(0);
    const auto rowsBefore = Rows();

    const HWND box = AskRestore(0);
    ASSERT_NE(box, nullptr);
    ::SendMessageW(::GetDlgItem(box, IDNO), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
    harness->Sync();

    EXPECT_FALSE(harness->Dialog().IsWorkerRunning());
    EXPECT_EQ(harness->Dialog().writeBegins.load(), 1);
    EXPECT_EQ(bench.ProgramCount(0), 1);
    EXPECT_EQ(bench.OpenCount(0), opens) << "no restore and no scan opened it";
    ExpectSameEeprom(bench.Converter(0), rewritten);
    EXPECT_EQ(journal.Records().size(), 1u);
    EXPECT_EQ(Rows(), rowsBefore);
    EXPECT_TRUE(ReadDialogState(Window()).Idle());
}

TEST_F(DialogRestoreTest, NothingIsOfferedWhileAWorkerRuns) {
    Open();
    Rewrite();
    // A restore that waits inside its read of the converter: the list still shows the row.
    bench.CloseGate(GatedConverterBench::Gate::EepromRead);
    const HWND box = AskRestore(0);
    ASSERT_NE(box, nullptr);
    ::SendMessageW(::GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
    ASSERT_TRUE(bench.WaitForWaiter());
    ASSERT_TRUE(WaitUntil([this] { return ReadDialogState(Window()).Busy(); }));
    EXPECT_EQ(Rows()[0][4], L"QV4X7Q2A");

    EXPECT_FALSE(OffersMenu(0));
    EXPECT_THAT(Questions(), IsEmpty());

    bench.OpenGate();
    ASSERT_TRUE(harness->WaitForWritesEnded(2));
    harness->Sync();
    EXPECT_EQ(harness->Dialog().writeBegins.load(), 2);
    EXPECT_EQ(bench.Converter(0).serialNumber, "FT4X7Q2A");
    EXPECT_EQ(bench.ProgrammedCount(0), 2);
}

EepromRecord RecordOf(const ConverterState& state) {
    return {state.manufacturer, state.manufacturerId, state.description, state.serialNumber,
            Ft232rFieldsOf(state.eeprom)};
}

// Two converters in the maker's form with the same serial number, each journaled with the record
// it had before: the row clicked gets its own record back, or, with no chip ID to tell them
// apart, nothing is written and the user is told why.
class DialogTwinRestoreTest : public DialogRestoreTest {
protected:
    void SetUp() override {
        ConverterState x = Converter("AB123456", "FT232R USB UART", std::nullopt);
        ConverterState y = Converter("CD123456", "FT232R USB UART", std::nullopt);
        y.eeprom.MaxPower = 200;
        originals = {x, y};
        std::vector<ConverterState> attached;
        for (std::uint32_t chip = 1; chip <= 2; ++chip) {
            ConverterState before = originals[chip - 1];
            ConverterState after = before;
            after.serialNumber = "QV123456";
            after.description = "Norvalt USB-Stick";
            after.chipId = chip;
            JournalEntry entry;
            entry.deviceKind = "stick";
            entry.chipId = chip;
            entry.read = RecordOf(before);
            entry.write = RecordOf(after);
            JournalProblem problem;
            ASSERT_TRUE(journal.journal.Append(entry, problem));
            JournalOutcomeLine outcome;
            outcome.entryId = entry.id;
            ASSERT_TRUE(journal.journal.AppendOutcome(outcome, problem));
            attached.push_back(after);
        }
        bench.SetConverters(attached);
    }

    std::vector<ConverterState> originals;
};

TEST_F(DialogTwinRestoreTest, TheRowClickedGetsItsOwnRecordBack) {
    const ConverterState first = bench.Converter(0);
    Open();
    const HWND box = AskRestore(1);
    ASSERT_NE(box, nullptr);
    // The question names the values of the converter clicked.
    EXPECT_THAT(testsupport::ChildTexts(box),
                ::testing::Contains(RestoreQuestionText(
                    L"QV123456", {L"FTDI", L"FT", L"FT232R USB UART", L"CD123456"},
                    journal.Records()[1].entry.time)));
    ::SendMessageW(::GetDlgItem(box, IDYES), BM_CLICK, 0, 0);
    ASSERT_TRUE(harness->WaitForWritesEnded(1));
    harness->Sync();

    ConverterState expected = originals[1];
    expected.chipId = 2;
    ExpectSameEeprom(bench.Converter(1), expected);
    ExpectSameEeprom(bench.Converter(0), first);
    EXPECT_EQ(bench.ProgramCount(0), 0);
    EXPECT_EQ(journal.Records().back().entry.restores, journal.Records()[1].entry.id);
}

TEST_F(DialogTwinRestoreTest, WithoutChipIdsNothingIsWrittenAndTheUserIsTold) {
    bench.Converter(0).chipId.reset();
    bench.Converter(1).chipId.reset();
    Open();
    const HWND menu = RightClick(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(testsupport::ChooseFirstMenuItem(menu));
    const HWND box = WaitForQuestion();
    ASSERT_NE(box, nullptr);
    // A warning with one button, naming the entries; no question, no worker.
    EXPECT_EQ(::GetDlgItem(box, IDYES), nullptr);
    const std::string id = journal.Records()[0].entry.id;
    EXPECT_THAT(testsupport::ChildTexts(box),
                ::testing::Contains(::testing::HasSubstr(std::wstring(id.begin(), id.end()))));
    ::PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(box); }));
    harness->Sync();
    EXPECT_EQ(harness->Dialog().writeBegins.load(), 0);
    EXPECT_EQ(bench.ProgramCount(0) + bench.ProgramCount(1), 0);
    EXPECT_EQ(journal.Records().size(), 2u);
}

TEST(RestoreQuestionTextTest, NamesTheSerialTheValuesAndTheTimeOfTheWrite) {
    EXPECT_EQ(RestoreQuestionText(L"QV4X7Q2A", {L"FTDI", L"FT", L"USB Serial Port", L"FT4X7Q2A"},
                                  "2026-12-17T12:25:30.123Z"),
              L"Der Wandler mit der Seriennummer \u201EQV4X7Q2A\u201C bekommt die Werte "
              L"zur\u00FCck, die er vor dem Schreiben durch Pelvaro am 17.12.2026 um 12:25:30 UTC "
              L"hatte:\n\n"
              L"Hersteller: \u201EFTDI\u201C\n"
              L"Hersteller-ID: \u201EFT\u201C\n"
              L"Bezeichnung: \u201EUSB Serial Port\u201C\n"
              L"Seriennummer: \u201EFT4X7Q2A\u201C\n\n"
              L"Auch alle \u00FCbrigen EEPROM-Werte von damals werden zur\u00FCckgeschrieben.\n\n"
              L"Jetzt zur\u00FCckschreiben?");
}

TEST(RestoreQuestionTextTest, ShowsATimeInAnotherFormAsItIs) {
    const std::wstring text = RestoreQuestionText(L"QV1", {}, "gestern");
    EXPECT_NE(text.find(L"am \u201Egestern\u201C (UTC) hatte"), std::wstring::npos) << text;
}

TEST(WorkerProcTest, RestoreRefusesAMissingContextOrDialog) {
    ThreadContext empty;
    EXPECT_EQ(RestoreThreadProc(nullptr), 1u);
    EXPECT_EQ(RestoreThreadProc(&empty), 2u);
}

}  // namespace
