#pragma once
// The one owner of an ODBC handle (environment, connection or statement): freed once, when its
// owner goes. Kept as the void* that SQLHANDLE is on both platforms, so no ODBC header reaches
// the callers.
#include <utility>

class OdbcHandle {
public:
    OdbcHandle() = default;
    OdbcHandle(short type, void* handle) : type_(type), handle_(handle) {}
    ~OdbcHandle();
    OdbcHandle(OdbcHandle&& other) noexcept
        : type_(other.type_), handle_(std::exchange(other.handle_, nullptr)) {}
    OdbcHandle& operator=(OdbcHandle&& other) noexcept;
    OdbcHandle(const OdbcHandle&) = delete;
    OdbcHandle& operator=(const OdbcHandle&) = delete;

    short type() const { return type_; }
    void* get() const { return handle_; }

private:
    short type_ = 0;
    void* handle_ = nullptr;
};
