#include "PostgresAddress.h"

#include <algorithm>

#include "OdbcConnection.h"

namespace {

// psqlODBC takes a value up to the next ';' as it stands (only the driver's name and pqopt may
// be braced), so a value that holds ';', a brace or a control character cannot be given safely.
bool CanStandInConnectionString(const std::string& value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        return c == ';' || c == '{' || c == '}' || static_cast<unsigned char>(c) < 0x20;
    });
}

// A libpq connection value in single quotes, backslash and quote escaped.
std::string Quoted(const std::string& value) {
    std::string quoted = "'";
    for (char c : value) {
        if (c == '\\' || c == '\'') quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

}  // namespace

std::optional<std::string> ConnectionStringOf(const PostgresAddress& address,
                                              std::chrono::seconds loginTimeout) {
    for (const std::string* value :
         {&address.driver, &address.server, &address.database, &address.user, &address.password,
          &address.passFile, &address.caFile, &address.sslMode}) {
        if (!CanStandInConnectionString(*value)) return std::nullopt;
    }
    // libpq's own options go through psqlODBC's pqopt: the CA, the password file and the time-out
    // of each connection attempt. The driver's logs stay off, since they would record the
    // connection.
    std::string libpqOptions =
        "connect_timeout=" + std::to_string(BoundedLoginTimeout(loginTimeout).count());
    if (!address.caFile.empty()) libpqOptions += " sslrootcert=" + Quoted(address.caFile);
    if (!address.passFile.empty()) libpqOptions += " passfile=" + Quoted(address.passFile);
    std::string text = "Driver={" + address.driver + "};Server=" + address.server +
                       ";Port=" + std::to_string(address.port) + ";Database=" + address.database +
                       ";Uid=" + address.user + ";SSLmode=" + address.sslMode +
                       ";CommLog=0;Debug=0;pqopt={" + libpqOptions + "}";
    if (!address.password.empty()) text += ";Pwd=" + address.password;
    return text;
}
