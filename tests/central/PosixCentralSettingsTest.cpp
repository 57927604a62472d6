// The line's settings from the PC's and the user's files, and the password from a file only its
// owner reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "PosixCentralSettings.h"

namespace {

// Gives each test an empty folder tree of its own and points the two settings folders at it
// through environment variables, so settings on the machine running the tests play no part.
class PosixCentralSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so it needs a writable buffer that lives on; the
        // string then holds the name of the folder it made.
        std::string pattern = (std::filesystem::temp_directory_path() / "pelvaro-set-XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "etc");
        std::filesystem::create_directories(root / "user");
        ::setenv("PELVARO_SETTINGS_DIR", (root / "etc").c_str(), 1);
        ::setenv("PELVARO_USER_SETTINGS_DIR", (root / "user").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("PELVARO_SETTINGS_DIR");
        ::unsetenv("PELVARO_USER_SETTINGS_DIR");
        // Removes the whole tree, including the password files a test wrote directly under root.
        std::filesystem::remove_all(root);
    }
    // Replaces the file's contents and returns the path, so a test can write a file and keep its
    // name in one line.
    std::filesystem::path Write(const std::filesystem::path& path, const std::string& text,
                                mode_t mode = 0644) {
        // The stream is a temporary that is closed at the end of this statement, so the text is on
        // disk before the mode is set. Setting the mode explicitly keeps the process's umask from
        // changing it.
        std::ofstream(path, std::ios::binary) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }

    std::filesystem::path root;
};

// Missing files are the normal state of a PC without the line: neither problem is set, and the
// settings just say that no line is set up.
TEST_F(PosixCentralSettingsTest, WithoutFilesTheLineIsNotSetUp) {
    const CentralSettingsRead read = ReadCentralSettings();
    EXPECT_FALSE(read.settingsProblem || read.sourceProblem);
    EXPECT_FALSE(read.settings.LineSetUp());
}

// The files are merged key by key, not one instead of the other. "zentrale" and "pflicht" stand in
// both and the PC's values win, while "station" stands only in the user's file and is taken from
// there.
TEST_F(PosixCentralSettingsTest, ThePcsFileComesBeforeTheUsers) {
    Write(root / "etc" / "pelvaro.conf", "zentrale = DSN=linie\npflicht = ja\n");
    Write(root / "user" / "pelvaro.conf",
          "zentrale = DSN=eigene\nstation = Bank 4\npflicht = nein\n");
    const CentralSettingsRead read = ReadCentralSettings();
    ASSERT_FALSE(read.settingsProblem || read.sourceProblem);
    EXPECT_EQ(read.settings.connection, "DSN=linie");
    EXPECT_EQ(read.settings.station, "Bank 4");
    EXPECT_EQ(read.settings.required, std::optional<bool>(true));
}

TEST_F(PosixCentralSettingsTest, ADamagedUserFileIsNamedWithItsLine) {
    Write(root / "user" / "pelvaro.conf", "station = A\nzentrale = DSN=x;PWD=geheim\n");
    const CentralSettingsRead read = ReadCentralSettings();
    ASSERT_TRUE(read.settingsProblem.has_value());
    EXPECT_EQ(read.settingsProblem->fault, SettingsFault::PasswordInClear);
    EXPECT_EQ(read.settingsProblem->line, 2);
    EXPECT_EQ(read.settingsProblem->source, (root / "user" / "pelvaro.conf").string());
    EXPECT_FALSE(read.settings.LineSetUp()) << "damaged settings are not used";
}

// Goes through the refusals one after the other with the same problem variable, so each step also
// shows that the previous result does not linger.
TEST_F(PosixCentralSettingsTest, APasswordFileOthersCanReadIsRefused) {
    std::optional<SettingsSourceProblem> problem;
    // Mode 0640 lets the group read the file, which is already enough for a refusal.
    const auto open = Write(root / "open.passwort", "geheim\n", 0640);
    EXPECT_FALSE(ReadPasswordFile(open, problem).has_value());
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->fault, SettingsSourceFault::PasswordFileOpen);

    // Only the first line counts, and its carriage return is dropped, so a file with Windows line
    // ends works. An equals sign is allowed in a password.
    const auto own = Write(root / "own.passwort", "ge-he=im\r\nzweite Zeile\n", 0600);
    EXPECT_EQ(ReadPasswordFile(own, problem), std::optional<std::string>("ge-he=im"));
    // The refusal before left a problem in this variable; a successful read has to clear it.
    EXPECT_FALSE(problem.has_value());

    // A semicolon or a closing brace would end the value inside a connection string, so such a
    // password is refused instead of being passed on.
    const auto braced = Write(root / "braced.passwort", "ge;he}im\n", 0600);
    EXPECT_FALSE(ReadPasswordFile(braced, problem).has_value());
    EXPECT_EQ(problem->fault, SettingsSourceFault::PasswordNotPlain);

    // A file with nothing but a line break holds no password and is reported as empty, not as a
    // password of length zero.
    const auto empty = Write(root / "empty.passwort", "\n", 0600);
    EXPECT_FALSE(ReadPasswordFile(empty, problem).has_value());
    EXPECT_EQ(problem->fault, SettingsSourceFault::PasswordFileEmpty);

    EXPECT_FALSE(ReadPasswordFile(root / "none", problem).has_value());
    EXPECT_EQ(problem->fault, SettingsSourceFault::PasswordFileMissing);
    // The system's own error is carried along, here ENOENT for a file that does not exist.
    EXPECT_EQ(problem->error, SystemError::Errno(ENOENT));
}

}  // namespace
