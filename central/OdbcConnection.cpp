/*
 * Opens a connection, prepares statements on it, binds values and reads rows, turning each failed
 * ODBC call it checks into an OdbcFailure that names the step. The calls run in the order Open,
 * Prepare, Execute, then Fetch with Text or Integer for each row, and Commit to keep changes.
 * Connection and statement objects share the underlying handles through shared pointers, so the
 * session ends with a rollback and a disconnect only when the last of them is gone.
 */
#include "OdbcConnection.h"

#include <algorithm>
#include <array>
#include <vector>

#include "OdbcCalls.h"
#include "Utf16.h"

// Declared in this order so a connection is disconnected and freed before its environment.
struct OdbcConnectionHandles {
    OdbcHandle environment;
    OdbcHandle connection;
    // Set once the driver has connected; until then there is no session for the destructor to roll
    // back or disconnect.
    bool connected = false;

    ~OdbcConnectionHandles() {
        if (connected) {
            // What was not committed is not kept.
            SQLEndTran(SQL_HANDLE_DBC, connection.get(), SQL_ROLLBACK);
            // ODBC refuses to disconnect while a transaction is open, so the rollback has to come
            // first. The member handles are freed after this body has run.
            SQLDisconnect(connection.get());
        }
    }
};

// A statement keeps its connection alive: it is freed before the connection can be.
struct OdbcStatement::Handles {
    // Members are destroyed in reverse order, so the statement handle goes before this share of
    // the connection is given up.
    std::shared_ptr<OdbcConnectionHandles> connection;
    OdbcHandle statement;
};

namespace {

// Allocates a handle under its parent and gives it an owner at once. ODBC leaves the diagnostics
// of a failed allocation on the parent, so they are read from there; an environment has no parent,
// and its failure carries the step alone.
OdbcResult<OdbcHandle> Allocate(short type, const OdbcHandle& parent, OdbcStep step) {
    SQLHANDLE handle = SQL_NULL_HANDLE;
    const SQLRETURN result =
        SQLAllocHandle(type, parent.get() == nullptr ? SQL_NULL_HANDLE : parent.get(), &handle);
    if (!Succeeded(result)) {
        if (parent.get() == nullptr) return FailureWithoutDiagnostics(step);
        return FailureOf(step, parent);
    }
    return OdbcHandle(type, handle);
}

// Each value bound lives here until the statement has run.
struct BoundValue {
    std::vector<SQLWCHAR> text;
    // ODBC keeps the addresses of these fields at binding and reads them only at SQLExecute, so a
    // BoundValue must neither move nor die in between.
    SQLBIGINT number = 0;
    SQLLEN indicator = 0;
};

// Binds one value at a position counted from 1. The variant's alternative picks the C and SQL
// types, and NULL travels in the indicator, whatever the buffer holds.
std::optional<OdbcFailure> Bind(const OdbcHandle& statement, SQLUSMALLINT position,
                                const SqlParameter& parameter, BoundValue& bound) {
    SQLRETURN result = SQL_ERROR;
    if (const auto* text = std::get_if<std::optional<std::string>>(&parameter)) {
        bound.text = OdbcTextOf(text->value_or(std::string{}));
        // The column size counts characters while the indicator and buffer length count bytes:
        // with two-byte units, "abc" gives 3 characters, an indicator of 6 and a buffer of 8. An
        // empty or NULL text still declares a size of 1, since a size of 0 can be rejected for a
        // varchar.
        const auto characters = static_cast<SQLULEN>(bound.text.size() - 1);
        bound.indicator =
            text->has_value() ? static_cast<SQLLEN>(characters * sizeof(SQLWCHAR)) : SQL_NULL_DATA;
        result = SQLBindParameter(
            statement.get(), position, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
            std::max<SQLULEN>(characters, 1), 0, bound.text.data(),
            static_cast<SQLLEN>(bound.text.size() * sizeof(SQLWCHAR)), &bound.indicator);
    } else {
        const auto& number = std::get<std::optional<std::int64_t>>(parameter);
        bound.number = number.value_or(0);
        bound.indicator = number.has_value() ? 0 : SQL_NULL_DATA;
        result = SQLBindParameter(statement.get(), position, SQL_PARAM_INPUT, SQL_C_SBIGINT,
                                  SQL_BIGINT, 0, 0, &bound.number, 0, &bound.indicator);
    }
    if (!Succeeded(result)) return FailureOf(OdbcStep::BindParameter, statement);
    return std::nullopt;
}

// Ends the transaction for the whole connection, so the work of all its statements is kept or
// dropped together.
std::optional<OdbcFailure> EndTransaction(const OdbcConnectionHandles& handles,
                                          SQLSMALLINT completion, OdbcStep step) {
    if (!Succeeded(SQLEndTran(SQL_HANDLE_DBC, handles.connection.get(), completion))) {
        return FailureOf(step, handles.connection);
    }
    return std::nullopt;
}

}  // namespace

std::chrono::seconds BoundedLoginTimeout(std::chrono::seconds asked) {
    // The lower bound matters as much as the upper, since ODBC takes a login time-out of 0 as
    // waiting without limit: 0 becomes 1 second, 3 stays 3 and 30 becomes 5.
    return std::clamp(asked, std::chrono::seconds{1}, kLongestLoginTimeout);
}

// Builds the handles in the order ODBC demands: the version is set before a connection is
// allocated, and the login time-out before connecting. An early return drops `handles`, which
// frees whatever was made so far; the failure has been copied out by then.
OdbcResult<OdbcConnection> OdbcConnection::Open(std::string_view connectionString,
                                                std::chrono::seconds loginTimeout) {
    auto handles = std::make_shared<OdbcConnectionHandles>();
    auto environment = Allocate(SQL_HANDLE_ENV, OdbcHandle{}, OdbcStep::AllocateEnvironment);
    if (!environment.ok()) return environment.failure();
    handles->environment = std::move(environment.value());
    if (!Succeeded(SQLSetEnvAttr(handles->environment.get(), SQL_ATTR_ODBC_VERSION,
                                 reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        return FailureOf(OdbcStep::SetOdbcVersion, handles->environment);
    }
    auto connection = Allocate(SQL_HANDLE_DBC, handles->environment, OdbcStep::AllocateConnection);
    if (!connection.ok()) return connection.failure();
    handles->connection = std::move(connection.value());

    const auto seconds = static_cast<SQLULEN>(BoundedLoginTimeout(loginTimeout).count());
    if (!Succeeded(SQLSetConnectAttrW(handles->connection.get(), SQL_ATTR_LOGIN_TIMEOUT,
                                      reinterpret_cast<SQLPOINTER>(seconds), 0))) {
        return FailureOf(OdbcStep::SetLoginTimeout, handles->connection);
    }
    std::vector<SQLWCHAR> text = OdbcTextOf(connectionString);
    std::array<SQLWCHAR, 1024> completed{};
    SQLSMALLINT completedLength = 0;
    const SQLRETURN connected = SQLDriverConnectW(
        handles->connection.get(), nullptr, text.data(), static_cast<SQLSMALLINT>(text.size() - 1),
        completed.data(), static_cast<SQLSMALLINT>(completed.size()), &completedLength,
        SQL_DRIVER_NOPROMPT);
    // The completed string holds the password too: it is not kept.
    std::fill(text.begin(), text.end(), SQLWCHAR{0});
    // Both buffers are wiped before the result is looked at, so a failed attempt clears them too.
    // The diagnostics live on the handle and are not affected.
    std::fill(completed.begin(), completed.end(), SQLWCHAR{0});
    if (!Succeeded(connected)) return FailureOf(OdbcStep::Connect, handles->connection);
    // Set before autocommit is switched off, so that a failure there still disconnects on the way
    // out.
    handles->connected = true;
    if (!Succeeded(SQLSetConnectAttrW(handles->connection.get(), SQL_ATTR_AUTOCOMMIT,
                                      reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        return FailureOf(OdbcStep::SetAutocommit, handles->connection);
    }
    return OdbcConnection(std::move(handles));
}

// The statement takes its own share of the connection's handles, so it stays usable after this
// OdbcConnection object is gone, and the session stays open as long as it lives.
OdbcResult<OdbcStatement> OdbcConnection::Prepare(std::string_view sql) {
    auto statement = Allocate(SQL_HANDLE_STMT, handles_->connection, OdbcStep::AllocateStatement);
    if (!statement.ok()) return statement.failure();
    auto prepared = std::make_shared<OdbcStatement::Handles>(
        OdbcStatement::Handles{handles_, std::move(statement.value())});
    std::vector<SQLWCHAR> text = OdbcTextOf(sql);
    if (!Succeeded(SQLPrepareW(prepared->statement.get(), text.data(),
                               static_cast<SQLINTEGER>(text.size() - 1)))) {
        return FailureOf(OdbcStep::Prepare, prepared->statement);
    }
    return OdbcStatement(std::move(prepared));
}

std::optional<OdbcFailure> OdbcConnection::Run(std::string_view sql,
                                               std::span<const SqlParameter> parameters) {
    // The statement lives only for this call: its handle is freed on return, so a result could not
    // be fetched afterwards. Nothing is committed here.
    auto statement = Prepare(sql);
    if (!statement.ok()) return statement.failure();
    return statement.value().Execute(parameters);
}

std::optional<OdbcFailure> OdbcConnection::Commit() {
    return EndTransaction(*handles_, SQL_COMMIT, OdbcStep::Commit);
}

std::optional<OdbcFailure> OdbcConnection::Rollback() {
    return EndTransaction(*handles_, SQL_ROLLBACK, OdbcStep::Rollback);
}

std::optional<OdbcFailure> OdbcStatement::Execute(std::span<const SqlParameter> parameters) {
    const OdbcHandle& statement = handles_->statement;
    // Closing the cursor lets a statement be run again before its rows were all fetched; with no
    // cursor open it does nothing.
    SQLFreeStmt(statement.get(), SQL_CLOSE);
    // The previous run's bindings point into a vector that ended with that call, so they are
    // dropped before new ones are made.
    SQLFreeStmt(statement.get(), SQL_RESET_PARAMS);
    // Sized once and never grown, because a reallocation would move the numbers and indicators
    // whose addresses the driver holds.
    std::vector<BoundValue> bound(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // ODBC counts placeholders from 1. A value that cannot be bound ends the call before
        // anything is run.
        if (auto failure =
                Bind(statement, static_cast<SQLUSMALLINT>(i + 1), parameters[i], bound[i])) {
            return failure;
        }
    }
    const SQLRETURN result = SQLExecute(statement.get());
    // A change that touched no row is no failure.
    if (!Succeeded(result) && result != SQL_NO_DATA) {
        return FailureOf(OdbcStep::Execute, statement);
    }
    return std::nullopt;
}

OdbcResult<bool> OdbcStatement::Fetch() {
    const SQLRETURN result = SQLFetch(handles_->statement.get());
    // The end of the rows is an ordinary answer, kept apart from a failure so that callers can
    // loop until false.
    if (result == SQL_NO_DATA) return false;
    if (!Succeeded(result)) return FailureOf(OdbcStep::Fetch, handles_->statement);
    return true;
}

// Gathers a column of any length up to the bound by repeated SQLGetData calls, each going on where
// the last one stopped. That position belongs to the column, so a column should be read once per
// row.
OdbcResult<std::optional<std::string>> OdbcStatement::Text(int column) {
    // Read in pieces: each call fills the buffer and says how much is left.
    // A value longer than any record the tables hold is the driver's mistake, not a reason to
    // keep reading.
    constexpr std::size_t kLongestText = std::size_t{1} << 24;
    std::u16string whole;
    std::array<SQLWCHAR, 512> piece{};
    while (whole.size() <= kLongestText) {
        SQLLEN indicator = 0;
        const SQLRETURN result = SQLGetData(
            handles_->statement.get(), static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, piece.data(),
            static_cast<SQLLEN>(piece.size() * sizeof(SQLWCHAR)), &indicator);
        if (result == SQL_NO_DATA) break;
        if (!Succeeded(result)) return FailureOf(OdbcStep::ReadColumn, handles_->statement);
        if (indicator == SQL_NULL_DATA) return std::optional<std::string>{};
        // What this piece holds: all that is left if it fits, else the buffer but its terminator.
        std::size_t units = piece.size() - 1;
        // The indicator gives the bytes left before this call, not those delivered. With two-byte
        // units, a text of 600 units first reports 1200, which exceeds the 511 that fit, so 511
        // are taken; the next call reports 178 and gives the last 89.
        if (indicator != SQL_NO_TOTAL && indicator >= 0 &&
            static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) < units) {
            units = static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
        }
        for (std::size_t i = 0; i < units; ++i) whole += static_cast<char16_t>(piece[i]);
        // SQL_SUCCESS means the rest fitted; a cut piece comes with SQL_SUCCESS_WITH_INFO and the
        // loop goes on. Conversion waits for the whole text, since a surrogate pair may be split
        // between two pieces.
        if (result == SQL_SUCCESS) break;
    }
    return std::optional<std::string>{Utf8OfUtf16(whole)};
}

OdbcResult<std::optional<std::int64_t>> OdbcStatement::Integer(int column) {
    SQLBIGINT number = 0;
    SQLLEN indicator = 0;
    const SQLRETURN result =
        SQLGetData(handles_->statement.get(), static_cast<SQLUSMALLINT>(column), SQL_C_SBIGINT,
                   &number, 0, &indicator);
    if (!Succeeded(result)) return FailureOf(OdbcStep::ReadColumn, handles_->statement);
    // The indicator tells NULL from a stored 0, as `number` is 0 in both cases.
    if (indicator == SQL_NULL_DATA) return std::optional<std::int64_t>{};
    return std::optional<std::int64_t>{static_cast<std::int64_t>(number)};
}

// Asks about the latest run, so call it before the statement is executed again. ODBC gives -1 when
// the count is not available, and a failure is reported under the Execute step.
OdbcResult<std::int64_t> OdbcStatement::AffectedRows() {
    SQLLEN rows = 0;
    if (!Succeeded(SQLRowCount(handles_->statement.get(), &rows))) {
        return FailureOf(OdbcStep::Execute, handles_->statement);
    }
    return static_cast<std::int64_t>(rows);
}
