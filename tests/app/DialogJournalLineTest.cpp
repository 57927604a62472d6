// The journal window with a line of stations, against the tests' own PostgreSQL: the real main
// dialog on its own thread over the in-memory bench, its journal sent to the line by its own
// forwarder, another station's journal sent beside it. The "Linie" view lists both stations'
// entries, writes back the other station's entry onto the right one of two twin converters and
// saves what it shows as CSV; with the line down or silent the window says why, shows this PC's
// journal and answers all the while.
#include <winsock2.h>

#include <commdlg.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>

#include "CentralJournalQuery.h"
#include "CsvCells.h"
#include "JournalCsv.h"
#include "JournalDlg.h"
#include "LineForwarding.h"
#include "LineTexts.h"
#include "MemoryForwardFiles.h"
#include "RestoreDialogFixture.h"
#include "TestPostgres.h"
#include "Utf8.h"
#include "VendorRecord.h"
#include "Win32AnsiCodec.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

constexpr const wchar_t* kLineJournalCaption = L"Pelvaro \u2013 Protokoll";
constexpr int kLineViewColumns = 9;

// A station's settings naming the tests' server on `port`, as a PC's settings name it.
class StationPlatform final : public ILinePlatform {
public:
    StationPlatform(std::string station, int port) : m_station(std::move(station)) {
        const PostgresAddress& address = TheTestPostgres().address;
        m_connection = "Driver={" + address.driver + "};Server=" + address.server +
                       ";Port=" + std::to_string(port) + ";Database=" + address.database +
                       ";Uid=" + address.user + ";pqopt={sslrootcert=" + address.caFile +
                       " passfile=" + address.passFile + "}";
    }
    CentralSettingsRead ReadSettings() override {
        CentralSettingsRead read;
        read.settings.connection = m_connection;
        read.settings.station = m_station;
        return read;
    }
    IForwardFiles& ForwardFiles() override { return m_files; }
    std::string ComputerName() override { return "pc"; }
    std::optional<SettingsSourceProblem> StorePassword(const std::string&, bool) override {
        return std::nullopt;
    }

private:
    std::string m_station;
    std::string m_connection;
    CMemoryForwardFiles m_files;
};

// A server that takes connections and never answers: the kernel accepts on a listening socket
// nobody serves.
class SilentServer {
public:
    SilentServer() {
        WSADATA data{};
        m_started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
        m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        if (m_socket == INVALID_SOCKET ||
            ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_socket, 8) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listening socket";
        }
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() {
        if (m_socket != INVALID_SOCKET) ::closesocket(m_socket);
        if (m_started) ::WSACleanup();
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int Port() const { return m_port; }

private:
    bool m_started = false;
    SOCKET m_socket = INVALID_SOCKET;
    int m_port = 0;
};

std::string RunCode() {
    std::random_device random;
    const char* digits = "0123456789ABCDEF";
    std::string code;
    for (int i = 0; i < 6; ++i) code.push_back(digits[random() % 16]);
    return code;
}

EepromRecord LineRecordOf(const ConverterState& state) {
    return {state.manufacturer, state.manufacturerId, state.description, state.serialNumber,
            Ft232rFieldsOf(state.eeprom)};
}

class DialogJournalLineTest : public RestoreDialogFixture {
protected:
    void SetUp() override {
        // None of the fixture's bench: each test attaches its own converters.
        StationPlatform schema("schema", TheTestPostgres().address.port);
        const LineSchemaResult made = SetUpLineSchema(LineSetupOf(schema));
        ASSERT_FALSE(made.failure.has_value()) << CentralFailureTextOf(made.failure);
    }

    void TearDown() override {
        for (const HWND window : JournalWindows()) ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        RestoreDialogFixture::TearDown();
    }

    static std::string CentralFailureTextOf(const std::optional<CentralFailure>& failure) {
        return failure ? ToUtf8(CentralFailureText(*failure)) : "";
    }

    // Twins in the maker's form with one serial number, one rewritten here (station A) and one
    // at station B, each journaled with the record it had before; station B's journal is sent to
    // the line now, this PC's by the dialog's forwarder.
    void WriteTwinsAtTwoStations() {
        ConverterState x = Converter("AB" + code, "FT232R USB UART", std::nullopt);
        ConverterState y = Converter("CD" + code, "FT232R USB UART", std::nullopt);
        y.eeprom.MaxPower = 200;
        y.eeprom.InvertDTR = 1;
        originals = {x, y};
        std::vector<ConverterState> attached;
        MemoryJournal* journals[] = {&journal, &otherStation};
        for (std::size_t twin = 0; twin < 2; ++twin) {
            // The other station's write comes later: the line lists it first.
            if (twin == 1) {
                const std::string hereTime = journal.Records().back().entry.time;
                ASSERT_TRUE(WaitUntil(
                    [&] { return UtcTimeText(std::chrono::system_clock::now()) > hereTime; }));
            }
            ConverterState after = originals[twin];
            after.serialNumber = "QV" + code;
            after.description = "Norvalt USB-Stick";
            after.chipId = chips[twin];
            JournalEntry entry;
            entry.deviceKind = "stick";
            entry.chipId = chips[twin];
            entry.read = LineRecordOf(originals[twin]);
            entry.write = LineRecordOf(after);
            JournalProblem problem;
            ASSERT_TRUE(journals[twin]->journal.Append(entry, problem));
            JournalOutcomeLine outcome;
            outcome.entryId = entry.id;
            ASSERT_TRUE(journals[twin]->journal.AppendOutcome(outcome, problem));
            attached.push_back(after);
        }
        bench.SetConverters(attached);
        const LineForwardResult sent =
            ForwardToLine(LineSetupOf(stationB), otherStation.journal, {true});
        ASSERT_FALSE(sent.centralFailure.has_value()) << CentralFailureTextOf(sent.centralFailure);
        ASSERT_EQ(sent.forwarding.waiting, 0u);
    }

    void OpenWithLine(ILinePlatform& line) {
        harness = std::make_unique<DialogHarness>(source, ports, &journal.journal, &line);
        ASSERT_NE(harness->Window(), nullptr) << "the dialog did not appear";
        ASSERT_TRUE(harness->WaitForScansEnded(1));
    }

    std::vector<HWND> JournalWindows() const {
        if (!harness) return {};
        std::vector<HWND> found;
        for (const HWND window :
             testsupport::TopLevelWindows(::GetCurrentProcessId(), L"#32770", kLineJournalCaption))
            if (::GetDlgItem(window, IDC_JOURNAL_LIST) != nullptr) found.push_back(window);
        return found;
    }

    // "Protokoll…" from the system menu; the window once its read of this PC's journal is over.
    HWND OpenJournalWindow() {
        ::PostMessageW(Window(), WM_SYSCOMMAND, IDM_JOURNAL, 0);
        HWND window = nullptr;
        EXPECT_TRUE(WaitUntil([&] {
            const auto found = JournalWindows();
            window = found.empty() ? nullptr : found.front();
            return window != nullptr;
        }));
        if (window == nullptr) return nullptr;
        EXPECT_TRUE(WaitUntil(
            [&] { return !Text(window, IDC_JOURNAL_STATUS).starts_with(L"Protokoll wird"); }));
        return window;
    }

    static std::wstring Text(HWND window, int id) {
        return testsupport::WindowText(::GetDlgItem(window, id));
    }
    static bool Checked(HWND window, int id) {
        return ::SendMessageW(::GetDlgItem(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
    }
    static std::vector<std::vector<std::wstring>> LineRows(HWND window, int columns) {
        return testsupport::RemoteListReader(::GetDlgItem(window, IDC_JOURNAL_LIST)).Rows(columns);
    }

    // "Linie" clicked and the filter typed; the rows once the line's read with it shows `count`.
    std::vector<std::vector<std::wstring>> ShowLine(HWND window, const std::wstring& typed,
                                                    std::size_t count) {
        ::SendMessageW(::GetDlgItem(window, IDC_JOURNAL_SHOW_LINE), BM_CLICK, 0, 0);
        ::SendMessageW(::GetDlgItem(window, IDC_JOURNAL_FILTER), WM_SETTEXT, 0,
                       reinterpret_cast<LPARAM>(typed.c_str()));
        std::vector<std::vector<std::wstring>> rows;
        EXPECT_TRUE(WaitUntil([&] {
            rows = LineRows(window, kLineViewColumns);
            // The status of a read with what was typed, not of one before it.
            return Text(window, IDC_JOURNAL_STATUS) ==
                       LineEntriesText(count, false, 0, !typed.empty()) &&
                   rows.size() == count;
        })) << ToUtf8(typed)
            << ": " << rows.size() << " rows, " << ToUtf8(Text(window, IDC_JOURNAL_STATUS)) << " "
            << ToUtf8(Text(window, IDC_JOURNAL_LINE_STATE));
        return rows;
    }

    void Select(HWND window, int row) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(::GetDlgItem(window, IDC_JOURNAL_LIST), LVM_SETITEMSTATE,
                       static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
        harness->Sync();
    }

    const std::string code = RunCode();
    const std::uint32_t chips[2] = {0x51000000u | (std::random_device()() & 0xFFFFFFu),
                                    0x52000000u | (std::random_device()() & 0xFFFFFFu)};
    const std::string stationAName = "Platz A " + code;
    const std::string stationBName = "Platz B " + code;
    StationPlatform stationA{stationAName, TheTestPostgres().address.port};
    StationPlatform stationB{stationBName, TheTestPostgres().address.port};
    MemoryJournal otherStation;
    std::vector<ConverterState> originals;
};

TEST_F(DialogJournalLineTest, TheLineViewListsBothStationsAndWritesBackTheOtherStationsTwin) {
    WriteTwinsAtTwoStations();
    OpenWithLine(stationA);
    const ConverterState hereTwin = bench.Converter(0);
    const HWND window = OpenJournalWindow();
    ASSERT_NE(window, nullptr);
    // This PC's journal first, as without a line; the line's state above it.
    EXPECT_TRUE(Checked(window, IDC_JOURNAL_SHOW_LOCAL));
    EXPECT_EQ(LineRows(window, 8).size(), 1u);
    EXPECT_TRUE(WaitUntil([&] {
        return Text(window, IDC_JOURNAL_LINE_STATE).find(L"verbunden") != std::wstring::npos;
    })) << ToUtf8(Text(window, IDC_JOURNAL_LINE_STATE));

    // Both twins' entries, newest first, each with its station; what was typed found them.
    const auto rows = ShowLine(window, FromUtf8(code), 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][1], FromUtf8(stationBName));
    EXPECT_EQ(rows[1][1], FromUtf8(stationAName));
    for (const auto& row : rows) {
        EXPECT_EQ(row[6], FromUtf8((&row == &rows[0] ? "CD" : "AB") + code + " \u2192 QV" + code));
        EXPECT_EQ(row[8], L"gepr\u00FCft");
    }
    EXPECT_THAT(Text(window, IDC_JOURNAL_STATUS), StartsWith(L"2 Eintr\u00E4ge der Linie passen"));
    // A chip ID's start (seven of its eight digits) finds the other station's twin alone.
    char chipStart[16];
    std::snprintf(chipStart, sizeof chipStart, "0x%07X", chips[1] >> 4);
    EXPECT_EQ(ShowLine(window, FromUtf8(chipStart), 1).at(0)[1], FromUtf8(stationBName));
    ShowLine(window, FromUtf8(code), 2);

    // Station B's entry written back from here: the twin it wrote gets its own record back, field
    // by field; the other twin is left as it was.
    Select(window, 0);
    ASSERT_TRUE(WaitUntil(
        [&] { return ::IsWindowEnabled(::GetDlgItem(window, IDC_JOURNAL_RESTORE)) != 0; }));
    ::PostMessageW(::GetDlgItem(window, IDC_JOURNAL_RESTORE), BM_CLICK, 0, 0);
    const HWND question = WaitForQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(::GetWindow(question, GW_OWNER), window);
    EXPECT_THAT(testsupport::ChildTexts(question),
                ::testing::Contains(HasSubstr(FromUtf8("CD" + code))));
    ::SendMessageW(::GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
    ASSERT_TRUE(harness->WaitForWritesEnded(1));
    harness->Sync();
    ConverterState expected = originals[1];
    expected.chipId = chips[1];
    ExpectSameEeprom(bench.Converter(1), expected);
    ExpectSameEeprom(bench.Converter(0), hereTwin);
    EXPECT_EQ(bench.ProgramCount(0), 0);
    const auto records = journal.Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records.back().entry.action, JournalAction::Restore);
    // The restore's entry is this PC's, sent to the line by the forwarder: the view shows it.
    const auto after = ShowLine(window, FromUtf8(code), 3);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0][1], FromUtf8(stationAName));
    EXPECT_EQ(after[0][3], L"Zur\u00FCckschreiben");
}

TEST_F(DialogJournalLineTest, SavesTheLinesEntriesShownAsTheConsoleWritesThem) {
    WriteTwinsAtTwoStations();
    OpenWithLine(stationA);
    const HWND window = OpenJournalWindow();
    ASSERT_NE(window, nullptr);
    const auto rows = ShowLine(window, FromUtf8(code), 2);
    ASSERT_EQ(rows.size(), 2u);

    wchar_t temporary[MAX_PATH] = {};
    ASSERT_NE(::GetTempPathW(MAX_PATH, temporary), 0u);
    const std::filesystem::path folder =
        std::filesystem::path(temporary) /
        ("pelvaro-line-csv-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / L"linie.csv";
    std::filesystem::remove(file);
    ::PostMessageW(::GetDlgItem(window, IDC_JOURNAL_SAVE), BM_CLICK, 0, 0);
    HWND saveDialog = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        const auto found = testsupport::TopLevelWindows(::GetCurrentProcessId(), L"#32770",
                                                        L"Protokoll speichern unter");
        saveDialog = found.empty() ? nullptr : found.front();
        return saveDialog != nullptr;
    }));
    HWND nameField = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        nameField = testsupport::SaveDialogNameField(saveDialog, L"pelvaro-linie.csv");
        return nameField != nullptr;
    }));
    ::SendMessageW(nameField, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file.wstring().c_str()));
    ::PostMessageW(::GetDlgItem(saveDialog, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(
        WaitUntil([&] { return Text(window, IDC_JOURNAL_STATUS).starts_with(L"Gespeichert"); }));
    EXPECT_THAT(Text(window, IDC_JOURNAL_STATUS), HasSubstr(L"2 Eintr\u00E4ge"));

    std::string saved;
    {
        std::ifstream in(file, std::ios::binary);
        saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The very bytes "protokoll --zentral --csv" writes for these entries.
    OdbcConnection connection = ConnectToTestPostgres();
    CentralJournalFilter filter;
    filter.typed = code;
    OdbcResult<CentralJournalRead> read = ReadCentralJournal(connection, filter);
    ASSERT_TRUE(read.ok()) << Describe(read.failure());
    std::vector<JournalRecord> records;
    std::vector<std::string> stations;
    for (const CentralJournalRow& row : read.value().rows) {
        records.push_back(row.record);
        stations.push_back(row.station);
    }
    std::string expected;
    const CWin32AnsiCodec codec;
    WriteJournalCsv(
        records, codec, [&expected](std::string_view bytes) { expected.append(bytes); }, &stations);
    EXPECT_EQ(saved, expected);

    const auto csvRows = CsvRows(saved);
    ASSERT_TRUE(csvRows.has_value());
    // Parsed back: a header with the station first, then the rows shown, oldest first.
    const std::vector<std::vector<std::string>>& lines = *csvRows;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0][0], "Station");
    EXPECT_EQ(lines[0][1], "Eintrag");
    const auto column = [&lines](const std::string& name) {
        for (std::size_t at = 0; at < lines[0].size(); ++at)
            if (lines[0][at] == name) return at;
        return std::string::npos;
    };
    const std::size_t serialBefore = column("gelesen SerialNumber");
    const std::size_t serialAfter = column("geschrieben SerialNumber");
    const std::size_t outcome = column("Ergebnis");
    ASSERT_NE(serialBefore, std::string::npos);
    ASSERT_NE(serialAfter, std::string::npos);
    for (std::size_t shown = 0; shown < rows.size(); ++shown) {
        const std::vector<std::string>& cells = lines[rows.size() - shown];
        EXPECT_EQ(FromUtf8(cells[0]), rows[shown][1]);
        EXPECT_EQ(FromUtf8(cells[serialBefore] + " \u2192 " + cells[serialAfter]), rows[shown][6]);
        EXPECT_EQ(FromUtf8(cells[outcome]), rows[shown][8]);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// The line not reached, refused at once or held by a server that never answers: the window says
// why, shows this PC's journal and answers within a second while the line's read is pending.
TEST_F(DialogJournalLineTest, AnUnreachableLineIsNamedAndTheWindowAnswersMeanwhile) {
    SilentServer silent;
    struct Case {
        const char* name;
        int port;
    };
    const Case cases[] = {{"closed port", TheTestPostgres().closedPort},
                          {"silent server", silent.Port()}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StationPlatform down("Platz " + code, test.port);
        ConverterState stick = Converter("FT" + code, "USB Serial Port", std::nullopt);
        bench.SetConverters({stick});
        JournalEntry entry;
        entry.read.serialNumber = "FT" + code;
        entry.write.serialNumber = "QV" + code;
        JournalProblem problem;
        ASSERT_TRUE(journal.journal.Append(entry, problem));
        OpenWithLine(down);
        // Before the window and its read of the line begin.
        const auto asked = std::chrono::steady_clock::now();
        const HWND window = OpenJournalWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(LineRows(window, 8).empty());

        // While the line's read is pending the window and its buttons answer.
        const auto answers = [&](UINT message, HWND target, WPARAM wParam, LPARAM lParam) {
            DWORD_PTR ignored = 0;
            return ::SendMessageTimeoutW(target, message, wParam, lParam, SMTO_ABORTIFHUNG, 1000,
                                         &ignored) != 0;
        };
        EXPECT_TRUE(answers(WM_NULL, window, 0, 0));
        EXPECT_TRUE(answers(BM_CLICK, ::GetDlgItem(window, IDC_JOURNAL_SHOW_LINE), 0, 0));
        EXPECT_TRUE(answers(WM_SETTEXT, ::GetDlgItem(window, IDC_JOURNAL_FILTER), 0,
                            reinterpret_cast<LPARAM>(L"FT")));
        EXPECT_TRUE(answers(WM_NULL, Window(), 0, 0));
        // The silent server holds a connection for the whole login time-out (5 s, counted by
        // the driver in whole seconds): a read begun after `asked` cannot have ended within
        // 3.5 s of it, and the window answered meanwhile.
        if (test.port == silent.Port() &&
            std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(3500)) {
            EXPECT_EQ(Text(window, IDC_JOURNAL_STATUS),
                      L"Das Protokoll der Linie wird gelesen \u2026");
            EXPECT_TRUE(Checked(window, IDC_JOURNAL_SHOW_LINE));
        }

        // Then the cause is named and this PC's journal is shown.
        EXPECT_TRUE(WaitUntil([&] {
            return Text(window, IDC_JOURNAL_LINE_STATE)
                .starts_with(L"Die Datenbank der Linie ist nicht erreichbar");
        })) << ToUtf8(Text(window, IDC_JOURNAL_LINE_STATE));
        EXPECT_TRUE(WaitUntil([&] { return Checked(window, IDC_JOURNAL_SHOW_LOCAL); }));
        EXPECT_THAT(Text(window, IDC_JOURNAL_STATUS), HasSubstr(L"pelvaro-protokoll.jsonl"));
        EXPECT_EQ(LineRows(window, 8).size(), journal.Records().size());
        EXPECT_TRUE(answers(WM_NULL, window, 0, 0));

        ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(WaitUntil([&] { return !::IsWindow(window); }));
        harness.reset();
    }
}

}  // namespace
