/*
 * Sends the journal's lines past a saved byte offset to a sink in batches, and saves the new
 * offset after each batch the sink accepts. Storing comes before saving, so a failure between the
 * two makes lines go out twice rather than get lost. The other functions turn the mark and the
 * journal's id into short texts and back, and the parsers refuse what does not match the written
 * form.
 */
#include "JournalForwarding.h"

#include <cctype>
#include <charconv>
#include <random>

#include "JournalLines.h"

namespace {

// The bytes past the mark; all of them when the journal is shorter than the mark says (it was
// replaced: sending again is safe, the database keeps each line once).
std::uint64_t StartOf(std::string_view text, const ForwardMark& mark) {
    return mark.forwardedBytes <= text.size() ? mark.forwardedBytes : 0;
}

struct PendingLine {
    std::uint64_t end = 0;              // the offset just past its newline
    std::optional<ForwardedLine> line;  // none: damaged, passed over
};

bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// Each whole line from `start`, with the offset its newline ends at.
std::vector<PendingLine> WholeLinesFrom(std::string_view text, std::uint64_t start) {
    std::vector<PendingLine> lines;
    std::size_t at = static_cast<std::size_t>(start);
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        // A last line without its newline may still be growing; it is left out and the mark stays
        // before it.
        if (newline == std::string_view::npos) break;
        const std::string_view raw = text.substr(at, newline - at);
        if (IsBlank(raw)) {
            // Nothing to send, nothing damaged: it only moves the mark with the next line.
            at = newline + 1;
            // For "x\n\n" the one pending line ends at 3, not 2. Blank lines at the very start
            // have no line before them and are covered by the next one's end.
            if (!lines.empty()) lines.back().end = at;
            continue;
        }
        PendingLine pending;
        pending.end = newline + 1;
        // A line over the limit is not parsed but still enters the list without content, so it
        // counts as damaged and the mark can pass it.
        if (raw.size() <= kLongestLine) {
            const JournalLineLook look = LookAtJournalLine(raw);
            if (look.kind != JournalLineKind::Damaged) {
                if (std::optional<JournalLine> parsed = ReadLookedLine(look))
                    pending.line = ForwardedLine{std::move(*parsed), std::string(look.text)};
            }
        }
        lines.push_back(std::move(pending));
        at = newline + 1;
    }
    return lines;
}

}  // namespace

ForwardingReport ForwardJournal(std::string_view journalText, IForwardMarkStore& marks,
                                IForwardingSink& sink, const ForwardingOptions& options) {
    ForwardingReport report;
    ForwardMark mark;
    if (!marks.Load(mark)) {
        report.markFailed = true;
        report.waiting = LinesWaiting(journalText, {});
        return report;
    }
    const std::vector<PendingLine> pending =
        WholeLinesFrom(journalText, StartOf(journalText, mark));
    // A batch size of 0 would take no line, so the loop would never advance and pending[taken - 1]
    // could reach before the first element.
    const std::size_t batchLines = options.batchLines == 0 ? 1 : options.batchLines;
    std::size_t next = 0;
    while (next < pending.size()) {
        // Asked before each batch, the first too. Stopping here sets no failure flag; the
        // remaining lines are reported as waiting.
        if (options.mayBeginBatch && !options.mayBeginBatch()) break;
        std::vector<ForwardedLine> batch;
        std::size_t taken = next;
        std::size_t damaged = 0;
        // Damaged lines do not fill the batch: with batchLines 2 and the lines good, damaged,
        // good, `taken` moves by 3 and the batch holds 2.
        while (taken < pending.size() && batch.size() < batchLines) {
            if (pending[taken].line) {
                batch.push_back(*pending[taken].line);
            } else {
                ++damaged;
            }
            ++taken;
        }
        // A run of damaged lines alone skips the sink, yet the mark still moves past it. When the
        // sink fails, `next` stays, so the whole batch still counts as waiting.
        if (!batch.empty() && !sink.Store(options.journalId, options.station, batch)) {
            report.sinkFailed = true;
            break;
        }
        // Only what the database holds moves the mark; a mark that cannot be saved leaves these
        // lines to be sent again, which the database stores once.
        ForwardMark moved{pending[taken - 1].end};
        if (!marks.Save(moved)) {
            report.markFailed = true;
            report.sent += batch.size();
            next = taken;
            break;
        }
        report.sent += batch.size();
        report.passedOverDamaged += damaged;
        next = taken;
    }
    report.waiting = pending.size() - next;
    if (report.markFailed) report.waiting = LinesWaiting(journalText, mark);
    return report;
}

// Picks lines as WholeLinesFrom does (ended by a newline, not blank), and the two must stay alike
// for their counts to agree. Nothing is parsed, so damaged lines count too.
std::size_t LinesWaiting(std::string_view journalText, const ForwardMark& mark) {
    std::size_t waiting = 0;
    std::size_t at = static_cast<std::size_t>(StartOf(journalText, mark));
    while (at < journalText.size()) {
        const std::size_t newline = journalText.find('\n', at);
        if (newline == std::string_view::npos) break;
        if (!IsBlank(journalText.substr(at, newline - at))) ++waiting;
        at = newline + 1;
    }
    return waiting;
}

std::string ForwardMarkText(const ForwardMark& mark) {
    std::string text = "{\"forwardedBytes\":" + std::to_string(mark.forwardedBytes);
    // Without failures the text is just {"forwardedBytes":120} and a newline; ParseForwardMarkText
    // takes both forms.
    if (mark.failedAttempts > 0)
        text += ",\"failedAttempts\":" + std::to_string(mark.failedAttempts) +
                ",\"lastFailedAt\":" + std::to_string(mark.lastFailedAt);
    return text + "}\n";
}

namespace {

// Reads `"name":N` at the start of `text` into `value` and moves past it.
template <typename Number>
bool TakeField(std::string_view& text, std::string_view name, Number& value) {
    if (text.substr(0, name.size()) != name) return false;
    text.remove_prefix(name.size());
    // from_chars takes no leading blank or '+', and a number too large for the type is an error,
    // so it is refused rather than wrapped.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

}  // namespace

std::optional<ForwardMark> ParseForwardMarkText(std::string_view text) {
    ForwardMark mark;
    if (!TakeField(text, "{\"forwardedBytes\":", mark.forwardedBytes)) return std::nullopt;
    if (text.substr(0, 1) == ",") {
        // The two failure fields must come together and in the order ForwardMarkText writes them.
        if (!TakeField(text, ",\"failedAttempts\":", mark.failedAttempts) ||
            !TakeField(text, ",\"lastFailedAt\":", mark.lastFailedAt) || mark.lastFailedAt < 0)
            return std::nullopt;
    }
    if (text != "}\n" && text != "}") return std::nullopt;
    return mark;
}

bool IsJournalId(std::string_view text) {
    if (text.size() != 32) return false;
    for (const char character : text)
        if (!std::isxdigit(static_cast<unsigned char>(character)) ||
            std::isupper(static_cast<unsigned char>(character)))
            return false;
    return true;
}

std::string NewJournalId() {
    std::random_device source;
    constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    // Four words of 32 bits give 8 digits each, the 32 that IsJournalId asks for. The lowest four
    // bits come first: 0x1A gives "a1000000".
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = source();
        for (int digit = 0; digit < 8; ++digit, bits >>= 4) id.push_back(kHex[bits & 0xF]);
    }
    return id;
}

std::string JournalIdFileText(const std::string& id) {
    return id + "\n";
}

std::optional<std::string> ParseJournalIdFileText(std::string_view text) {
    // substr stops at the end of a short text, which then fails IsJournalId by its length. After
    // the id only one '\n' or nothing may follow, so "\r\n" is refused.
    const std::string_view id = text.substr(0, 32);
    const std::string_view rest = text.substr(id.size());
    if (!IsJournalId(id) || (rest != "\n" && !rest.empty())) return std::nullopt;
    return std::string(id);
}
