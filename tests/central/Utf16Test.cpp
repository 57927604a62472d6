// UTF-8 and the W functions' UTF-16 both ways, and what malformed input becomes.
#include <gtest/gtest.h>

#include "Utf16.h"

// The plug character U+1F50C takes four bytes in UTF-8 and two units in UTF-16, D83D and DD0C.
// Converting back must join that pair into one character again.
TEST(Utf16, CarriesUmlautsAndCharactersBeyondTheBasicPlaneBothWays) {
    const std::string text = "Größe ÄÖÜ ß \xF0\x9F\x94\x8C";
    const std::u16string utf16 = Utf16OfUtf8(text);
    EXPECT_EQ(utf16, u"Größe ÄÖÜ ß \U0001F50C");
    EXPECT_EQ(Utf8OfUtf16(utf16), text);
}

struct MalformedCase {
    std::string utf8;
    std::u16string utf16;
};

// Shows the malformed bytes in GoogleTest's escaped form instead of writing them raw to the
// output.
void PrintTo(const MalformedCase& malformed, std::ostream* out) {
    *out << testing::PrintToString(malformed.utf8);
}

class MalformedUtf8 : public testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedUtf8, BecomesReplacementCharacters) {
    EXPECT_EQ(Utf16OfUtf8(GetParam().utf8), GetParam().utf16);
}

// Each byte that belongs to no valid character becomes one U+FFFD, so the cut "\xE2\x82" gives
// two, and good letters around a bad byte stay. The last case would encode 0x110000, just past the
// end of Unicode. The first literal is split because "b" would otherwise be read as part of the
// hex escape.
INSTANTIATE_TEST_SUITE_P(
    Utf16, MalformedUtf8,
    testing::Values(MalformedCase{"a\xFF"
                                  "b",
                                  u"a\uFFFDb"},
                    MalformedCase{"\xC3", u"\uFFFD"},                      // cut at the end
                    MalformedCase{"\xE2\x82", u"\uFFFD\uFFFD"},            // cut at the end
                    MalformedCase{"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong
                    MalformedCase{"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
                    MalformedCase{"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}));

// EF BF BD is U+FFFD in UTF-8. A high surrogate followed by an ordinary letter and a low one
// standing alone are both replaced, and the letters next to them survive.
TEST(Utf16, ALoneSurrogateBecomesAReplacementCharacter) {
    EXPECT_EQ(Utf8OfUtf16(std::u16string{u'a', char16_t{0xD800}, u'b'}),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(Utf8OfUtf16(std::u16string{char16_t{0xDC00}}), "\xEF\xBF\xBD");
}
