#pragma once
// Store and forward: the local journal stays first; its lines go to the line's database later,
// in batches, each batch one transaction, and a mark beside the journal says how far they went.
// A crash after a batch's commit and before its mark sends that batch again, which the database
// stores once, keyed by the journal's id and the entry's.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JournalFormat.h"
#include "JournalProblem.h"

// A journal line as the line's database takes it: parsed, and as the journal holds it.
struct ForwardedLine {
    JournalLine parsed;
    std::string text;
};

// The line's database as forwarding sees it.
class IForwardingSink {
public:
    virtual ~IForwardingSink() = default;
    // Stores `lines` in one transaction, all or none; a line whose key it holds already is
    // passed over. False when nothing was stored (the sink keeps why).
    virtual bool Store(const std::string& journalId, const std::string& station,
                       const std::vector<ForwardedLine>& lines) = 0;
};

// What failed of a file beside the journal that forwarding keeps (the mark, the journal's id).
struct ForwardFileProblem {
    std::string path;   // as the system names it, UTF-8
    SystemError error;  // errno or a Windows error; EILSEQ / ERROR_INVALID_DATA: not our form
};

// How far the journal's bytes were forwarded, kept beside the journal, and how the tries since
// the last success failed: every program on the PC backs off from a line that is down, not only
// the one that found it so.
struct ForwardMark {
    std::uint64_t forwardedBytes = 0;
    std::uint32_t failedAttempts = 0;  // in a row, since the line last took a batch
    std::int64_t lastFailedAt = 0;     // seconds since 1970 (UTC) of the last of them; 0: none
};

class IForwardMarkStore {
public:
    virtual ~IForwardMarkStore() = default;
    // The mark as last saved; a journal never forwarded has none (forwardedBytes 0). False when
    // it exists but cannot be read.
    virtual bool Load(ForwardMark& mark) = 0;
    // Replaces the mark whole, on the disk before it returns; false when it could not.
    virtual bool Save(const ForwardMark& mark) = 0;
};

// The files forwarding keeps beside a journal: the mark, and the journal's own id.
class IForwardFiles : public IForwardMarkStore {
public:
    // Why the last Load or Save failed.
    virtual std::optional<ForwardFileProblem> Problem() const = 0;
    // The journal's id, made with its first forwarding and never changed; nothing (and
    // `problem`) when it can neither be read nor made.
    virtual std::optional<std::string> JournalId(std::optional<ForwardFileProblem>& problem) = 0;
};

struct ForwardingOptions {
    std::string journalId;  // the journal's own id, made once with the journal
    std::string station;
    std::size_t batchLines = 500;
    // Asked before each batch: false, and no further batch begins (the program is ending, or
    // a converter is open); empty: every batch may.
    std::function<bool()> mayBeginBatch = {};
};

struct ForwardingReport {
    std::size_t sent = 0;               // lines stored by this forwarding
    std::size_t waiting = 0;            // whole lines still to send
    std::size_t passedOverDamaged = 0;  // damaged lines, never sendable, passed over
    bool sinkFailed = false;            // the database refused or could not be reached
    bool markFailed = false;            // the mark could not be read or saved
};

// Sends every whole line of `journalText` past the mark, batch by batch; stops at the first
// batch the sink does not take, which waits for the next forwarding. A last line without its
// newline is still being written: it waits too.
ForwardingReport ForwardJournal(std::string_view journalText, IForwardMarkStore& marks,
                                IForwardingSink& sink, const ForwardingOptions& options);

// The mark as its file holds it: {"forwardedBytes":N} and a newline, with
// ,"failedAttempts":K,"lastFailedAt":T before the brace after failed tries; nothing for other
// bytes.
std::string ForwardMarkText(const ForwardMark& mark);
std::optional<ForwardMark> ParseForwardMarkText(std::string_view text);

// A journal's own id: 32 lower-case hex digits, made once from the system's random source.
bool IsJournalId(std::string_view text);
// A new id from the system's random source, and its file's text (the id and a newline).
std::string NewJournalId();
std::string JournalIdFileText(const std::string& id);
// The id an id file holds; nothing for any other bytes.
std::optional<std::string> ParseJournalIdFileText(std::string_view text);

// The whole lines past the mark, without sending them.
std::size_t LinesWaiting(std::string_view journalText, const ForwardMark& mark);
