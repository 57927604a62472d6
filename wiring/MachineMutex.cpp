#include "MachineMutex.h"

namespace {

std::wstring InNamespace(std::wstring_view space, std::wstring_view name) {
    std::wstring fullName(space);
    fullName += name;
    return fullName;
}

}  // namespace

MachineMutexOpening OpenMachineMutex(INamedMutexCalls& calls, std::wstring_view name) {
    const std::wstring global = InNamespace(L"Global\\", name);
    for (int round = 0; round < kGlobalMutexRounds; ++round) {
        if (const NamedMutex created = calls.Create(global)) return {created, {}, 0};
        // Denied: it exists and grants us less than every right, as the programs' mutexes grant
        // everyone, whichever user or elevation made them. Waiting and releasing is all we need.
        // Any other failure: the name is taken by another kind of object, or Windows cannot give
        // it; either way it is not ours to pass over.
        if (calls.LastError() != kNamedMutexAccessDenied)
            return {nullptr, global, calls.LastError()};
        if (const NamedMutex opened = calls.Open(global)) return {opened, {}, 0};
        // Gone between the two calls, since its last holder ended: create it anew. Refused even
        // for waiting: a mutex of that name that keeps us out.
        if (calls.LastError() != kNamedMutexNotFound) return {nullptr, global, calls.LastError()};
    }
    // Denied to create in every round, and never there to open: the Global namespace itself is
    // closed to us, and no Pelvaro holds the name there.
    const std::wstring local = InNamespace(L"Local\\", name);
    if (const NamedMutex created = calls.Create(local)) return {created, {}, 0};
    return {nullptr, local, calls.LastError()};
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
