/*
 * Frees an ODBC handle when its owner ends or takes over another.
 */
#include "OdbcHandle.h"

#include "OdbcPlatform.h"

OdbcHandle::~OdbcHandle() {
    if (handle_ != nullptr) SQLFreeHandle(type_, handle_);
}

OdbcHandle& OdbcHandle::operator=(OdbcHandle&& other) noexcept {
    // Without this check, self-assignment would free the handle being kept.
    if (this != &other) {
        if (handle_ != nullptr) SQLFreeHandle(type_, handle_);
        type_ = other.type_;
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}
