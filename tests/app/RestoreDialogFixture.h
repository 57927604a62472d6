#pragma once
// The main dialog on its own thread against the in-memory bench, with the steps the restore
// tests share: "QV setzen" clicked, a row right-clicked, the restore's question found.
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

inline constexpr const wchar_t* kMenuItem = L"Urspr\u00FCngliche Werte zur\u00FCckschreiben\u2026";
inline constexpr const wchar_t* kQuestionCaption = L"Zur\u00FCckschreiben";

// Every string and every scalar field, value for value.
inline void ExpectSameEeprom(const ConverterState& actual, const ConverterState& expected) {
    EXPECT_EQ(actual.manufacturer, expected.manufacturer);
    EXPECT_EQ(actual.manufacturerId, expected.manufacturerId);
    EXPECT_EQ(actual.description, expected.description);
    EXPECT_EQ(actual.serialNumber, expected.serialNumber);
    for (const FtScalarField& field : FtScalarFields()) {
        EXPECT_EQ(ReadFtField(actual.eeprom, field), ReadFtField(expected.eeprom, field))
            << field.name;
    }
}

class RestoreDialogFixture : public ::testing::Test {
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
