// Connections to the tests' PostgreSQL through ODBC: TLS with the server's certificate checked,
// refusals of what the server or the client must not accept, the bound on the wait, values that
// arrive exactly as bound, and transactions.
#include <gtest/gtest.h>

#include <array>
#include <chrono>

#include "OdbcConnection.h"
#include "PostgresAddress.h"
#include "TestPostgres.h"

namespace {

// Turns an address that must not connect into the failure it gives. Should the connection open
// after all, EXPECT_FALSE records the test as failed and an empty OdbcFailure goes back, so
// failure() is read only from a result that holds one and the caller's checks can still run.
OdbcFailure FailureToOpen(const PostgresAddress& address, std::chrono::seconds timeout) {
    auto connection = OdbcConnection::Open(ConnectionStringFor(address, timeout), timeout);
    EXPECT_FALSE(connection.ok());
    if (connection.ok()) return OdbcFailure{};
    return connection.failure();
}

}  // namespace

// The server's certificate names it both ways: verify-full checks the name the client asked for.
class TlsConnection : public testing::TestWithParam<const char*> {};

// Takes the fixture's address and changes only the server's name, so certificate, CA and login
// stay the same for both spellings. The mode is checked first: with a weaker sslMode the
// connection could open without the name being compared at all.
TEST_P(TlsConnection, ChecksTheServerAgainstItsCaAndName) {
    PostgresAddress address = TheTestPostgres().address;
    EXPECT_EQ(address.sslMode, "verify-full");
    address.server = GetParam();
    auto connection =
        OdbcConnection::Open(ConnectionStringFor(address, kTestLoginTimeout), kTestLoginTimeout);
    ASSERT_TRUE(connection.ok()) << Describe(connection.failure());
    // The server is asked about its own end of this connection: pg_stat_ssl has a row per backend,
    // and pg_backend_pid() picks the one serving the query. A 1 therefore means the session really
    // is encrypted, not just that the client asked for it.
    EXPECT_EQ(QueryNumber(connection.value(),
                          "SELECT CASE WHEN ssl THEN 1 ELSE 0 END FROM pg_stat_ssl"
                          " WHERE pid = pg_backend_pid()"),
              1);
}

INSTANTIATE_TEST_SUITE_P(OdbcConnection, TlsConnection, testing::Values("127.0.0.1", "localhost"));

// What the client or the server refuses, and the driver's words for it.
struct Refusal {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing. Each gets its
    // own copy of the working address and spoils one thing in it.
    void (*change)(PostgresAddress& address);
    const char* driverSays;
};

// GoogleTest calls this overload to show a parameter, so a failing case appears under its name
// instead of as raw bytes.
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class RefusedConnection : public testing::TestWithParam<Refusal> {};

constexpr const char* kWrongPassword = "not-the-Secret-4711";

// Starts from the address that works, applies the case's single change and expects the connect
// step to fail. As the rest of the address is good, the failure can be put down to that change.
TEST_P(RefusedConnection, FailsWithTheDriversCause) {
    PostgresAddress address = TheTestPostgres().address;
    GetParam().change(address);
    const OdbcFailure failure = FailureToOpen(address, kTestLoginTimeout);
    EXPECT_EQ(failure.step, OdbcStep::Connect);
    // SQLSTATE 08001 means that the client could not establish the connection. All three cases
    // share it, so only the driver's text checked next tells a bad certificate from missing TLS or
    // a wrong password.
    EXPECT_EQ(failure.sqlState, "08001");
    EXPECT_NE(failure.driverMessage.find(GetParam().driverSays), std::string::npos)
        << failure.driverMessage;
    // The driver's message must not quote the password back, since Describe() puts that message
    // into test output. The check runs for each case but matters for the one that sends
    // kWrongPassword.
    EXPECT_EQ(failure.driverMessage.find(kWrongPassword), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    OdbcConnection, RefusedConnection,
    testing::Values(Refusal{"a certificate another CA signed",
                            [](PostgresAddress& address) {
                                // The CA file is a real one that did not sign this server's
                                // certificate, so the chain check fails rather than the reading of
                                // the file.
                                address.caFile = TheTestPostgres().otherCa;
                            },
                            "certificate verify failed"},
                    Refusal{"no TLS", [](PostgresAddress& address) { address.sslMode = "disable"; },
                            "no encryption"},
                    Refusal{"a wrong password, named in no cause",
                            [](PostgresAddress& address) {
                                // The password file holds the right password. It is taken out so
                                // that the wrong one set next is the only one the address offers.
                                address.passFile.clear();
                                address.password = kWrongPassword;
                            },
                            "password authentication failed"}));

// Uses the port the fixture names as closed. The time is taken with steady_clock, which a change
// of the system time does not move, and compared with the overall bound instead of the 2 seconds
// asked for, leaving room for a slow machine.
TEST(OdbcConnection, AClosedPortFailsWithinTheBound) {
    PostgresAddress address = TheTestPostgres().address;
    address.port = TheTestPostgres().closedPort;
    const auto started = std::chrono::steady_clock::now();
    const OdbcFailure failure = FailureToOpen(address, std::chrono::seconds{2});
    EXPECT_LT(std::chrono::steady_clock::now() - started, kLongestLoginTimeout);
    EXPECT_EQ(failure.step, OdbcStep::Connect);
    EXPECT_EQ(failure.sqlState, "08001");
}

// The timeout is clamped at both ends: 60 seconds come down to the longest allowed, 0 goes up to 1
// second, and 3 seconds pass unchanged. The last check keeps the upper bound itself from growing
// beyond 5 seconds.
TEST(OdbcConnection, ALoginTimeoutAskedForIsBounded) {
    EXPECT_EQ(BoundedLoginTimeout(std::chrono::seconds{60}), kLongestLoginTimeout);
    EXPECT_EQ(BoundedLoginTimeout(std::chrono::seconds{0}), std::chrono::seconds{1});
    EXPECT_EQ(BoundedLoginTimeout(std::chrono::seconds{3}), std::chrono::seconds{3});
    EXPECT_LE(kLongestLoginTimeout, std::chrono::seconds{5});
}

// The parameter is optional because an SQL NULL is one of the values; an empty optional stands for
// it.
class BoundValue : public testing::TestWithParam<std::optional<std::string>> {};

// Sends a value through a bound parameter, reads it back by id and then searches for it by value.
// The first way shows that it arrives unchanged, the second that the server compares it as the
// same text.
TEST_P(BoundValue, IsStoredAndReadBackExactly) {
    OdbcConnection connection = ConnectToTestPostgres();
    // The table x is there to be dropped by the value "'; DROP TABLE x; --" if that were ever run
    // as SQL. Both tables are temporary, so they belong to this connection alone and cases cannot
    // disturb each other.
    ASSERT_EQ(connection.Run("CREATE TEMPORARY TABLE x (value TEXT)"), std::nullopt);
    ASSERT_EQ(connection.Run("CREATE TEMPORARY TABLE probe (id INTEGER, value TEXT)"),
              std::nullopt);
    const std::array<SqlParameter, 2> row = {std::optional<std::int64_t>{7}, GetParam()};
    const auto stored = connection.Run("INSERT INTO probe (id, value) VALUES (?, ?)", row);
    // The message dereferences an optional that is empty on success. That works because GoogleTest
    // evaluates what is streamed only when the assertion fails.
    ASSERT_EQ(stored, std::nullopt) << Describe(*stored);
    const std::array<SqlParameter, 1> id = {std::optional<std::int64_t>{7}};
    EXPECT_EQ(QueryText(connection, "SELECT value FROM probe WHERE id = ?", id), GetParam());
    // Were x gone, the query would fail and QueryNumber would throw, which also fails the test.
    EXPECT_EQ(QueryNumber(connection, "SELECT COUNT(*) FROM x"), 0) << "the table x still stands";
    const std::array<SqlParameter, 1> value = {GetParam()};
    // In SQL nothing equals NULL, so the empty optional finds 0 rows although its row exists. The
    // empty string finds 1, which shows that it was not stored as NULL.
    EXPECT_EQ(QueryNumber(connection, "SELECT COUNT(*) FROM probe WHERE value = ?", value),
              GetParam() ? 1 : 0);
}

// The values cover quotes, semicolons, an injected statement, umlauts, a character of four UTF-8
// bytes, a text of 601 characters, the empty string and NULL. The long one ends in an umlaut, so a
// value cut short or split inside a character would not compare equal.
INSTANTIATE_TEST_SUITE_P(OdbcConnection, BoundValue,
                         testing::Values(std::optional<std::string>{"it's \"quoted\""},
                                         std::optional<std::string>{"a;b;c"},
                                         std::optional<std::string>{"'; DROP TABLE x; --"},
                                         std::optional<std::string>{"Prüfstand Größe ÄÖÜ äöü ß"},
                                         std::optional<std::string>{"\xF0\x9F\x94\x8C plug"},
                                         std::optional<std::string>{std::string(600, 'q') + "ü"},
                                         std::optional<std::string>{""},
                                         std::optional<std::string>{}));

// Writes three rows with three fates: rolled back, committed, and left open when its connection
// closes. A separate connection then looks for each one.
TEST(OdbcConnection, KeepsOnlyWhatWasCommitted) {
    OdbcConnection writer = ConnectToTestPostgres();
    // This is a real table, as a temporary one would be invisible to the other connections. It
    // therefore outlives the test, and a copy left by an earlier run is dropped first.
    ASSERT_EQ(writer.Run("DROP TABLE IF EXISTS committed_probe"), std::nullopt);
    ASSERT_EQ(writer.Run("CREATE TABLE committed_probe (value TEXT)"), std::nullopt);
    // PostgreSQL's CREATE TABLE is part of the transaction. Without this commit the rollback below
    // would take the table away together with the row.
    ASSERT_EQ(writer.Commit(), std::nullopt);
    const std::array<SqlParameter, 1> rolledBack = {std::optional<std::string>{"rolled back"}};
    const std::array<SqlParameter, 1> kept = {std::optional<std::string>{"kept"}};
    const std::array<SqlParameter, 1> dropped = {std::optional<std::string>{"never committed"}};
    ASSERT_EQ(writer.Run("INSERT INTO committed_probe (value) VALUES (?)", rolledBack),
              std::nullopt);
    ASSERT_EQ(writer.Rollback(), std::nullopt);
    ASSERT_EQ(writer.Run("INSERT INTO committed_probe (value) VALUES (?)", kept), std::nullopt);
    ASSERT_EQ(writer.Commit(), std::nullopt);
    {
        // The inner scope closes this connection with its insert pending, before the reader opens.
        // Closing must not commit.
        OdbcConnection closedUncommitted = ConnectToTestPostgres();
        ASSERT_EQ(closedUncommitted.Run("INSERT INTO committed_probe (value) VALUES (?)", dropped),
                  std::nullopt);
    }
    OdbcConnection reader = ConnectToTestPostgres();
    EXPECT_EQ(
        QueryNumber(reader, "SELECT COUNT(*) FROM committed_probe WHERE value = ?", rolledBack), 0);
    EXPECT_EQ(QueryNumber(reader, "SELECT COUNT(*) FROM committed_probe WHERE value = ?", kept), 1);
    EXPECT_EQ(QueryNumber(reader, "SELECT COUNT(*) FROM committed_probe WHERE value = ?", dropped),
              0);
}

// A missing table may be noticed when the statement is prepared or only when it is executed, so
// the failure is taken from whichever step reports it. 42P01 is PostgreSQL's code for an undefined
// table, and the message has to name the table.
TEST(OdbcConnection, AFailedStatementGivesItsStepAndSqlState) {
    OdbcConnection connection = ConnectToTestPostgres();
    auto statement = connection.Prepare("SELECT value FROM no_such_table");
    std::optional<OdbcFailure> failure =
        statement.ok() ? statement.value().Execute({}) : statement.failure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->sqlState, "42P01");
    EXPECT_NE(failure->driverMessage.find("no_such_table"), std::string::npos)
        << failure->driverMessage;
}
