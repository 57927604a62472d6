// The native journal store: what it makes reaches the disk with its name, and a journal it
// cannot reach is an error, never an empty journal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ostream>
#include <string>

#include "JournalProblemTexts.h"
#include "PosixJournalStore.h"
#include "SyncRecorder.h"
#include "TempDirectory.h"

namespace {

// Keeps the low byte of each wide character, so ASCII text survives and anything wider is cut
// down. The store reports problems as wide text, while the searches below need a std::string.
std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (const wchar_t c : text) narrow.push_back(static_cast<char>(c));
    return narrow;
}

TEST(PosixJournalStoreSync, EachFolderAndTheFileItMakesHaveTheirNamesPutOnTheDisk) {
    TempDirectory temp;
    const std::filesystem::path folder = temp.Path() / "Pelvaro" / "Protokoll";
    const std::filesystem::path file = folder / kJournalFileName;
    CPosixJournalStore store(folder);
    JournalProblem problem;

    ForgetSyncs();
    ASSERT_TRUE(store.AppendLine("{}\n", problem)) << Narrow(JournalProblemText(problem));
    EXPECT_GE(SyncsOf(file), 1) << "the line";
    EXPECT_GE(SyncsOf(folder), 1) << "the new file's name";
    EXPECT_GE(SyncsOf(folder.parent_path()), 1) << "the new folder Protokoll's name";
    EXPECT_GE(SyncsOf(temp.Path()), 1) << "the new folder Pelvaro's name";

    // Nothing new is named by a second line.
    ForgetSyncs();
    ASSERT_TRUE(store.AppendLine("{}\n", problem)) << Narrow(JournalProblemText(problem));
    EXPECT_GE(SyncsOf(file), 1);
    EXPECT_EQ(SyncsOf(folder), 0);
    EXPECT_EQ(SyncsOf(folder.parent_path()), 0);
    EXPECT_EQ(SyncsOf(temp.Path()), 0);
}

TEST(PosixJournalStoreSync, AFileMadeInAFolderThatWasThereSyncsThatFolderOnly) {
    TempDirectory temp;
    CPosixJournalStore store(temp.Path());
    JournalProblem problem;

    ForgetSyncs();
    ASSERT_TRUE(store.AppendLine("{}\n", problem)) << Narrow(JournalProblemText(problem));
    EXPECT_GE(SyncsOf(temp.Path() / kJournalFileName), 1);
    EXPECT_GE(SyncsOf(temp.Path()), 1);
    EXPECT_EQ(SyncsOf(temp.Path().parent_path()), 0);
}

TEST(PosixJournalStoreRead, NoFileYetIsAnEmptyJournal) {
    TempDirectory temp;
    CPosixJournalStore store(temp.Path() / "Pelvaro" / "Protokoll");
    std::string text = "alt";
    JournalProblem problem;
    EXPECT_TRUE(store.ReadAll(text, problem)) << Narrow(JournalProblemText(problem));
    EXPECT_TRUE(text.empty());
}

// Folders on the way to the journal file that no lookup gets through, whoever runs the test
// (permission bits would not stop root).
struct UnreachableCase {
    const char* name;
    // Picks which obstacle the test builds, and is also the errno the message must carry.
    int error;
};

// Found by gtest through the argument's namespace; without it a failing case would be printed as
// raw bytes.
void PrintTo(const UnreachableCase& unreachable, std::ostream* os) {
    *os << unreachable.name;
}

class PosixJournalStoreUnreachable : public testing::TestWithParam<UnreachableCase> {};

TEST_P(PosixJournalStoreUnreachable, IsAnErrorNamingTheFileAndTheSystemsWords) {
    TempDirectory temp;
    std::filesystem::path folder;
    if (GetParam().error == ELOOP) {
        folder = temp.Path() / "Schleife";
        ASSERT_EQ(::symlink("Schleife", folder.c_str()), 0) << std::strerror(errno);
    } else {
        folder = temp.Path() / std::string(NAME_MAX + 1, 'n');
    }
    CPosixJournalStore store(folder);
    std::string text = "alt";
    JournalProblem problem;

    EXPECT_FALSE(store.ReadAll(text, problem));
    EXPECT_TRUE(text.empty());
    const std::string said = Narrow(JournalProblemText(problem));
    EXPECT_NE(said.find((folder / kJournalFileName).string()), std::string::npos) << said;
    EXPECT_NE(said.find(std::strerror(GetParam().error)), std::string::npos) << said;
    EXPECT_NE(said.find("errno " + std::to_string(GetParam().error)), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Lookups, PosixJournalStoreUnreachable,
                         testing::Values(UnreachableCase{"LinkLoop", ELOOP},
                                         UnreachableCase{"NameTooLong", ENAMETOOLONG}),
                         [](const testing::TestParamInfo<UnreachableCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
