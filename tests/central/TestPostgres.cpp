/*
 * Reads where the test database is from an env file the first time it is asked for and keeps the
 * result for the rest of the program. On top of that it opens connections and runs queries that
 * give a single value. Errors end as exceptions carrying the driver's cause, so a test can use the
 * results directly without checking every step. Each query goes through one template that
 * prepares, executes, fetches and reads in that order.
 */
#include "TestPostgres.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <type_traits>

namespace {

// Splits each line at its first equals sign, so a value may contain more of them. Lines without
// one are skipped, and a key given twice keeps its last value.
std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
    std::ifstream file(path);
    if (!file) throw std::runtime_error("cannot read " + path + " (is the fixture running?)");
    std::map<std::string, std::string> values;
    std::string line;
    while (std::getline(file, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return values;
}

// Each entry is looked up with at(), which throws when it is missing, so an incomplete file shows
// up here and not as a puzzling connection failure later. stoi likewise throws on a port that does
// not start with a number.
TestPostgres Load() {
    auto values = ReadEnvFile(PELVARO_TEST_POSTGRES_ENV);
    TestPostgres server;
    server.address.server = values.at("host");
    server.address.port = std::stoi(values.at("port"));
    server.address.database = values.at("database");
    server.address.user = values.at("user");
    server.address.caFile = values.at("ca");
    server.address.passFile = values.at("passfile");
    server.closedPort = std::stoi(values.at("closedPort"));
    server.otherCa = values.at("otherCa");
    return server;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// psqlODBC keeps a little of each connection it could not make, a leak of the driver's that is
// not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:psqlodbcw.so\n";
}
#endif

// The local static is filled on the first call only. If Load throws, it stays unset and the next
// call tries again, so each test that needs the server fails with the cause.
const TestPostgres& TheTestPostgres() {
    static const TestPostgres server = Load();
    return server;
}

// Puts step, SQLSTATE, the driver's own number in parentheses and its message on one line.
std::string Describe(const OdbcFailure& failure) {
    return std::string(OdbcStepName(failure.step)) + " " + failure.sqlState + " (" +
           std::to_string(failure.nativeError) + "): " + failure.driverMessage;
}

std::string ConnectionStringFor(const PostgresAddress& address, std::chrono::seconds timeout) {
    auto text = ConnectionStringOf(address, timeout);
    if (!text) throw std::runtime_error("the address makes no connection string");
    return *text;
}

OdbcConnection ConnectToTestPostgres() {
    auto connection = OdbcConnection::Open(
        ConnectionStringFor(TheTestPostgres().address, kTestLoginTimeout), kTestLoginTimeout);
    if (!connection.ok()) {
        // The cause is recorded before throwing, because ASSERT cannot be used in a function that
        // returns a value. The exception then ends the test that asked for the connection.
        ADD_FAILURE() << Describe(connection.failure());
        throw std::runtime_error("no connection to the test database");
    }
    // The connection is moved out of the result, which is local and about to go.
    return std::move(connection.value());
}

namespace {

// `read` picks the column and its type, and the return type is whatever that reader yields. For
// Text and Integer this is an optional, so an SQL NULL comes back as an empty value, while a query
// without any row throws. The value is returned by copy, as the statement ends with this function.
template <typename Read>
auto QueryFirst(OdbcConnection& connection, std::string_view sql,
                std::span<const SqlParameter> parameters, Read read)
    -> std::decay_t<decltype(read(std::declval<OdbcStatement&>()).value())> {
    auto statement = connection.Prepare(sql);
    if (!statement.ok()) throw std::runtime_error(Describe(statement.failure()));
    if (auto failure = statement.value().Execute(parameters)) {
        throw std::runtime_error(Describe(*failure));
    }
    auto row = statement.value().Fetch();
    if (!row.ok()) throw std::runtime_error(Describe(row.failure()));
    if (!row.value()) throw std::runtime_error("no row from: " + std::string(sql));
    auto value = read(statement.value());
    if (!value.ok()) throw std::runtime_error(Describe(value.failure()));
    return value.value();
}

}  // namespace

std::optional<std::string> QueryText(OdbcConnection& connection, std::string_view sql,
                                     std::span<const SqlParameter> parameters) {
    // ODBC counts columns from 1, so this is the first one.
    return QueryFirst(connection, sql, parameters,
                      [](OdbcStatement& statement) { return statement.Text(1); });
}

std::optional<std::int64_t> QueryNumber(OdbcConnection& connection, std::string_view sql,
                                        std::span<const SqlParameter> parameters) {
    return QueryFirst(connection, sql, parameters,
                      [](OdbcStatement& statement) { return statement.Integer(1); });
}
