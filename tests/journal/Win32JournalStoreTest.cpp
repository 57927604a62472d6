// The user's journal store when the local application data folder could not be found: the
// journal is unknown then, so reading fails with the reason as writing does.
#include <gtest/gtest.h>

#include "JournalProblemTexts.h"
#include "Win32JournalStore.h"

namespace {

TEST(Win32JournalStore, WithoutItsFolderReadingFailsWithTheReasonLikeWriting) {
    const std::wstring reason =
        L"Der lokale Anwendungsdaten-Ordner des Benutzers ist nicht zu finden";
    CWin32JournalStore store(L"");
    std::string text = "alt";
    JournalProblem problem;
    EXPECT_FALSE(store.ReadAll(text, problem));
    EXPECT_EQ(JournalProblemText(problem), reason);
    EXPECT_TRUE(text.empty());

    problem = {};
    EXPECT_FALSE(store.AppendLine("{}\n", problem));
    EXPECT_EQ(JournalProblemText(problem), reason);
}

}  // namespace
