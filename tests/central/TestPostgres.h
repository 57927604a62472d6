#pragma once
// The tests' own PostgreSQL as scripts/test-postgres.sh wrote it down, and connections to it.
#include <chrono>
#include <string>

#include "OdbcConnection.h"
#include "PostgresAddress.h"

struct TestPostgres {
    PostgresAddress address;  // TLS, verify-full with the test CA, the test password file
    int closedPort = 0;
    std::string otherCa;  // a CA that did not sign the server's certificate
};

// Read once from the script's env file; a test fails when it cannot be read.
const TestPostgres& TheTestPostgres();

inline constexpr std::chrono::seconds kTestLoginTimeout{3};

// The address's connection string; it throws where the address cannot make one.
std::string ConnectionStringFor(const PostgresAddress& address, std::chrono::seconds timeout);

// A connection to the test database, failing the test (with the cause) when it cannot be made.
OdbcConnection ConnectToTestPostgres();

// The first column of the first row of `sql`, as text or as a number.
std::optional<std::string> QueryText(OdbcConnection& connection, std::string_view sql,
                                     std::span<const SqlParameter> parameters = {});
std::optional<std::int64_t> QueryNumber(OdbcConnection& connection, std::string_view sql,
                                        std::span<const SqlParameter> parameters = {});

std::string Describe(const OdbcFailure& failure);
