// No password reaches what is shown: every form a connection string or libpq gives it.
#include <gtest/gtest.h>

#include "PostgresAddress.h"
#include "Secrets.h"

// A text as it might appear in a message, and the same text as it may be shown.
struct SecretCase {
    const char* text;
    const char* shown;
};

void PrintTo(const SecretCase& secretCase, std::ostream* out) {
    *out << secretCase.text;
}

class HiddenSecret : public testing::TestWithParam<SecretCase> {};

TEST_P(HiddenSecret, IsReplaced) {
    EXPECT_EQ(WithoutSecrets(GetParam().text), GetParam().shown);
}

// In braces a doubled "}}" is part of the value, so "{se;cr}}et}" is hidden up to its single
// closing brace, and an unclosed brace hides all that follows. libpq's quoted form runs past the
// escaped quote. Only whole keys count: "pwdhost", "password_user" and "mypassword" stay as they
// are.
INSTANTIATE_TEST_SUITE_P(
    Secrets, HiddenSecret,
    testing::Values(
        SecretCase{"Driver={x};Pwd=hunter2;Uid=u", "Driver={x};Pwd=***;Uid=u"},
        SecretCase{"PWD={se;cr}}et};Port=1", "PWD=***;Port=1"},
        SecretCase{"pqopt={password='a b\\' c' sslmode=x}", "pqopt={password=*** sslmode=x}"},
        SecretCase{"Password = hunter2", "Password = ***"}, SecretCase{"pwd=", "pwd=***"},
        SecretCase{"Server=pwdhost;Uid=password_user", "Server=pwdhost;Uid=password_user"},
        SecretCase{"mypassword=x", "mypassword=x"}, SecretCase{"Pwd={never closed", "Pwd=***"}));

// Runs a string that ConnectionStringOf really builds through WithoutSecrets. The password
// contains an equals sign and a space, so looking for both its start and its end shows that hiding
// does not stop at either.
TEST(Secrets, AConnectionStringShownHoldsNoPassword) {
    PostgresAddress address;
    address.server = "central";
    address.password = "S3cr=et pass";
    const std::string shown =
        WithoutSecrets(ConnectionStringOf(address, std::chrono::seconds{3}).value());
    EXPECT_EQ(shown.find("S3cr"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("pass"), std::string::npos) << shown;
}
