#pragma once
// The named-mutex seam answering from a script: each step is the call expected next ("create",
// "open" or "close" and the full name) and what the system answers it. A call out of the script
// fails the test.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "NamedMutexCalls.h"

inline constexpr std::uint32_t kAnswerHandle = 0;         // the call gives a mutex
inline constexpr std::uint32_t kAnswerInvalidHandle = 6;  // ERROR_INVALID_HANDLE: not a mutex

struct NamedMutexStep {
    std::wstring call;  // e.g. L"create Global\\Pelvaro-Wandler"
    std::uint32_t answer = kAnswerHandle;
};

class CScriptedNamedMutexCalls final : public INamedMutexCalls {
public:
    explicit CScriptedNamedMutexCalls(std::vector<NamedMutexStep> script)
        : m_script(std::move(script)) {}

    NamedMutex Create(const std::wstring& fullName) override { return Answer(L"create", fullName); }
    NamedMutex Open(const std::wstring& fullName) override { return Answer(L"open", fullName); }
    void Close(NamedMutex mutex) override { Expect(L"close " + NameOf(mutex)); }
    std::uint32_t LastError() const override { return m_lastError; }

    // The full name a handle of ours stands for; empty for null.
    static std::wstring NameOf(NamedMutex mutex) {
        return mutex == nullptr ? std::wstring() : *static_cast<const std::wstring*>(mutex);
    }
    bool ScriptDone() const { return m_next == m_script.size(); }

private:
    NamedMutex Answer(const wchar_t* verb, const std::wstring& fullName) {
        const std::uint32_t answer = Expect(verb + (L" " + fullName));
        if (answer != kAnswerHandle) {
            m_lastError = answer;
            return nullptr;
        }
        return &m_handed.emplace_back(fullName);
    }

    std::uint32_t Expect(const std::wstring& call) {
        if (m_next == m_script.size()) {
            ADD_FAILURE() << "call after the script's end";
            return kNamedMutexNotFound;
        }
        const NamedMutexStep& step = m_script[m_next++];
        EXPECT_EQ(step.call, call) << "step " << m_next;
        return step.answer;
    }

    std::vector<NamedMutexStep> m_script;
    std::size_t m_next = 0;
    std::deque<std::wstring> m_handed;  // stable addresses: they are the handles
    std::uint32_t m_lastError = 0;
};
