// The count of open converters that the line's sending waits for: up while a converter is being
// opened and while it is open, down when it is closed (a failed close too) or its opening failed;
// one count for every library a source hands out.
#include <gtest/gtest.h>

#include "ConverterOpenCount.h"
#include "InMemoryConverterBench.h"

namespace {

TEST(ConverterOpenCountTest, CountsWhatIsOpenAndNothingAFailedOpeningLeaves) {
    InMemoryConverterBench bench;
    bench.AddConverter({});
    bench.AddConverter({});
    std::atomic<int> open = 0;
    CConverterOpenCount counted(bench, open);

    FtHandle first;
    FtHandle second;
    ASSERT_EQ(counted.Open(0, &first), FT_OK);
    ASSERT_EQ(counted.Open(1, &second), FT_OK);
    EXPECT_EQ(open.load(), 2);
    FtHandle none;
    EXPECT_NE(counted.Open(7, &none), FT_OK);
    EXPECT_EQ(open.load(), 2) << "a converter that could not be opened is not open";
    EXPECT_EQ(counted.Close(first), FT_OK);
    EXPECT_EQ(open.load(), 1);
    EXPECT_EQ(counted.Close(second), FT_OK);
    EXPECT_EQ(open.load(), 0);
    EXPECT_EQ(bench.OpenHandles(), 0u);
}

class OneLibrarySource final : public IConverterLibrarySource {
public:
    explicit OneLibrarySource(IConverterLibrary& library) : m_library(library) {}
    IConverterLibrary* Acquire(std::wstring&) override { return &m_library; }

private:
    IConverterLibrary& m_library;
};

TEST(ConverterOpenCountTest, ASourceCountsEveryLibraryItHandsOutInOneCount) {
    InMemoryConverterBench bench;
    bench.AddConverter({});
    OneLibrarySource source(bench);
    CCountingLibrarySource counting(source);
    std::wstring problem;
    IConverterLibrary* library = counting.Acquire(problem);
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(counting.Acquire(problem), library) << "the same library, the same counter";
    FtHandle handle;
    ASSERT_EQ(library->Open(0, &handle), FT_OK);
    EXPECT_EQ(counting.Open().load(), 1);
    ASSERT_EQ(library->Close(handle), FT_OK);
    EXPECT_EQ(counting.Open().load(), 0);
}

}  // namespace
