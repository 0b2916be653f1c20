/*
 * Checks the helpers that split a path, the test for an existing file, and the wording of error
 * boxes. The splitting and the wording are pure text, run from tables of input and expected
 * result; the file test works on real entries in a temporary folder.
 */
#include "base/error.h"
#include "base/paths.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace pelmo::testing {
namespace {

struct PathCase {
    const char* path;
    const char* extension;
    const char* name;
    const char* title;
};

class PathParts : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathParts, ExtensionNameAndTitle)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(extensionOf(c.path), c.extension);
    EXPECT_EQ(fileNameOf(c.path), c.name);
    EXPECT_EQ(titleOf(c.path), c.title);
}

// Only the last dot of the name counts, and case is kept: "a.b.MP3" gives ".MP3" and the title
// "a.b". The dot in "/m.d/noext" belongs to the folder, and ".mp3" is all extension, leaving an
// empty title.
INSTANTIATE_TEST_SUITE_P(Table, PathParts,
                         ::testing::Values(PathCase{"/m/a.mp3", ".mp3", "a.mp3", "a"},
                                           PathCase{"/m/a.b.MP3", ".MP3", "a.b.MP3", "a.b"},
                                           PathCase{"/m.d/noext", "", "noext", "noext"},
                                           PathCase{"/m/.mp3", ".mp3", ".mp3", ""},
                                           PathCase{"rel.wav", ".wav", "rel.wav", "rel"},
                                           PathCase{"/m/曲.mid", ".mid", "曲.mid", "曲"},
                                           PathCase{"/dir/", "", "", ""}));

TEST(FileExists, OnlyFilesThatAreNotFolders)
{
    TempDir dir;
    const std::string file = dir.write("f", "x");
    std::filesystem::create_directory(dir.file("d"));
    // A link to a folder must count as a folder, so the answer has to come from the link's target.
    std::filesystem::create_directory_symlink(dir.file("d"), dir.file("link"));
    EXPECT_TRUE(fileExists(file));
    EXPECT_FALSE(fileExists(dir.file("d")));
    EXPECT_FALSE(fileExists(dir.file("link")));
    EXPECT_FALSE(fileExists(dir.file("missing")));
    EXPECT_FALSE(fileExists(""));
    // The length 5 is needed: without it the string would end at the NUL, and the path would be
    // that of the existing file.
    EXPECT_FALSE(fileExists(file + std::string("\0tail", 5))) << "a NUL would cut the name short";
}

struct BoxCase {
    const char* message;
    const char* shown;
};

class ErrorBoxText : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ErrorBoxText, FullStopAfterLettersNotAfterBrackets)
{
    EXPECT_EQ(errorBoxText(GetParam().message), GetParam().shown);
}

// A last letter or digit gets a stop, as "7" becomes "7."; a closing bracket, dot or comma does
// not, and empty text stays empty.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorBoxText,
    ::testing::Values(BoxCase{"", ""}, BoxCase{"Resource not found", "Resource not found."},
                      BoxCase{"リストのインデックスが範囲を超えています (3)", "リストのインデックスが範囲を超えています (3)"},
                      BoxCase{"MCI デバイスがありません", "MCI デバイスがありません."},
                      BoxCase{"ends with a dot.", "ends with a dot."}, BoxCase{"7", "7."},
                      BoxCase{"comma,", "comma,"}));

} // namespace
} // namespace pelmo::testing
