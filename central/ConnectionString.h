#pragma once
// An ODBC connection string as attributes: "DSN=pelvaro;SSLmode=verify-full;PWD={se;cret}". Read
// with the ODBC rules (a value in braces may hold ';', a '}' in it is doubled), so that a
// password is found wherever it stands and a value added is quoted as the driver reads it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ConnectionAttribute {
    std::string key;  // as written; keys compare without letter case
    std::string value;
    // The attribute exactly as written, without its ';': handed on as it stands, since drivers
    // differ in which values they take in braces (psqlODBC only the driver's name and pqopt).
    std::string text;
};

// The attributes in order; nothing when the text is not a connection string (an attribute
// without '=', a brace never closed).
std::optional<std::vector<ConnectionAttribute>> ParseConnectionString(std::string_view text);

// The value of `key` (letter case ignored), if set.
std::optional<std::string> AttributeValue(const std::vector<ConnectionAttribute>& attributes,
                                          std::string_view key);

// "key=value;" with the value in braces wherever the driver would otherwise split it.
std::string ConnectionAttributeText(std::string_view key, std::string_view value);

// A value psqlODBC takes whole without braces: no ';', no brace, no control character and no
// blank at either end.
bool PlainConnectionValue(std::string_view value);

// True when the attributes carry a password: PWD or Password, or libpq's password inside pqopt.
bool CarriesPassword(const std::vector<ConnectionAttribute>& attributes);
