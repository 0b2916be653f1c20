/*
 * Checks how parseCommandLine sorts arguments into files, skipped toolkit options, the first
 * unknown option and the help and version flags, with relative names joined to the folder given
 * second.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace pelmo::testing {
namespace {

TEST(CommandLine, FilesAreMadeAbsoluteAndQtOptionsSkipped)
{
    // -qwindowtitle and -style take the next argument with them, so "Hijacked" and "fusion" do not
    // become files; -reverse takes none, so /m/list.pml after it still does.
    const CommandLine line = parseCommandLine(
        {"a.wav", "-qwindowtitle", "Hijacked", "-reverse", "/m/list.pml", "-style", "fusion", "sub/b.mp3", "--",
         "-odd.mp3"},
        "/home/u");
    EXPECT_EQ(line.files,
              (std::vector<std::string>{"/home/u/a.wav", "/m/list.pml", "/home/u/sub/b.mp3", "/home/u/-odd.mp3"}));
    EXPECT_EQ(line.ignored, (std::vector<std::string>{"-qwindowtitle", "Hijacked", "-reverse", "-style", "fusion"}));
    EXPECT_FALSE(line.help);
    EXPECT_FALSE(line.version);
}

TEST(CommandLine, HelpAndVersion)
{
    EXPECT_TRUE(parseCommandLine({"--help"}, "/").help);
    EXPECT_TRUE(parseCommandLine({"-h"}, "/").help);
    EXPECT_TRUE(parseCommandLine({"--version"}, "/").version);
    EXPECT_TRUE(parseCommandLine({"x.mp3", "-v"}, "/").version);
    EXPECT_FALSE(parseCommandLine({"--", "--help"}, "/").help) << "after -- it is a file";
}

TEST(CommandLine, AnOptionNeitherOursNorQtsIsAMistake)
{
    // An empty `unknown` means no mistake: "--bogus" after -style is that option's value, after
    // "--" it is a file, and a lone "-" is no unknown option.
    const struct {
        std::vector<std::string> arguments;
        std::string unknown;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"a.mp3", "-x", "--also"}, "-x"},
        {{"--help", "--bogus"}, "--bogus"},
        {{"-reverse", "-qmljsdebugger=port:1", "-style", "--bogus"}, ""},
        {{"--", "--bogus"}, ""},
        {{"-", "a.mp3"}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseCommandLine(c.arguments, "/").unknown, c.unknown) << c.arguments.front();
}

TEST(CommandLine, NamesKeepTheirBytes)
{
    // These bytes are not valid UTF-8, so a decoding step on the way would change the name.
    const CommandLine line = parseCommandLine({"\x82\xa0.mp3"}, "/m");
    EXPECT_EQ(line.files, std::vector<std::string>{"/m/\x82\xa0.mp3"});
}

} // namespace
} // namespace pelmo::testing
