#pragma once
// A station's journal for the line's fault tests and benchmark: rewrites with their outcomes, in
// the format written today by the journal's own line writer, each entry's id and chip ID its
// own, two seconds apart, every 50th read back different.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "JournalEntry.h"
#include "JournalFormat.h"
#include "LargeJournal.h"

struct LineJournalShape {
    std::string idPrefix;  // tells one station's entries from another's
    std::uint32_t firstChipId = 0x20000000u;
    int entries = 0;
};

inline std::string LineEntryId(const LineJournalShape& shape, int index) {
    return shape.idPrefix + "-" + std::to_string(index);
}

// 2027-01-01T00:00:00.000Z and `seconds` after it, within January.
inline std::string LineJournalTime(long seconds) {
    char text[96];
    std::snprintf(text, sizeof(text), "2027-01-%02ldT%02ld:%02ld:%02ld.%03ldZ", 1 + seconds / 86400,
                  seconds / 3600 % 24, seconds / 60 % 60, seconds % 60, seconds * 7 % 1000);
    return text;
}

// The entry line and the outcome line of the station's `index`-th write.
inline std::string LineJournalWrite(const LineJournalShape& shape, int index) {
    JournalEntry entry;
    entry.id = LineEntryId(shape, index);
    entry.time = LineJournalTime(2L * index);
    entry.program = "pelvaro-cli";
    entry.version = "1.0.0";
    entry.converterIndex = index % 8;
    entry.port = PortName::FromComNumber(3 + index % 8);
    entry.chipId = shape.firstChipId + static_cast<std::uint32_t>(index);
    entry.deviceKind = "stick";
    entry.read = FactoryRecord(SerialOf(index, "FT"));
    entry.write = MakerRecord(entry.read, SerialOf(index, "QV"));
    JournalOutcomeLine outcome;
    outcome.entryId = entry.id;
    outcome.time = LineJournalTime(2L * index + 1);
    if (index % 50 == 0) {
        outcome.outcome = JournalOutcome::ReadBackDiffers;
        outcome.differingFields = {"Description"};
        outcome.readBack = entry.read;
    } else {
        outcome.readBack = entry.write;
    }
    return EntryLine(entry) + OutcomeLine(outcome);
}

// Appends the shape's writes to the journal file; false when it could not be written.
inline bool AppendLineJournal(const std::filesystem::path& file, const LineJournalShape& shape) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    for (int i = 0; i < shape.entries && out; ++i) out << LineJournalWrite(shape, i);
    out.flush();
    return static_cast<bool>(out);
}
