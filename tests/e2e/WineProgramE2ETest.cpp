// pelvaro.exe itself under Wine, beside the stand-in converter DLLs, against the device simulator:
// the automatic scan identifies the devices, "QV setzen" rewrites the converters that need it and
// scans again, and the program closes cleanly. The case is the bench file's: its "expect" block
// holds the lists before and after, the message boxes, the converter to put in another's place
// before the click, whether "QV setzen" scans again (rescanAfterSet, default true), and (for
// check-program-e2e.py) the bench file and port openings afterwards. run-wine-program-e2e.sh serves
// the bench, names the working copy in PELVARO_BENCH, runs this program and afterwards checks the
// bench file and the transcript.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <nlohmann/json.hpp>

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

using ::testing::AllOf;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Matcher;
using ::testing::StartsWith;
using testsupport::WaitUntil;

namespace {

using Json = nlohmann::json;
using Rows = std::vector<std::vector<std::wstring>>;

// Identifying a silent port alone takes several seconds; both scans together stay far below.
constexpr std::chrono::seconds kScanDeadline(120);

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                          size);
    return text;
}

std::optional<std::filesystem::path> BenchPath() {
    wchar_t bench[MAX_PATH] = {};
    if (::GetEnvironmentVariableW(L"PELVARO_BENCH", bench, MAX_PATH) == 0) return std::nullopt;
    return std::filesystem::path(bench);
}

Json ReadJson(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Json::parse(in, nullptr, false);
}

Rows ExpectedRows(const Json& rows) {
    Rows expected;
    for (const Json& row : rows) {
        std::vector<std::wstring> cells;
        for (const Json& cell : row) cells.push_back(Wide(cell.get<std::string>()));
        expected.push_back(cells);
    }
    return expected;
}

// A box is named by its whole "caption: text", or by how it starts and a part of it.
std::vector<Matcher<std::wstring>> ExpectedBoxes(const Json& boxes) {
    std::vector<Matcher<std::wstring>> expected;
    for (const Json& box : boxes) {
        if (box.is_string()) {
            expected.push_back(Wide(box.get<std::string>()));
        } else {
            expected.push_back(AllOf(StartsWith(Wide(box.value("startsWith", ""))),
                                     HasSubstr(Wide(box.value("contains", "")))));
        }
    }
    return expected;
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

// Puts another converter in the place of the one at `index`, as if it had been plugged in
// there: the bench file with the new serial number is written beside it and moved over it in one
// step.
bool ReplaceConverter(const std::filesystem::path& benchPath, std::size_t index,
                      const std::string& serialNumber) {
    Json bench = ReadJson(benchPath);
    if (!bench.is_object() || !bench.contains("converters") ||
        index >= bench["converters"].size()) {
        return false;
    }
    bench["converters"][index]["serialNumber"] = serialNumber;
    const std::filesystem::path temporary = benchPath.wstring() + L".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << bench.dump(2);
        if (!out.flush()) return false;
    }
    return ::MoveFileExW(temporary.c_str(), benchPath.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

// pelvaro.exe from the folder beside this program that holds it with the stand-in DLLs; it
// inherits PELVARO_BENCH. The test starts with the dialog and its list in reach and the bench's
// expectations read.
class WineProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const std::optional<std::filesystem::path> bench = BenchPath();
        ASSERT_TRUE(bench.has_value())
            << "run-wine-program-e2e.sh names the working copy of the bench in PELVARO_BENCH";
        benchPath = *bench;
        const Json file = ReadJson(benchPath);
        ASSERT_TRUE(file.is_object() && file.contains("expect") && file["expect"].is_object())
            << "the bench file has no \"expect\" block";
        expect = file["expect"];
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
    std::filesystem::path benchPath;
    Json expect;
};

TEST_F(WineProgram, RunsTheCaseItsBenchFileDescribes) {
    SCOPED_TRACE(expect.value("case", std::string("(no case named)")));
    BoxAnswerer answerer(program.ProcessId(), dialog);

    // The automatic scan, with identification.
    ASSERT_TRUE(WaitUntil(
        [&] {
            answerer.AnswerOpenBoxes();
            return testsupport::ScanFinished(dialog);
        },
        kScanDeadline))
        << ::testing::PrintToString(answerer.boxes);
    EXPECT_EQ(list->Rows(), ExpectedRows(expect.value("listBefore", Json::array())));
    EXPECT_THAT(answerer.boxes,
                ElementsAreArray(ExpectedBoxes(expect.value("boxesBefore", Json::array()))));
    answerer.boxes.clear();

    // Another converter in a listed one's place between the scan and the click.
    const Json replacements = expect.value("replaceBeforeClick", Json::object());
    for (const auto& [index, serialNumber] : replacements.items()) {
        ASSERT_TRUE(
            ReplaceConverter(benchPath, std::stoul(index), serialNumber.get<std::string>()));
    }

    if (expect.value("rescanAfterSet", true)) {
        // "QV setzen", then the scan that follows it.
        ASSERT_EQ(testsupport::ClickSetAndWaitForRescan(dialog, kScanDeadline,
                                                        [&] { answerer.AnswerOpenBoxes(); }),
                  testsupport::SetClickOutcome::Rescanned)
            << ::testing::PrintToString(answerer.boxes);
    } else {
        // "QV setzen" refused before any converter is opened: its boxes are all it shows, and
        // the list stays as the scan left it.
        ASSERT_TRUE(testsupport::ScanFinished(dialog));
        DWORD_PTR ignored = 0;
        ASSERT_NE(::SendMessageTimeoutW(::GetDlgItem(dialog, IDC_SET), BM_CLICK, 0, 0, SMTO_NORMAL,
                                        30000, &ignored),
                  0);
        const std::size_t boxesExpected = expect.value("boxesAfter", Json::array()).size();
        ASSERT_TRUE(WaitUntil(
            [&] {
                answerer.AnswerOpenBoxes();
                return answerer.boxes.size() >= boxesExpected;
            },
            kScanDeadline))
            << ::testing::PrintToString(answerer.boxes);
    }
    EXPECT_THAT(answerer.boxes,
                ElementsAreArray(ExpectedBoxes(expect.value("boxesAfter", Json::array()))));
    EXPECT_EQ(list->Rows(), ExpectedRows(expect.value("listAfter", Json::array())));

    CloseProgram();
}

}  // namespace
