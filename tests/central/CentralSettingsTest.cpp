// The line's settings as files and the registry give them, and the connection string the driver
// gets from them: a password in the clear refused wherever it stands, the server's certificate
// checked unless the settings themselves say otherwise, the PC's settings before the user's.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CentralSettings.h"
#include "ConnectionString.h"

namespace {

// The text packs the forms a file may take into one: both comment signs, a line ending in CRLF, an
// empty line, keys in any letter case and a last line without a newline. The connection holds
// further equals signs, so a key must end at the first one and everything after it is value.
TEST(CentralSettingsFileTest, ReadsEveryKeyWithCommentsBlanksAndLetterCase) {
    const SettingsRead read = ParseSettingsFile(
        "# Linie 2\n"
        "  Zentrale = Driver={PostgreSQL Unicode};Server=db.werk;Database=pelvaro\r\n"
        "\n"
        "; Platz\n"
        "STATION=Linie 2 / Platz 3 \u00e4\n"
        "pflicht = Ja\n"
        "passwortdatei = /etc/pelvaro/zentrale.passwort",
        "/etc/pelvaro/pelvaro.conf");
    ASSERT_FALSE(read.problem.has_value());
    EXPECT_EQ(read.settings.connection,
              "Driver={PostgreSQL Unicode};Server=db.werk;Database=pelvaro");
    EXPECT_EQ(read.settings.station, "Linie 2 / Platz 3 \u00e4");
    // An optional, so that a file without the key differs from one that says no; MergeSettings
    // needs that difference to know what was left open.
    EXPECT_EQ(read.settings.required, std::optional<bool>(true));
    EXPECT_EQ(read.settings.passwordFile, "/etc/pelvaro/zentrale.passwort");
    EXPECT_TRUE(read.settings.LineSetUp());
}

TEST(CentralSettingsFileTest, NamesTheLineAndKeyOfWhatIsWrong) {
    struct Case {
        const char* text;
        SettingsFault fault;
        int line;
        const char* key;
    };
    // The three password cases hide it in different places: as a plain attribute, in braces with a
    // semicolon inside that must not end the value, and within the options nested in pqopt. An
    // unclosed brace is a fault of its own, since the attributes cannot be told apart.
    const std::vector<Case> cases{
        {"station = A\nzentrale\n", SettingsFault::NoEquals, 2, ""},
        {"# x\nstaton = A\n", SettingsFault::UnknownKey, 2, "staton"},
        {"station = A\nStation = B\n", SettingsFault::RepeatedKey, 2, "station"},
        {"pflicht = vielleicht\n", SettingsFault::NotYesOrNo, 1, "pflicht"},
        {"zentrale = DSN=pelvaro;PWD=geheim\n", SettingsFault::PasswordInClear, 1, "zentrale"},
        {"zentrale = DSN=pelvaro;password = {ge;heim}\n", SettingsFault::PasswordInClear, 1,
         "zentrale"},
        {"zentrale = Server=db;pqopt={sslrootcert=/ca password=x}\n",
         SettingsFault::PasswordInClear, 1, "zentrale"},
        {"zentrale = Server=db;Uid={offen\n", SettingsFault::NotAConnection, 1, "zentrale"},
    };
    for (const Case& c : cases) {
        const SettingsRead read = ParseSettingsFile(c.text, "pelvaro.conf");
        // Must be an ASSERT: the lines below dereference the problem, which is undefined when
        // there is none.
        ASSERT_TRUE(read.problem.has_value()) << c.text;
        EXPECT_EQ(read.problem->fault, c.fault) << c.text;
        EXPECT_EQ(read.problem->line, c.line) << c.text;
        EXPECT_EQ(read.problem->key, c.key) << c.text;
        EXPECT_EQ(read.problem->source, "pelvaro.conf");
    }
}

// A file without a connection is valid and reports no problem; the station alone does not make
// LineSetUp true.
TEST(CentralSettingsFileTest, WithoutAConnectionTheLineIsNotSetUp) {
    const SettingsRead read = ParseSettingsFile("# nichts\nstation = A\n", "f");
    ASSERT_FALSE(read.problem.has_value());
    EXPECT_FALSE(read.settings.LineSetUp());
}

// SetFromRegistryValue returns the problem, so EXPECT_FALSE here means the value was accepted. The
// calls fill the same settings one value at a time, and the names match in any letter case as they
// do in a file.
TEST(CentralSettingsRegistryTest, ValuesAreCheckedAsAFileLineWouldBe) {
    CentralSettings settings;
    EXPECT_FALSE(
        SetFromRegistryValue(settings, "Zentrale", "DSN=pelvaro", "HKLM\\Software\\Pelvaro"));
    EXPECT_FALSE(SetFromRegistryValue(settings, "Pflicht", "nein", "HKLM\\Software\\Pelvaro"));
    EXPECT_EQ(settings.connection, "DSN=pelvaro");
    EXPECT_EQ(settings.required, std::optional<bool>(false));
    // Zentrale was already set above, yet the fault reported is the password and not a repeated
    // key.
    const auto refused =
        SetFromRegistryValue(settings, "Zentrale", "DSN=p;Pwd=x", "HKLM\\Software\\Pelvaro");
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->fault, SettingsFault::PasswordInClear);
    EXPECT_EQ(refused->key, "Zentrale");
    // A registry value has no line, which is reported as 0; file lines start at 1. The key keeps
    // the spelling it was passed with.
    EXPECT_EQ(refused->line, 0);
}

// Both sides name a connection and disagree on whether the line is required, while the PC's side
// leaves the station and the password file empty. The station is filled from the user, but the
// password file is not, because it belongs to the user's connection, which lost.
TEST(CentralSettingsMergeTest, TheUsersSettingsOnlyFillWhatThePcsLeaveOpen) {
    CentralSettings machine;
    machine.connection = "DSN=linie";
    machine.required = true;
    CentralSettings user;
    user.connection = "DSN=eigene";
    user.passwordFile = "/home/t/.pelvaro-passwort";
    user.station = "Werkbank 4";
    user.required = false;
    const CentralSettings merged = MergeSettings(machine, user);
    EXPECT_EQ(merged.connection, "DSN=linie");
    EXPECT_EQ(merged.passwordFile, "") << "a user's password never goes to the PC's database";
    EXPECT_EQ(merged.station, "Werkbank 4");
    // The user's false must not weaken the PC's true.
    EXPECT_EQ(merged.required, std::optional<bool>(true));

    // With nothing set for the PC, the user's connection and password file are taken together as a
    // pair.
    const CentralSettings userOnly = MergeSettings({}, user);
    EXPECT_EQ(userOnly.connection, "DSN=eigene");
    EXPECT_EQ(userOnly.passwordFile, "/home/t/.pelvaro-passwort");
}

// Additions follow the settings' own attributes in a fixed order: time-out, certificate check,
// then the log switches. The comparison is of whole strings, so a change of order or spelling in
// the result fails here.
TEST(DriverConnectionStringTest, ChecksTheServerUnlessTheSettingsSayOtherwise) {
    struct Case {
        const char* connection;
        const char* expected;
        bool unverified;
    };
    // A bare name becomes a DSN. The time-out goes into an existing pqopt, or into a new one when
    // no DSN is named; a DSN without pqopt gets none. What the settings state is kept:
    // connect_timeout=2 is not joined by a second one, and sslmode=disable, matched in any letter
    // case, stops verify-full from being added.
    const std::vector<Case> cases{
        {"pelvaro", "DSN=pelvaro;SSLmode=verify-full;", false},
        {"DSN=pelvaro", "DSN=pelvaro;SSLmode=verify-full;", false},
        {"Driver={PostgreSQL Unicode};Server=db;",
         "Driver={PostgreSQL Unicode};Server=db;pqopt={connect_timeout=5};SSLmode=verify-full;",
         false},
        {"DSN=pelvaro;sslmode=disable", "DSN=pelvaro;sslmode=disable;", true},
        {"DSN=pelvaro;SSLmode=verify-full;pqopt={sslrootcert=/ca}",
         "DSN=pelvaro;SSLmode=verify-full;pqopt={sslrootcert=/ca connect_timeout=5};", false},
        {"Driver={PostgreSQL Unicode};Server=db;Uid={a b};pqopt={sslrootcert=/ca}",
         "Driver={PostgreSQL Unicode};Server=db;Uid={a b};pqopt={sslrootcert=/ca "
         "connect_timeout=5};SSLmode=verify-full;",
         false},
        {"Server=db;pqopt={connect_timeout=2}",
         "Server=db;pqopt={connect_timeout=2};SSLmode=verify-full;", false},
    };
    for (const Case& c : cases) {
        CentralSettings settings;
        settings.connection = c.connection;
        // The driver's call logs are always asked off.
        EXPECT_EQ(DriverConnectionString(settings, std::nullopt),
                  std::string(c.expected) + "CommLog=0;Debug=0;")
            << c.connection;
        // True just for the case that names sslmode=disable; where the check was added or already
        // asked for, the connection does not count as unverified.
        EXPECT_EQ(ConnectionLeftUnverified(settings), c.unverified) << c.connection;
    }
}

// The password comes as a separate argument and is appended last, without braces. It contains an
// equals sign and a space on purpose: parsing the string again has to split PWD=a=b c at the first
// equals sign and give back "a=b c" unshortened.
TEST(DriverConnectionStringTest, APasswordGoesOnlyIntoTheDriversStringAndWhole) {
    CentralSettings settings;
    settings.connection = "DSN=pelvaro";
    const std::string text = DriverConnectionString(settings, std::string("a=b c"));
    EXPECT_EQ(text, "DSN=pelvaro;SSLmode=verify-full;CommLog=0;Debug=0;PWD=a=b c;");
    const auto attributes = ParseConnectionString(text);
    ASSERT_TRUE(attributes.has_value());
    EXPECT_EQ(AttributeValue(*attributes, "pwd"), std::optional<std::string>("a=b c"));
    EXPECT_TRUE(CarriesPassword(*attributes));
    // Values that could not stand unbraced and come back the same: a semicolon would end the
    // attribute, a leading brace would open a quoted value and a leading space would be trimmed. A
    // closing brace and a tab are refused as well, wherever they stand.
    for (const char* notPlain : {"a;b", "a}b", "{a", " a", "a\tb"})
        EXPECT_FALSE(PlainConnectionValue(notPlain)) << notPlain;
    EXPECT_TRUE(PlainConnectionValue("Gr\u00FC\u00DFe=ok"));
}

// Blanks around keys and values are dropped, and so are the braces, while equals signs and spaces
// inside them stay part of the value.
TEST(ConnectionStringTest, ReadsBracedValuesAndRefusesWhatIsNoConnectionString) {
    const auto attributes =
        ParseConnectionString(" Driver = {PostgreSQL Unicode} ; pqopt={a=1 b=2};Uid=u ");
    ASSERT_TRUE(attributes.has_value());
    ASSERT_EQ(attributes->size(), 3u);
    EXPECT_EQ((*attributes)[0].key, "Driver");
    EXPECT_EQ((*attributes)[0].value, "PostgreSQL Unicode");
    EXPECT_EQ((*attributes)[1].value, "a=1 b=2");
    EXPECT_EQ((*attributes)[2].value, "u");
    EXPECT_FALSE(CarriesPassword(*attributes));
    // In turn: no equals sign, no key, a brace left open, and text after the closing brace. The
    // bare name that DriverConnectionString accepts as a DSN is therefore not something
    // ParseConnectionString takes by itself.
    for (const char* broken : {"Server", "=x", "Uid={u", "Uid={u}x;"})
        EXPECT_FALSE(ParseConnectionString(broken).has_value()) << broken;
}

}  // namespace
