#pragma once
// The journal's lines as both its readers take them: the reader that parses what a command asks
// for (FileJournal.h) and the index that lists every entry after a quick look (JournalIndex.h).
// One set of rules, so the dialog's journal window, its CSV, the console and a restore never
// disagree on which lines are damaged and which line of an id stands.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "JournalFormat.h"

// Far longer than any line this program writes (about 2 KB); a longer one is damage.
inline constexpr std::size_t kLongestLine = 64 * 1024;

// Cuts a journal's bytes, handed over in pieces of any size, into lines without their newline.
// A line longer than kLongestLine is no line of ours: it is dropped up to its end, so memory stays
// bounded whatever the file holds, and counted as damaged, as is a last line without its newline
// (cut off while it was written).
class CJournalLineSplitter {
public:
    using LineFn = std::function<void(std::string_view)>;
    using DamageFn = std::function<void()>;
    CJournalLineSplitter(LineFn line, DamageFn damaged)
        : m_line(std::move(line)), m_damaged(std::move(damaged)) {}

    void Piece(std::string_view piece);
    // After the last piece.
    void End();

private:
    LineFn m_line;
    DamageFn m_damaged;
    // The start of a line split between two pieces, waiting for the rest.
    std::string m_partial;
    bool m_overlong = false;
};

// The whole text at once: each line handed over is a view into `text`.
void SplitJournalText(std::string_view text, const CJournalLineSplitter::LineFn& line,
                      const CJournalLineSplitter::DamageFn& damaged);

enum class JournalLineKind {
    Damaged,  // passed over unread
    Entry,
    Outcome,
    Unsure,  // a JSON object, but not in the form this program writes: only a parse tells
};

// What a quick look takes a line for, without parsing it.
struct JournalLineLook {
    JournalLineKind kind = JournalLineKind::Damaged;
    // The line without the white space JSON allows around it (the CR of a CRLF line end).
    std::string_view text;
    // An entry's id, or the id of the entry an outcome names.
    std::string_view id;
};
JournalLineLook LookAtJournalLine(std::string_view line);

// The line parsed; nothing when it does not parse or is not what its look took it for, so a line
// is the same entry or outcome to every reader, whether it looked closely or not.
std::optional<JournalLine> ReadLookedLine(const JournalLineLook& look);

// An entry's id, or the id of the entry an outcome names.
const std::string& IdOfLine(const JournalLine& line);
