#include "LineForwarding.h"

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

LineForwardResult ForwardToLine(const LineSetup& setup, const IRewriteJournal& journal) {
    LineForwardResult result;
    if (!LineUsable(setup)) return result;
    result.lineSetUp = true;
    std::string text;
    JournalProblem problem;
    if (!journal.ReadText(text, problem)) {
        result.journalProblem = problem;
        return result;
    }
    std::optional<ForwardFileProblem> idProblem;
    const std::optional<std::string> journalId = setup.files.JournalId(idProblem);
    if (!journalId) {
        result.fileProblem = idProblem;
        result.forwarding.waiting = LinesWaiting(text, {});
        return result;
    }
    CCentralForwardingSink sink(ConnectionStringOf(setup), setup.loginTimeout);
    result.forwarding = ForwardJournal(text, setup.files, sink, {*journalId, StationName(setup)});
    if (result.forwarding.sinkFailed) result.centralFailure = sink.Failure();
    if (result.forwarding.markFailed) result.fileProblem = setup.files.Problem();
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
    m_failure.reset();
    if (!LineUsable(m_setup)) return false;
    auto opened = OpenCurrentCentral(ConnectionStringOf(m_setup), m_setup.loginTimeout);
    if (auto* failure = std::get_if<CentralFailure>(&opened)) {
        m_failure = std::move(*failure);
        return false;
    }
    OdbcConnection& connection = std::get<OdbcConnection>(opened);
    CentralJournalFilter filter;
    if (entryId.empty()) {
        filter.serials.push_back(LineTextOf(serialNumber));
    } else {
        filter.entryIds.push_back(entryId);
    }
    OdbcResult<CentralJournalRead> read = ReadCentralJournal(connection, filter);
    connection.Rollback();
    if (!read.ok()) {
        m_failure = read.failure();
        return false;
    }
    for (CentralJournalRow& row : read.value().rows) records.push_back(std::move(row.record));
    return true;
}
