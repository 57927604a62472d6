#pragma once
// The named-mutex seam on Windows: mutexes every user of the PC may wait on and release.
#include <windows.h>

#include "NamedMutexCalls.h"

class CWin32NamedMutexCalls final : public INamedMutexCalls {
public:
    NamedMutex Create(const std::wstring& fullName) override;
    NamedMutex Open(const std::wstring& fullName) override;
    void Close(NamedMutex mutex) override;
    std::uint32_t LastError() const override { return m_lastError; }

private:
    DWORD m_lastError = ERROR_SUCCESS;
};
