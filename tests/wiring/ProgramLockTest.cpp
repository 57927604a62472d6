// The lock itself under Wine, with names of this test process: a second holder finds it held,
// tells the dialog from the console program and gets it when the first lets go; the mutexes
// let every user wait on them and release them.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "LibrarySearch.h"
#include "ProgramLock.h"
#include "UniqueWinResource.h"
#include "Win32NamedMutexCalls.h"

namespace {

ProgramLockNames NamesOfThisTest() {
    const std::wstring process = std::to_wstring(::GetCurrentProcessId());
    return {L"PelvaroTest-Wandler-" + process, L"PelvaroTest-Dialog-" + process};
}

// A second Pelvaro's try, on a thread of its own: a mutex belongs to the thread that holds it,
// and that thread would simply get it again.
LockResult SecondTry(const ProgramLockNames& names) {
    LockResult result = LockResult::Failed;
    std::thread([&names, &result] { result = CProgramLock(names).Acquire(0); }).join();
    return result;
}

TEST(ProgramLock, ASecondHolderFindsItHeldAndByWhom) {
    const ProgramLockNames names = NamesOfThisTest();
    CProgramLock first(names);
    ASSERT_EQ(first.Acquire(0), LockResult::Acquired);
    EXPECT_EQ(SecondTry(names), LockResult::HeldByConsole);
    first.MarkAsDialog();
    EXPECT_EQ(SecondTry(names), LockResult::HeldByDialog);
}

TEST(ProgramLock, AWaitingHolderGetsItWhenTheFirstEnds) {
    const ProgramLockNames names = NamesOfThisTest();
    auto first = std::make_unique<CProgramLock>(names);
    ASSERT_EQ(first->Acquire(0), LockResult::Acquired);
    std::promise<void> opened;
    std::future<LockResult> second = std::async(std::launch::async, [&names, &opened] {
        CProgramLock lock(names);
        opened.set_value();
        return lock.Acquire(120000);
    });
    opened.get_future().wait();
    first.reset();
    EXPECT_EQ(second.get(), LockResult::Acquired);
}

TEST(ProgramLockMutexes, EveryUserMayWaitOnThemAndReleaseThem) {
    CWin32NamedMutexCalls calls;
    const win::UniqueHandle created(calls.Create(L"Global\\" + NamesOfThisTest().lock));
    ASSERT_TRUE(created);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(::GetSecurityInfo(created.Get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor),
              static_cast<DWORD>(ERROR_SUCCESS));
    const win::UniqueLocalMemory descriptorOwner(descriptor);
    ASSERT_NE(dacl, nullptr);
    ASSERT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(::GetAce(dacl, 0, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask, static_cast<DWORD>(SYNCHRONIZE | MUTEX_MODIFY_STATE));
    BYTE world[SECURITY_MAX_SID_SIZE];
    DWORD worldSize = sizeof(world);
    ASSERT_TRUE(::CreateWellKnownSid(WinWorldSid, nullptr, world, &worldSize));
    EXPECT_TRUE(::EqualSid(&allowed->SidStart, world));
}

TEST(ProgramLockMutexes, OpenedForWaitingTheyServeAsTheLock) {
    CWin32NamedMutexCalls calls;
    const std::wstring name = L"Global\\" + NamesOfThisTest().lock;
    const win::UniqueHandle created(calls.Create(name));
    ASSERT_TRUE(created);
    const win::UniqueHandle opened(calls.Open(name));
    ASSERT_TRUE(opened);
    ASSERT_EQ(::WaitForSingleObject(opened.Get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    EXPECT_TRUE(::ReleaseMutex(opened.Get()));
    // The rule tells a missing name by this number.
    EXPECT_EQ(calls.Open(name + L"-fehlt"), nullptr);
    EXPECT_EQ(calls.LastError(), kNamedMutexNotFound);
}

// A Global name taken by something that will not serve as the lock (another kind of object, or
// another user's mutex that refuses us even waiting): the lock fails and its words name it, and
// no session mutex is made in its place, where a second Pelvaro would not see the first.
TEST(ProgramLock, AGlobalNameTakenBySomethingElseFailsAndIsNamed) {
    struct Squatter {
        const char* name;
        std::function<HANDLE(const std::wstring&)> make;
        DWORD error;  // what Windows answers the lock's last call on the name
    };
    const Squatter squatters[] = {
        {"an event",
         [](const std::wstring& name) {
             return ::CreateEventW(nullptr, TRUE, FALSE, name.c_str());
         },
         ERROR_INVALID_HANDLE},
        {"a mutex that grants no one anything",
         [](const std::wstring& name) {
             PSECURITY_DESCRIPTOR descriptor = nullptr;
             if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P", SDDL_REVISION_1,
                                                                         &descriptor, nullptr))
                 return HANDLE{};
             const win::UniqueLocalMemory owner(descriptor);
             SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
             return ::CreateMutexW(&attributes, FALSE, name.c_str());
         },
         ERROR_ACCESS_DENIED},
    };
    for (const Squatter& squatter : squatters) {
        SCOPED_TRACE(squatter.name);
        const ProgramLockNames names = NamesOfThisTest();
        const std::wstring global = L"Global\\" + names.lock;
        const win::UniqueHandle taken(squatter.make(global));
        ASSERT_TRUE(taken);
        LockResult result = LockResult::Acquired;
        std::wstring text;
        // On a thread of its own, as another program: the squatter's own thread could be let in.
        std::thread([&] {
            CProgramLock lock(names);
            result = lock.Acquire(0);
            text = lock.FailureText();
        }).join();
        EXPECT_EQ(result, LockResult::Failed);
        EXPECT_NE(text.find(L"Die Sperre " + global + L","), std::wstring::npos);
        EXPECT_NE(text.find(L"(Fehler " + std::to_wstring(squatter.error)), std::wstring::npos);
        EXPECT_NE(text.find(L"nichts geladen oder ge\u00F6ffnet"), std::wstring::npos);
        const win::UniqueHandle local(
            ::OpenMutexW(SYNCHRONIZE, FALSE, (L"Local\\" + names.lock).c_str()));
        EXPECT_FALSE(local);
    }
}

// After the call, a library in the current folder is no longer found by name; one in the
// program's folder still is.
TEST(LibrarySearch, TheCurrentFolderIsNoLongerSearched) {
    wchar_t program[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, program, MAX_PATH);
    ASSERT_TRUE(length > 0 && length < MAX_PATH);
    std::wstring source(program, length);
    source.resize(source.find_last_of(L'\\') + 1);
    source += L"pelvaro-search-source.dll";
    wchar_t temp[MAX_PATH];
    ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder =
        std::wstring(temp) + L"pelvaro-search-" + std::to_wstring(::GetCurrentProcessId());
    ASSERT_TRUE(::CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring probe = L"pelvaro-search-probe.dll";
    ASSERT_TRUE(::CopyFileW(source.c_str(), (folder + L"\\" + probe).c_str(), FALSE));
    wchar_t previous[MAX_PATH];
    ASSERT_GT(::GetCurrentDirectoryW(MAX_PATH, previous), 0u);
    ASSERT_TRUE(::SetCurrentDirectoryW(folder.c_str()));

    // Found there before: the test can tell.
    const HMODULE before = ::LoadLibraryW(probe.c_str());
    EXPECT_NE(before, nullptr);
    if (before != nullptr) ::FreeLibrary(before);
    EXPECT_TRUE(LimitLibrarySearch());
    const HMODULE after = ::LoadLibraryW(probe.c_str());
    EXPECT_EQ(after, nullptr);
    if (after != nullptr) ::FreeLibrary(after);
    const HMODULE beside = ::LoadLibraryW(L"pelvaro-search-source.dll");
    EXPECT_NE(beside, nullptr);
    if (beside != nullptr) ::FreeLibrary(beside);

    ::SetCurrentDirectoryW(previous);
    ::DeleteFileW((folder + L"\\" + probe).c_str());
    ::RemoveDirectoryW(folder.c_str());
}

}  // namespace
