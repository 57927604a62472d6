// Beside this program lies an FTD2XX.dll that lacks FT_EE_Program (ordinal 37): the loader must
// say so rather than hand out a library with a hole.
#include <gtest/gtest.h>

#include "LibraryLoadTexts.h"
#include "VendorConverterLibrary.h"

namespace {

TEST(LoaderIncomplete, NamesTheMissingOrdinal) {
    const VendorConverterLibrary::LoadResult result = VendorConverterLibrary::Load();
    EXPECT_EQ(result.status.problem, ConverterLibraryProblem::D2xxFunctionMissing);
    EXPECT_EQ(result.status.missingOrdinal, 37);
    EXPECT_EQ(result.library, nullptr);
    EXPECT_NE(
        ConverterLibraryLoadMessage(result.status).find(L"FTD2XX.dll enthält die Funktion Nr. 37"),
        std::wstring::npos);
}

}  // namespace
