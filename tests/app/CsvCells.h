#pragma once
// The journal's CSV file read back as a spreadsheet would: rows after the byte order mark, each
// ended by CRLF, cells between semicolons, a quoted cell's quotes doubled.
#include <optional>
#include <string>
#include <vector>

inline std::vector<std::string> CsvCells(const std::string& line) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char character = line[at];
        if (quoted && character == '"' && at + 1 < line.size() && line[at + 1] == '"') {
            cells.back().push_back('"');
            ++at;
        } else if (character == '"') {
            quoted = !quoted;
        } else if (character == ';' && !quoted) {
            cells.emplace_back();
        } else {
            cells.back().push_back(character);
        }
    }
    return cells;
}

// Every row's cells; nothing when the file lacks the byte order mark or ends inside a row.
inline std::optional<std::vector<std::vector<std::string>>> CsvRows(const std::string& file) {
    if (file.compare(0, 3, "\xEF\xBB\xBF") != 0) return std::nullopt;
    std::vector<std::vector<std::string>> rows;
    for (std::size_t at = 3; at < file.size();) {
        const std::size_t end = file.find("\r\n", at);
        if (end == std::string::npos) return std::nullopt;
        rows.push_back(CsvCells(file.substr(at, end - at)));
        at = end + 2;
    }
    return rows;
}
