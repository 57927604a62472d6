#pragma once
// Why a call to the central database failed, as data: the step, the driver's SQLSTATE and native
// error, and the driver's own words (with any password taken out). The words people read are
// written from it at the edge.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

enum class OdbcStep {
    AllocateEnvironment,
    SetOdbcVersion,
    AllocateConnection,
    SetLoginTimeout,
    Connect,
    SetAutocommit,
    AllocateStatement,
    Prepare,
    BindParameter,
    Execute,
    Fetch,
    ReadColumn,
    Commit,
    Rollback,
};

std::string_view OdbcStepName(OdbcStep step);

struct OdbcFailure {
    OdbcStep step = OdbcStep::Connect;
    std::string sqlState;          // five characters, as the driver gave them; empty if none
    std::int32_t nativeError = 0;  // the driver's or the server's own code
    std::string driverMessage;     // UTF-8, secrets removed
};

// A value or the failure that kept it from being made.
template <typename T>
class OdbcResult {
public:
    OdbcResult(T value) : held_(std::move(value)) {}
    OdbcResult(OdbcFailure failure) : held_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(held_); }
    T& value() { return std::get<T>(held_); }
    const T& value() const { return std::get<T>(held_); }
    const OdbcFailure& failure() const { return std::get<OdbcFailure>(held_); }

private:
    std::variant<T, OdbcFailure> held_;
};
