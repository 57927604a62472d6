#pragma once
// Reading a support trace in tests: its lines, and a line without its time stamp.
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

inline std::vector<std::string> TraceLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// "12.345 t1 call(...) = ..." -> "t1 call(...) = ..."; "bad stamp: <line>" when the line does not
// start with milliseconds and three decimals.
inline std::string WithoutStamp(const std::string& line) {
    std::size_t i = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    const bool whole = i > 0;
    bool ok = whole && i + 5 <= line.size() && line[i] == '.' && line[i + 4] == ' ';
    for (std::size_t d = 1; ok && d <= 3; ++d) {
        ok = std::isdigit(static_cast<unsigned char>(line[i + d])) != 0;
    }
    return ok ? line.substr(i + 5) : "bad stamp: " + line;
}
