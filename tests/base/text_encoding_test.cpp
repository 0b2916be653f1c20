/*
 * Checks that displayText turns bytes of any encoding into readable UTF-8, and that it limits the
 * length of what it returns.
 */
#include "base/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace pelmo::testing {
namespace {

struct Case {
    const char* name;
    std::string bytes;
    std::string shown;
};

TEST(DisplayText, ShowsNamesOfAnyEncoding)
{
    // Bytes B1 B2 cannot start a UTF-8 character but are kana in CP932. When neither encoding
    // fits, each bad byte is escaped alone and valid characters around it stay.
    const Case cases[] = {
        {"UTF-8 as it is", "/m/一曲目.mp3", "/m/一曲目.mp3"},
        {"CP932 decoded", "/m/\x82\xa0\x82\xa2.mp3", "/m/あい.mp3"},
        {"half-width kana in CP932", "\xb1\xb2", "ｱｲ"},
        {"neither: bytes escaped", "/m/bad\xff.wav", "/m/bad\\xFF.wav"},
        {"neither, UTF-8 around kept", "曲\xff\xfe", "曲\\xFF\\xFE"},
        {"a lone lead byte at the end", "a\xe6", "a\\xE6"},
        {"empty", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(displayText(c.bytes), c.shown) << c.name;
}

TEST(DisplayText, CutsHugeTextAtACharacter)
{
    EXPECT_EQ(displayText("abcdef", 4), "abcd…");
    // The text is 5 bytes and the limit falls inside the three-byte character, so the cut moves
    // back to 2.
    EXPECT_EQ(displayText("ab曲", 4), "ab…") << "never inside a character";
    EXPECT_EQ(displayText("abcd", 4), "abcd");
    const std::string huge(10 * 1024 * 1024, 'x');
    const std::string shown = displayText(huge);
    EXPECT_EQ(shown.size(), kShownTextLimit + std::string("…").size());
    // An escaped byte grows to four characters, so the limit must hold for the output.
    std::string hugeInvalid(10 * 1024 * 1024, '\xff');
    EXPECT_LE(displayText(hugeInvalid).size(), kShownTextLimit + std::string("…").size());
}

} // namespace
} // namespace pelmo::testing
