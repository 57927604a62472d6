#pragma once
// One connection to the central database through ODBC, with its own environment. Autocommit is
// off: nothing is kept until Commit, and a connection that goes without one keeps nothing.
// Statements are prepared with placeholders and get their values bound, never as SQL text.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "OdbcFailure.h"

// The longest a connection attempt may wait for the server, whatever a caller asks for.
inline constexpr std::chrono::seconds kLongestLoginTimeout{5};

// A value bound to a placeholder: text (UTF-8) or a whole number, either of them possibly NULL.
using SqlParameter = std::variant<std::optional<std::string>, std::optional<std::int64_t>>;

struct OdbcConnectionHandles;

class OdbcStatement {
public:
    // Runs the prepared statement with these values, one per placeholder, in order; a result
    // still open from the run before is closed first.
    std::optional<OdbcFailure> Execute(std::span<const SqlParameter> parameters);
    // The next row of the result: false when there is none.
    OdbcResult<bool> Fetch();
    // A column of the current row, counted from 1; nullopt for NULL.
    OdbcResult<std::optional<std::string>> Text(int column);
    OdbcResult<std::optional<std::int64_t>> Integer(int column);
    // How many rows the last run inserted, changed or deleted.
    OdbcResult<std::int64_t> AffectedRows();

private:
    friend class OdbcConnection;
    struct Handles;
    explicit OdbcStatement(std::shared_ptr<Handles> handles) : handles_(std::move(handles)) {}
    std::shared_ptr<Handles> handles_;
};

class OdbcConnection {
public:
    // `loginTimeout` is cut to kLongestLoginTimeout (and to at least one second). The connection
    // string is never shown: no cause holds it.
    static OdbcResult<OdbcConnection> Open(std::string_view connectionString,
                                           std::chrono::seconds loginTimeout);

    OdbcResult<OdbcStatement> Prepare(std::string_view sql);
    // Prepares and runs a statement that returns no rows.
    std::optional<OdbcFailure> Run(std::string_view sql,
                                   std::span<const SqlParameter> parameters = {});
    std::optional<OdbcFailure> Commit();
    std::optional<OdbcFailure> Rollback();

private:
    explicit OdbcConnection(std::shared_ptr<OdbcConnectionHandles> handles)
        : handles_(std::move(handles)) {}
    std::shared_ptr<OdbcConnectionHandles> handles_;
};

// Clamps a time-out asked for to what a connection may wait.
std::chrono::seconds BoundedLoginTimeout(std::chrono::seconds asked);
