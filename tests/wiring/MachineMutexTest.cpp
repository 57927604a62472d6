// Where the one-at-a-time lock and the dialog's mark are found, for every answer Windows gives: a
// Global name that exists but is refused to us is reported with the system's error, never
// replaced by "Local\", since a session's own name is another mutex, and two Pelvaros would then
// run at once; "Local\" only where the Global namespace itself is closed to us.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "MachineMutex.h"
#include "ScriptedNamedMutexCalls.h"

namespace {

const std::wstring kGlobal = L"Global\\Pelvaro-Wandler";
const std::wstring kLocal = L"Local\\Pelvaro-Wandler";

// One round of the rule where the create is denied: the open and what Windows answers it.
std::vector<NamedMutexStep> DeniedThenOpen(std::uint32_t openAnswer) {
    return {{L"create " + kGlobal, kNamedMutexAccessDenied}, {L"open " + kGlobal, openAnswer}};
}

std::vector<NamedMutexStep> Then(std::vector<NamedMutexStep> steps, const NamedMutexStep& last) {
    steps.push_back(last);
    return steps;
}

// Every round's create denied and the name not there on open: the Global namespace refuses us.
std::vector<NamedMutexStep> DeniedThenGoneEveryRound() {
    std::vector<NamedMutexStep> steps;
    for (int round = 0; round < kGlobalMutexRounds; ++round)
        for (const NamedMutexStep& step : DeniedThenOpen(kNamedMutexNotFound))
            steps.push_back(step);
    return steps;
}

struct LockCase {
    const char* name;
    std::vector<NamedMutexStep> script;
    std::wstring mutex;         // the full name of the mutex the rule returns; empty: none
    std::wstring refused = {};  // without a mutex: the name reported, and its error
    std::uint32_t error = 0;
};

void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

class MachineMutexLock : public testing::TestWithParam<LockCase> {};

TEST_P(MachineMutexLock, TakesTheGlobalNameWhereverWindowsGivesIt) {
    CScriptedNamedMutexCalls calls(GetParam().script);
    const MachineMutexOpening opening = OpenMachineMutex(calls, L"Pelvaro-Wandler");
    EXPECT_EQ(CScriptedNamedMutexCalls::NameOf(opening.mutex), GetParam().mutex);
    EXPECT_EQ(opening.refusedName, GetParam().refused);
    EXPECT_EQ(opening.error, GetParam().error);
    EXPECT_TRUE(calls.ScriptDone());
}

INSTANTIATE_TEST_SUITE_P(
    EveryAnswer, MachineMutexLock,
    testing::Values(
        LockCase{"CreatedFresh", {{L"create " + kGlobal}}, kGlobal},
        // Windows opens an existing mutex on create when it grants every right: the same answer.
        LockCase{"ExistsAndGrantsEveryRight", {{L"create " + kGlobal}}, kGlobal},
        LockCase{"ExistsForAnotherUserOrElevated", DeniedThenOpen(kAnswerHandle), kGlobal},
        // Another user's mutex of that name that keeps us out: said, not passed over.
        LockCase{"ExistsAndRefusesEvenWaiting", DeniedThenOpen(kNamedMutexAccessDenied), L"",
                 kGlobal, kNamedMutexAccessDenied},
        LockCase{"GlobalNamespaceRefused", Then(DeniedThenGoneEveryRound(), {L"create " + kLocal}),
                 kLocal},
        LockCase{"GoneBetweenCreateAndOpen",
                 Then(DeniedThenOpen(kNamedMutexNotFound), {L"create " + kGlobal}), kGlobal},
        LockCase{"OpenFailsOtherwise", DeniedThenOpen(kAnswerInvalidHandle), L"", kGlobal,
                 kAnswerInvalidHandle},
        // Another kind of object under the name.
        LockCase{"CreateFailsOtherwise",
                 {{L"create " + kGlobal, kAnswerInvalidHandle}},
                 L"",
                 kGlobal,
                 kAnswerInvalidHandle},
        LockCase{"NothingAtAll",
                 Then(DeniedThenGoneEveryRound(), {L"create " + kLocal, kNamedMutexAccessDenied}),
                 L"", kLocal, kNamedMutexAccessDenied}),
    [](const auto& row) { return std::string(row.param.name); });

const std::wstring kGlobalMark = L"Global\\Pelvaro-Dialog";
const std::wstring kLocalMark = L"Local\\Pelvaro-Dialog";

struct MarkCase {
    const char* name;
    std::vector<NamedMutexStep> script;
    bool found;
};

void PrintTo(const MarkCase& c, std::ostream* os) {
    *os << c.name;
}

class MachineMutexMark : public testing::TestWithParam<MarkCase> {};

TEST_P(MachineMutexMark, IsFoundWhereverItsHolderMadeIt) {
    CScriptedNamedMutexCalls calls(GetParam().script);
    EXPECT_EQ(MachineMutexExists(calls, L"Pelvaro-Dialog"), GetParam().found);
    EXPECT_TRUE(calls.ScriptDone());
}

INSTANTIATE_TEST_SUITE_P(
    EveryAnswer, MachineMutexMark,
    testing::Values(
        MarkCase{"GlobalOpened", {{L"open " + kGlobalMark}, {L"close " + kGlobalMark}}, true},
        // Made by another user or an elevated dialog with every right kept to itself: it exists.
        MarkCase{"GlobalDenied", {{L"open " + kGlobalMark, kNamedMutexAccessDenied}}, true},
        MarkCase{"LocalOpened",
                 {{L"open " + kGlobalMark, kNamedMutexNotFound},
                  {L"open " + kLocalMark},
                  {L"close " + kLocalMark}},
                 true},
        MarkCase{"LocalDenied",
                 {{L"open " + kGlobalMark, kNamedMutexNotFound},
                  {L"open " + kLocalMark, kNamedMutexAccessDenied}},
                 true},
        MarkCase{"Nowhere",
                 {{L"open " + kGlobalMark, kNamedMutexNotFound},
                  {L"open " + kLocalMark, kNamedMutexNotFound}},
                 false},
        // The name held by something other than a mutex is no dialog's mark.
        MarkCase{"GlobalNotAMutex",
                 {{L"open " + kGlobalMark, kAnswerInvalidHandle},
                  {L"open " + kLocalMark, kNamedMutexNotFound}},
                 false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
