/*
 * Splits an ODBC connection string into attributes, looks up values and passwords in them, and
 * writes a single attribute back with quoting. ParseConnectionString and ConnectionAttributeText
 * are counterparts: one takes the braces off and turns a doubled '}' into one, the other does the
 * reverse, so a change to the quoting in one needs the same in the other. The functions share no
 * state.
 */
#include "ConnectionString.h"

#include <algorithm>
#include <cctype>

namespace {

// The sizes are compared first because std::equal takes its length from `a` alone and would read
// past the end of a shorter `b`.
bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

// libpq's options as pqopt holds them: "sslrootcert=/a connect_timeout=3 password=x".
bool PqOptionsCarryPassword(std::string_view options) {
    std::size_t at = 0;
    // Each round takes one option: the key ends at a blank or '=', then everything up to the next
    // blank is passed over. In "connect_timeout=3 password=x" the first key does not match, `at`
    // moves to the blank, and the second key does.
    while (at < options.size()) {
        while (at < options.size() && std::isspace(static_cast<unsigned char>(options[at]))) ++at;
        const std::size_t end = options.find_first_of(" \t=", at);
        const std::string_view key =
            options.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        if (SameKey(Trimmed(key), "password")) return true;
        if (end == std::string_view::npos) break;
        at = options.find_first_of(" \t", end);
        if (at == std::string_view::npos) break;
    }
    return false;
}

}  // namespace

std::optional<std::vector<ConnectionAttribute>> ParseConnectionString(std::string_view text) {
    std::vector<ConnectionAttribute> attributes;
    std::size_t at = 0;
    while (at < text.size()) {
        // The next '=' must come before the next ';', otherwise the piece up to there has no key
        // and may only be blank. Empty text gives an empty list, not a failure.
        const std::size_t equals = text.find('=', at);
        const std::size_t semicolon = text.find(';', at);
        if (equals == std::string_view::npos ||
            (semicolon != std::string_view::npos && semicolon < equals)) {
            // Only blanks may stand between attributes or after the last one.
            const std::string_view rest = text.substr(
                at, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - at);
            if (!Trimmed(rest).empty()) return std::nullopt;
            if (semicolon == std::string_view::npos) break;
            at = semicolon + 1;
            continue;
        }
        ConnectionAttribute attribute;
        const std::size_t start = at;
        attribute.key = std::string(Trimmed(text.substr(at, equals - at)));
        if (attribute.key.empty()) return std::nullopt;
        std::size_t value = equals + 1;
        while (value < text.size() && text[value] == ' ') ++value;
        if (value < text.size() && text[value] == '{') {
            std::size_t scan = value + 1;
            for (;;) {
                const std::size_t close = text.find('}', scan);
                if (close == std::string_view::npos) return std::nullopt;
                // A doubled '}' stands for one: of {se}}cret} the first round appends "se}" and
                // moves past both braces, the second appends "cret" and leaves the loop.
                if (close + 1 < text.size() && text[close + 1] == '}') {
                    attribute.value.append(text.substr(scan, close + 1 - scan));
                    scan = close + 2;
                    continue;
                }
                attribute.value.append(text.substr(scan, close - scan));
                at = close + 1;
                break;
            }
            // After the closing brace only blanks until the next ';'.
            const std::size_t next = text.find(';', at);
            const std::string_view between = text.substr(
                at, next == std::string_view::npos ? std::string_view::npos : next - at);
            if (!Trimmed(between).empty()) return std::nullopt;
            // Cut from the original text, key included, so it keeps the braces and doubling that
            // `value` has lost.
            attribute.text = std::string(Trimmed(
                text.substr(start, (next == std::string_view::npos ? text.size() : next) - start)));
            at = next == std::string_view::npos ? text.size() : next + 1;
        } else {
            const std::size_t end = text.find(';', value);
            // Without an opening brace the value runs to the next ';' and loses its outer blanks;
            // a further '=' belongs to it.
            attribute.value = std::string(Trimmed(text.substr(
                value, end == std::string_view::npos ? std::string_view::npos : end - value)));
            attribute.text = std::string(Trimmed(
                text.substr(start, (end == std::string_view::npos ? text.size() : end) - start)));
            at = end == std::string_view::npos ? text.size() : end + 1;
        }
        attributes.push_back(std::move(attribute));
    }
    return attributes;
}

std::optional<std::string> AttributeValue(const std::vector<ConnectionAttribute>& attributes,
                                          std::string_view key) {
    // The first match stands when a key is given twice.
    for (const ConnectionAttribute& attribute : attributes)
        if (SameKey(attribute.key, key)) return attribute.value;
    return std::nullopt;
}

std::string ConnectionAttributeText(std::string_view key, std::string_view value) {
    // Braced wherever the driver could split or trim it; a driver's name with a blank too.
    const bool plain = value.find_first_of(";{}= \t") == std::string_view::npos;
    std::string text(key);
    text += '=';
    if (plain) {
        text += value;
    } else {
        text += '{';
        // Each '}' is doubled so that a reader does not take it for the closing one: a}b goes out
        // as {a}}b}.
        for (const char character : value) {
            text += character;
            if (character == '}') text += '}';
        }
        text += '}';
    }
    text += ';';
    return text;
}

bool PlainConnectionValue(std::string_view value) {
    for (const char character : value)
        if (character == ';' || character == '{' || character == '}' ||
            static_cast<unsigned char>(character) < 0x20 || character == 0x7F)
            return false;
    // An empty value passes, and so do blanks inside; only a blank at either end makes the trimmed
    // size smaller.
    return Trimmed(value).size() == value.size();
}

bool CarriesPassword(const std::vector<ConnectionAttribute>& attributes) {
    // Goes through the attributes itself, since AttributeValue would show only the first of a
    // repeated key. A PWD with an empty value counts too.
    for (const ConnectionAttribute& attribute : attributes) {
        if (SameKey(attribute.key, "PWD") || SameKey(attribute.key, "Password")) return true;
        if (SameKey(attribute.key, "pqopt") && PqOptionsCarryPassword(attribute.value)) return true;
    }
    return false;
}
