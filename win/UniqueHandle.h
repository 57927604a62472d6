/*
 * Closes a kernel handle through Reset alone, which the destructor and move assignment share, and
 * takes both null and INVALID_HANDLE_VALUE as owning nothing, since Windows functions report
 * failure by either.
 */
#pragma once
// Owns a kernel handle and closes it once; move-only.
#include <windows.h>

#include <utility>

namespace win {

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : m_handle(handle) {}
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept
        : m_handle(std::exchange(other.m_handle, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) Reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }
    ~UniqueHandle() { Reset(); }

    HANDLE Get() const { return m_handle; }
    explicit operator bool() const {
        return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE;
    }
    // Pass a handle not already held here: the old one is closed before the new one is stored.
    void Reset(HANDLE handle = nullptr) {
        if (*this) ::CloseHandle(m_handle);
        m_handle = handle;
    }

private:
    HANDLE m_handle = nullptr;
};

}  // namespace win
