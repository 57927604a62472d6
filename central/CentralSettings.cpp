/*
 * Reads station settings from a file's text or from single registry values, merges the machine's
 * with the user's, and builds the connection string for the ODBC driver. File lines and registry
 * values both go through SetValue, which checks a value before it stores it.
 * DriverConnectionString fills in what the connection leaves unsaid, and ConnectionLeftUnverified
 * judges the same connection without building it, so the two must agree on what a missing SSLmode
 * means.
 */
#include "CentralSettings.h"

#include <algorithm>
#include <cctype>

#include "ConnectionString.h"

namespace {

// The result is a view into the caller's text, which must outlive it. A trailing '\r' goes as
// well, so files with Windows line ends read the same.
std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string Lowered(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// A DSN is a name; anything holding '=' is a connection string.
bool IsDataSourceName(std::string_view connection) {
    return connection.find('=') == std::string_view::npos;
}

std::optional<SettingsFault> CheckConnection(std::string_view connection) {
    // A name has to be let through first: the parser returns nothing for non-blank text without
    // '=', which would turn "pelvaro" into NotAConnection.
    if (IsDataSourceName(connection)) return std::nullopt;
    const auto attributes = ParseConnectionString(connection);
    if (!attributes) return SettingsFault::NotAConnection;
    if (CarriesPassword(*attributes)) return SettingsFault::PasswordInClear;
    return std::nullopt;
}

// Sets `key`; the fault when its value cannot stand.
std::optional<SettingsFault> SetValue(CentralSettings& settings, const std::string& key,
                                      std::string_view value, std::vector<std::string>& seen) {
    // Keys are compared exactly here, so both callers lower them first.
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) return SettingsFault::RepeatedKey;
    if (key == "zentrale") {
        if (const auto fault = CheckConnection(value)) return fault;
        settings.connection = std::string(value);
    } else if (key == "station") {
        settings.station = std::string(value);
    } else if (key == "pflicht") {
        const std::string word = Lowered(value);
        if (word == "ja" || word == "1") {
            settings.required = true;
        } else if (word == "nein" || word == "0") {
            // An explicit no is stored as false, not left unset, so MergeSettings treats it as
            // decided.
            settings.required = false;
        } else {
            return SettingsFault::NotYesOrNo;
        }
    } else if (key == "passwortdatei") {
        settings.passwordFile = std::string(value);
    } else {
        return SettingsFault::UnknownKey;
    }
    seen.push_back(key);
    return std::nullopt;
}

}  // namespace

SettingsRead ParseSettingsFile(std::string_view text, const std::string& source) {
    SettingsRead read;
    std::vector<std::string> seen;
    int number = 0;
    std::size_t at = 0;
    while (at <= text.size()) {
        const std::size_t end = text.find('\n', at);
        std::string_view line =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // After the last line `at` becomes size + 1, which ends the loop. For "a=1\n" (size 4) it
        // goes to 4, then 5: the empty piece after the newline is read once and skipped.
        at = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++number;
        line = Trimmed(line);
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        // Only the first '=' splits the line, so a connection string keeps its own: "zentrale =
        // Server=db" gives the value "Server=db".
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            read.problem = SettingsProblem{SettingsFault::NoEquals, source, number, {}};
            return read;
        }
        const std::string key = Lowered(Trimmed(line.substr(0, equals)));
        if (const auto fault =
                SetValue(read.settings, key, Trimmed(line.substr(equals + 1)), seen)) {
            // Settings read before the fault stay in the result, so the caller must look at
            // `problem` first.
            read.problem = SettingsProblem{*fault, source, number, key};
            return read;
        }
    }
    return read;
}

std::optional<SettingsProblem> SetFromRegistryValue(CentralSettings& settings,
                                                    std::string_view name, std::string_view value,
                                                    const std::string& source) {
    // The list starts empty on each call, so RepeatedKey cannot arise here; a second value for the
    // same name overwrites the first.
    std::vector<std::string> seen;
    if (const auto fault = SetValue(settings, Lowered(name), Trimmed(value), seen))
        return SettingsProblem{*fault, source, 0, std::string(name)};
    return std::nullopt;
}

CentralSettings MergeSettings(const CentralSettings& machine, const CentralSettings& user) {
    CentralSettings merged = machine;
    if (merged.connection.empty()) {
        // The user's password goes only with the user's own connection.
        merged.connection = user.connection;
        merged.passwordFile = user.passwordFile;
    }
    if (merged.station.empty()) merged.station = user.station;
    // This asks whether the value is set, not whether it is yes: a machine's false also stands
    // against a user's true.
    if (!merged.required) merged.required = user.required;
    return merged;
}

std::string DriverConnectionString(const CentralSettings& settings,
                                   const std::optional<std::string>& password, int connectSeconds) {
    std::string text;
    std::vector<ConnectionAttribute> attributes;
    if (IsDataSourceName(settings.connection)) {
        // A data source's own libpq options stay its own: a pqopt here would replace them.
        text = ConnectionAttributeText("DSN", settings.connection);
    } else {
        attributes = ParseConnectionString(settings.connection).value_or(attributes);
        // Where a data source is named, its own libpq options stay unless the string has some.
        bool timeoutGiven = AttributeValue(attributes, "DSN").has_value();
        for (const ConnectionAttribute& attribute : attributes) {
            if (Lowered(attribute.key) == "pqopt" &&
                attribute.value.find("connect_timeout") == std::string::npos) {
                // The value comes without its braces and is quoted anew: with 5 seconds,
                // pqopt={sslrootcert=/a} becomes pqopt={sslrootcert=/a connect_timeout=5}.
                text += ConnectionAttributeText(
                    attribute.key,
                    attribute.value + " connect_timeout=" + std::to_string(connectSeconds));
            } else {
                text += attribute.text + ";";
            }
            if (Lowered(attribute.key) == "pqopt") timeoutGiven = true;
        }
        // libpq's own bound on reaching the server, beside the driver manager's.
        if (!timeoutGiven)
            text += ConnectionAttributeText("pqopt",
                                            "connect_timeout=" + std::to_string(connectSeconds));
    }
    // For a data source name the attribute list is empty, so all three defaults are added:
    // "pelvaro" without a password gives DSN=pelvaro;SSLmode=verify-full;CommLog=0;Debug=0;
    if (!AttributeValue(attributes, "SSLmode")) text += "SSLmode=verify-full;";
    // The driver's own logs of every call stay off unless the settings ask for them.
    if (!AttributeValue(attributes, "CommLog")) text += "CommLog=0;";
    if (!AttributeValue(attributes, "Debug")) text += "Debug=0;";
    if (password) text += "PWD=" + *password + ";";
    return text;
}

bool ConnectionLeftUnverified(const CentralSettings& settings) {
    // A name, or a string without SSLmode, gets verify-full from DriverConnectionString and is not
    // reported; SSLmode=require is.
    if (IsDataSourceName(settings.connection)) return false;
    const auto attributes = ParseConnectionString(settings.connection);
    if (!attributes) return false;
    const auto mode = AttributeValue(*attributes, "SSLmode");
    return mode && Lowered(*mode) != "verify-full";
}
