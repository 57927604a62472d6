// This program's folder holds no converter library; the stand-ins lie in the sibling folder
// "bin". A DLL of that name in the current folder or on the PATH must not be loaded.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "ExeFolder.h"
#include "LibraryLoadTexts.h"
#include "VendorConverterLibrary.h"

namespace {

std::filesystem::path StubFolder() {
    return ExeFolder().parent_path() / "bin";
}

class LoaderIsolationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(StubFolder() / "FTD2XX.dll")) << StubFolder();
        ASSERT_TRUE(std::filesystem::exists(StubFolder() / "FTChipID.dll")) << StubFolder();
        ASSERT_FALSE(std::filesystem::exists(ExeFolder() / "FTD2XX.dll"));
        ASSERT_EQ(GetModuleHandleW(L"FTD2XX.dll"), nullptr);
    }

    // The ordinary search would find the stand-in from where the test put it; otherwise the
    // refusal below would prove nothing.
    static void ExpectPlainSearchFindsIt() {
        HMODULE plain = LoadLibraryW(L"FTD2XX.dll");
        ASSERT_NE(plain, nullptr) << "the plain search does not find the DLL either";
        FreeLibrary(plain);
        ASSERT_EQ(GetModuleHandleW(L"FTD2XX.dll"), nullptr);
    }

    static void ExpectLoaderRefuses() {
        const VendorConverterLibrary::LoadResult result = VendorConverterLibrary::Load();
        EXPECT_EQ(result.status.problem, ConverterLibraryProblem::D2xxNotLoaded);
        EXPECT_EQ(result.library, nullptr);
        EXPECT_EQ(ConverterLibraryLoadMessage(result.status)
                      .rfind(L"Die Treiberbibliothek FTD2XX.dll konnte nicht geladen werden.", 0),
                  0u);
    }
};

TEST_F(LoaderIsolationTest, IgnoresTheCurrentFolder) {
    ASSERT_TRUE(SetCurrentDirectoryW(StubFolder().wstring().c_str()));
    ExpectPlainSearchFindsIt();
    ExpectLoaderRefuses();
}

TEST_F(LoaderIsolationTest, IgnoresThePath) {
    ASSERT_TRUE(SetCurrentDirectoryW(ExeFolder().wstring().c_str()));
    std::wstring path(32768, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), static_cast<DWORD>(path.size())));
    const std::wstring withStubs = StubFolder().wstring() + L";" + path;
    ASSERT_TRUE(SetEnvironmentVariableW(L"PATH", withStubs.c_str()));
    ExpectPlainSearchFindsIt();
    ExpectLoaderRefuses();
}

}  // namespace
