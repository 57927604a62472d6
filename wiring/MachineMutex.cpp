#include "MachineMutex.h"

namespace {

std::wstring InNamespace(std::wstring_view space, std::wstring_view name) {
    std::wstring fullName(space);
    fullName += name;
    return fullName;
}

}  // namespace

NamedMutex OpenMachineMutex(INamedMutexCalls& calls, std::wstring_view name) {
    const std::wstring global = InNamespace(L"Global\\", name);
    for (int round = 0; round < kGlobalMutexRounds; ++round) {
        if (const NamedMutex created = calls.Create(global)) return created;
        // Denied: it exists and grants us less than every right, as the programs' mutexes grant
        // everyone, whichever user or elevation made them. Waiting and releasing is all we need.
        if (calls.LastError() != kNamedMutexAccessDenied) break;
        if (const NamedMutex opened = calls.Open(global)) return opened;
        // Gone between the two calls, since its last holder ended: create it anew.
        if (calls.LastError() != kNamedMutexNotFound) break;
    }
    return calls.Create(InNamespace(L"Local\\", name));
}

bool MachineMutexExists(INamedMutexCalls& calls, std::wstring_view name) {
    for (const std::wstring_view space : {L"Global\\", L"Local\\"}) {
        if (const NamedMutex opened = calls.Open(InNamespace(space, name))) {
            calls.Close(opened);
            return true;
        }
        // Windows refuses only a name that exists.
        if (calls.LastError() == kNamedMutexAccessDenied) return true;
    }
    return false;
}
