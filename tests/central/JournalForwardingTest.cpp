// Store and forward over an in-memory database and mark: every whole line once, in batches, a
// batch the database refuses left waiting, a crash between the database's commit and the mark
// sending that batch again without storing anything twice.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "JournalEntry.h"
#include "JournalFormat.h"
#include "JournalForwarding.h"
#include "JournalLines.h"

using ::testing::ElementsAre;

namespace {

// The line's database: each line kept once by its journal, entry id and kind.
class MemorySink final : public IForwardingSink {
public:
    // Calls and batch sizes are counted before the refusal, so a refused batch shows up in them
    // too. A refusal returns before the loop and keeps no line, as a transaction rolled back
    // would.
    bool Store(const std::string& journalId, const std::string& station,
               const std::vector<ForwardedLine>& lines) override {
        ++calls;
        batchSizes.push_back(lines.size());
        if (stopAfterStore != nullptr) *stopAfterStore = true;
        if (refuse) return false;
        for (const ForwardedLine& line : lines) {
            // An entry and its outcome carry the same id; without the kind in the key the outcome
            // would be taken for a repeat of its entry.
            const bool isEntry = std::holds_alternative<JournalEntry>(line.parsed);
            const std::string key =
                journalId + "/" + IdOfLine(line.parsed) + (isEntry ? "/entry" : "/outcome");
            // The first copy stays and a repeat is passed over without an error, which is what
            // makes sending a batch again harmless.
            if (stored.count(key) == 0) stored[key] = station + "|" + line.text;
        }
        return true;
    }
    bool refuse = false;
    std::atomic<bool>* stopAfterStore = nullptr;
    int calls = 0;
    std::vector<std::size_t> batchSizes;
    std::map<std::string, std::string> stored;
};

class MemoryMarks final : public IForwardMarkStore {
public:
    // Hands over the mark even when it reports failure, so a caller has to go by the return value.
    bool Load(ForwardMark& loaded) override {
        loaded = mark;
        return !failLoad;
    }
    // A failed save leaves the old mark in place, as if the program had ended before the mark
    // reached the disk.
    bool Save(const ForwardMark& saved) override {
        if (failSaves) return false;
        mark = saved;
        ++saves;
        return true;
    }
    ForwardMark mark;
    bool failLoad = false;
    bool failSaves = false;
    int saves = 0;
};

// Everything but the id is fixed, so calling it again with the same id gives the same line; the
// tests use that to work out expected text and lengths.
std::string Entry(const std::string& id) {
    JournalEntry entry;
    entry.id = id;
    entry.time = "2027-01-04T10:00:00.000Z";
    entry.program = "pelvaro-cli";
    entry.version = "1.0.0";
    entry.read.serialNumber = "FT1";
    entry.write.serialNumber = "QV1";
    return EntryLine(entry);
}

std::string Outcome(const std::string& id) {
    JournalOutcomeLine outcome;
    outcome.entryId = id;
    outcome.time = "2027-01-04T10:00:01.000Z";
    return OutcomeLine(outcome);
}

// A journal of `writes` entries, each followed by its outcome (each line ends with its newline).
std::string Journal(int writes) {
    // Two lines for each write: Journal(5) is ten lines, with the ids e0 to e4.
    std::string text;
    for (int i = 0; i < writes; ++i) {
        const std::string id = "e" + std::to_string(i);
        text += Entry(id) + Outcome(id);
    }
    return text;
}

// Batches of four are small enough for short journals to need several, with a partial one at the
// end.
const ForwardingOptions kOptions{"journal-1", "Linie 2 / Platz 3", 4};

// Ten lines in batches of four make 4, 4 and 2. The mark counts bytes and not lines, so after the
// last batch it equals the length of the text, and a second forwarding finds nothing beyond it and
// does not call the sink.
TEST(JournalForwardingTest, SendsEveryWholeLineOnceInBatchesAndMovesTheMark) {
    const std::string text = Journal(5);
    MemorySink sink;
    MemoryMarks marks;
    const ForwardingReport report = ForwardJournal(text, marks, sink, kOptions);
    EXPECT_EQ(report.sent, 10u);
    EXPECT_EQ(report.waiting, 0u);
    EXPECT_FALSE(report.sinkFailed);
    EXPECT_THAT(sink.batchSizes, ElementsAre(4u, 4u, 2u));
    EXPECT_EQ(marks.mark.forwardedBytes, text.size());
    EXPECT_EQ(sink.stored.size(), 10u);
    const std::string entryLine = Entry("e3");
    EXPECT_EQ(sink.stored.at("journal-1/e3/entry"),
              "Linie 2 / Platz 3|" + entryLine.substr(0, entryLine.size() - 1))
        << "the line as the journal holds it, without its newline";

    // Nothing new: nothing sent.
    const ForwardingReport again = ForwardJournal(text, marks, sink, kOptions);
    EXPECT_EQ(again.sent, 0u);
    EXPECT_EQ(sink.calls, 3);
}

// The sink raises the stop while it stores the first batch. That batch is still finished and its
// mark saved, so four lines are sent and six wait; the stop is seen when the second batch would
// begin. It is not a failure of the sink.
TEST(JournalForwardingTest, AStopEndsTheForwardingBetweenBatchesAndTheRestWaits) {
    const std::string text = Journal(5);
    std::atomic<bool> stop = false;
    MemorySink sink;
    sink.stopAfterStore = &stop;
    MemoryMarks marks;
    ForwardingOptions options = kOptions;
    // Asked before a batch begins; the flag is captured by reference so that the change made
    // inside Store is seen.
    options.mayBeginBatch = [&stop] { return !stop.load(); };
    const ForwardingReport report = ForwardJournal(text, marks, sink, options);
    EXPECT_EQ(report.sent, 4u);
    EXPECT_EQ(report.waiting, 6u);
    EXPECT_FALSE(report.sinkFailed);
    EXPECT_EQ(LinesWaiting(text, marks.mark), 6u) << "the mark is where the stored batch ended";

    // The sink no longer raises the stop, but the flag is still true from before, so this run must
    // end without reaching the sink.
    sink.stopAfterStore = nullptr;
    const ForwardingReport stoppedBefore = ForwardJournal(text, marks, sink, options);
    EXPECT_EQ(stoppedBefore.sent, 0u);
    EXPECT_EQ(sink.calls, 1) << "no batch begins once the stop is asked";
}

// The text holds a whole entry, a damaged line, a line with nothing but a carriage return, two
// whole lines and the first 40 bytes of another entry. The damaged line is counted and passed, the
// empty one is passed without being counted, and the unfinished one is neither sent nor counted as
// waiting.
TEST(JournalForwardingTest, ALineStillBeingWrittenWaitsAndDamagedLinesArePassedOver) {
    const std::string text = Entry("a") + "{\"format\":3,\"ty\n\r\n" + Entry("b") + Outcome("a") +
                             Entry("c").substr(0, 40);
    MemorySink sink;
    MemoryMarks marks;
    const ForwardingReport report = ForwardJournal(text, marks, sink, kOptions);
    EXPECT_EQ(report.sent, 3u);
    EXPECT_EQ(report.passedOverDamaged, 1u);
    EXPECT_EQ(report.waiting, 0u);
    // Moving the mark past the cut line would lose it, since its beginning would lie behind the
    // mark when the rest is written.
    EXPECT_EQ(marks.mark.forwardedBytes, text.size() - 40) << "the cut line is not passed";
    // Written whole since: it goes with the next forwarding.
    const std::string grown = text.substr(0, text.size() - 40) + Entry("c");
    EXPECT_EQ(LinesWaiting(grown, marks.mark), 1u);
    EXPECT_EQ(ForwardJournal(grown, marks, sink, kOptions).sent, 1u);
    EXPECT_EQ(sink.stored.count("journal-1/c/entry"), 1u);
}

// Of six lines the first batch of four is refused. The mark stays at 0 and the other two are not
// tried, because a mark that is one byte position cannot leave a gap behind it.
TEST(JournalForwardingTest, ARefusedBatchWaitsWithEverythingAfterIt) {
    const std::string text = Journal(3);
    MemorySink sink;
    MemoryMarks marks;
    sink.refuse = true;
    const ForwardingReport report = ForwardJournal(text, marks, sink, kOptions);
    EXPECT_TRUE(report.sinkFailed);
    EXPECT_EQ(report.sent, 0u);
    EXPECT_EQ(report.waiting, 6u);
    EXPECT_EQ(marks.mark.forwardedBytes, 0u);
    EXPECT_EQ(sink.calls, 1) << "the database is not asked again in the same forwarding";

    // The same call succeeds once the sink accepts again; the refusal left nothing behind that has
    // to be cleared first.
    sink.refuse = false;
    const ForwardingReport later = ForwardJournal(text, marks, sink, kOptions);
    EXPECT_EQ(later.sent, 6u);
    EXPECT_EQ(later.waiting, 0u);
}

// The sink keeps the first four lines, but saving the mark fails and the forwarding ends there.
// All eight lines still count as waiting, because waiting is measured from the mark and not from
// what the database holds. The second run starts at byte 0 and sends those four again, and the
// sink's key keeps them from doubling.
TEST(JournalForwardingTest, AMarkLostAfterTheCommitSendsAgainAndNothingIsStoredTwice) {
    const std::string text = Journal(4);
    MemorySink sink;
    MemoryMarks marks;
    marks.failSaves = true;  // the commit happened, the mark never reached the disk
    const ForwardingReport cut = ForwardJournal(text, marks, sink, kOptions);
    EXPECT_TRUE(cut.markFailed);
    EXPECT_EQ(cut.waiting, 8u);
    EXPECT_EQ(sink.stored.size(), 4u);

    marks.failSaves = false;
    const ForwardingReport resent = ForwardJournal(text, marks, sink, kOptions);
    EXPECT_EQ(resent.waiting, 0u);
    EXPECT_EQ(sink.stored.size(), 8u) << "every line once";
}

// A mark of 1 MiB lies far beyond the two lines here, so it cannot belong to this text. Starting
// over is harmless because the sink passes over what it already has; trusting the mark would send
// nothing.
TEST(JournalForwardingTest, AJournalShorterThanItsMarkIsSentFromItsStart) {
    MemorySink sink;
    MemoryMarks marks;
    marks.mark.forwardedBytes = 1u << 20;
    const std::string text = Journal(1);
    EXPECT_EQ(LinesWaiting(text, marks.mark), 2u);
    EXPECT_EQ(ForwardJournal(text, marks, sink, kOptions).sent, 2u);
}

// An unreadable mark is not taken as 0: the forwarding ends before the sink is called, and the
// four lines are reported as waiting.
TEST(JournalForwardingTest, AMarkThatCannotBeReadSendsNothing) {
    MemorySink sink;
    MemoryMarks marks;
    marks.failLoad = true;
    const ForwardingReport report = ForwardJournal(Journal(2), marks, sink, kOptions);
    EXPECT_TRUE(report.markFailed);
    EXPECT_EQ(report.sent, 0u);
    EXPECT_EQ(report.waiting, 4u);
    EXPECT_EQ(sink.calls, 0);
}

}  // namespace

namespace {

// The values cover a byte count too large for 32 bits, a mark with all three fields, and a failed
// try with zeros around it, which must not be mistaken for a mark without failures.
TEST(ForwardMarkTextTest, ReadsOnlyWhatItWrites) {
    for (const ForwardMark& mark :
         {ForwardMark{123456789012ull}, ForwardMark{17, 3, 1798970400}, ForwardMark{0, 1, 0}}) {
        const std::optional<ForwardMark> read = ParseForwardMarkText(ForwardMarkText(mark));
        ASSERT_TRUE(read.has_value()) << ForwardMarkText(mark);
        EXPECT_EQ(read->forwardedBytes, mark.forwardedBytes);
        EXPECT_EQ(read->failedAttempts, mark.failedAttempts);
        EXPECT_EQ(read->lastFailedAt, mark.lastFailedAt);
    }
    // A mark without failed tries keeps the form it always had.
    EXPECT_EQ(ForwardMarkText(ForwardMark{5}), "{\"forwardedBytes\":5}\n");
    // The form is strict: fixed key order, both failure fields or neither, no sign, nothing after
    // the closing brace but the newline. The twenty nines do not fit in 64 bits and 99999999999
    // does not fit in 32, and both are refused instead of being wrapped to a smaller number.
    for (const char* broken :
         {"", "{\"forwardedBytes\":}", "{\"forwardedBytes\":-1}", "{\"forwardedBytes\":12}x",
          "{\"forwardedBytes\":99999999999999999999}", "{\"other\":1}",
          "{\"forwardedBytes\":1,\"failedAttempts\":2}",
          "{\"forwardedBytes\":1,\"failedAttempts\":2,\"lastFailedAt\":-5}",
          "{\"forwardedBytes\":1,\"lastFailedAt\":5,\"failedAttempts\":2}",
          "{\"forwardedBytes\":1,\"failedAttempts\":99999999999,\"lastFailedAt\":5}",
          "{\"forwardedBytes\":1,}"})
        EXPECT_FALSE(ParseForwardMarkText(broken).has_value()) << broken;
}

// The refused ones are empty, in upper case, one digit short, and of the right length with a
// letter that is no hex digit.
TEST(JournalIdTest, IsThirtyTwoLowerCaseHexDigits) {
    EXPECT_TRUE(IsJournalId("0123456789abcdef0123456789abcdef"));
    for (const char* not_id :
         {"", "0123456789ABCDEF0123456789abcdef", "0123456789abcdef0123456789abcde",
          "0123456789abcdef0123456789abcdeg"})
        EXPECT_FALSE(IsJournalId(not_id)) << not_id;
}

}  // namespace
