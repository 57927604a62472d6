// The lock itself under Wine, with names of this test process: a second holder finds it held,
// tells the dialog from the console program and gets it when the first lets go; the mutexes
// let every user wait on them and release them.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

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

}  // namespace
