// pelvaro.exe itself under Wine, beside the stand-in converter DLLs, against the device simulator:
// the automatic scan identifies the devices, "QV setzen" rewrites the converters that need it and
// scans again, and the program closes cleanly. Each test belongs to one bench file
// (program-bench.json, program-fault-bench.json, program-guard-bench.json); run-wine-program-e2e.sh
// serves it, names the working copy in PELVARO_BENCH, runs one test of this program and afterwards
// checks the bench file and the transcript.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ProgramProcess.h"
#include "WindowQueries.h"
#include "resource.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testsupport::WaitUntil;

namespace {

// Identifying a silent port alone takes several seconds; both scans together stay far below.
constexpr std::chrono::seconds kScanDeadline(120);

// pelvaro.exe from the folder beside this program that holds it with the stand-in DLLs; it
// inherits PELVARO_BENCH. Each test starts with the dialog and its list in reach.
class WineProgram : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t bench[MAX_PATH] = {};
        ASSERT_GT(::GetEnvironmentVariableW(L"PELVARO_BENCH", bench, MAX_PATH), 0u)
            << "run-wine-program-e2e.sh names the working copy of the bench in PELVARO_BENCH";
        ASSERT_TRUE(program.Started());
        dialog = program.Dialog();
        ASSERT_NE(dialog, nullptr);
        list.emplace(::GetDlgItem(dialog, IDC_DEVICE_LIST));
        ASSERT_TRUE(list->Ok());
    }
    // Closes the program as a user would; it must end cleanly.
    void CloseProgram() const {
        ::PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.WaitForExit(), std::optional<DWORD>(0));
    }

    const testsupport::ProgramProcess program{testsupport::FolderOfThisProgram() +
                                              L"pelvaro-e2e\\"};
    HWND dialog = nullptr;
    std::optional<testsupport::RemoteListReader> list;
};

TEST_F(WineProgram, IdentifiesRewritesWhatNeedsItAndScansAgain) {
    // The automatic scan: each device identified by its protocol, nothing for the silent device
    // and the converter without a port.
    ASSERT_TRUE(WaitUntil([this] { return testsupport::ScanFinished(dialog); }, kScanDeadline))
        << ::testing::PrintToString(program.OpenBoxTexts(dialog));
    EXPECT_THAT(
        list->Rows(),
        ElementsAre(
            ElementsAre(L"0 Port: 51", L"1", L"FT232R USB UART", L"Norvalt USB-Stick", L"FT5K2M8A"),
            ElementsAre(L"1 Port: 52", L"3", L"FT232R USB UART", L"Norvalt Tastkonsole",
                        L"A7QX4T1N"),
            ElementsAre(L"2 Port: 53", L"4", L"USB Serial Port", L"KP-Einrichter", L"FTB8D3LW"),
            ElementsAre(L"3 Port: 54", L"0", L"FT232R USB UART", L"", L"FTS6R0VE"),
            ElementsAre(L"Kein Port gefunden", L"0", L"FT232R USB UART", L"", L"AL9C4H2P"),
            ElementsAre(L"5 Port: 55", L"1", L"Norvalt USB-Stick", L"Norvalt USB-Stick",
                        L"QV3N7F5J")));

    // "QV setzen", then the scan that follows it.
    ASSERT_EQ(testsupport::ClickSetAndWaitForRescan(dialog, kScanDeadline),
              testsupport::SetClickOutcome::Rescanned)
        << ::testing::PrintToString(program.OpenBoxTexts(dialog));
    EXPECT_THAT(program.OpenBoxTexts(dialog), ::testing::IsEmpty());
    const auto rows = list->Rows();
    EXPECT_THAT(
        rows, ElementsAre(
                  ElementsAre(L"0 Port: 51", L"1", L"Norvalt USB-Stick", L"Norvalt USB-Stick",
                              L"QV5K2M8A"),
                  ElementsAre(L"1 Port: 52", L"3", L"Norvalt Tastkonsole", L"Norvalt Tastkonsole",
                              L"QVQX4T1N"),
                  ElementsAre(L"2 Port: 53", L"4", L"KP-Einrichter", L"KP-Einrichter", L"QVB8D3LW"),
                  ElementsAre(L"3 Port: 54", L"0", L"FT232R USB UART", L"", L"FTS6R0VE"),
                  ElementsAre(L"Kein Port gefunden", L"0", L"FT232R USB UART", L"", L"AL9C4H2P"),
                  ElementsAre(L"5 Port: 55", L"1", L"Norvalt USB-Stick", L"Norvalt USB-Stick",
                              L"QV3N7F5J")));
    // Whatever the exact serials: every identified converter now carries its required
    // description and the maker's serial prefix.
    for (const auto& row : rows) {
        if (row.size() != 5 || row[3].empty()) continue;
        SCOPED_TRACE(::testing::PrintToString(row));
        EXPECT_EQ(row[2], row[3]);
        EXPECT_THAT(row[4], StartsWith(L"QV"));
    }

    CloseProgram();
}

// Answers the program's message boxes as a user would (OK) and keeps what each one said as
// "caption: text", in the order they appeared.
class BoxAnswerer {
public:
    BoxAnswerer(DWORD processId, HWND dialog) : m_processId(processId), m_dialog(dialog) {}

    void AnswerOpenBoxes() {
        for (HWND box : testsupport::TopLevelWindows(m_processId, L"#32770")) {
            if (box == m_dialog || !::IsWindowVisible(box) || m_answered.count(box) != 0) continue;
            std::wstring said = testsupport::WindowText(box) + L":";
            for (const std::wstring& text : testsupport::ChildTexts(box)) {
                if (!text.empty() && text != L"OK") said += L" " + text;
            }
            m_answered.insert(box);
            boxes.push_back(said);
            ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        }
    }

    std::vector<std::wstring> boxes;

private:
    DWORD m_processId;
    HWND m_dialog;
    std::set<HWND> m_answered;
};

TEST_F(WineProgram, ReportsConverterFailuresAndGoesOnWithTheOthers) {
    BoxAnswerer answerer(program.ProcessId(), dialog);

    ASSERT_TRUE(WaitUntil(
        [&] {
            answerer.AnswerOpenBoxes();
            return testsupport::ScanFinished(dialog);
        },
        kScanDeadline));
    const auto listBefore = ElementsAre(
        ElementsAre(L"0 Port: 61", L"1", L"FT232R USB UART", L"Norvalt USB-Stick", L"FT5K2M8A"),
        ElementsAre(L"1 Port: 62", L"4", L"USB Serial Port", L"KP-Einrichter", L"FTB8D3LW"),
        ElementsAre(L"2 Port: 63", L"0", L"FT232R USB UART", L"", L"FTG4RB7E"),
        ElementsAre(L"3 Port: x", L"", L"", L"", L""),
        ElementsAre(L"4 Port: 65", L"0", L"FT232R USB UART", L"", L"FTA8S2NP"),
        ElementsAre(L"5 Port: 66", L"3", L"FT232R USB UART", L"Norvalt Tastkonsole", L"A7QX4T1N"));
    EXPECT_THAT(list->Rows(), listBefore);
    EXPECT_THAT(answerer.boxes, ElementsAre(L"FT-Fehler: Fehler bei FT_EE_Read",
                                            L"FT-Fehler: Fehler bei FT_Close"));
    answerer.boxes.clear();

    ASSERT_EQ(testsupport::ClickSetAndWaitForRescan(dialog, kScanDeadline,
                                                    [&] { answerer.AnswerOpenBoxes(); }),
              testsupport::SetClickOutcome::Rescanned);
    // The rewrite reports the failed program and the failed close, and the new scan the read and
    // the close again; the converter whose program failed still shows its old description.
    EXPECT_THAT(
        answerer.boxes,
        ElementsAre(L"FT-Fehler: Fehler bei FT_EE_Program", L"FT-Fehler: Fehler bei FT_Close",
                    L"FT-Fehler: Fehler bei FT_EE_Read", L"FT-Fehler: Fehler bei FT_Close"));
    EXPECT_THAT(
        list->Rows(),
        ElementsAre(
            ElementsAre(L"0 Port: 61", L"1", L"FT232R USB UART", L"Norvalt USB-Stick", L"FT5K2M8A"),
            ElementsAre(L"1 Port: 62", L"4", L"KP-Einrichter", L"KP-Einrichter", L"QVB8D3LW"),
            ElementsAre(L"2 Port: 63", L"0", L"FT232R USB UART", L"", L"FTG4RB7E"),
            ElementsAre(L"3 Port: x", L"", L"", L"", L""),
            ElementsAre(L"4 Port: 65", L"0", L"FT232R USB UART", L"", L"FTA8S2NP"),
            ElementsAre(L"5 Port: 66", L"3", L"Norvalt Tastkonsole", L"Norvalt Tastkonsole",
                        L"QVQX4T1N")));

    CloseProgram();
}

// Replaces `from` by `to` in the bench file, as if another converter had been plugged in at the
// same place: written beside it and moved over it in one step.
bool ReplaceInBench(const std::string& from, const std::string& to) {
    wchar_t bench[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"PELVARO_BENCH", bench, MAX_PATH) == 0) return false;
    const std::filesystem::path benchPath(bench);
    std::ifstream in(benchPath, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    const std::filesystem::path temporary = benchPath.wstring() + L".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    return ::MoveFileExW(temporary.c_str(), benchPath.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

TEST_F(WineProgram, WritesNothingToAConverterThatIsNoLongerTheListedOne) {
    BoxAnswerer answerer(program.ProcessId(), dialog);
    ASSERT_TRUE(WaitUntil([this] { return testsupport::ScanFinished(dialog); }, kScanDeadline));
    EXPECT_THAT(
        list->Rows(),
        ElementsAre(
            ElementsAre(L"0 Port: 71", L"1", L"FT232R USB UART", L"Norvalt USB-Stick", L"FT5K2M8A"),
            ElementsAre(L"1 Port: 72", L"4", L"USB Serial Port", L"KP-Einrichter", L"FTB8D3LW")));

    // Another converter at index 0 between the scan and the click.
    ASSERT_TRUE(ReplaceInBench("\"FT5K2M8A\"", "\"FTW9Z3C1\""));
    ASSERT_EQ(testsupport::ClickSetAndWaitForRescan(dialog, kScanDeadline,
                                                    [&] { answerer.AnswerOpenBoxes(); }),
              testsupport::SetClickOutcome::Rescanned);
    ASSERT_THAT(answerer.boxes, ElementsAre(StartsWith(L"QV setzen: Die angeschlossenen Wandler")));
    EXPECT_THAT(answerer.boxes[0], HasSubstr(L"\u201EFTW9Z3C1\u201C statt \u201EFT5K2M8A\u201C"));
    EXPECT_THAT(
        list->Rows(),
        ElementsAre(
            ElementsAre(L"0 Port: 71", L"1", L"FT232R USB UART", L"Norvalt USB-Stick", L"FTW9Z3C1"),
            ElementsAre(L"1 Port: 72", L"4", L"KP-Einrichter", L"KP-Einrichter", L"QVB8D3LW")));

    CloseProgram();
}

}  // namespace
