// Beside this program lies an FTD2XX.dll that exports FT_GetComPortNumber at ordinal 79 and
// another function at 80, the ordinal the program calls for the COM port: the loader must refuse
// it, name the file and the function, and call nothing of it.
#include <gtest/gtest.h>

#include "ExeFolder.h"
#include "LibraryLoadTexts.h"
#include "VendorConverterLibrary.h"

namespace {

TEST(LoaderMisplaced, RefusesALibraryWithAFunctionsNameAtAnotherOrdinal) {
    // Held here as well, so that its count of calls outlives the loader's unloading it.
    const HMODULE substitute =
        LoadLibraryExW(L"FTD2XX.dll", nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    ASSERT_NE(substitute, nullptr);
    const auto calls = reinterpret_cast<LONG(WINAPI*)()>(
        reinterpret_cast<void (*)()>(GetProcAddress(substitute, "SubstituteCalls")));
    ASSERT_NE(calls, nullptr);

    const VendorConverterLibrary::LoadResult result = VendorConverterLibrary::Load();
    EXPECT_EQ(result.status.problem, ConverterLibraryProblem::D2xxFunctionMisplaced);
    EXPECT_EQ(result.status.missingOrdinal, 80);
    EXPECT_EQ(result.status.functionName, L"FT_GetComPortNumber");
    EXPECT_EQ(result.library, nullptr);
    const std::wstring message = ConverterLibraryLoadMessage(result.status);
    EXPECT_NE(message.find(L"Die Treiberbibliothek FTD2XX.dll im Ordner \u201E" +
                           ExeFolder().wstring() + L"\u201C"),
              std::wstring::npos)
        << std::string(message.begin(), message.end());
    EXPECT_NE(message.find(L"FT_GetComPortNumber nicht unter der Nr. 80"), std::wstring::npos);
    EXPECT_EQ(calls(), 0);
    FreeLibrary(substitute);
}

}  // namespace
