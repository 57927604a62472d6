// The mark and the journal's id on the disk: replaced whole, read back as written, refused when
// they hold anything else.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "PosixForwardFiles.h"

namespace {

// Each test works in a new temporary folder that is removed afterwards, so no mark or id carries
// over from one test to the next.
class PosixForwardFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "pelvaro-fwd-XXXXXX");
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    // Writes the bytes as given, past the class under test, to set up leftovers and damaged files.
    void WriteFile(const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    }

    std::filesystem::path folder;
};

TEST_F(PosixForwardFilesTest, AMarkIsReadBackAsSavedAndNoMarkIsTheStart) {
    CPosixForwardFiles marks(folder);
    // Starts at 99 so that the 0 expected after Load must have been written by it. A missing mark
    // file counts as success and means that forwarding starts at the beginning.
    ForwardMark mark{99};
    ASSERT_TRUE(marks.Load(mark));
    EXPECT_EQ(mark.forwardedBytes, 0u);
    // A save cut short before its rename leaves its new file: the next save is not stopped.
    WriteFile("zentrale-gesendet.json.neu", "{\"forw");
    // Two saves in a row show that a second one replaces the first: 8192 is read back, not 4096.
    ASSERT_TRUE(marks.Save({4096}));
    ASSERT_TRUE(marks.Save({8192}));
    // A new object has nothing in memory, so what it loads comes from the disk.
    CPosixForwardFiles again(folder);
    ASSERT_TRUE(again.Load(mark));
    EXPECT_EQ(mark.forwardedBytes, 8192u);
    // The temporary name is gone after a save, the stale file included.
    EXPECT_FALSE(std::filesystem::exists(folder / "zentrale-gesendet.json.neu"));
}

// "12x" begins with digits that a lenient parser would accept as 12. Load has to refuse the whole
// file, since a wrong position would make forwarding go on from the wrong place.
TEST_F(PosixForwardFilesTest, AMarkThatIsNoMarkIsRefusedWithItsFile) {
    WriteFile("zentrale-gesendet.json", "{\"forwardedBytes\":12x}\n");
    CPosixForwardFiles marks(folder);
    ForwardMark mark;
    EXPECT_FALSE(marks.Load(mark));
    ASSERT_TRUE(marks.Problem().has_value());
    EXPECT_EQ(marks.Problem()->path, (folder / "zentrale-gesendet.json").string());
    // The file could be read but its content is no mark, which is reported as EILSEQ.
    EXPECT_EQ(marks.Problem()->error, SystemError::Errno(EILSEQ));
}

// The id is asked for twice, through the object and then through JournalIdIn on the same folder.
// Equal answers mean that the second call found the stored id and did not make another.
TEST_F(PosixForwardFilesTest, TheJournalsIdIsMadeOnceAndKept) {
    std::optional<ForwardFileProblem> problem;
    CPosixForwardFiles files(folder);
    const std::optional<std::string> first = files.JournalId(problem);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(IsJournalId(*first));
    EXPECT_EQ(JournalIdIn(folder, problem), first);
    EXPECT_FALSE(problem.has_value());
    EXPECT_EQ(std::filesystem::file_size(folder / "protokoll-id"), 33u);
}

// An unreadable id is reported and left alone. A new id in its place would make the same journal
// look like a different one.
TEST_F(PosixForwardFilesTest, AnIdFileThatHoldsNoIdIsNeverReplaced) {
    WriteFile("protokoll-id", "kein id\n");
    std::optional<ForwardFileProblem> problem;
    EXPECT_FALSE(JournalIdIn(folder, problem).has_value());
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->error, SystemError::Errno(EILSEQ));
    // Reads the file directly to see that the refused call left its first line untouched.
    std::ifstream kept(folder / "protokoll-id");
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "kein id");
}

}  // namespace
