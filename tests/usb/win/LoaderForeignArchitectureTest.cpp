// Beside this program lie the 64-bit stand-in FTD2XX.dll and a 32-bit FTChipID.dll: the loader
// must name the 32-bit file, its folder and both architectures, not just fail to load it.
#include <gtest/gtest.h>

#include <filesystem>

#include "ExeFolder.h"
#include "LibraryLoadTexts.h"
#include "VendorConverterLibrary.h"

namespace {

TEST(LoaderForeignArchitecture, NamesTheLibraryItsFolderAndItsArchitecture) {
    const VendorConverterLibrary::LoadResult result = VendorConverterLibrary::Load();
    EXPECT_EQ(result.library, nullptr);
    EXPECT_EQ(result.status.problem, ConverterLibraryProblem::ChipIdWrongArchitecture);
    EXPECT_EQ(result.status.foundArchitecture, PeArchitecture::X86);
    EXPECT_EQ(std::filesystem::equivalent(result.status.folder, ExeFolder()), true);

    const std::wstring message = ConverterLibraryLoadMessage(result.status);
    EXPECT_NE(message.find(L"FTChipID.dll im Ordner \u201E" + result.status.folder + L"\u201C"),
              std::wstring::npos)
        << message.c_str();
    EXPECT_NE(message.find(L"32 Bit (x86)"), std::wstring::npos);
    EXPECT_NE(message.find(L"64 Bit (x64)"), std::wstring::npos);
}

}  // namespace
