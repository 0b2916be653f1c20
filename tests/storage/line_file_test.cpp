/*
 * Checks that bytes are split into lines and joined again without loss. CR, LF and CR LF each end
 * a line, and a NUL is ordinary content. Joining puts CR LF after each line, so splitting the
 * result gives the same lines back.
 */
#include "storage/line_file.h"

#include <gtest/gtest.h>

namespace pelmo {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
    const char* name;
    // A std::string and not a char pointer, so that a row can hold NUL bytes.
    std::string bytes;
    Lines lines;
};

class SplitLines : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitLines, BreaksAtCrLfAndCrLfAndKeepsNul)
{
    EXPECT_EQ(splitLines(GetParam().bytes), GetParam().lines);
}

using namespace std::string_literals;

// A break ends a line and does not start another: "a\n\n" gives two lines, not three. Only CR
// before LF counts as one break, so "a\n\rb" has an empty line in the middle.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitLines,
    ::testing::Values(SplitCase{"Empty", "", {}},
                      SplitCase{"OneLineNoBreak", "a", {"a"}},
                      SplitCase{"OneLineWithBreak", "a\r\n", {"a"}},
                      SplitCase{"OnlyCrLf", "\r\n", {""}},
                      SplitCase{"EveryBreakKind", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
                      SplitCase{"LfCrEndsTwoLines", "a\n\rb", {"a", "", "b"}},
                      SplitCase{"CrCrLf", "a\r\r\nb", {"a", "", "b"}},
                      SplitCase{"TrailingEmptyLine", "a\n\n", {"a", ""}},
                      SplitCase{"NulIsAByteOfItsLine", "a\nb\0c\nd"s, {"a", "b\0c"s, "d"}},
                      SplitCase{"NulFirst", "\0abc"s, {"\0abc"s}},
                      SplitCase{"ZeroBlockAcrossBreaks", "a\r\n\0\0\0\0b\r\nc"s, {"a", "\0\0\0\0b"s, "c"}},
                      SplitCase{"BytesKept", "\xef\xbb\xbf  [T]x \t\r\n\x82\xa0\xff", {"\xef\xbb\xbf  [T]x \t", "\x82\xa0\xff"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JoinLines, CrLfAfterEveryLine)
{
    EXPECT_EQ(joinLines({}), "");
    // One empty line differs from no lines.
    EXPECT_EQ(joinLines({""}), "\r\n");
    EXPECT_EQ(joinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

TEST(JoinLines, RoundTrip)
{
    const Lines lines{"x", "", "[T]y", " z ", "\0n\0"s};
    EXPECT_EQ(splitLines(joinLines(lines)), lines);
}

} // namespace
} // namespace pelmo
