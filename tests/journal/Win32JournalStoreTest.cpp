// The user's journal store when the local application data folder could not be found: the
// journal is unknown then, so reading fails with the reason as writing does. A file standing where
// its folder belongs is named as such.
#include <gtest/gtest.h>

#include <fstream>

#include "JournalProblemTexts.h"
#include "TempDirectory.h"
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

TEST(Win32JournalStore, AFileWhereItsFolderBelongsIsNamedAsAFile) {
    TempDirectory temp;
    std::ofstream(temp.Path() / "Pelvaro") << "im Weg";
    const std::wstring inTheWay = (temp.Path() / "Pelvaro").wstring();
    CWin32JournalStore store(inTheWay + L"\\Protokoll");
    JournalProblem problem;

    EXPECT_FALSE(store.AppendLine("{}\n", problem));
    EXPECT_EQ(problem, (JournalProblem{JournalFailure::FolderIsAFile, {}, inTheWay}));
    EXPECT_EQ(JournalProblemText(problem),
              L"\u201E" + inTheWay + L"\u201C ist eine Datei, kein Ordner");
}

}  // namespace
