#pragma once
// The settings of a line of stations: which central database the journal is also sent to, the
// station's name in it, and whether a write needs the database first. A PC's own settings (set
// by its installer or IT) come first; a user's settings only fill what those leave open, so no
// user can switch a station off the line or lower what the PC requires. Without a connection,
// the line is not set up and nothing of it is done.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JournalProblem.h"

struct CentralSettings {
    // An ODBC data source name ("pelvaro") or a whole connection string ("Driver=…;Server=…").
    std::string connection;
    std::string station;  // empty: the computer's name
    // Every write needs the central database reachable first.
    std::optional<bool> required;
    // A file only its owner can read that holds the database password (Linux).
    std::string passwordFile;

    bool LineSetUp() const { return !connection.empty(); }
};

// What is wrong with a setting, where.
enum class SettingsFault {
    NoEquals,         // a line that is neither a comment nor "key = value"
    UnknownKey,       // a key Pelvaro does not know
    RepeatedKey,      // a key given twice in one place
    NotYesOrNo,       // "pflicht" is neither ja nor nein
    NotAConnection,   // the connection is no connection string (a brace left open)
    PasswordInClear,  // the connection carries a password (PWD=, Password=, pqopt password=)
    Count
};

struct SettingsProblem {
    SettingsFault fault = SettingsFault::NoEquals;
    std::string source;  // the file, or the registry key
    int line = 0;        // in a file; 0 for the registry
    std::string key;     // the key or value name, where one was read
};

struct SettingsRead {
    CentralSettings settings;
    std::optional<SettingsProblem> problem;  // the first one; the settings are then not used
};

// The settings file's text: "key = value" lines, '#' or ';' comments, keys without letter case
// ("zentrale", "station", "pflicht", "passwortdatei"), values UTF-8 as they stand.
SettingsRead ParseSettingsFile(std::string_view text, const std::string& source);

// One named value as the registry holds it ("Zentrale", "Station", "Pflicht"), checked as a
// file's line would be.
std::optional<SettingsProblem> SetFromRegistryValue(CentralSettings& settings,
                                                    std::string_view name, std::string_view value,
                                                    const std::string& source);

// What kept the settings or the password from being read where they are kept.
enum class SettingsSourceFault {
    Unreadable,           // the file or key exists but cannot be read
    WrongType,            // a registry value of another type than its setting takes
    PasswordFileOpen,     // the password file is not owned by this user alone
    PasswordFileMissing,  // the password file named cannot be read
    PasswordFileEmpty,
    PasswordNotOpened,  // the protected password cannot be unprotected here
    PasswordNotPlain,   // holds what the driver cannot take in a connection (';', a brace)
    PasswordNotKept,    // this platform keeps no protected password (Linux), or storing failed
    Count
};

struct SettingsSourceProblem {
    SettingsSourceFault fault = SettingsSourceFault::Unreadable;
    std::string where;  // the file, or the registry key
    std::string value;  // the registry value's name, where one was read
    SystemError
        error;  // errno on Linux, a Windows error on Windows; none where the system had none
};

// The settings as a platform reads them: merged, and not set up when anything went wrong.
struct CentralSettingsRead {
    CentralSettings settings;
    std::optional<SettingsProblem> settingsProblem;
    std::optional<SettingsSourceProblem> sourceProblem;
    // The password the platform keeps protected beside the connection, where it keeps one.
    std::optional<std::string> password;

    bool Damaged() const { return settingsProblem || sourceProblem; }
};

// The PC's settings with the user's filling what they leave open.
CentralSettings MergeSettings(const CentralSettings& machine, const CentralSettings& user);

// The connection string the driver gets: a data source name as DSN=, the server's certificate
// checked (SSLmode=verify-full) unless the settings name another mode themselves, libpq's own
// time-out on reaching the server (a connection string's pqopt, unless it sets one), the driver's
// call logs off, and the password, where one is given, added here only, in memory; the password
// must be a plain value (PlainConnectionValue), which reading it checks.
std::string DriverConnectionString(const CentralSettings& settings,
                                   const std::optional<std::string>& password,
                                   int connectSeconds = 5);

// True where the settings themselves ask for a connection whose server is not checked.
bool ConnectionLeftUnverified(const CentralSettings& settings);
