// The connection string psqlODBC gets: libpq's options quoted, TLS checked by default, the
// driver's logs off, the wait bounded, and no value that could start a setting of its own.
#include <gtest/gtest.h>

#include "PostgresAddress.h"

// Shows the complete string for a full address. The 30 seconds asked for become connect_timeout=5,
// and the CA path is put in single quotes because of its space. The apostrophe in it is escaped
// with a backslash, which C++ writes as two.
TEST(PostgresAddress, QuotesLibpqOptionsAndBoundsTheWait) {
    PostgresAddress address;
    address.server = "central.example";
    address.port = 5433;
    address.database = "line";
    address.user = "station";
    address.caFile = "/etc/ca dir/it's.crt";
    address.passFile = "/home/s/.pgpass";
    EXPECT_EQ(ConnectionStringOf(address, std::chrono::seconds{30}),
              "Driver={PostgreSQL Unicode};Server=central.example;Port=5433;Database=line;"
              "Uid=station;SSLmode=verify-full;CommLog=0;Debug=0;"
              "pqopt={connect_timeout=5 sslrootcert='/etc/ca dir/it\\'s.crt'"
              " passfile='/home/s/.pgpass'}");
}

// Without a password the key is left out altogether, not written with an empty value.
TEST(PostgresAddress, GivesThePasswordOnlyWhenThereIsOne) {
    PostgresAddress address;
    EXPECT_EQ(ConnectionStringOf(address, std::chrono::seconds{3})->find("Pwd="),
              std::string::npos);
    address.password = "p";
    EXPECT_NE(ConnectionStringOf(address, std::chrono::seconds{3})->find(";Pwd=p"),
              std::string::npos);
}

// Each value is tried as the server and as the password, so the refusal does not hang on one
// field. A semicolon ends a setting, braces enclose a value, and a line feed has no place in the
// string. The answer is no string at all rather than an altered one.
TEST(PostgresAddress, MakesNoStringOfAValueThatWouldStartAnotherSetting) {
    for (const char* value : {"db;Driver=x", "a}b", "a{b", "line\nfeed"}) {
        PostgresAddress server;
        server.server = value;
        EXPECT_EQ(ConnectionStringOf(server, std::chrono::seconds{3}), std::nullopt) << value;
        PostgresAddress password;
        password.password = value;
        EXPECT_EQ(ConnectionStringOf(password, std::chrono::seconds{3}), std::nullopt) << value;
    }
}
