// What the console shows of outside text: control characters as `\xNN`, backslashes doubled only
// where they would read as an escape, every other character kept; JSON keeps the exact text with
// DEL and C1 as JSON escapes too.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ControlEscape.h"
#include "ReportJson.h"
#include "Utf8.h"

namespace {

// The wide text of UTF-8 test input, so each case reads the same on Windows and Linux.
std::wstring Wide(std::string_view utf8) {
    return FromUtf8(utf8);
}

TEST(ControlEscape, ShowsEachControlAsAnEscapeAndKeepsEveryOtherCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"FT232R USB UART", "FT232R USB UART"},
        {std::string("\0", 1), "\\x00"},
        {"\x1b]0;pwned\x07\x1b[2J", "\\x1b]0;pwned\\x07\\x1b[2J"},
        {"a\tb\rc\nd\x1f", "a\\x09b\\x0dc\\x0ad\\x1f"},
        {"\x7f", "\\x7f"},
        {"\xc2\x80 \xc2\x9b"
         "1m \xc2\x9f",
         "\\x80 \\x9b1m \\x9f"},
        // Latin-1 letters and signs just above C1, and characters of several UTF-8 bytes, stay.
        {"\xc2\xa0\xc3\xa4\xc3\x96\xc3\x9f\xc3\xbf", "\xc2\xa0\xc3\xa4\xc3\x96\xc3\x9f\xc3\xbf"},
        {"Ger\xc3\xa4t \xe2\x86\x92 \xe2\x80\x93 \xe2\x82\xac \xf0\x9f\x94\x8c",
         "Ger\xc3\xa4t \xe2\x86\x92 \xe2\x80\x93 \xe2\x82\xac \xf0\x9f\x94\x8c"},
        // A backslash is doubled only before an `x`, a backslash or an escape.
        {"C:\\Users\\Pelvaro\\", "C:\\Users\\Pelvaro\\"},
        {"C:\\xaver", "C:\\\\xaver"},
        {"\\x1b", "\\\\x1b"},
        {"a\\\\b", "a\\\\\\b"},
        {"\\\x1b", "\\\\\\x1b"},
        {"", ""},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ToUtf8(VisibleText(Wide(text))), shown);
    }
}

TEST(ControlEscape, AMessageKeepsItsLineBreaks) {
    EXPECT_EQ(ToUtf8(VisibleMessage(L"Seriennummer \u201E\x1b[2J\u201C.\n\nWeiter\t\r")),
              "Seriennummer \xe2\x80\x9e\\x1b[2J\xe2\x80\x9c.\n\nWeiter\\x09\\x0d");
}

TEST(ControlEscape, StandardErrorsLastGuardLeavesOnlyLineBreaks) {
    const std::pair<std::string, std::string> cases[] = {
        {"Zeile\nZeile", "Zeile\nZeile"},
        {"\x1b]0;x\x07\r\t", "\\x1b]0;x\\x07\\x0d\\x09"},
        {"\x7f\xc2\x9b\xc2\x85", "\\x7f\\x9b\\x85"},
        // Umlauts, "ß", "€" and "→" (whose later bytes lie in 0x80-0x9F) and text made visible
        // already are left as they are.
        {"\xc3\xa4\xc3\x9f \xe2\x82\xac \xe2\x86\x92 \xc2\xa0 \\x1b C:\\\\xaver",
         "\xc3\xa4\xc3\x9f \xe2\x82\xac \xe2\x86\x92 \xc2\xa0 \\x1b C:\\\\xaver"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(ControlsEscapedUtf8(text), shown) << text;
}

TEST(ControlEscape, JsonKeepsTheExactTextWithEveryControlEscaped) {
    const std::string text = "\x1b]0;x\x07\x7f\xc2\x9b\xc2\xa0\xc3\xa4\\\"\n";
    const std::string dumped = JsonOutput(nlohmann::ordered_json{{"description", text}});
    EXPECT_EQ(dumped,
              "{\"description\":\"\\u001b]0;x\\u0007\\u007f\\u009b\xc2\xa0\xc3\xa4\\\\\\\"\\n\"}");
    EXPECT_EQ(nlohmann::json::parse(dumped)["description"], text);
    // Indented as the reports are, only the layout's line breaks remain.
    const std::string indented = JsonOutput(nlohmann::ordered_json{{"a", text}, {"b", 1}}, 2);
    for (const char byte : indented) {
        const auto value = static_cast<unsigned char>(byte);
        EXPECT_TRUE(value == '\n' || (value >= 0x20 && value != 0x7F)) << int(value);
    }
    EXPECT_EQ(nlohmann::json::parse(indented)["a"], text);
}

}  // namespace
