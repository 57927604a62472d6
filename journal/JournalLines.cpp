#include "JournalLines.h"

#include <variant>

#include "TextSearch.h"

void CJournalLineSplitter::Piece(std::string_view piece) {
    while (!piece.empty()) {
        const std::size_t end = piece.find('\n');
        const std::string_view part = piece.substr(0, end);
        if (!m_overlong && m_partial.size() + part.size() > kLongestLine) {
            m_overlong = true;
            m_partial.clear();
            m_damaged();
        }
        if (!m_overlong) {
            if (end != std::string_view::npos && m_partial.empty()) {
                m_line(part);
            } else {
                m_partial.append(part);
                if (end != std::string_view::npos) m_line(m_partial);
            }
        }
        if (end == std::string_view::npos) return;
        m_partial.clear();
        m_overlong = false;
        piece.remove_prefix(end + 1);
    }
}

void CJournalLineSplitter::End() {
    if (!m_partial.empty() && !m_overlong) m_damaged();
    m_partial.clear();
    m_overlong = false;
}

void SplitJournalText(std::string_view text, const CJournalLineSplitter::LineFn& line,
                      const CJournalLineSplitter::DamageFn& damaged) {
    CJournalLineSplitter splitter(line, damaged);
    splitter.Piece(text);
    splitter.End();
}

namespace {

// The keys looked for in every line of a large journal, whose JSON has a quote every few bytes.
struct LineKeys {
    CTextSearch format{"\"format\":"};
    CTextSearch type{"\"type\":\""};
    CTextSearch id{"\"id\":\""};
    CTextSearch entry{"\"entry\":\""};
};
const LineKeys& Keys() {
    static const LineKeys keys;
    return keys;
}

// The text between `key` and the next quote, where it is plain: no escape, not empty.
std::string_view PlainTextAfter(std::string_view line, const CTextSearch& key) {
    const std::size_t at = key.In(line);
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + key.Size();
    const std::size_t end = line.find('"', start);
    if (end == std::string_view::npos) return {};
    const std::string_view text = line.substr(start, end - start);
    return text.find('\\') == std::string_view::npos ? text : std::string_view();
}

}  // namespace

JournalLineLook LookAtJournalLine(std::string_view line) {
    JournalLineLook look;
    if (line.size() > kLongestLine) return look;
    // JSON allows white space around a value: a CR before the newline (a journal that went
    // through a Windows editor) does not make a line damaged.
    constexpr std::string_view kSpace = " \t\r";
    const std::size_t first = line.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return look;
    look.text = line.substr(first, line.find_last_not_of(kSpace) - first + 1);
    // One JSON object opens and closes as one; a line cut off by a power loss does not close.
    if (look.text.size() < 2 || look.text.front() != '{' || look.text.back() != '}') return look;

    const LineKeys& keys = Keys();
    if (const std::size_t at = keys.format.In(look.text); at != std::string_view::npos) {
        const std::size_t digit = at + keys.format.Size();
        // The line ends in a brace after the key, so the digit's place is inside it.
        const char version = look.text[digit];
        const char after = digit + 1 < look.text.size() ? look.text[digit + 1] : '\0';
        if (version >= '0' && version <= '9' && (after == ',' || after == '}') &&
            (version == '0' || version > static_cast<char>('0' + kJournalFormatVersion)))
            return look;  // a later format, passed over as the parse would pass it over
    }
    look.kind = JournalLineKind::Unsure;
    const std::size_t type = keys.type.In(look.text);
    if (type == std::string_view::npos) return look;
    const std::string_view value = look.text.substr(type + keys.type.Size());
    if (value.starts_with("entry\"")) {
        look.id = PlainTextAfter(look.text, keys.id);
        if (!look.id.empty()) look.kind = JournalLineKind::Entry;
    } else if (value.starts_with("outcome\"")) {
        look.id = PlainTextAfter(look.text, keys.entry);
        if (!look.id.empty()) look.kind = JournalLineKind::Outcome;
    }
    return look;
}

const std::string& IdOfLine(const JournalLine& line) {
    if (const auto* entry = std::get_if<JournalEntry>(&line)) return entry->id;
    return std::get<JournalOutcomeLine>(line).entryId;
}

std::optional<JournalLine> ReadLookedLine(const JournalLineLook& look) {
    if (look.kind == JournalLineKind::Damaged) return std::nullopt;
    std::optional<JournalLine> line = ParseJournalLine(std::string(look.text));
    if (!line || look.kind == JournalLineKind::Unsure) return line;
    // A line the look took for another (keys given twice, a key inside another value) is
    // damaged to every reader alike.
    const bool entry = std::holds_alternative<JournalEntry>(*line);
    if (entry != (look.kind == JournalLineKind::Entry) || IdOfLine(*line) != look.id)
        return std::nullopt;
    return line;
}
