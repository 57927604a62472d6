#pragma once
// The line's work that every front-end shares: what the line's settings say, sending the local
// journal's waiting lines to the line's database, making its tables, and its state. Each returns
// what it did, typed; the words are the front-end's.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CentralForwardingSink.h"
#include "CentralJournalQuery.h"
#include "CentralSettings.h"
#include "Journal.h"
#include "JournalForwarding.h"
#include "JournalProblem.h"
#include "RecordRestore.h"

// What the platform gives the line's work: its settings as read, the files beside the journal,
// and the computer's name for a station that names none.
struct LineSetup {
    CentralSettingsRead settings;
    IForwardFiles& files;
    std::string computerName;
    std::chrono::seconds loginTimeout{5};
};

// What a platform gives the line's work, asked afresh each time: settings may change between
// two station rounds.
class ILinePlatform {
public:
    virtual ~ILinePlatform() = default;
    virtual CentralSettingsRead ReadSettings() = 0;
    // The files beside this user's journal.
    virtual IForwardFiles& ForwardFiles() = 0;
    virtual std::string ComputerName() = 0;
    // Keeps `password` protected by the platform beside the settings, for this user or, with
    // `forThePc`, for the PC; the problem when it could not, or when this platform keeps none
    // (Linux: a file only its owner reads, `passwortdatei`).
    virtual std::optional<SettingsSourceProblem> StorePassword(const std::string& password,
                                                               bool forThePc) = 0;
};

inline LineSetup LineSetupOf(ILinePlatform& platform) {
    return {platform.ReadSettings(), platform.ForwardFiles(), platform.ComputerName()};
}

// The station's name in the line: the settings', else the computer's.
std::string StationName(const LineSetup& setup);

// The driver's connection string for the settings (with the platform's password).
std::string ConnectionStringOf(const LineSetup& setup);

// How long every program on the PC leaves the line alone after `failedAttempts` failed tries
// in a row: 5 s, doubled with each, at most 5 minutes; none without failed tries.
std::chrono::seconds LineRetryDelay(std::uint32_t failedAttempts);

// When the line may be tried again after the failed tries `mark` records; nothing when it may be
// now (a clock set back since is not waited out).
std::optional<std::chrono::system_clock::time_point> LineRetryAt(
    const ForwardMark& mark, std::chrono::system_clock::time_point now);

struct ForwardAttempt {
    // "zentrale senden" is asked for by hand: it tries even while the PC backs off.
    bool evenWhileBackingOff = false;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    // Asked before each batch: false, and no further batch begins.
    std::function<bool()> mayBeginBatch = {};
};

struct LineForwardResult {
    bool lineSetUp = false;  // false: nothing was tried
    // The line failed lately and is left alone until `retryAt`: nothing was tried, and
    // `forwarding.waiting` counts the lines waiting.
    bool backingOff = false;
    // When the line is tried again after this forwarding's failure, or the one it backed off for.
    std::optional<std::chrono::system_clock::time_point> retryAt;
    ForwardingReport forwarding;
    std::optional<JournalProblem> journalProblem;   // the local journal could not be read
    std::optional<ForwardFileProblem> fileProblem;  // the mark or the journal's id
    std::optional<CentralFailure> centralFailure;   // the database refused or was not reached
};

// Sends every waiting line of `journal` to the line's database, unless the PC backs off from it;
// a failure to reach or use the database is recorded beside the journal for the back-off.
LineForwardResult ForwardToLine(const LineSetup& setup, const IRewriteJournal& journal,
                                const ForwardAttempt& attempt = {});

struct LineSchemaResult {
    bool lineSetUp = false;
    std::optional<CentralFailure> failure;  // SchemaNotCurrent: a later program's tables
};

// Makes the line's tables, or brings them up to this program's version.
LineSchemaResult SetUpLineSchema(const LineSetup& setup);

struct LineStatus {
    bool lineSetUp = false;
    bool reached = false;
    int schemaVersion = 0;  // 0: no tables yet
    std::size_t waiting = 0;
    // The failed forwardings in a row since the line last took a batch, and when the next may be.
    std::uint32_t failedAttempts = 0;
    std::optional<std::chrono::system_clock::time_point> retryAt;
    std::optional<CentralFailure> failure;
    std::optional<JournalProblem> journalProblem;
    std::optional<ForwardFileProblem> fileProblem;
};

LineStatus ReadLineStatus(const LineSetup& setup, const IRewriteJournal& journal);

// Why no converter may be written now: the line's settings are damaged (whether the line is
// required cannot be told), or they require the line's database and it is not reached.
struct LineWriteRefusal {
    bool settingsDamaged = false;
    std::optional<CentralFailure> failure;
};
std::optional<LineWriteRefusal> LineRefusesWrite(const LineSetup& setup);

// The line's journal in its database, for a restore where this PC's journal has no entry: one
// connection, made when first asked.
class CCentralLineJournal final : public ILineJournal {
public:
    explicit CCentralLineJournal(const LineSetup& setup) : m_setup(setup) {}

    bool EntriesFor(const std::string& serialNumber, const std::string& entryId,
                    std::vector<JournalRecord>& records) override;
    bool EntriesForChips(const std::vector<std::uint32_t>& chipIds,
                         std::vector<JournalRecord>& records) override;
    // Why the line could not be read, when it could not.
    const std::optional<CentralFailure>& Failure() const { return m_failure; }

private:
    // Reads the entries `filter` finds, with one connection.
    bool Read(const CentralJournalFilter& filter, std::vector<JournalRecord>& records);

    const LineSetup& m_setup;
    std::optional<CentralFailure> m_failure;
};
