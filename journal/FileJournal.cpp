#include "FileJournal.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <random>

#include "JournalFormat.h"
#include "RecordBytes.h"

namespace {

std::string CompactTime(const std::string& utc) {
    std::string compact;
    for (const char character : utc)
        if (character != '-' && character != ':' && character != '.') compact.push_back(character);
    return compact;
}

bool SameRecord(const EepromRecord& a, const EepromRecord& b) {
    return RecordBytes(a) == RecordBytes(b);
}

// Read as every reader reads it, the index's quick look included.
bool ReadsBackAs(const std::string& line, const JournalEntry& entry) {
    std::optional<JournalLine> parsed =
        ReadLookedLine(LookAtJournalLine(std::string_view(line).substr(0, line.size() - 1)));
    const auto* read = parsed ? std::get_if<JournalEntry>(&*parsed) : nullptr;
    return read != nullptr && read->id == entry.id && read->action == entry.action &&
           read->restores == (entry.action == JournalAction::Restore ? entry.restores : "") &&
           read->converterIndex == entry.converterIndex && read->port == entry.port &&
           read->chipId == entry.chipId && read->chipIdUsable == entry.chipIdUsable &&
           read->readUnknown == entry.readUnknown && read->deviceKind == entry.deviceKind &&
           SameRecord(read->read, entry.read) && SameRecord(read->write, entry.write);
}

}  // namespace

bool CIdHashes::Contains(std::size_t hash) const {
    if (m_slots.empty()) return false;
    hash = hash == 0 ? 1 : hash;
    for (std::size_t slot = hash & (m_slots.size() - 1);;
         slot = (slot + 1) & (m_slots.size() - 1)) {
        if (m_slots[slot] == hash) return true;
        if (m_slots[slot] == 0) return false;
    }
}

void CIdHashes::Insert(std::size_t hash) {
    hash = hash == 0 ? 1 : hash;
    // At most half full, so a look for a hash not there ends soon at an empty slot.
    if (2 * (m_count + 1) > m_slots.size()) {
        std::vector<std::size_t> old(std::max<std::size_t>(1024, 2 * m_slots.size()), 0);
        old.swap(m_slots);
        m_count = 0;
        for (const std::size_t kept : old)
            if (kept != 0) Insert(kept);
    }
    std::size_t slot = hash & (m_slots.size() - 1);
    while (m_slots[slot] != 0 && m_slots[slot] != hash) slot = (slot + 1) & (m_slots.size() - 1);
    if (m_slots[slot] == 0) ++m_count;
    m_slots[slot] = hash;
}

bool JournalQuery::Matches(const JournalEntry& entry) const {
    if (Everything()) return true;
    if (!entryId.empty() && entry.id == entryId) return true;
    for (const std::string& serial : serialNumbers)
        if (entry.read.serialNumber == serial || entry.write.serialNumber == serial) return true;
    return false;
}

CJournalReader::CJournalReader(JournalQuery query, IdSet lookAtIds)
    : m_query(std::move(query)), m_lookAt(std::move(lookAtIds)) {
    for (const std::string& serial : m_query.serialNumbers) {
        m_needles.push_back(std::make_unique<CTextSearch>(JournalHexText(serial)));
        m_needles.push_back(std::make_unique<CTextSearch>(JournalStringToken(serial)));
    }
    if (!m_query.entryId.empty())
        m_needles.push_back(std::make_unique<CTextSearch>(JournalStringToken(m_query.entryId)));
}

bool CJournalReader::MayMatch(std::string_view line) const {
    for (const auto& needle : m_needles)
        if (needle->In(line) != std::string_view::npos) return true;
    return false;
}

// A cheap look first: most lines of a large journal are about other converters. It may let
// through a line that then does not match, never hold back one this program wrote that does.
// `mayKeep` is false for an entry looked at only to know whether it stands: it is kept no more
// than in a read that passed it over, so a second read keeps nothing the first would not.
bool CJournalReader::LookCloser(const JournalLineLook& look, bool& mayKeep) {
    switch (look.kind) {
        case JournalLineKind::Outcome:
            return m_byId.contains(look.id);
        case JournalLineKind::Entry: {
            if (m_lookAt.contains(look.id)) {
                mayKeep = MayMatch(look.text);
                return true;
            }
            if (Stands(look.id)) {
                // Passed over whether whole or not, as a read of everything passes it over.
                ++m_skipped;
                return false;
            }
            const bool asked = MayMatch(look.text);
            if (GivenUnread(look.id, asked)) return false;
            if (!asked) m_unread.Insert(IdHash{}(look.id));
            return asked;
        }
        default:  // not in the form this program writes: only a parse tells what it is
            return true;
    }
}

// An entry passed over unread gave this id before: which of the two stands only the earlier one's
// parse tells. Where this one is asked for, a second read looks at both closely.
bool CJournalReader::GivenUnread(std::string_view id, bool asked) {
    if (m_lookAt.contains(id) || !m_unread.Contains(IdHash{}(id))) return false;
    if (asked) m_inDoubt.emplace(id);
    ++m_skipped;
    return true;
}

void CJournalReader::Line(std::string_view text) {
    const JournalLineLook look = LookAtJournalLine(text);
    if (look.kind == JournalLineKind::Damaged) {
        ++m_skipped;
        return;
    }
    bool mayKeep = true;
    if (!m_query.Everything() && !LookCloser(look, mayKeep)) return;
    std::optional<JournalLine> line = ReadLookedLine(look);
    if (!line) {
        ++m_skipped;
        return;
    }
    if (auto* entry = std::get_if<JournalEntry>(&*line)) {
        // The first whole entry of an id stands. A later one is passed over, and counted: the
        // writer never gives an id twice, so it is damage, and a line is never lost unsaid.
        if (Stands(entry->id)) {
            ++m_skipped;
            return;
        }
        // LookCloser asked this of the lines in the form this program writes.
        if (look.kind == JournalLineKind::Unsure &&
            GivenUnread(entry->id, mayKeep && m_query.Matches(*entry)))
            return;
        if (!mayKeep || !m_query.Matches(*entry)) {
            m_standingUnkept.emplace(entry->id);
            return;
        }
        m_byId.emplace(entry->id, m_records.size());
        m_records.push_back({std::move(*entry), std::nullopt});
        return;
    }
    const auto& outcome = std::get<JournalOutcomeLine>(*line);
    const auto found = m_byId.find(outcome.entryId);
    if (found == m_byId.end()) return;
    JournalRecord& record = m_records[found->second];
    if (record.outcome) return;
    record.outcome = outcome;
    if (outcome.readBackIsWrite) {
        record.outcome->readBack = record.entry.write;
        record.outcome->readBackIsWrite = false;
    }
}

std::vector<JournalRecord> CJournalReader::Take() {
    m_byId.clear();
    m_standingUnkept.clear();
    m_unread = {};
    return std::move(m_records);
}

std::string UtcTimeText(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto day = floor<days>(milliseconds);
    const year_month_day date{day};
    const hh_mm_ss clock{milliseconds - day};
    char text[32];
    std::snprintf(
        text, sizeof(text), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

CFileJournal::CFileJournal(IJournalStore& store, std::string program, std::string version,
                           Clock clock)
    : m_store(store),
      m_program(std::move(program)),
      m_version(std::move(version)),
      m_clock(std::move(clock)),
      m_processTag(std::random_device{}()) {}

bool CFileJournal::Append(JournalEntry& entry, JournalProblem& problem) {
    entry.time = UtcTimeText(m_clock());
    entry.program = m_program;
    entry.version = m_version;
    char tag[32];
    std::snprintf(tag, sizeof(tag), "-%08x-%u", static_cast<unsigned>(m_processTag),
                  static_cast<unsigned>(++m_sequence));
    entry.id = CompactTime(entry.time) + tag;
    const std::string line = EntryLine(entry);
    // What a restore would read must be what is about to be written: an entry that would not
    // read back the same is no record, and nothing may be programmed on its strength.
    if (!ReadsBackAs(line, entry)) {
        problem = {JournalFailure::EntryWouldNotReadBack, {}, {}};
        return false;
    }
    return m_store.AppendLine(line, problem);
}

bool CFileJournal::AppendOutcome(JournalOutcomeLine& outcome, JournalProblem& problem) {
    outcome.time = UtcTimeText(m_clock());
    return m_store.AppendLine(OutcomeLine(outcome), problem);
}

namespace {

// A read of the journal's lines by `feed`, once more with the ids in doubt looked at closely where
// the first read left some (see CJournalReader::IdsInDoubt).
template <typename Feed>
bool ReadLines(const JournalQuery& query, JournalContents& contents, const Feed& feed) {
    std::optional<CJournalReader> reader(std::in_place, query);
    if (!feed(*reader)) return false;
    if (!reader->IdsInDoubt().empty()) {
        CJournalReader::IdSet inDoubt = reader->IdsInDoubt();
        reader.emplace(query, std::move(inDoubt));
        if (!feed(*reader)) return false;
    }
    contents.skippedLines = reader->SkippedLines();
    contents.records = reader->Take();
    return true;
}

}  // namespace

bool CFileJournal::Read(const JournalQuery& query, JournalContents& contents,
                        JournalProblem& problem) const {
    return ReadLines(query, contents, [this, &problem](CJournalReader& reader) {
        CJournalLineSplitter lines([&reader](std::string_view line) { reader.Line(line); },
                                   [&reader] { reader.SkipLine(); });
        if (!m_store.ReadPieces([&lines](std::string_view piece) { lines.Piece(piece); }, problem))
            return false;
        lines.End();
        return true;
    });
}

JournalContents ReadJournalContents(std::string_view text, const JournalQuery& query) {
    JournalContents contents;
    ReadLines(query, contents, [text](CJournalReader& reader) {
        SplitJournalText(
            text, [&reader](std::string_view line) { reader.Line(line); },
            [&reader] { reader.SkipLine(); });
        return true;
    });
    return contents;
}

std::vector<JournalRecord> ReadJournalText(std::string_view text, const JournalQuery& query) {
    return ReadJournalContents(text, query).records;
}
