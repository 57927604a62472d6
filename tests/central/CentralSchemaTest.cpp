// The central schema on PostgreSQL: made once however often it is ensured, a later version
// refused, every journal line stored once, and each converter's latest state.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>
#include <vector>

#include "CentralRecords.h"
#include "CentralSchema.h"
#include "TestPostgres.h"

// Each test gets a schema of its own in the test database, so they run side by side.
class CentralSchema : public testing::Test {
protected:
    // The drop comes first because nothing removes a test's schema afterwards: what an earlier run
    // left would otherwise make the CREATE fail. UseTestSchema comes last, as its commit also
    // makes the new schema visible to other connections.
    void SetUp() override {
        ASSERT_EQ(connection_.Run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE"), std::nullopt);
        ASSERT_EQ(connection_.Run("CREATE SCHEMA " + schema_), std::nullopt);
        UseTestSchema(connection_);
    }

    // Another connection of the test works in the test's schema too.
    void UseTestSchema(OdbcConnection& connection) {
        ASSERT_EQ(connection.Run("SET search_path TO " + schema_), std::nullopt);
        // PostgreSQL takes a SET back when its transaction is rolled back; once committed, the
        // search path lasts for the session, so a statement failing later cannot move the test out
        // of its schema.
        ASSERT_EQ(connection.Commit(), std::nullopt);
    }

    void Ensure() {
        const auto failure = EnsureCentralSchema(connection_);
        // What follows << is evaluated only when the assertion fails, so the optional holds a
        // value whenever it is dereferenced here.
        ASSERT_EQ(failure, std::nullopt) << Describe(std::get<OdbcFailure>(*failure));
    }

    // No COUNT yields -1, so a query without a result fails the comparison instead of passing for
    // an expected 0.
    std::int64_t Count(std::string_view sql) { return QueryNumber(connection_, sql).value_or(-1); }

    // PostgreSQL folds the unquoted name to lower case and cuts it at 63 bytes, so test names must
    // differ in more than case and within that length. The prefix keeps these schemas apart from
    // the "q_" ones of the journal query tests.
    const std::string schema_ =
        std::string("t_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    OdbcConnection connection_ = ConnectToTestPostgres();
};

namespace {

// Fills in what the tests don't vary. The time is already in SQL's form, with a space and no "Z",
// and chipIdUsable keeps its default.
CentralEntry Entry(std::string entryId, std::string time, std::optional<std::int64_t> chipId,
                   std::string serialAfter) {
    CentralEntry entry;
    entry.journalId = "journal-a";
    entry.entryId = std::move(entryId);
    entry.time = std::move(time);
    entry.station = "Linie 1 Platz 2";
    entry.program = "pelvaro-cli.exe";
    entry.version = "1.0.0";
    entry.action = "rewrite";
    entry.chipId = chipId;
    entry.port = "COM7";
    entry.deviceKind = "stick";
    entry.serialBefore = "A1B2C3";
    entry.serialAfter = std::move(serialAfter);
    entry.descriptionBefore = "FT232R USB UART";
    entry.descriptionAfter = "Norvalt USB-Stick";
    // Built from entry.entryId because the parameter has been moved from by now. The umlauts make
    // a later comparison of the stored line cover the text encoding as well.
    entry.line = R"({"format":3,"type":"entry","id":")" + entry.entryId +
                 R"(","write":{"Manufacturer":"Quarnefeld ÄÖÜ"}})";
    return entry;
}

// The journal ID must be the one Entry uses: an outcome belongs to the entry with the same journal
// ID and entry ID.
CentralOutcome Outcome(std::string entryId, std::string outcome) {
    CentralOutcome stored;
    stored.journalId = "journal-a";
    stored.entryId = std::move(entryId);
    stored.time = "2026-12-17 12:25:31.002";
    stored.outcome = std::move(outcome);
    stored.line = R"({"format":3,"type":"outcome","entry":")" + stored.entryId + R"("})";
    return stored;
}

// True when the line was new, false when its key was already there. A failed statement returns
// false too but also fails the test, so EXPECT_FALSE can't take an error for a duplicate.
bool StoredNow(OdbcResult<bool> result) {
    if (!result.ok()) {
        ADD_FAILURE() << Describe(result.failure());
        return false;
    }
    return result.value();
}

}  // namespace

TEST_F(CentralSchema, IsMadeOnceHoweverOftenItIsEnsured) {
    Ensure();
    Ensure();
    EXPECT_EQ(StoredSchemaVersion(connection_).value(), kCentralSchemaVersion);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM pelvaro_schema_version"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM pelvaro_entry"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM pelvaro_converter_latest"), 0);
    // Limited to the current schema because other tests' schemas hold a table of the same name.
    // pg_indexes also lists the indexes behind primary keys and unique constraints, so these count
    // towards the 6.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM pg_indexes WHERE tablename = 'pelvaro_entry'"
                    " AND schemaname = current_schema()"),
              6);
}

TEST_F(CentralSchema, IsMadeWhileAnotherStationMakesItToo) {
    OdbcConnection other = ConnectToTestPostgres();
    UseTestSchema(other);
    // The other station has made the version table and not yet committed: this one's making
    // waits on it, and fails on the table once the other commits.
    ASSERT_EQ(
        other.Run("CREATE TABLE pelvaro_schema_version (version INTEGER NOT NULL PRIMARY KEY)"),
        std::nullopt);
    std::optional<SchemaFailure> failure;
    // From here until the join, connection_ and failure belong to the thread; the main thread uses
    // neither.
    std::thread station([&] { failure = EnsureCentralSchema(connection_); });
    // A third connection is needed to look: one is blocked in the thread, and the other must keep
    // its transaction open.
    OdbcConnection watcher = ConnectToTestPostgres();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds{20};
    // Ends once the thread's CREATE TABLE is seen waiting for a lock, or after 20 seconds. The
    // watcher's own query starts with SELECT, so the LIKE doesn't count it.
    while (QueryNumber(watcher,
                       "SELECT COUNT(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock'"
                       " AND query LIKE 'CREATE TABLE IF NOT EXISTS pelvaro_schema_version%'") ==
               0 &&
           std::chrono::steady_clock::now() < giveUp) {
    }
    // EXPECT rather than ASSERT: returning here would destroy a thread not yet joined, which ends
    // the whole program. The commit is also what lets the waiting thread go on.
    EXPECT_EQ(other.Commit(), std::nullopt);
    station.join();
    ASSERT_EQ(failure, std::nullopt) << Describe(std::get<OdbcFailure>(*failure));
    EXPECT_EQ(StoredSchemaVersion(connection_).value(), kCentralSchemaVersion);
}

TEST_F(CentralSchema, ALaterVersionIsRefused) {
    Ensure();
    // Stands beside the row Ensure made, and the higher number must count. The 2 has to stay above
    // kCentralSchemaVersion, so raise it along with that constant.
    ASSERT_EQ(connection_.Run("INSERT INTO pelvaro_schema_version (version) VALUES (2)"),
              std::nullopt);
    ASSERT_EQ(connection_.Commit(), std::nullopt);
    const auto failure = EnsureCentralSchema(connection_);
    ASSERT_TRUE(failure.has_value());
    const auto* newer = std::get_if<SchemaNewerThanProgram>(&*failure);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->stored, 2);
    EXPECT_EQ(newer->known, kCentralSchemaVersion);
}

TEST_F(CentralSchema, StoresALineSentTwiceOnce) {
    Ensure();
    const CentralEntry entry = Entry("e-1", "2026-12-17 12:25:30.123", 1511112926, "QV5K2M8A");
    EXPECT_TRUE(StoredNow(StoreEntry(connection_, entry)));
    EXPECT_FALSE(StoredNow(StoreEntry(connection_, entry)));
    const CentralOutcome outcome = Outcome("e-1", "checked");
    EXPECT_TRUE(StoredNow(StoreOutcome(connection_, outcome)));
    EXPECT_FALSE(StoredNow(StoreOutcome(connection_, outcome)));
    ASSERT_EQ(connection_.Commit(), std::nullopt);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM pelvaro_entry"), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM pelvaro_outcome"), 1);
    EXPECT_EQ(QueryText(connection_, "SELECT line FROM pelvaro_entry"), entry.line);
    EXPECT_EQ(QueryText(connection_, "SELECT station FROM pelvaro_entry"), "Linie 1 Platz 2");
}

TEST_F(CentralSchema, StoresManyLinesInStatementsOfManyRowsEachKeyOnce) {
    Ensure();
    // More rows than one statement takes, a key twice in one call (the first stands) and, sent
    // again, every key already there.
    std::vector<CentralEntry> entries;
    std::vector<CentralOutcome> outcomes;
    // An outcome has 8 values, an entry 17: either kind needs three statements or more.
    const std::size_t rows = 2 * (kMostParametersPerStatement / 8) + 1;
    // Were the limit 800, an outcome statement would take 100 rows and an entry statement 47: the
    // 201 outcomes would need three statements, the 202 entries with the repeated one five.
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string id = "e-" + std::to_string(i);
        entries.push_back(Entry(id, "2026-12-17 12:25:30.123", static_cast<std::int64_t>(i), "S"));
        outcomes.push_back(Outcome(id, "checked"));
    }
    // A copy, not a reference: the push_back may move the vector's elements. Only the line
    // differs, so the line read back at the end tells which of the two was kept.
    CentralEntry again = entries[7];
    again.line = "the second of its key";
    entries.push_back(again);
    const auto stored = StoreEntries(connection_, entries);
    ASSERT_TRUE(stored.ok()) << Describe(stored.failure());
    // The result counts rows added, not rows passed: rows + 1 entries go in, and the repeated key
    // adds nothing.
    EXPECT_EQ(stored.value(), static_cast<std::int64_t>(rows));
    const auto storedOutcomes = StoreOutcomes(connection_, outcomes);
    ASSERT_TRUE(storedOutcomes.ok()) << Describe(storedOutcomes.failure());
    EXPECT_EQ(storedOutcomes.value(), static_cast<std::int64_t>(rows));
    ASSERT_EQ(connection_.Commit(), std::nullopt);

    const auto resent = StoreEntries(connection_, entries);
    ASSERT_TRUE(resent.ok()) << Describe(resent.failure());
    EXPECT_EQ(resent.value(), 0);
    ASSERT_EQ(connection_.Commit(), std::nullopt);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM pelvaro_entry"), static_cast<std::int64_t>(rows));
    // Every entry got its index as chip ID, so values bound to the wrong row of a statement would
    // show up as fewer distinct IDs.
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT chip_id) FROM pelvaro_entry"),
              static_cast<std::int64_t>(rows));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM pelvaro_outcome"), static_cast<std::int64_t>(rows));
    EXPECT_EQ(QueryText(connection_, "SELECT line FROM pelvaro_entry WHERE entry_id = 'e-7'"),
              entries[7].line);
}

TEST_F(CentralSchema, RefusesATimeThatIsNoTime) {
    Ensure();
    const auto result = StoreEntry(connection_, Entry("e-1", "yesterday at noon", 1, "S"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.failure().step, OdbcStep::Execute);
    // Class 22 is SQL's data exception. Comparing only the class leaves open which code within it
    // is reported.
    EXPECT_EQ(result.failure().sqlState.substr(0, 2), "22");
}

TEST_F(CentralSchema, ShowsEachConvertersLatestWriteByChipId) {
    Ensure();
    const std::array entries = {
        Entry("e-1", "2026-12-17 12:00:00.000", 100, "FIRST"),
        Entry("e-2", "2026-12-17 13:00:00.000", 100, "SECOND"),
        Entry("e-3", "2026-12-17 12:30:00.000", 200, "OTHER"),
        Entry("e-4", "2026-12-17 14:00:00.000", std::nullopt, "NO-CHIP-ID"),
    };
    for (const CentralEntry& entry : entries)
        ASSERT_TRUE(StoredNow(StoreEntry(connection_, entry)));
    // The newest write for chip 100, but marked unusable: if the view ignored the mark, BLANK-CHIP
    // would replace SECOND in the result.
    CentralEntry blank = Entry("e-5", "2026-12-17 15:00:00.000", 100, "BLANK-CHIP");
    blank.chipIdUsable = false;
    ASSERT_TRUE(StoredNow(StoreEntry(connection_, blank)));
    // Goes to the older write of chip 100. e-2 gets no outcome, so the view must neither prefer
    // the checked e-1 nor lend its outcome to e-2.
    ASSERT_TRUE(StoredNow(StoreOutcome(connection_, Outcome("e-1", "checked"))));
    ASSERT_TRUE(StoredNow(StoreOutcome(connection_, Outcome("e-3", "programFailed"))));
    ASSERT_EQ(connection_.Commit(), std::nullopt);

    auto statement = connection_.Prepare(
        "SELECT chip_id, serial_after, outcome FROM pelvaro_converter_latest ORDER BY chip_id");
    ASSERT_TRUE(statement.ok());
    ASSERT_EQ(statement.value().Execute({}), std::nullopt);
    std::vector<std::tuple<std::int64_t, std::string, std::string>> rows;
    while (statement.value().Fetch().value()) {
        // NULL becomes 0 or an empty text, which match no expected row, so a missing value shows
        // up as a difference.
        rows.emplace_back(statement.value().Integer(1).value().value_or(0),
                          statement.value().Text(2).value().value_or(""),
                          statement.value().Text(3).value().value_or(""));
    }
    // The write after the checked one was cut short: it is the converter's latest, unfinished.
    const std::vector<std::tuple<std::int64_t, std::string, std::string>> expected = {
        {100, "SECOND", "unfinished"}, {200, "OTHER", "programFailed"}};
    EXPECT_EQ(rows, expected);
}

TEST(CentralRecords, TakesTheJournalsTimeAsSqlWritesIt) {
    EXPECT_EQ(SqlTimeOfJournalTime("2026-12-17T12:25:30.123Z"), "2026-12-17 12:25:30.123");
    // In turn: no "Z", a space instead of the "T", a letter among the seconds, nothing at all, and
    // four decimals instead of three.
    for (const char* notATime : {"2026-12-17T12:25:30.123", "2026-12-17 12:25:30.123Z",
                                 "2026-12-17T12:25:3x.123Z", "", "2026-12-17T12:25:30.1234Z"}) {
        EXPECT_EQ(SqlTimeOfJournalTime(notATime), std::nullopt) << notATime;
    }
}
