/*
 * Maps each step of a database call to a fixed name, so that a failure can be reported as text.
 * The views point at string literals and stay valid for the whole run.
 */
#include "OdbcFailure.h"

std::string_view OdbcStepName(OdbcStep step) {
    switch (step) {
        case OdbcStep::AllocateEnvironment:
            return "allocateEnvironment";
        case OdbcStep::SetOdbcVersion:
            return "setOdbcVersion";
        case OdbcStep::AllocateConnection:
            return "allocateConnection";
        case OdbcStep::SetLoginTimeout:
            return "setLoginTimeout";
        case OdbcStep::Connect:
            return "connect";
        case OdbcStep::SetAutocommit:
            return "setAutocommit";
        case OdbcStep::AllocateStatement:
            return "allocateStatement";
        case OdbcStep::Prepare:
            return "prepare";
        case OdbcStep::BindParameter:
            return "bindParameter";
        case OdbcStep::Execute:
            return "execute";
        case OdbcStep::Fetch:
            return "fetch";
        case OdbcStep::ReadColumn:
            return "readColumn";
        case OdbcStep::Commit:
            return "commit";
        case OdbcStep::Rollback:
            return "rollback";
    }
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // when a new step has no name here.
    return "unknown";
}
