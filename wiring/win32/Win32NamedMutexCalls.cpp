#include "Win32NamedMutexCalls.h"

#include <sddl.h>

#include <type_traits>

#include "UniqueWinResource.h"

static_assert(std::is_same_v<NamedMutex, HANDLE>);
static_assert(kNamedMutexNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kNamedMutexAccessDenied == ERROR_ACCESS_DENIED);

namespace {

// All another Pelvaro needs of the lock: wait on it, release it.
constexpr DWORD kWaitRights = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// Everyone (the World SID) gets those rights, whoever made the mutex: an administrator's
// program must not lock out a plain one, nor one user's another's. Everyone rather than
// Authenticated Users, since a guest session, which the latter leaves out, can run Pelvaro as
// well. Named mutexes are reachable from this PC only, and the rights give nothing that
// starting Pelvaro would not.
constexpr const wchar_t* kEveryoneMayWait = L"D:(A;;0x00100001;;;WD)";
static_assert(kWaitRights == 0x00100001, "the rights in kEveryoneMayWait");

win::UniqueLocalMemory EveryoneMayWaitDescriptor() {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kEveryoneMayWait, SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return {};
    return win::UniqueLocalMemory(descriptor);
}

}  // namespace

NamedMutex CWin32NamedMutexCalls::Create(const std::wstring& fullName) {
    const win::UniqueLocalMemory descriptor = EveryoneMayWaitDescriptor();
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor.Get(), FALSE};
    // Without the descriptor the mutex still keeps this user's programs apart.
    const HANDLE mutex =
        ::CreateMutexW(descriptor ? &attributes : nullptr, FALSE, fullName.c_str());
    if (mutex == nullptr) m_lastError = ::GetLastError();
    return mutex;
}

NamedMutex CWin32NamedMutexCalls::Open(const std::wstring& fullName) {
    const HANDLE mutex = ::OpenMutexW(kWaitRights, FALSE, fullName.c_str());
    if (mutex == nullptr) m_lastError = ::GetLastError();
    return mutex;
}

void CWin32NamedMutexCalls::Close(NamedMutex mutex) {
    ::CloseHandle(mutex);
}
