// Report text as UTF-8, whatever the width of wchar_t.
#include <gtest/gtest.h>

#include "Utf8.h"

namespace {

TEST(Utf8, EncodesEachRangeAndReplacesLoneSurrogates) {
    const std::pair<std::wstring, std::string> cases[] = {
        {L"Port", "Port"},
        {L"Zuk\u00fcnftige",
         "Zuk\xc3\xbc"
         "nftige"},
        {L"\u20ac", "\xe2\x82\xac"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xef\xbf\xbd"},
    };
    for (const auto& [text, utf8] : cases) EXPECT_EQ(ToUtf8(text), utf8);
}

}  // namespace
