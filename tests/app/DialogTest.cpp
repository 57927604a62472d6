// The real main dialog on a user-interface thread of its own, driven by messages as a user's
// clicks and keys would drive it, against the in-memory bench with gates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DialogHarness.h"
#include "GatedConverterBench.h"
#include "LinkFixture.h"
#include "ResourceString.h"
#include "TestConverter.h"
#include "WindowQueries.h"
#include "WorkerMessages.h"
#include "resource.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testsupport::ReadDialogState;
using testsupport::WaitUntil;

namespace {

// Drives the main dialog from the test thread and checks what a user would see, together with the
// traffic left behind in the fake converters and ports. SetUp fills the fakes, Open starts the
// dialog, which scans unasked, and a test then waits for a scan or write to end before it reads
// rows, bars or fakes. Tests that must catch a running scan close the bench's gate, wait for a
// worker to stand there, act, and open it again. Gates and failures meant for the opening scan
// have to be set before Open.
class DialogTest : public ::testing::Test {
protected:
    // Converter 0 sits on COM3 and gets its type from the stick's answer; converter 1 has no port,
    // so it is listed but not identified. The expected rows and program counts in the tests rest
    // on this order.
    void SetUp() override {
        bench.AddConverter(Converter("FT4X7Q2A", "USB Serial Port", 3));
        bench.AddConverter(Converter("AL05JX3C", "FT232R USB UART", std::nullopt));
        // A radio stick behind COM3, answering every opening.
        Respond(ports.AddPort(3), {{StickFrame(0x01, 2), {Chunk(StickFrame(0x81, 2))}}});
    }

    void Open() {
        harness = std::make_unique<DialogHarness>(source, ports);
        ASSERT_NE(harness->Window(), nullptr) << "the dialog did not appear";
    }
    HWND Window() const { return harness->Window(); }
    HWND Control(int id) const { return ::GetDlgItem(Window(), id); }
    std::vector<std::vector<std::wstring>> Rows() const {
        return testsupport::RemoteListReader(Control(IDC_DEVICE_LIST)).Rows();
    }
    // Message boxes and dialogs share the window class #32770, so the caption tells them apart.
    // The process id keeps dialogs of other programs out of the result.
    std::vector<HWND> OwnWindows(const wchar_t* caption) const {
        return testsupport::TopLevelWindows(::GetCurrentProcessId(), L"#32770", caption);
    }

    GatedConverterBench bench;
    FixedLibrarySource source{&bench};
    // Used by one worker at a time; read here only while the dialog is idle.
    FakePortDriver ports;
    // Declared last so that it is destroyed first, while the bench, source and ports its dialog
    // works with still exist.
    std::unique_ptr<DialogHarness> harness;
};

TEST_F(DialogTest, OpeningScansWithoutAClickAndEndsIdle) {
    Open();
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    EXPECT_THAT(
        Rows(),
        ElementsAre(
            ElementsAre(L"0 Port: 3", L"1", L"USB Serial Port", L"Norvalt USB-Stick", L"FT4X7Q2A"),
            ElementsAre(L"Kein Port gefunden", L"0", L"FT232R USB UART", L"", L"AL05JX3C")));
    const auto state = ReadDialogState(Window());
    EXPECT_TRUE(state.Idle());
    // The bars keep their last positions while disabled: both rows complete, and the one port's
    // four identification attempts done.
    EXPECT_EQ(state.totalPos, 2);
    // The bar stands at 4 although the stick answered the first opening and one port try was
    // reported: an early success fills the bar to its end.
    EXPECT_EQ(state.devicePos, 4);
    EXPECT_EQ(harness->Dialog().scanBegins.load(), 1);
    EXPECT_EQ(bench.DeviceCountCalls(), 1);
    EXPECT_EQ(bench.OpenHandles(), 0u);
    // The stick was asked through the dialog's link, which told the dialog the port it tried,
    // and the port was closed again with the farewell.
    EXPECT_EQ(harness->Dialog().portTries.load(), 1);
    EXPECT_EQ(harness->Dialog().lastPortTried.load(), 3u);
    EXPECT_FALSE(ports.Port(3).open);
    EXPECT_EQ(ports.Count(FakeEvent::Kind::Open), ports.Count(FakeEvent::Kind::Close));
    EXPECT_EQ(Bytes(ports.Port(3).written.end() - 22, ports.Port(3).written.end()), Farewell());
}

// Converter 0 needs the rewrite: type 1 requires the description "Norvalt USB-Stick", and its
// serial goes from FT4X7Q2A to QV4X7Q2A, with the first two characters replaced and the rest kept.
// Converter 1 has no port and therefore no type, so its row and record stay as they were.
TEST_F(DialogTest, SetButtonRewritesTheConvertersThatNeedItAndScansAgain) {
    Open();
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    ::SendMessageW(Control(IDC_SET), BM_CLICK, 0, 0);
    ASSERT_TRUE(harness->WaitForWritesEnded(1));
    harness->Sync();
    EXPECT_EQ(harness->Dialog().writeBegins.load(), 1);
    // The new scan runs inside the rewrite's worker: no scan messages of its own.
    EXPECT_EQ(harness->Dialog().scanBegins.load(), 1);
    // One count from the opening scan and one from the scan that closes the rewrite.
    EXPECT_EQ(bench.DeviceCountCalls(), 2);
    EXPECT_THAT(Rows(), ElementsAre(ElementsAre(L"0 Port: 3", L"1", L"Norvalt USB-Stick",
                                                L"Norvalt USB-Stick", L"QV4X7Q2A"),
                                    ElementsAre(L"Kein Port gefunden", L"0", L"FT232R USB UART",
                                                L"", L"AL05JX3C")));
    EXPECT_EQ(bench.Converter(0).manufacturer, "Quarnefeld");
    EXPECT_EQ(bench.Converter(0).manufacturerId, "QV");
    EXPECT_EQ(bench.ProgramCount(1), 0);
    EXPECT_EQ(bench.OpenHandles(), 0u);
    EXPECT_FALSE(ports.Port(3).open);
    const auto state = ReadDialogState(Window());
    EXPECT_TRUE(state.Idle());
    EXPECT_EQ(state.totalPos, 2);
}

TEST_F(DialogTest, ColumnsIconsAndSystemMenuAreSetUp) {
    Open();
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    struct Column {
        std::wstring title;
        int width;
        int format;
        bool operator==(const Column&) const = default;
    };
    std::vector<Column> columns;
    // Asks for one column more than the five expected. Index 5 should fail and end the loop; a
    // sixth column would be collected and break the comparison.
    for (int i = 0; i < 6; ++i) {
        wchar_t title[64] = {};
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        column.pszText = title;
        column.cchTextMax = 64;
        if (!::SendMessageW(Control(IDC_DEVICE_LIST), LVM_GETCOLUMNW, i,
                            reinterpret_cast<LPARAM>(&column))) {
            break;
        }
        // Masking leaves just the alignment, so other format bits the control may set can't upset
        // the comparison.
        columns.push_back({title, column.cx, column.fmt & LVCFMT_JUSTIFYMASK});
    }
    EXPECT_THAT(columns,
                ElementsAre(Column{L"Port", 60, LVCFMT_LEFT}, Column{L"Typ", 20, LVCFMT_LEFT},
                            Column{L"Aktuelle Bezeichnung", 160, LVCFMT_LEFT},
                            Column{L"Zukünftige Bezeichnung", 260, LVCFMT_LEFT},
                            Column{L"Serial", 70, LVCFMT_LEFT}));

    const auto bigIcon = ::SendMessageW(Window(), WM_GETICON, ICON_BIG, 0);
    const auto smallIcon = ::SendMessageW(Window(), WM_GETICON, ICON_SMALL, 0);
    EXPECT_NE(bigIcon, 0);
    EXPECT_NE(smallIcon, 0);
    EXPECT_NE(bigIcon, smallIcon);
    EXPECT_EQ(::SendMessageW(Window(), WM_QUERYDRAGICON, 0, 0), bigIcon);

    // FALSE fetches the window's current menu; TRUE would reset it to the system default and drop
    // the added entries.
    const HMENU systemMenu = ::GetSystemMenu(Window(), FALSE);
    ASSERT_NE(systemMenu, nullptr);
    const int items = ::GetMenuItemCount(systemMenu);
    // The entries are addressed from the end, so the number of standard ones doesn't matter: with
    // 10 items the about box is at 9, the journal at 8 and the separator at 7. Fewer than three
    // would make an index negative.
    ASSERT_GE(items, 3);
    EXPECT_EQ(::GetMenuItemID(systemMenu, items - 1), static_cast<UINT>(IDM_ABOUTBOX));
    wchar_t text[64] = {};
    ::GetMenuStringW(systemMenu, items - 1, text, 64, MF_BYPOSITION);
    EXPECT_STREQ(text, L"&Info über Pelvaro...");
    // The journal window's entry stands between the separator and the about box.
    EXPECT_EQ(::GetMenuItemID(systemMenu, items - 2), static_cast<UINT>(IDM_JOURNAL));
    EXPECT_TRUE(::GetMenuState(systemMenu, items - 3, MF_BYPOSITION) & MF_SEPARATOR);
}

TEST_F(DialogTest, BarsAreEnabledAndButtonsDisabledWhileAScanRuns) {
    bench.CloseGate(GatedConverterBench::Gate::DeviceCount);
    Open();
    ASSERT_TRUE(bench.WaitForWaiter());
    // A waiter proves that the worker has started, not that the dialog has handled the begin
    // message, so the busy state is polled.
    ASSERT_TRUE(WaitUntil([this] { return ReadDialogState(Window()).Busy(); }));
    bench.OpenGate();
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    EXPECT_TRUE(ReadDialogState(Window()).Idle());
    EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(DialogTest, EnterAndEscapeDoNothing) {
    Open();
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    // Make Enter meaningful: with a default button it would press "QV suchen"; a started worker
    // would wait at the gate where the test can see it.
    ::SendMessageW(Window(), DM_SETDEFID, IDC_SEARCH, 0);
    bench.CloseGate(GatedConverterBench::Gate::DeviceCount);
    for (const HWND target : {Window(), Control(IDC_DEVICE_LIST), Control(IDC_SEARCH)}) {
        ::PostMessageW(target, WM_KEYDOWN, VK_RETURN, 0);
        ::PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    harness->Sync();
    // Two keys to each of three windows make six. Without this count the checks below would also
    // pass if the keys had never arrived.
    EXPECT_EQ(harness->Dialog().keysSeen.load(), 6);
    EXPECT_FALSE(harness->Dialog().IsEnding());
    EXPECT_FALSE(harness->Dialog().IsWorkerRunning());
    EXPECT_EQ(bench.Waiting(), 0);
    EXPECT_TRUE(::IsWindowVisible(Window()));
    bench.OpenGate();
}

class AboutCommand : public DialogTest, public ::testing::WithParamInterface<WPARAM> {};

// The command is posted because a modal box runs its own message loop: a sent message would not
// return until the box was closed, and the test could not go on to find it.
TEST_P(AboutCommand, OpensTheAboutBoxModally) {
    Open();
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    ::PostMessageW(Window(), WM_SYSCOMMAND, GetParam(), 0);
    HWND about = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        const auto found = OwnWindows(L"Info über Pelvaro");
        about = found.empty() ? nullptr : found.front();
        return about != nullptr;
    }));
    EXPECT_EQ(::GetWindow(about, GW_OWNER), Window());
    EXPECT_FALSE(::IsWindowEnabled(Window())) << "the owner is disabled while the box is open";
    EXPECT_THAT(testsupport::ChildTexts(about), Contains(L"Pelvaro, Version 1.0"));

    ::SendMessageW(::GetDlgItem(about, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(about) && ::IsWindowEnabled(Window()); }));
    EXPECT_FALSE(harness->HasEnded());
}

// The system uses the low four bits of a WM_SYSCOMMAND id itself, so they have to be masked off:
// 0x0013 & 0xFFF0 and 0x001F & 0xFFF0 both give 0x0010.
INSTANTIATE_TEST_SUITE_P(Ids, AboutCommand, ::testing::Values(0x0010, 0x0013, 0x001F));

TEST_F(DialogTest, OtherSystemCommandsOpenNoAboutBox) {
    Open();
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    // Receives the message's result, which is not looked at; the call's own return value is what
    // tells a handled command from a 60-second timeout.
    DWORD_PTR result = 0;
    // Sent, not posted: it returns only after the command has been handled. 0x0020 is the
    // journal window's; 0x0030 is nobody's.
    ASSERT_NE(
        ::SendMessageTimeoutW(Window(), WM_SYSCOMMAND, 0x0030, 0, SMTO_NORMAL, 60000, &result), 0);
    EXPECT_THAT(OwnWindows(L"Info über Pelvaro"), IsEmpty());
}

TEST_F(DialogTest, QuickClicksStartOneWorkerOnly) {
    Open();
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    bench.CloseGate(GatedConverterBench::Gate::DeviceCount);
    // Sent messages are handled before the first worker's posted begin message: the buttons
    // are still enabled for all of these.
    ::SendMessageW(Control(IDC_SEARCH), BM_CLICK, 0, 0);
    ::SendMessageW(Control(IDC_SEARCH), BM_CLICK, 0, 0);
    ::SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(IDC_SEARCH, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Control(IDC_SEARCH)));
    ::SendMessageW(Window(), WM_COMMAND, MAKEWPARAM(IDC_SET, BN_CLICKED),
                   reinterpret_cast<LPARAM>(Control(IDC_SET)));
    ASSERT_TRUE(bench.WaitForWaiter());
    harness->Sync();
    // A second worker would stop at the same gate and raise this to 2. One that was slower to
    // arrive would still show in the two counts checked after the gate opens.
    EXPECT_EQ(bench.Waiting(), 1);
    bench.OpenGate();
    ASSERT_TRUE(harness->WaitForScansEnded(2));
    harness->Sync();
    EXPECT_EQ(bench.DeviceCountCalls(), 2);
    EXPECT_EQ(harness->Dialog().scanBegins.load(), 2);
    // Idle again: the next click scans again.
    ::SendMessageW(Control(IDC_SEARCH), BM_CLICK, 0, 0);
    ASSERT_TRUE(harness->WaitForScansEnded(3));
}

TEST_F(DialogTest, ClosingWhileBusyWaitsForTheWorkerAndStopsTheScanEarly) {
    bench.AddConverter(Converter("FTB3M9QZ", "USB Serial Port", 5));
    // The gate is in the EEPROM read, not the device count, so that the close requests arrive with
    // one converter open and two more still to scan.
    bench.CloseGate(GatedConverterBench::Gate::EepromRead);
    Open();
    // The worker now holds converter 0 open, inside its EEPROM read.
    ASSERT_TRUE(bench.WaitForWaiter());
    ::SendMessageW(Window(), WM_CLOSE, 0, 0);
    ::SendMessageW(Window(), WM_COMMAND, IDCANCEL, 0);
    ::PostMessageW(Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    harness->Sync();
    EXPECT_FALSE(harness->Dialog().IsEnding());
    EXPECT_FALSE(harness->HasEnded());
    EXPECT_EQ(testsupport::WindowText(Window()),
              L"Pelvaro \u2013 wird nach dem laufenden Vorgang beendet");
    // A logoff is refused while the worker runs.
    EXPECT_EQ(::SendMessageW(Window(), WM_QUERYENDSESSION, 0, 0), FALSE);

    bench.OpenGate();
    // No further close request is sent: closing was asked for while busy, and it is carried out
    // once the worker ends.
    ASSERT_TRUE(harness->WaitForEnd());
    EXPECT_EQ(bench.OpenCount(0), 1);
    EXPECT_EQ(bench.CloseCount(0), 1);
    EXPECT_EQ(bench.OpenCount(1), 0) << "the scan stops before the next converter";
    EXPECT_EQ(bench.OpenHandles(), 0u);
}

TEST_F(DialogTest, ClosingWhenIdleEndsAtOnce) {
    Open();
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    EXPECT_NE(::SendMessageW(Window(), WM_QUERYENDSESSION, 0, 0), FALSE);
    ::PostMessageW(Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(harness->WaitForEnd());
}

TEST_F(DialogTest, FailedReadShowsAnErrorBoxOwnedByTheDialog) {
    bench.SetFailure(0, ConverterOperation::Read, true);
    Open();
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        const auto found = OwnWindows(L"FT-Fehler");
        box = found.empty() ? nullptr : found.front();
        return box != nullptr;
    }));
    EXPECT_EQ(::GetWindow(box, GW_OWNER), Window());
    // Its style (MB_OK | MB_ICONERROR | MB_TOPMOST) is checked exactly by the native scan
    // tests; Wine does not make message boxes topmost windows.
    EXPECT_THAT(testsupport::ChildTexts(box), Contains(L"Fehler bei FT_EE_Read"));
    // The worker is held until the box is answered, so the dialog stays busy and the scan's end
    // can be awaited only after IDOK.
    EXPECT_TRUE(ReadDialogState(Window()).Busy());

    ::SendMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    const auto rows = Rows();
    ASSERT_EQ(rows.size(), 2u);
    // The unread converter keeps a row with x for its port and no other texts; the next row shows
    // that the scan went on after the failure.
    EXPECT_THAT(rows[0], ElementsAre(L"0 Port: x", L"", L"", L"", L""));
    EXPECT_EQ(rows[1][4], L"AL05JX3C");
}

TEST_F(DialogTest, MissingVendorLibrariesAreReportedInGerman) {
    // With a null library, Acquire hands this text to its caller, and it has to reach the error
    // box unchanged.
    FixedLibrarySource missing(nullptr, L"FTD2XX.dll fehlt.");
    harness = std::make_unique<DialogHarness>(missing, ports);
    ASSERT_NE(Window(), nullptr);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        const auto found = OwnWindows(L"FT-Fehler");
        box = found.empty() ? nullptr : found.front();
        return box != nullptr;
    }));
    EXPECT_THAT(testsupport::ChildTexts(box), Contains(L"FTD2XX.dll fehlt."));
    ::SendMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    EXPECT_THAT(Rows(), IsEmpty());
}

TEST_F(DialogTest, PortTryMessagesChangeNothing) {
    Open();
    ASSERT_TRUE(harness->WaitForScansEnded(1));
    const auto rowsBefore = Rows();
    const auto before = ReadDialogState(Window());
    ::PostMessageW(Window(), WM_PORT_TRY, 5, 0);
    harness->Sync();
    const auto after = ReadDialogState(Window());
    EXPECT_TRUE(after.Idle());
    EXPECT_EQ(after.totalPos, before.totalPos);
    EXPECT_EQ(Rows(), rowsBefore);
}

// The procedures are called directly on the test thread, so their exit codes come back as return
// values: 1 for a null context, 2 for a context whose dialog is not set.
TEST(WorkerProcTest, RefusesAMissingContextOrDialog) {
    ThreadContext empty;
    for (const auto procedure : {&ScanThreadProc, &WriteThreadProc}) {
        EXPECT_EQ(procedure(nullptr), 1u);
        EXPECT_EQ(procedure(&empty), 2u);
    }
}

}  // namespace
