#include "Secrets.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr std::array<std::string_view, 2> kSecretKeys = {"pwd", "password"};

char Lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The length of a secret key starting at `at`, or 0: a whole word, followed by spaces and '='.
std::size_t SecretKeyAt(std::string_view text, std::size_t at) {
    if (at > 0 && IsWordCharacter(text[at - 1])) return 0;
    for (std::string_view key : kSecretKeys) {
        if (text.size() - at < key.size()) continue;
        if (!std::equal(key.begin(), key.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                        [](char k, char t) { return k == Lower(t); })) {
            continue;
        }
        std::size_t end = at + key.size();
        while (end < text.size() && text[end] == ' ') ++end;
        if (end < text.size() && text[end] == '=') return end + 1 - at;
    }
    return 0;
}

// Where a value starting at `at` ends: a braced ODBC value at its closing brace ("}}" stands for
// one), a quoted libpq value at its closing quote, any other at ';' or a closing brace: a space
// may belong to an ODBC value, so what follows it is hidden too.
std::size_t ValueEnd(std::string_view text, std::size_t at) {
    if (at < text.size() && (text[at] == '{' || text[at] == '\'')) {
        const char close = text[at] == '{' ? '}' : '\'';
        std::size_t i = at + 1;
        while (i < text.size()) {
            if (close == '\'' && text[i] == '\\' && i + 1 < text.size()) {
                i += 2;
                continue;
            }
            if (text[i] == close) {
                if (close == '}' && i + 1 < text.size() && text[i + 1] == '}') {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return text.size();
    }
    std::size_t i = at;
    while (i < text.size() && text[i] != ';' && text[i] != '}') ++i;
    return i;
}

}  // namespace

std::string WithoutSecrets(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t keyLength = SecretKeyAt(text, i);
        if (keyLength == 0) {
            shown += text[i++];
            continue;
        }
        std::size_t valueStart = i + keyLength;
        while (valueStart < text.size() && text[valueStart] == ' ') ++valueStart;
        shown.append(text.substr(i, valueStart - i));
        shown.append(kHiddenSecret);
        i = ValueEnd(text, valueStart);
    }
    return shown;
}
