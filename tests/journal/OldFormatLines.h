#pragma once
// Lines of format 3, as the versions before format 4 wrote them, made from a line of this
// version: its records' bytes in the old form (every scalar field of the vendor's record in its
// own width, the FT232R's from the record, the other chips' zero). The names of the fields that
// differ are the same in both forms.
#include <cstdio>
#include <string>

#include "EepromRecord.h"
#include "FtScalarFields.h"
#include "JournalFormat.h"
#include "RecordBytes.h"

inline std::string OldRecordBytesHex(const EepromRecord& record) {
    const std::string ours = RecordBytes(record);
    // The strings stand alike in both forms; the fields follow them.
    const std::string strings = ours.substr(0, ours.size() - 2 * kFt232rFieldCount);
    std::string bytes = strings;
    for (const FtScalarField& field : FtScalarFields()) {
        const Ft232rFieldRow* row = FindFt232rFieldRow(field.name);
        const std::uint32_t value = row != nullptr ? record.fields[row->field] : 0;
        const std::uint32_t maximum = FtFieldMaximum(field);
        const std::size_t width = maximum <= 0xFF ? 1 : maximum <= 0xFFFF ? 2 : 4;
        for (std::size_t at = 0; at < width; ++at)
            bytes.push_back(static_cast<char>((value >> (8 * at)) & 0xFF));
    }
    return JournalHexText(bytes);
}

inline std::string ReplacedOnce(std::string line, const std::string& what,
                                const std::string& with) {
    const std::size_t at = line.find(what);
    if (at != std::string::npos) line.replace(at, what.size(), with);
    return line;
}

// `line`, an entry line of this version, as format 3 wrote it.
inline std::string FormatThreeEntryLine(const std::string& line, const EepromRecord& read) {
    const std::string format = ReplacedOnce(line, "\"format\":4", "\"format\":3");
    return ReplacedOnce(format, "\"read\":\"" + JournalHexText(RecordBytes(read)) + "\"",
                        "\"read\":\"" + OldRecordBytesHex(read) + "\"");
}

// `line`, an outcome line of this version with the read-back `readBack`, as format 3 wrote it.
inline std::string FormatThreeOutcomeLine(const std::string& line, const EepromRecord& readBack) {
    const std::string format = ReplacedOnce(line, "\"format\":4", "\"format\":3");
    return ReplacedOnce(format, "\"readBack\":\"" + JournalHexText(RecordBytes(readBack)) + "\"",
                        "\"readBack\":\"" + OldRecordBytesHex(readBack) + "\"");
}
