#pragma once
// Where the central PostgreSQL is and how psqlODBC reaches it: over TLS, checking the server's
// certificate and name against a CA (verify-full) unless told otherwise, within a bounded time.
#include <chrono>
#include <optional>
#include <string>

struct PostgresAddress {
    std::string driver = "PostgreSQL Unicode";
    std::string server;
    int port = 5432;
    std::string database;
    std::string user;
    std::string password;  // empty: libpq's password file
    std::string passFile;  // empty: libpq's own (~/.pgpass, %APPDATA%\postgresql\pgpass.conf)
    std::string caFile;    // empty: libpq's own root.crt
    std::string sslMode = "verify-full";
};

// The connection string for OdbcConnection::Open, or nullopt when a value holds what psqlODBC
// would read as the start of another setting (';', a brace, a control character). It holds the
// password: it is handed to the driver and never shown.
std::optional<std::string> ConnectionStringOf(const PostgresAddress& address,
                                              std::chrono::seconds loginTimeout);
