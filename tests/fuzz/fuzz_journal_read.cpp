// The journal's reader on any file: whatever records it reads from the bytes, writing them again
// and reading that must give the very same records, every string byte and every record field
// included. A record that does not survive this would be changed by a restore that writes it
// back. The same bytes, taken as one line, must parse to a line that survives the same way. The
// journal window's index, over the same bytes, lists what the reader reads, for every entry and
// for one serial number, and the bytes read in pieces give what they give read whole.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "EepromRecord.h"
#include "FileJournal.h"
#include "JournalFormat.h"
#include "JournalIndex.h"
#include "JournalLines.h"

namespace {

// Says what differed, so a crash input comes with its reason, then ends the run.
[[noreturn]] void Mismatch(const char* what) {
    std::fprintf(stderr, "journal read back differs: %s\n", what);
    std::abort();
}

void Require(bool condition, const char* what) {
    if (!condition) Mismatch(what);
}

void CompareRecords(const EepromRecord& a, const EepromRecord& b, const char* which) {
    Require(a.manufacturer == b.manufacturer, which);
    Require(a.manufacturerId == b.manufacturerId, which);
    Require(a.description == b.description, which);
    Require(a.serialNumber == b.serialNumber, which);
    // Every field of the record, the carried ones too, not only the ones a read-back compares.
    for (const Ft232rFieldRow& row : Ft232rFieldRows())
        Require(a.fields[row.field] == b.fields[row.field], which);
    Require(DifferingFields(a, b).empty(), which);
}

void CompareEntries(const JournalEntry& a, const JournalEntry& b) {
    Require(a.id == b.id, "entry id");
    Require(a.time == b.time, "entry time");
    Require(a.program == b.program, "entry program");
    Require(a.version == b.version, "entry version");
    Require(a.action == b.action, "entry action");
    Require(a.restores == b.restores, "entry restores");
    Require(a.converterIndex == b.converterIndex, "entry converterIndex");
    Require(a.port == b.port, "entry port");
    Require(a.deviceKind == b.deviceKind, "entry deviceKind");
    CompareRecords(a.read, b.read, "entry read record");
    CompareRecords(a.write, b.write, "entry write record");
    // Whatever else an entry holds is in its line.
    Require(EntryLine(a) == EntryLine(b), "entry line written again");
}

void CompareOutcomes(const JournalOutcomeLine& a, const JournalOutcomeLine& b) {
    Require(a.entryId == b.entryId, "outcome entry");
    Require(a.time == b.time, "outcome time");
    Require(a.outcome == b.outcome, "outcome");
    Require(a.differingFields == b.differingFields, "outcome differingFields");
    Require(a.readBack.has_value() == b.readBack.has_value(), "outcome readBack present");
    if (a.readBack) CompareRecords(*a.readBack, *b.readBack, "outcome readBack record");
    Require(OutcomeLine(a) == OutcomeLine(b), "outcome line written again");
}

void CompareJournals(const std::vector<JournalRecord>& a, const std::vector<JournalRecord>& b) {
    Require(a.size() == b.size(), "number of records");
    for (std::size_t i = 0; i < a.size(); ++i) {
        CompareEntries(a[i].entry, b[i].entry);
        Require(a[i].outcome.has_value() == b[i].outcome.has_value(), "outcome present");
        if (a[i].outcome) CompareOutcomes(*a[i].outcome, *b[i].outcome);
    }
}

// The file the records would make: each entry, its outcome right behind it.
std::string Written(const std::vector<JournalRecord>& records) {
    std::string text;
    for (const JournalRecord& record : records) {
        text += EntryLine(record.entry);
        if (record.outcome) text += OutcomeLine(*record.outcome);
    }
    return text;
}

void ReadWriteRead(const std::string& file) {
    const std::vector<JournalRecord> records = ReadJournalText(file);
    const std::string text = Written(records);
    CompareJournals(records, ReadJournalText(text));
    // Written again, the text is the same: nothing drifts from one round to the next.
    Require(Written(ReadJournalText(text)) == text, "file written again");
}

void SameContents(const JournalContents& a, const JournalContents& b, const char* what) {
    CompareJournals(a.records, b.records);
    Require(a.skippedLines == b.skippedLines, what);
}

// The reader as the file journal runs it on a store that hands the file over in pieces.
JournalContents ReadInPieces(const std::string& file, std::size_t pieceSize) {
    CJournalReader reader;
    CJournalLineSplitter lines([&reader](std::string_view line) { reader.Line(line); },
                               [&reader] { reader.SkipLine(); });
    for (std::size_t at = 0; at < file.size(); at += pieceSize)
        lines.Piece(std::string_view(file).substr(at, pieceSize));
    lines.End();
    JournalContents contents;
    contents.skippedLines = reader.SkippedLines();
    contents.records = reader.Take();
    return contents;
}

void IndexAgrees(const std::string& file, std::size_t pieceSize) {
    const JournalContents read = ReadJournalContents(file);
    SameContents(ReadInPieces(file, pieceSize), read, "damaged lines read in pieces");
    const CJournalIndex index(file);
    // What the window's CSV holds.
    SameContents(index.Contents(), read, "damaged lines of the index's contents");
    // The window's rows that parse; the rest are lines the quick look took for whole.
    Require(index.SkippedLines() <= read.skippedLines, "damaged lines at a glance");
    std::vector<JournalRecord> listed;
    for (std::size_t n = 0; n < index.EntryCount(); ++n) {
        std::optional<JournalRecord> record = index.Record(n);
        if (!record) continue;
        Require(index.EntryId(n) == record->entry.id, "listed id");
        listed.push_back(std::move(*record));
    }
    Require(read.skippedLines - index.SkippedLines() >= index.EntryCount() - listed.size(),
            "damaged rows counted");
    CompareJournals(listed, read.records);
    // One serial number: the window's CSV of it is what the reader reads for it.
    if (read.records.empty()) return;
    const JournalQuery query{{read.records.back().entry.write.serialNumber}, ""};
    CompareJournals(index.Records(query), ReadJournalText(file, query));
}

// A line as ReadJournalText hands it over: without its newline.
std::string WithoutNewline(std::string line) {
    Require(!line.empty() && line.back() == '\n', "a written line ends in a newline");
    line.pop_back();
    return line;
}

void ParseWriteParse(const std::string& line) {
    const std::optional<JournalLine> parsed = ParseJournalLine(line);
    if (!parsed) return;
    if (const auto* entry = std::get_if<JournalEntry>(&*parsed)) {
        const std::optional<JournalLine> again =
            ParseJournalLine(WithoutNewline(EntryLine(*entry)));
        Require(again && std::holds_alternative<JournalEntry>(*again), "entry line read again");
        CompareEntries(*entry, std::get<JournalEntry>(*again));
    } else {
        const auto& outcome = std::get<JournalOutcomeLine>(*parsed);
        const std::optional<JournalLine> again =
            ParseJournalLine(WithoutNewline(OutcomeLine(outcome)));
        Require(again && std::holds_alternative<JournalOutcomeLine>(*again),
                "outcome line read again");
        CompareOutcomes(outcome, std::get<JournalOutcomeLine>(*again));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    ReadWriteRead(bytes);
    ParseWriteParse(bytes);
    IndexAgrees(bytes, size % 13 + 1);
    return 0;
}
