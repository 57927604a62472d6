// The program's resources as the system reads them: German, the two templates control by
// control, the about string with its umlaut, the icon's six images.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <set>
#include <utility>

#include "DialogTemplate.h"
#include "ResourceString.h"
#include "WinApp.h"
#include "resource.h"

using ::testing::ElementsAre;

namespace {

// Looks resources up in the module from GetResourceInstance and compares them with literal
// expectations, so that a change to a dialog, string or icon shows up as a failed test. Where a
// call takes a language, German is named instead of leaving the choice to the system. Dialogs
// arrive from LoadDialogTemplate as fields and a control list, strings from LoadResourceString.
// The icon is checked twice: by walking its directory bytes, and by letting Windows load it at
// three sizes.
const LANGID kGerman = MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN);
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

TEST(Resources, AreGerman) {
    // MAKELANGID puts the sublanguage above the low ten bits: 1 << 10 is 1024, plus 7 for German
    // makes 1031.
    EXPECT_EQ(kGerman, 1031);
    const HMODULE module = GetResourceInstance();
    EXPECT_NE(::FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(IDD_PELVARO_DIALOG), kGerman),
              nullptr);
    EXPECT_NE(::FindResourceExW(module, RT_DIALOG, MAKEINTRESOURCEW(IDD_ABOUTBOX), kGerman),
              nullptr);
    EXPECT_NE(::FindResourceExW(module, RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_PELVARO), kGerman),
              nullptr);
    // Strings live in blocks of 16: string 101 is in block 101 / 16 + 1.
    EXPECT_NE(
        ::FindResourceExW(module, RT_STRING, MAKEINTRESOURCEW(IDS_ABOUTBOX / 16 + 1), kGerman),
        nullptr);
}

TEST(Resources, MainDialogTemplateIsExact) {
    const auto dialog = LoadDialogTemplate(IDD_PELVARO_DIALOG, kGerman);
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->caption, L"Pelvaro");
    EXPECT_EQ(dialog->cx, 274);
    EXPECT_EQ(dialog->cy, 183);
    EXPECT_EQ(dialog->x, 0);
    EXPECT_EQ(dialog->y, 0);
    EXPECT_EQ(dialog->pointSize, 8);
    EXPECT_EQ(dialog->typeface, L"MS Shell Dlg");
    EXPECT_EQ(dialog->style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU |
                                                WS_MINIMIZEBOX | DS_MODALFRAME | DS_SHELLFONT));
    EXPECT_EQ(dialog->exStyle, static_cast<DWORD>(WS_EX_APPWINDOW));
    // An extended template stores control ids as 32 bits, so an id of -1, the usual one for labels
    // that no code addresses, reads back as 0xFFFFFFFF.
    const std::uint32_t none = static_cast<std::uint32_t>(-1);
    // ElementsAre also fixes the number and order of the controls, and the order matters: Windows
    // takes it as the tab order. Positions and sizes are in dialog units, not pixels.
    EXPECT_THAT(
        dialog->controls,
        ElementsAre(
            TemplateControl{IDC_DEVICE_LIST, L"SYSLISTVIEW32", L"", 7, 32, 260, 125,
                            kChild | LVS_REPORT | LVS_ALIGNLEFT | WS_BORDER | WS_TABSTOP, 0},
            TemplateControl{IDC_SEARCH, L"BUTTON", L"QV suchen", 43, 162, 50, 14,
                            kChild | BS_PUSHBUTTON | WS_TABSTOP, 0},
            TemplateControl{IDC_SET, L"BUTTON", L"QV setzen", 145, 162, 50, 14,
                            kChild | BS_PUSHBUTTON | WS_TABSTOP, 0},
            TemplateControl{IDC_TOTAL_PROGRESS, L"MSCTLS_PROGRESS32", L"", 73, 7, 194, 8,
                            kChild | WS_BORDER | WS_DISABLED, 0},
            TemplateControl{IDC_DEVICE_PROGRESS, L"MSCTLS_PROGRESS32", L"", 73, 19, 194, 8,
                            kChild | WS_BORDER | WS_DISABLED, 0},
            TemplateControl{none, L"STATIC", L"Gesamt Fortschritt", 7, 7, 60, 8,
                            kChild | SS_LEFT | WS_GROUP, 0},
            TemplateControl{none, L"STATIC", L"Geräte Fortschritt", 7, 19, 58, 8,
                            kChild | SS_LEFT | WS_GROUP, 0}));
}

TEST(Resources, AboutTemplateIsExact) {
    const auto dialog = LoadDialogTemplate(IDD_ABOUTBOX, kGerman);
    ASSERT_TRUE(dialog.has_value());
    EXPECT_EQ(dialog->caption, L"Info über Pelvaro");
    EXPECT_EQ(dialog->cx, 170);
    EXPECT_EQ(dialog->cy, 62);
    EXPECT_EQ(dialog->pointSize, 8);
    EXPECT_EQ(dialog->typeface, L"MS Shell Dlg");
    EXPECT_EQ(dialog->style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                                                DS_SHELLFONT));
    const std::uint32_t none = static_cast<std::uint32_t>(-1);
    // The title of an SS_ICON static names an icon resource and is not drawn as text, hence the
    // expected "#129".
    EXPECT_THAT(
        dialog->controls,
        ElementsAre(TemplateControl{none, L"STATIC", L"#129", 14, 14, 21, 20, kChild | SS_ICON, 0},
                    TemplateControl{none, L"STATIC", L"Pelvaro, Version 1.0", 42, 14, 114, 8,
                                    kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP, 0},
                    TemplateControl{IDOK, L"BUTTON", L"OK", 113, 41, 50, 14,
                                    kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 0}));
}

TEST(Resources, AboutStringKeepsItsUmlaut) {
    EXPECT_EQ(LoadResourceString(IDS_ABOUTBOX), L"&Info über Pelvaro...");
    // With the umlaut as an escape, this check does not depend on how the compiler decodes the
    // source file, while the first comparison does.
    EXPECT_EQ(LoadResourceString(IDS_ABOUTBOX), L"&Info \u00FCber Pelvaro...");
}

TEST(Resources, IconHasSixImages) {
    const HMODULE module = GetResourceInstance();
    const HRSRC resource =
        ::FindResourceExW(module, RT_GROUP_ICON, MAKEINTRESOURCEW(IDI_PELVARO), kGerman);
    ASSERT_NE(resource, nullptr);
    const auto* data = static_cast<const BYTE*>(::LockResource(::LoadResource(module, resource)));
    ASSERT_NE(data, nullptr);
    // GRPICONDIR: reserved, type, count; then 14-byte entries (width, height, colours, reserved,
    // planes, bit count, size, id).
    WORD count = 0;
    // Two 2-byte fields come before the count, hence offset 4; memcpy reads it without relying on
    // alignment.
    std::memcpy(&count, data + 4, sizeof(count));
    ASSERT_EQ(count, 6);
    std::multiset<std::pair<int, int>> sizesAndDepths;
    for (int i = 0; i < count; ++i) {
        // The header is 6 bytes long, so the last of the six entries starts at 6 + 14 * 5 = 76.
        // Within an entry the bit count follows four single bytes and the 2-byte planes, at offset
        // 6.
        const BYTE* entry = data + 6 + 14 * i;
        WORD bitCount = 0;
        std::memcpy(&bitCount, entry + 6, sizeof(bitCount));
        EXPECT_EQ(entry[0], entry[1]) << "square image";
        sizesAndDepths.emplace(entry[0], bitCount);
    }
    // A multiset ignores the order of the images but still counts duplicates, so a second {16, 8}
    // in place of another image would fail.
    EXPECT_EQ(sizesAndDepths, (std::multiset<std::pair<int, int>>{
                                  {48, 8}, {32, 8}, {16, 8}, {48, 24}, {32, 32}, {16, 32}}));
}

class IconSize : public ::testing::TestWithParam<int> {};

// Without LR_SHARED the loaded icon belongs to the caller, who must destroy it, and GetIconInfo
// creates two new bitmaps that the caller must delete. The colour bitmap has the dimensions of the
// loaded icon.
TEST_P(IconSize, LoadsAtItsSize) {
    const int size = GetParam();
    const auto icon =
        static_cast<HICON>(::LoadImageW(GetResourceInstance(), MAKEINTRESOURCEW(IDI_PELVARO),
                                        IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bitmap{};
    ::GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap);
    EXPECT_EQ(bitmap.bmWidth, size);
    EXPECT_EQ(bitmap.bmHeight, size);
    ::DeleteObject(info.hbmColor);
    ::DeleteObject(info.hbmMask);
    ::DestroyIcon(icon);
}

INSTANTIATE_TEST_SUITE_P(Sizes, IconSize, ::testing::Values(16, 32, 48));

}  // namespace
