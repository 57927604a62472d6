// pelvaro-line-benchmark SERVER-DIR WORK-DIR: the line's database under load, on a private
// PostgreSQL that scripts/test-postgres.sh started in SERVER-DIR (scripts/benchmark.sh does).
//   1. Eight stations at once, each a process of its own (this program again, --station) with a
//      journal of 10,000 writes, forwarding into one server that is killed (SIGKILL of the
//      postmaster and its backends) and started again once in the middle; every station tries
//      again until its journal went whole; then every entry and outcome must be stored once.
//   2. A backlog of 100,000 writes forwarded by one process (entries per second), beside the
//      same 10,000 stored line by line with a statement each, as the sink did before; the bytes
//      an entry with its outcome takes in the database.
//   3. A query by chip ID (ReadCentralJournal) among 1,000,000 entries, and its plan.
// Not a test: the numbers belong to the machine.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CentralForwardingSink.h"
#include "CentralJournalQuery.h"
#include "CentralRecords.h"
#include "CentralSchema.h"
#include "FileJournal.h"
#include "JournalForwarding.h"
#include "JournalStore.h"
#include "LineJournal.h"
#include "PosixForwardFiles.h"
#include "PosixJournalStore.h"
#include "PostgresAddress.h"

// Handed to posix_spawn, so the station processes inherit the ODBCSYSINI that main sets.
extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
// psqlODBC keeps a little of each connection it could not make (the server down), a leak of the
// driver's that would fail a station process of a sanitized build.
extern "C" const char* __lsan_default_suppressions() {
    // The sanitizer's runtime finds this function by its name. The pattern drops only leaks whose
    // stack passes through the driver's library; leaks of this program still fail it.
    return "leak:psqlodbcw.so\n";
}
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Eight stations with 10,000 writes each make 80,000 entries. Some labels of the report repeat
// these numbers as plain text ("8 without the kill", "median of 21", "(10,000)", "1,000,000"), so
// a change here needs those texts changed too.
constexpr int kStations = 8;
constexpr int kStationEntries = 10000;
constexpr int kBacklogEntries = 100000;
constexpr int kLineByLineEntries = 10000;
constexpr int kQueryEntries = 1000000;
// Odd, so that the sorted runs have a true middle one: index 21 / 2 = 10, with ten runs on either
// side.
constexpr int kQueryRuns = 21;
constexpr std::chrono::seconds kLoginTimeout{5};
constexpr std::chrono::minutes kStationGivesUp{5};

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Lets the helpers below return plain values, since a failure never comes back to the caller.
// std::exit does not unwind the stack, so the callers' local objects are not destroyed.
[[noreturn]] void Die(const std::string& what) {
    std::fprintf(stderr, "pelvaro-line-benchmark: %s\n", what.c_str());
    std::exit(1);
}

std::string Describe(const OdbcFailure& failure) {
    return std::string(OdbcStepName(failure.step)) + " " + failure.sqlState + ": " +
           failure.driverMessage;
}

// The server's facts as scripts/test-postgres.sh wrote them, as a connection string.
std::string ConnectionOfServer(const std::filesystem::path& serverDir) {
    std::ifstream file(serverDir / "env");
    if (!file) Die("no env file in " + serverDir.string() + " (is the server started?)");
    std::map<std::string, std::string> facts;
    for (std::string line; std::getline(file, line);) {
        // Split at the first equals sign, so a value may contain more of them. Lines without one
        // are skipped, and a key that comes twice keeps its last value.
        const auto equals = line.find('=');
        if (equals != std::string::npos) facts[line.substr(0, equals)] = line.substr(equals + 1);
    }
    PostgresAddress address;
    address.server = facts["host"];
    // The port has to be there as a number: a missing key reads as empty text, on which std::stoi
    // throws.
    address.port = std::stoi(facts["port"]);
    address.database = facts["database"];
    address.user = facts["user"];
    address.caFile = facts["ca"];
    address.passFile = facts["passfile"];
    const std::optional<std::string> connection = ConnectionStringOf(address, kLoginTimeout);
    if (!connection) Die("the server's facts make no connection string");
    return *connection;
}

// For the measuring process only, where a server that does not answer ends the benchmark. A
// station gives its sink the connection string instead, because it has to outlast the outage.
OdbcConnection Connect(const std::string& connection) {
    OdbcResult<OdbcConnection> opened = OdbcConnection::Open(connection, kLoginTimeout);
    if (!opened.ok()) Die(Describe(opened.failure()));
    return std::move(opened.value());
}

void Run(OdbcConnection& connection, std::string_view sql,
         std::span<const SqlParameter> parameters = {}) {
    // Each call is a transaction of its own, committed before it returns, so other connections see
    // the result at once. Both steps return a failure if there was one, hence a true condition
    // means an error.
    if (auto failure = connection.Run(sql, parameters)) Die(Describe(*failure));
    if (auto failure = connection.Commit()) Die(Describe(*failure));
}

// Every row of `sql`, each as its columns' texts.
std::vector<std::vector<std::string>> Rows(OdbcConnection& connection, std::string_view sql,
                                           int columns,
                                           std::span<const SqlParameter> parameters = {}) {
    // Columns are numbered from 1, and `columns` must not exceed what the statement selects. A
    // NULL becomes empty text, so the caller cannot tell the two apart. Fetch reports the end of
    // the rows with false, which is no failure.
    auto statement = connection.Prepare(sql);
    if (!statement.ok()) Die(Describe(statement.failure()));
    if (auto failure = statement.value().Execute(parameters)) Die(Describe(*failure));
    std::vector<std::vector<std::string>> rows;
    for (;;) {
        const OdbcResult<bool> next = statement.value().Fetch();
        if (!next.ok()) Die(Describe(next.failure()));
        if (!next.value()) break;
        std::vector<std::string> row;
        for (int column = 1; column <= columns; ++column) {
            const auto text = statement.value().Text(column);
            if (!text.ok()) Die(Describe(text.failure()));
            row.push_back(text.value().value_or(""));
        }
        rows.push_back(std::move(row));
    }
    // Ends the transaction the SELECT opened, so none stays open between two reads. It would also
    // undo any change, so a statement that writes has to go through Run.
    connection.Rollback();
    return rows;
}

std::int64_t Number(OdbcConnection& connection, std::string_view sql) {
    // Expects a whole number in the first column of the first row; further rows are ignored.
    const auto rows = Rows(connection, sql, 1);
    if (rows.empty()) Die("no row from " + std::string(sql));
    return std::stoll(rows[0][0]);
}

void ServerScript(const std::string& action, const std::filesystem::path& serverDir) {
    // The script's path is a string literal from the build, joined to its neighbours by the
    // compiler; the quotes let paths hold spaces. std::system waits for the script, so a "kill"
    // has finished before the "restart" after it begins.
    const std::string command =
        "bash '" TEST_POSTGRES_SCRIPT "' " + action + " '" + serverDir.string() + "'";
    if (std::system(command.c_str()) != 0) Die(command + " failed");
}

std::filesystem::path JournalFileIn(const std::filesystem::path& folder) {
    return folder / std::filesystem::path(kJournalFileName);
}

// A station: forwards its journal until all of it went, however often the database is not there,
// as a station's next round would; writes how many rounds that took beside the journal.
int RunStation(const std::filesystem::path& folder, const std::string& station,
               const std::string& connection) {
    // The exit code tells the parent how it went: 0 for a journal sent whole, 2 for no journal id,
    // 3 for an unreadable journal, 4 for giving up after five minutes. `files` stays the same
    // through all rounds, while the sink is made anew in each, so no round depends on a connection
    // that the kill has cut.
    CPosixJournalStore store(folder);
    CFileJournal journal(store, "pelvaro-line-benchmark", "1.0.0");
    CPosixForwardFiles files(folder);
    std::optional<ForwardFileProblem> problem;
    const std::optional<std::string> journalId = files.JournalId(problem);
    if (!journalId) return 2;
    const auto start = Clock::now();
    int rounds = 0;
    for (;;) {
        ++rounds;
        std::string text;
        JournalProblem readProblem;
        if (!journal.ReadText(text, readProblem)) return 3;
        CCentralForwardingSink sink(connection, kLoginTimeout);
        const ForwardingReport report = ForwardJournal(text, files, sink, {*journalId, station});
        // All three must hold: the sink took everything, the mark of how far it went was saved,
        // and nothing is left waiting. Otherwise another round follows after 50 ms.
        if (!report.sinkFailed && !report.markFailed && report.waiting == 0) break;
        // Looked at only between rounds, so a round under way is finished first and the limit can
        // be overrun by its length.
        if (Clock::now() - start > kStationGivesUp) return 4;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Written only on success. EightStationsWithAKill adds these numbers up and counts a station
    // without the file as 0 rounds.
    std::ofstream(folder / "rounds") << rounds << "\n";
    return 0;
}

pid_t SpawnStation(const std::filesystem::path& folder, const std::string& station,
                   const std::filesystem::path& serverDir) {
    // The link leads to the running binary itself, whatever name or relative path it was started
    // with. The arguments must keep the order in which main reads them: folder, station, server
    // folder.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> arguments = {self, "--station", folder.string(), station,
                                          serverDir.string()};
    // These pointers lead into the strings of `arguments`, which must not change or go away before
    // posix_spawn has returned. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        Die("cannot start a station process");
    return child;
}

// The (journal id, entry id) pairs a table holds.
std::set<std::pair<std::string, std::string>> KeysIn(OdbcConnection& connection,
                                                     const std::string& table) {
    // Comparing two such sets finds both missing and foreign pairs. A set holds a pair once,
    // however many rows carry it, so the row counts are read and reported beside it. The table's
    // name is pasted into the statement because SQL takes no parameter there.
    std::set<std::pair<std::string, std::string>> keys;
    for (auto& row : Rows(connection, "SELECT journal_id, entry_id FROM " + table, 2))
        keys.emplace(std::move(row[0]), std::move(row[1]));
    return keys;
}

void EmptyTables(OdbcConnection& connection) {
    // The schema comes first, since TRUNCATE fails on tables that do not exist. Whatever the two
    // tables held is lost, so the server must be one kept for the benchmark.
    if (const auto failure = EnsureCentralSchema(connection)) Die("the schema could not be made");
    Run(connection, "TRUNCATE pelvaro_entry, pelvaro_outcome");
}

void Row(const char* name, const std::string& value) {
    std::printf("| %-62s | %s |\n", name, value.c_str());
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", decimals, value);
    return text;
}

void EightStationsWithAKill(OdbcConnection& connection, const std::filesystem::path& serverDir,
                            const std::filesystem::path& work) {
    // All journals and the set of expected pairs are made before the clock starts, so the wall
    // time covers only the stations' work and the outage. `connection` serves up to the kill; what
    // comes later needs a new one.
    EmptyTables(connection);
    std::set<std::pair<std::string, std::string>> expected;
    std::vector<std::filesystem::path> folders;
    for (int s = 0; s < kStations; ++s) {
        const std::filesystem::path folder = work / ("station-" + std::to_string(s));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Each station gets a range of chip IDs of its own. The step of 0x100000 is 1,048,576, far
        // more than its 10,000 entries, so ranges cannot overlap: station 2 starts at 0x21200000,
        // station 3 at 0x21300000.
        const LineJournalShape shape{"s" + std::to_string(s),
                                     0x21000000u + static_cast<std::uint32_t>(s) * 0x100000u,
                                     kStationEntries};
        if (!AppendLineJournal(JournalFileIn(folder), shape)) Die("cannot write a journal");
        std::optional<ForwardFileProblem> problem;
        // Fetched before the station runs, because the expected pairs are built from it. The
        // comparison at the end works only if the station finds this same id in its folder.
        const std::optional<std::string> journalId = JournalIdIn(folder, problem);
        if (!journalId) Die("cannot make a journal's id");
        for (int i = 0; i < kStationEntries; ++i)
            expected.emplace(*journalId, LineEntryId(shape, i));
        folders.push_back(folder);
    }
    const auto start = Clock::now();
    std::vector<pid_t> children;
    for (int s = 0; s < kStations; ++s)
        children.push_back(SpawnStation(folders[static_cast<std::size_t>(s)],
                                        "Linie 1 / Platz " + std::to_string(s + 1), serverDir));
    // Killed once half of the entries are in: every station is in the middle of its journal.
    const std::int64_t half = std::int64_t{kStations} * kStationEntries / 2;
    // Half is 8 * 10,000 / 2 = 40,000. The count is polled every 10 ms while the stations go on
    // storing, so the number at the kill is usually somewhat above that; it is reported as it was
    // seen.
    std::int64_t storedAtKill = 0;
    while ((storedAtKill = Number(connection, "SELECT COUNT(*) FROM pelvaro_entry")) < half)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double killedAfter = SecondsSince(start);
    ServerScript("kill", serverDir);
    const auto down = Clock::now();
    ServerScript("restart", serverDir);
    const double restartSeconds = SecondsSince(down);
    int failedStations = 0;
    // Every child is waited for before any result is read, so nobody is still storing when the
    // tables are compared. A station counts as failed if it was ended by a signal or returned
    // anything but 0.
    for (const pid_t child : children) {
        int status = 0;
        if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            ++failedStations;
    }
    const double wall = SecondsSince(start);
    int rounds = 0;
    for (const auto& folder : folders) {
        int own = 0;
        std::ifstream(folder / "rounds") >> own;
        rounds += own;
    }
    // The server's facts are read again here, after the restart, rather than taken from before the
    // kill.
    OdbcConnection after = Connect(ConnectionOfServer(serverDir));
    const std::int64_t entries = Number(after, "SELECT COUNT(*) FROM pelvaro_entry");
    const std::int64_t outcomes = Number(after, "SELECT COUNT(*) FROM pelvaro_outcome");
    const auto storedEntries = KeysIn(after, "pelvaro_entry");
    const bool entriesExact = storedEntries == expected;
    const bool outcomesExact = KeysIn(after, "pelvaro_outcome") == expected;
    // What is missing, if anything, names the batch it went with.
    int named = 0;
    // The counter goes up only for a missing key, because the first condition is tested first. At
    // most ten are named, and on stderr, so the tables on stdout stay whole.
    for (const auto& key : expected)
        if (storedEntries.count(key) == 0 && named++ < 10)
            std::fprintf(stderr, "missing: journal %s entry %s\n", key.first.c_str(),
                         key.second.c_str());
    const std::size_t written = expected.size();

    std::printf("\n== %d stations at once, %d writes each, the server killed once ==\n\n",
                kStations, kStationEntries);
    Row("row", "value");
    std::printf("| --- | ---: |\n");
    Row("station processes that ended with their journal sent",
        std::to_string(kStations - failedStations) + " of " + std::to_string(kStations));
    Row("wall time until the last journal went whole, s", Fixed(wall, 2));
    Row("entries stored when the server was killed", std::to_string(storedAtKill));
    Row("killed after, s", Fixed(killedAfter, 2));
    Row("server down and back (restart with its crash recovery), s", Fixed(restartSeconds, 2));
    Row("forwarding rounds of all stations (8 without the kill)", std::to_string(rounds));
    Row("entries / outcomes written", std::to_string(written) + " / " + std::to_string(written));
    Row("entries / outcomes stored", std::to_string(entries) + " / " + std::to_string(outcomes));
    Row("every entry and outcome stored exactly once (ids compared)",
        entriesExact && outcomesExact ? "yes" : "NO");
    // The wall time includes starting the processes, the outage and the waits between rounds, so
    // this rate does not compare directly with that of the backlog.
    Row("entries per second, all stations together", Fixed(static_cast<double>(written) / wall, 0));
}

// Stores each line with a statement of its own, as the sink did before it sent many at once.
class LineByLineSink final : public IForwardingSink {
public:
    // Borrows the connection, which must outlive the sink. Nothing else should have work open on
    // it, as Store commits whatever is pending.
    explicit LineByLineSink(OdbcConnection& connection) : m_connection(connection) {}
    bool Store(const std::string& journalId, const std::string& station,
               const std::vector<ForwardedLine>& lines) override {
        // A line that is not an entry is taken to be an outcome; std::get would throw on any other
        // kind. An error ends the benchmark instead of being reported as a failed Store, since
        // this run has no second round.
        for (const ForwardedLine& line : lines) {
            const OdbcResult<bool> stored =
                std::holds_alternative<JournalEntry>(line.parsed)
                    ? StoreEntry(m_connection, CentralEntryOf(std::get<JournalEntry>(line.parsed),
                                                              journalId, station, line.text))
                    : StoreOutcome(m_connection,
                                   CentralOutcomeOf(std::get<JournalOutcomeLine>(line.parsed),
                                                    journalId, line.text));
            if (!stored.ok()) Die(Describe(stored.failure()));
        }
        // Commit returns a failure or nothing, so the negation gives true on success. The
        // statements are sent one by one, but all lines of one call are committed together.
        return !m_connection.Commit();
    }

private:
    OdbcConnection& m_connection;
};

struct Forwarded {
    double seconds = 0;
    ForwardingReport report;
};

Forwarded ForwardFolder(const std::filesystem::path& folder, const std::string& station,
                        IForwardingSink* sink, const std::string& connection) {
    // Forwards a folder's journal in a single round, through `sink` if one is given and otherwise
    // through the central one. The clock starts once the journal's id is there, so the time covers
    // reading the text and sending it.
    CPosixJournalStore store(folder);
    CFileJournal journal(store, "pelvaro-line-benchmark", "1.0.0");
    CPosixForwardFiles files(folder);
    std::optional<ForwardFileProblem> problem;
    const std::optional<std::string> journalId = files.JournalId(problem);
    if (!journalId) Die("cannot make a journal's id");
    const auto start = Clock::now();
    std::string text;
    JournalProblem readProblem;
    if (!journal.ReadText(text, readProblem)) Die("cannot read the journal");
    CCentralForwardingSink central(connection, kLoginTimeout);
    Forwarded forwarded;
    forwarded.report =
        ForwardJournal(text, files, sink != nullptr ? *sink : central, {*journalId, station});
    forwarded.seconds = SecondsSince(start);
    // The rates divide a fixed number of entries by these seconds, so a round that left something
    // waiting would give a false figure.
    if (forwarded.report.sinkFailed || forwarded.report.waiting != 0) Die("forwarding failed");
    return forwarded;
}

std::filesystem::path FreshJournal(const std::filesystem::path& folder,
                                   const LineJournalShape& shape) {
    // The folder holds the journal as well as the forwarding files. Left from an earlier run, the
    // journal would grow by a second set of entries, and an old mark could make the new ones look
    // sent.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (!AppendLineJournal(JournalFileIn(folder), shape)) Die("cannot write a journal");
    return folder;
}

void Backlog(OdbcConnection& connection, const std::string& connectionString,
             const std::filesystem::path& work) {
    EmptyTables(connection);
    const LineJournalShape lineByLineShape{"line-by-line", 0x28000000u, kLineByLineEntries};
    const auto lineByLineFolder = FreshJournal(work / "line-by-line", lineByLineShape);
    OdbcConnection own = Connect(connectionString);
    LineByLineSink lineByLine(own);
    const Forwarded before =
        ForwardFolder(lineByLineFolder, "Linie 1 / Platz 9", &lineByLine, connectionString);
    // Emptied again so that both ways start from empty tables and the sizes below belong to the
    // backlog alone. The backlog's rows then have to stay, because QueryByChip builds on them.
    EmptyTables(connection);

    const LineJournalShape shape{"backlog", 0x30000000u, kBacklogEntries};
    const auto folder = FreshJournal(work / "backlog", shape);
    const std::uintmax_t journalBytes = std::filesystem::file_size(JournalFileIn(folder));
    const Forwarded now = ForwardFolder(folder, "Linie 1 / Platz 10", nullptr, connectionString);
    const std::int64_t entries = Number(connection, "SELECT COUNT(*) FROM pelvaro_entry");
    const std::int64_t outcomes = Number(connection, "SELECT COUNT(*) FROM pelvaro_outcome");
    const auto size = [&](const char* what) {
        return Number(connection, std::string("SELECT ") + what);
    };
    // The total takes in heap, TOAST and indexes, while pg_relation_size counts only the table's
    // main pages. Heap and indexes together therefore come to less than the total, the rest being
    // mostly TOAST.
    const std::int64_t total = size("pg_total_relation_size('pelvaro_entry')") +
                               size("pg_total_relation_size('pelvaro_outcome')");
    const std::int64_t heap =
        size("pg_relation_size('pelvaro_entry')") + size("pg_relation_size('pelvaro_outcome')");
    const std::int64_t indexes =
        size("pg_indexes_size('pelvaro_entry')") + size("pg_indexes_size('pelvaro_outcome')");

    // Each rate uses its own number of entries, which makes the unequal runs comparable: 100,000
    // in 10 s against 10,000 in 20 s would be 10,000 against 500 per second, a ratio of 20.0.
    const double nowRate = kBacklogEntries / now.seconds;
    const double beforeRate = kLineByLineEntries / before.seconds;
    std::printf("\n== a backlog of %d writes, one process ==\n\n", kBacklogEntries);
    Row("row", "value");
    std::printf("| --- | ---: |\n");
    Row("journal, MB", Fixed(static_cast<double>(journalBytes) / 1e6, 1));
    Row("lines sent (entries and outcomes)", std::to_string(now.report.sent));
    Row("entries / outcomes stored", std::to_string(entries) + " / " + std::to_string(outcomes));
    Row("wall (journal read, batches of 500, mark saved after each), s", Fixed(now.seconds, 2));
    Row("entries per second", Fixed(nowRate, 0));
    Row("before: a statement per line, entries per second (10,000)", Fixed(beforeRate, 0));
    Row("now / before", Fixed(nowRate / beforeRate, 1));
    // Whole-number division, so a fraction of a byte is dropped.
    Row("database bytes per entry with its outcome (tables, TOAST, indexes)",
        std::to_string(total / kBacklogEntries));
    Row("of them in the tables' own pages / in indexes",
        std::to_string(heap / kBacklogEntries) + " / " + std::to_string(indexes / kBacklogEntries));
    Row("journal bytes per entry with its outcome",
        std::to_string(journalBytes / static_cast<std::uintmax_t>(kBacklogEntries)));
}

// The rows forwarded stand as the model of the rest: copied with ids and chip IDs of their own.
void FillToQueryEntries(OdbcConnection& connection) {
    // After Backlog this is 100,000, which leaves 900,000 rows to copy. Their chip IDs start above
    // 0x70000000, clear of the backlog's range from 0x30000000, so the converter searched for
    // later gets no extra matches.
    const std::int64_t have = Number(connection, "SELECT COUNT(*) FROM pelvaro_entry");
    constexpr std::int64_t kFirstBulkChipId = 0x70000000;
    const std::array<SqlParameter, 2> parameters = {
        std::optional<std::int64_t>{kFirstBulkChipId},
        std::optional<std::int64_t>{kQueryEntries - have},
    };
    // One model row is joined with the numbers 1 to N, giving a row for each g: g = 123 becomes
    // entry "bulk-123" in journal "bulk23", 123 seconds after the model. The parameters follow the
    // order of the question marks, first the chip ID's base, then the count.
    Run(connection,
        "INSERT INTO pelvaro_entry (journal_id, entry_id, entry_time, station, program,"
        " program_version, action, restores, chip_id, chip_id_usable, port, device_kind,"
        " serial_before, serial_after, description_before, description_after, line)"
        " SELECT 'bulk' || (g % 50), 'bulk-' || g, m.entry_time + g * INTERVAL '1 second',"
        " 'Linie 2 / Platz ' || (g % 50), m.program, m.program_version, m.action, m.restores,"
        " CAST(? AS BIGINT) + g, m.chip_id_usable, m.port, m.device_kind, m.serial_before,"
        " m.serial_after, m.description_before, m.description_after, m.line"
        " FROM generate_series(1, CAST(? AS BIGINT)) AS g,"
        " (SELECT * FROM pelvaro_entry ORDER BY entry_id LIMIT 1) AS m",
        parameters);
    // Runs after the entries are committed, since it takes its ids from them. The LIKE leaves out
    // the backlog's entries, which already have outcomes, so each copied entry gets exactly one.
    Run(connection,
        "INSERT INTO pelvaro_outcome (journal_id, entry_id, outcome_time, outcome,"
        " differing_fields, library_status, library_status_name, line)"
        " SELECT e.journal_id, e.entry_id, e.entry_time + INTERVAL '1 second', m.outcome,"
        " m.differing_fields, m.library_status, m.library_status_name, m.line"
        " FROM pelvaro_entry e, (SELECT * FROM pelvaro_outcome ORDER BY entry_id LIMIT 1) AS m"
        " WHERE e.journal_id LIKE 'bulk%'");
    // The tables have just grown tenfold. Without fresh statistics the planner could choose by the
    // old sizes, and the times and the plan would depend on whether autovacuum had come by.
    Run(connection, "ANALYZE pelvaro_entry");
    Run(connection, "ANALYZE pelvaro_outcome");
}

void QueryByChip(OdbcConnection& connection, const std::string& connectionString) {
    const auto fillStart = Clock::now();
    FillToQueryEntries(connection);
    const double fillSeconds = SecondsSince(fillStart);
    const std::int64_t entries = Number(connection, "SELECT COUNT(*) FROM pelvaro_entry");
    const std::int64_t total = Number(connection,
                                      "SELECT pg_total_relation_size('pelvaro_entry') + "
                                      "pg_total_relation_size('pelvaro_outcome')");

    // A converter of the backlog, forwarded for real.
    CentralJournalFilter filter;
    // Index 77,777 lies within the backlog's 100,000 entries, so the search has something to find:
    // chip ID 0x30012FD1.
    filter.chipIds = {0x30000000u + 77777u};
    std::vector<double> runs;
    std::size_t found = 0;
    // The time is taken before the result is checked and before the Rollback, so neither counts.
    // The Rollback lets the next run start in a transaction of its own.
    for (int run = 0; run < kQueryRuns; ++run) {
        const auto start = Clock::now();
        const OdbcResult<CentralJournalRead> read = ReadCentralJournal(connection, filter);
        runs.push_back(SecondsSince(start) * 1000);
        if (!read.ok()) Die(Describe(read.failure()));
        found = read.value().rows.size();
        connection.Rollback();
    }
    // Taken before the sort, which loses the order of the runs. The first may be slower because
    // caches are not yet filled for this query.
    const double first = runs.front();
    std::sort(runs.begin(), runs.end());
    // As `protokoll --zentral --chip` does it: a connection of its own, its tables checked.
    std::vector<double> connected;
    for (int run = 0; run < 5; ++run) {
        const auto start = Clock::now();
        auto opened = OpenCurrentCentral(connectionString, kLoginTimeout);
        auto* fresh = std::get_if<OdbcConnection>(&opened);
        // The result holds a connection only if the tables were accepted; any other alternative
        // gives a null pointer here.
        if (fresh == nullptr) Die("the tables are not this program's");
        if (!ReadCentralJournal(*fresh, filter).ok()) Die("the query failed");
        connected.push_back(SecondsSince(start) * 1000);
    }
    std::sort(connected.begin(), connected.end());

    // The statement's plan, and whether that very statement scanned the table or an index.
    const CentralJournalStatement statement = CentralJournalStatementOf(filter);
    const auto plan = Rows(connection, "EXPLAIN " + statement.sql, 1, statement.parameters);
    // The session's counts so far handed to the server, so the transaction's own are the query's.
    Rows(connection, "SELECT pg_stat_force_next_flush()", 1);
    // No Rollback follows as in the timed loop: the view read next counts the scans of the open
    // transaction, so query and view must share one.
    const OdbcResult<CentralJournalRead> again = ReadCentralJournal(connection, filter);
    if (!again.ok()) Die(Describe(again.failure()));
    const auto scans = Rows(connection,
                            "SELECT seq_scan, idx_scan FROM pg_stat_xact_user_tables"
                            " WHERE relname = 'pelvaro_entry'",
                            2);
    // Looks for the index by its name in the plan's lines, so renaming it in the schema would turn
    // the answer to "NO".
    bool planUsesIndex = false;
    for (const auto& line : plan)
        planUsesIndex =
            planUsesIndex || line[0].find("pelvaro_entry_by_chip_id") != std::string::npos;

    std::printf("\n== a query by chip ID among %lld entries ==\n\n",
                static_cast<long long>(entries));
    Row("row", "value");
    std::printf("| --- | ---: |\n");
    Row("filled with generate_series to 1,000,000 entries and outcomes, s", Fixed(fillSeconds, 1));
    Row("database bytes per entry with its outcome at 1,000,000", std::to_string(total / entries));
    Row("entries found (the forwarded converter's)", std::to_string(found));
    Row("ReadCentralJournal by chip ID: first run, ms", Fixed(first, 2));
    Row("ReadCentralJournal by chip ID: median of 21, ms", Fixed(runs[runs.size() / 2], 2));
    Row("ReadCentralJournal by chip ID: slowest of 21, ms", Fixed(runs.back(), 2));
    Row("with a connection of its own (TLS) and the tables checked: median of 5, ms",
        Fixed(connected[connected.size() / 2], 2));
    Row("plan uses pelvaro_entry_by_chip_id", planUsesIndex ? "yes" : "NO");
    Row("the query's own scans of pelvaro_entry: sequential / by index",
        scans.empty() ? "?" : scans[0][0] + " / " + scans[0][1]);
    std::printf("\nEXPLAIN:\n");
    for (const auto& line : plan) std::printf("    %s\n", line[0].c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // Tested first, as this is how SpawnStation calls the program. ODBCSYSINI is not set on this
    // path: a station has it from its parent, and one started by hand needs it in its environment.
    if (argc == 5 && std::string(argv[1]) == "--station")
        return RunStation(argv[2], argv[3], ConnectionOfServer(argv[4]));
    const bool stationsOnly = argc == 4 && std::string(argv[3]) == "--stations-only";
    if (argc != 3 && !stationsOnly) {
        std::fprintf(stderr, "usage: %s SERVER-DIR WORK-DIR [--stations-only]\n", argv[0]);
        return 2;
    }
    // Made absolute because the paths go on to other processes: the stations and the server
    // script.
    const std::filesystem::path serverDir = std::filesystem::absolute(argv[1]);
    const std::filesystem::path work = std::filesystem::absolute(argv[2]);
    // The driver as the script registered it for this server, its logs off.
    setenv("ODBCSYSINI", (serverDir / "odbc").c_str(), 1);
    const std::string connectionString = ConnectionOfServer(serverDir);
    {
        // The block ends this connection's life before the next one is opened.
        OdbcConnection connection = Connect(connectionString);
        EightStationsWithAKill(connection, serverDir, work);
    }
    if (stationsOnly) return 0;
    // A new connection: the one before went with the server.
    OdbcConnection connection = Connect(connectionString);
    // The order matters: QueryByChip copies a row that Backlog left in the tables and searches for
    // one of its converters.
    Backlog(connection, connectionString, work);
    QueryByChip(connection, connectionString);
    std::fflush(stdout);
    return 0;
}
