#pragma once
// The named-mutex calls the one-at-a-time lock makes, as a seam: Windows answers them in
// wiring/Win32NamedMutexCalls, the native tests from a script of the system's answers.
#include <cstdint>
#include <string>

// A HANDLE on Windows; null: no mutex.
using NamedMutex = void*;

// The system errors the lock's rule tells apart (their Win32 numbers).
inline constexpr std::uint32_t kNamedMutexNotFound = 2;      // ERROR_FILE_NOT_FOUND
inline constexpr std::uint32_t kNamedMutexAccessDenied = 5;  // ERROR_ACCESS_DENIED

class INamedMutexCalls {
public:
    virtual ~INamedMutexCalls() = default;
    // Creates the mutex, not owned, or opens it with every right when it exists; null on failure.
    virtual NamedMutex Create(const std::wstring& fullName) = 0;
    // Opens an existing mutex to wait on it and release it; null on failure.
    virtual NamedMutex Open(const std::wstring& fullName) = 0;
    virtual void Close(NamedMutex mutex) = 0;
    // The system error of the last Create or Open that failed.
    virtual std::uint32_t LastError() const = 0;
};
