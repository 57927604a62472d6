// The right-click menu of the device list that writes back what "QV setzen" replaced: the real
// dialog on its own user-interface thread, the real popup menu and question box, driven by
// posted mouse and key messages and button clicks, against the in-memory bench.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "FtScalarFields.h"
#include "GatedConverterBench.h"
#include "LinkFixture.h"
#include "MemoryJournal.h"
#include "TestConverter.h"
#include "UserTexts.h"
#include "WindowQueries.h"
#include "WorkerMessages.h"
#include "resource.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::ReadDialogState;
using testsupport::WaitUntil;

namespace {

constexpr const wchar_t* kMenuItem = L"Urspr\u00FCngliche Werte zur\u00FCckschreiben\u2026";
constexpr const wchar_t* kQuestionCaption = L"Zur\u00FCckschreiben";

// Every string and every scalar field, value for value.
void ExpectSameEeprom(const ConverterState& actual, const ConverterState& expected) {
    EXPECT_EQ(actual.manufacturer, expected.manufacturer);
    EXPECT_EQ(actual.manufacturerId, expected.manufacturerId);
    EXPECT_EQ(actual.description, expected.description);
    EXPECT_EQ(actual.serialNumber, expected.serialNumber);
    for (const FtScalarField& field : FtScalarFields()) {
        EXPECT_EQ(ReadFtField(actual.eeprom, field), ReadFtField(expected.eeprom, field))
            << field.name;
    }
}

class DialogRestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Values the maker's form replaces, and one it keeps, so a restore has work to do.
        ConverterState stick = Converter("FT4X7Q2A", "USB Serial Port", 3);
        stick.eeprom.MaxPower = 120;
        stick.eeprom.InvertDTR = 0;
        stick.eeprom.Cbus1 = 2;
        bench.AddConverter(stick);
        bench.AddConverter(Converter("AL05JX3C", "FT232R USB UART", std::nullopt));
        // A radio stick behind COM3, answering every opening.
        Respond(ports.AddPort(3), {{StickFrame(0x01, 2), {Chunk(StickFrame(0x81, 2))}}});
    }

    void TearDown() override {
        // A menu or question left open, or a worker left at the gate, by a failed expectation
        // would keep the dialog from ending and the harness waiting for it.
        bench.OpenGate();
        if (!harness || harness->HasEnded()) return;
        if (const HWND menu = ShownMenu(); menu != nullptr) testsupport::PostCancelMenu(menu);
        WaitUntil([this] { return ShownMenu() == nullptr; });
        for (const HWND box : Questions()) ::PostMessageW(box, WM_COMMAND, IDNO, 0);
        WaitUntil([this] { return Questions().empty(); });
    }

    void Open() {
        harness = std::make_unique<DialogHarness>(source, ports, &journal.journal);
        ASSERT_NE(harness->Window(), nullptr) << "the dialog did not appear";
        ASSERT_TRUE(harness->WaitForScansEnded(1));
    }

    // "QV setzen" as a user clicks it; converter 0 becomes a "Norvalt USB-Stick".
    void Rewrite() {
        ::SendMessageW(Control(IDC_SET), BM_CLICK, 0, 0);
        ASSERT_TRUE(harness->WaitForWritesEnded(1));
        harness->Sync();
        ASSERT_EQ(bench.Converter(0).serialNumber, "QV4X7Q2A");
        ASSERT_EQ(journal.Records().size(), 1u);
    }

    HWND Window() const { return harness->Window(); }
    HWND Control(int id) const { return ::GetDlgItem(Window(), id); }
    std::vector<std::vector<std::wstring>> Rows() const {
        return testsupport::RemoteListReader(Control(IDC_DEVICE_LIST)).Rows();
    }
    HWND ShownMenu() const { return testsupport::ShownPopupMenu(harness->ThreadId()); }

    // Right-clicks `row` and returns the menu that opens, or null once the click has been
    // handled without one.
    HWND RightClick(int row) {
        EXPECT_TRUE(testsupport::PostRightClickOnRow(Control(IDC_DEVICE_LIST), row));
        // The click's messages come before Sync's marker; a menu is shown before its loop
        // serves the marker.
        harness->Sync();
        return ShownMenu();
    }

    // Right-clicks `row`; a menu that opens is closed again with Escape.
    bool OffersMenu(int row) {
        const HWND menu = RightClick(row);
        if (menu == nullptr) return false;
        testsupport::PostCancelMenu(menu);
        EXPECT_TRUE(WaitUntil([this] { return ShownMenu() == nullptr; }));
        harness->Sync();
        return true;
    }

    // The question box, owned by the dialog, once it is shown.
    HWND WaitForQuestion() const {
        HWND box = nullptr;
        WaitUntil([&] {
            const auto found = Questions();
            box = found.empty() ? nullptr : found.front();
            return box != nullptr;
        });
        return box;
    }

    // The question box of the dialog's thread, shown or about to be (a dialog box is shown
    // once its loop first finds the queue empty).
    HWND QuestionWindow() const {
        struct Search {
            HWND found = nullptr;
        } search;
        ::EnumThreadWindows(
            harness->ThreadId(),
            [](HWND window, LPARAM parameter) -> BOOL {
                if (testsupport::ClassName(window) != L"#32770" ||
                    testsupport::WindowText(window) != kQuestionCaption) {
                    return TRUE;
                }
                reinterpret_cast<Search*>(parameter)->found = window;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // Right-click on `row`, the menu's item chosen: the question box once shown.
    HWND AskRestore(int row) {
        // A menu that closed without a choice (a mouse move from another program on the shared
        // display took the highlight off the item between the keys) is opened again.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const HWND menu = RightClick(row);
            EXPECT_NE(menu, nullptr) << "no menu for row " << row;
            if (menu == nullptr) return nullptr;
            EXPECT_THAT(testsupport::PopupMenuItemTexts(menu), ElementsAre(kMenuItem));
            EXPECT_TRUE(testsupport::ChooseFirstMenuItem(menu));
            // A chosen item makes the dialog create its question before its thread takes the
            // next posted message.
            harness->Sync();
            if (QuestionWindow() != nullptr) break;
        }
        const HWND box = WaitForQuestion();
        EXPECT_NE(box, nullptr) << "no question after the menu";
        return box;
    }

    std::vector<HWND> Questions() const {
        return testsupport::TopLevelWindows(::GetCurrentProcessId(), L"#32770", kQuestionCaption);
    }

    GatedConverterBench bench;
    FixedLibrarySource source{&bench};
    FakePortDriver ports;
    MemoryJournal journal;
    std::unique_ptr<DialogHarness> harness;
};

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
            state.eeprom};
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
            std::wstring problem;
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
