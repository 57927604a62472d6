#include "LineForwarding.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <variant>

#include "CentralJournalQuery.h"

namespace {

bool LineUsable(const LineSetup& setup) {
    return setup.settings.settings.LineSetUp() && !setup.settings.Damaged();
}

}  // namespace

std::string StationName(const LineSetup& setup) {
    return setup.settings.settings.station.empty() ? setup.computerName
                                                   : setup.settings.settings.station;
}

std::string ConnectionStringOf(const LineSetup& setup) {
    return DriverConnectionString(setup.settings.settings, setup.settings.password,
                                  static_cast<int>(setup.loginTimeout.count()));
}

std::chrono::seconds LineRetryDelay(std::uint32_t failedAttempts) {
    constexpr std::chrono::seconds kFirst{5};
    constexpr std::chrono::seconds kLongest{300};
    if (failedAttempts == 0) return std::chrono::seconds(0);
    std::chrono::seconds delay = kFirst;
    for (std::uint32_t attempt = 1; attempt < failedAttempts && delay < kLongest; ++attempt)
        delay *= 2;
    return std::min(delay, kLongest);
}

std::optional<std::chrono::system_clock::time_point> LineRetryAt(
    const ForwardMark& mark, std::chrono::system_clock::time_point now) {
    if (mark.failedAttempts == 0) return std::nullopt;
    const std::chrono::seconds delay = LineRetryDelay(mark.failedAttempts);
    const auto retry =
        std::chrono::system_clock::time_point(std::chrono::seconds(mark.lastFailedAt)) + delay;
    if (retry <= now || retry - now > delay) return std::nullopt;
    return retry;
}

namespace {

// Counts this forwarding's failure beside the journal, over the mark as the forwarding left it.
std::optional<std::chrono::system_clock::time_point> RecordFailedAttempt(
    IForwardMarkStore& marks, std::chrono::system_clock::time_point now) {
    ForwardMark mark;
    if (!marks.Load(mark)) return std::nullopt;
    if (mark.failedAttempts < UINT32_MAX) ++mark.failedAttempts;
    mark.lastFailedAt =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    if (!marks.Save(mark)) return std::nullopt;
    return now + LineRetryDelay(mark.failedAttempts);
}

}  // namespace

LineForwardResult ForwardToLine(const LineSetup& setup, const IRewriteJournal& journal,
                                const ForwardAttempt& attempt) {
    LineForwardResult result;
    if (!LineUsable(setup)) return result;
    result.lineSetUp = true;
    std::string text;
    JournalProblem problem;
    if (!journal.ReadText(text, problem)) {
        result.journalProblem = problem;
        return result;
    }
    if (ForwardMark mark; !attempt.evenWhileBackingOff && setup.files.Load(mark)) {
        if (const auto retry = LineRetryAt(mark, attempt.now)) {
            result.backingOff = true;
            result.retryAt = retry;
            result.forwarding.waiting = LinesWaiting(text, mark);
            return result;
        }
    }
    std::optional<ForwardFileProblem> idProblem;
    const std::optional<std::string> journalId = setup.files.JournalId(idProblem);
    if (!journalId) {
        result.fileProblem = idProblem;
        result.forwarding.waiting = LinesWaiting(text, {});
        return result;
    }
    CCentralForwardingSink sink(ConnectionStringOf(setup), setup.loginTimeout);
    ForwardingOptions options{*journalId, StationName(setup)};
    options.mayBeginBatch = attempt.mayBeginBatch;
    result.forwarding = ForwardJournal(text, setup.files, sink, options);
    if (result.forwarding.sinkFailed) {
        result.centralFailure = sink.Failure();
        result.retryAt = RecordFailedAttempt(setup.files, attempt.now);
    }
    if (result.forwarding.markFailed || (result.forwarding.sinkFailed && !result.retryAt))
        result.fileProblem = setup.files.Problem();
    return result;
}

LineSchemaResult SetUpLineSchema(const LineSetup& setup) {
    LineSchemaResult result;
    if (!LineUsable(setup)) return result;
    result.lineSetUp = true;
    OdbcResult<OdbcConnection> connection =
        OdbcConnection::Open(ConnectionStringOf(setup), setup.loginTimeout);
    if (!connection.ok()) {
        result.failure = connection.failure();
        return result;
    }
    if (const std::optional<SchemaFailure> failure = EnsureCentralSchema(connection.value())) {
        if (const auto* newer = std::get_if<SchemaNewerThanProgram>(&*failure)) {
            result.failure = SchemaNotCurrent{newer->stored, newer->known};
        } else {
            result.failure = std::get<OdbcFailure>(*failure);
        }
    }
    return result;
}

LineStatus ReadLineStatus(const LineSetup& setup, const IRewriteJournal& journal) {
    LineStatus status;
    if (!LineUsable(setup)) return status;
    status.lineSetUp = true;
    std::string text;
    JournalProblem problem;
    if (!journal.ReadText(text, problem)) {
        status.journalProblem = problem;
    } else {
        ForwardMark mark;
        if (setup.files.Load(mark)) {
            status.waiting = LinesWaiting(text, mark);
            status.failedAttempts = mark.failedAttempts;
            status.retryAt = LineRetryAt(mark, std::chrono::system_clock::now());
        } else {
            status.fileProblem = setup.files.Problem();
            status.waiting = LinesWaiting(text, {});
        }
    }
    OdbcResult<OdbcConnection> connection =
        OdbcConnection::Open(ConnectionStringOf(setup), setup.loginTimeout);
    if (!connection.ok()) {
        status.failure = connection.failure();
        return status;
    }
    status.reached = true;
    OdbcResult<int> version = CentralSchemaVersionOrNone(connection.value());
    if (!version.ok()) {
        status.failure = version.failure();
        return status;
    }
    status.schemaVersion = version.value();
    if (status.schemaVersion != kCentralSchemaVersion)
        status.failure = SchemaNotCurrent{status.schemaVersion, kCentralSchemaVersion};
    connection.value().Rollback();
    return status;
}

std::optional<LineWriteRefusal> LineRefusesWrite(const LineSetup& setup) {
    if (setup.settings.Damaged()) return LineWriteRefusal{true, std::nullopt};
    if (!setup.settings.settings.LineSetUp() || !setup.settings.settings.required.value_or(false))
        return std::nullopt;
    auto opened = OpenCurrentCentral(ConnectionStringOf(setup), setup.loginTimeout);
    if (auto* failure = std::get_if<CentralFailure>(&opened))
        return LineWriteRefusal{false, std::move(*failure)};
    std::get<OdbcConnection>(opened).Rollback();
    return std::nullopt;
}

bool CCentralLineJournal::EntriesFor(const std::string& serialNumber, const std::string& entryId,
                                     std::vector<JournalRecord>& records) {
    CentralJournalFilter filter;
    if (entryId.empty()) {
        filter.serials.push_back(LineTextOf(serialNumber));
    } else {
        filter.entryIds.push_back(entryId);
    }
    return Read(filter, records);
}

bool CCentralLineJournal::EntriesForChips(const std::vector<std::uint32_t>& chipIds,
                                          std::vector<JournalRecord>& records) {
    CentralJournalFilter filter;
    filter.chipIds = chipIds;
    return Read(filter, records);
}

bool CCentralLineJournal::Read(const CentralJournalFilter& filter,
                               std::vector<JournalRecord>& records) {
    m_failure.reset();
    if (!LineUsable(m_setup)) return false;
    auto opened = OpenCurrentCentral(ConnectionStringOf(m_setup), m_setup.loginTimeout);
    if (auto* failure = std::get_if<CentralFailure>(&opened)) {
        m_failure = std::move(*failure);
        return false;
    }
    OdbcConnection& connection = std::get<OdbcConnection>(opened);
    OdbcResult<CentralJournalRead> read = ReadCentralJournal(connection, filter);
    connection.Rollback();
    if (!read.ok()) {
        m_failure = read.failure();
        return false;
    }
    for (CentralJournalRow& row : read.value().rows) records.push_back(std::move(row.record));
    return true;
}
