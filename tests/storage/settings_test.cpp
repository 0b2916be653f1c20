/*
 * Covers the settings from single integers up to the player's start and close. An image parsed
 * from lines answers reads with a default where a key is absent or unusable, and takes writes
 * without disturbing the other lines. The fixture tests go through real files: restoreState
 * applies the settings, then the saved list, and saveState writes them in the same order, so an
 * error in the settings leaves the list file untouched. Golden files fix the exact bytes.
 */
#include "as_nobody.h"
#include "root_only.h"
#include "player_fixture.h"

#include "storage/line_file.h"
#include "storage/settings_image.h"

namespace pelmo::testing {
namespace {

const std::string kGolden = PELMO_GOLDEN_DIR;

struct IntegerCase {
    const char* text;
    // Empty when the text is not an integer or does not fit 32 bits.
    std::optional<std::int32_t> value;
};

class ParseInteger : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(ParseInteger, DecimalOrHexPattern)
{
    EXPECT_EQ(parseInteger(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// Hex follows "0x", "x" or "$" and is a 32-bit pattern, so $FFFFFFFF is -1 and $100000000, one
// digit longer, is refused. A sign goes with decimals only, leading zeros do not mean octal, and
// the whole text must fit: a trailing space already fails.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseInteger,
    ::testing::Values(IntegerCase{"0", 0}, IntegerCase{"-1", -1}, IntegerCase{"+42", 42},
                      IntegerCase{"2147483647", 2147483647}, IntegerCase{"-2147483648", INT32_MIN},
                      IntegerCase{"2147483648", std::nullopt}, IntegerCase{"-2147483649", std::nullopt},
                      IntegerCase{"0x10", 16}, IntegerCase{"0X1f", 31}, IntegerCase{"$FFFFFFFF", -1},
                      IntegerCase{"x7fffffff", 2147483647}, IntegerCase{"X80000000", INT32_MIN},
                      IntegerCase{"$100000000", std::nullopt}, IntegerCase{"abc", std::nullopt},
                      IntegerCase{"", std::nullopt}, IntegerCase{"true", std::nullopt},
                      IntegerCase{"1 ", std::nullopt}, IntegerCase{"0x", std::nullopt},
                      IntegerCase{"-", std::nullopt}, IntegerCase{"-$10", std::nullopt},
                      IntegerCase{"0010", 10}, IntegerCase{"99999999999999999999", std::nullopt}));

// Splits the text as line files are split, so rows may use either kind of break.
SettingsImage image(std::string_view text) { return SettingsImage::fromLines(splitLines(text)); }

struct ReadCase {
    const char* name;
    const char* file;
    bool random;
    const char* directory;
    std::int32_t playIndex;
};

class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, KeysWithDefaults)
{
    // The defaults are false, empty and -1; a row shows one of them where its key is missing or
    // its value cannot be used.
    const SettingsImage i = image(GetParam().file);
    EXPECT_EQ(i.readFlag("SETTEI", "Random", false), GetParam().random);
    EXPECT_EQ(i.readText("SETTEI", "Directory", ""), GetParam().directory);
    EXPECT_EQ(i.readInteger("SETTEI", "PlayIndex", -1), GetParam().playIndex);
}

// Names match in any case and blanks around them are dropped. Of two equal sections only the last
// is searched: its lack of PlayIndex gives -1, although the first one holds 1. "[FORM] x" is no
// header, so the Random=0 after it still belongs to SETTEI and wins. A value runs from the first
// "=" on.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsRead,
    ::testing::Values(
        ReadCase{"Empty", "", false, "", -1},
        ReadCase{"Plain", "[SETTEI]\r\nRandom=1\r\nDirectory=/m\r\nPlayIndex=3\r\n", true, "/m", 3},
        ReadCase{"OtherCase", "[settei]\nrandom=1\nDIRECTORY=/d\nplayindex=4\n", true, "/d", 4},
        ReadCase{"SpacesAroundEquals", "  [ SETTEI ]  \n  Random  =  2  \n Directory =  a b  \n", true, "a b", -1},
        ReadCase{"TwoSectionsLastCounts", "[SETTEI]\nRandom=1\nPlayIndex=1\n[SETTEI]\nRandom=0\n", false, "", -1},
        ReadCase{"TwoLinesLastCounts", "[SETTEI]\nRandom=0\nRandom=-1\n", true, "", -1},
        ReadCase{"FlagZero", "[SETTEI]\nRandom=0\n", false, "", -1},
        ReadCase{"FlagTrueIsNoInteger", "[SETTEI]\nRandom=true\n", false, "", -1},
        ReadCase{"IndexAbc", "[SETTEI]\nPlayIndex=abc\n", false, "", -1},
        ReadCase{"IndexEmpty", "[SETTEI]\nPlayIndex=\nDirectory=\n", false, "", -1},
        ReadCase{"IndexHex", "[SETTEI]\nPlayIndex=0x10\n", false, "", 16},
        ReadCase{"IndexOutOfRange", "[SETTEI]\nPlayIndex=2147483648\n", false, "", -1},
        ReadCase{"IndexPattern", "[SETTEI]\nPlayIndex=$FFFFFFFF\n", false, "", -1},
        ReadCase{"CommentsAndStrays", "Random=1\n[SETTEI]\n;Random=1\n# x\nPlayIndex=2\n", false, "", 2},
        ReadCase{"HeaderWithTrailingTextIsNoHeader", "[SETTEI]\nRandom=1\n[FORM] x\nRandom=0\n", false, "", -1},
        ReadCase{"ValueWithEquals", "[SETTEI]\nDirectory=/a=b\n", false, "/a=b", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A value with a line break would end its line there and turn the rest
// into lines, sections even, of their own: it is not written, and the key
// keeps what it held.
TEST(SettingsImage, AValueWithALineBreakIsNotWritten)
{
    // The second value would otherwise add a later FORM section, whose Top=5 would win over Top=1.
    for (const char* folder : {"/m/x\n[T]", "/m/x\r[FORM]\rTop=5", "/m/x\r\n", "\n"}) {
        SettingsImage i = image("[SETTEI]\r\nDirectory=/old\r\n[FORM]\r\nTop=1\r\n");
        i.writeText("SETTEI", "Directory", folder);
        // The empty line after each section comes from toLines; the input had none.
        EXPECT_EQ(joinLines(i.toLines()), "[SETTEI]\r\nDirectory=/old\r\n\r\n[FORM]\r\nTop=1\r\n\r\n");
        SettingsImage fresh;
        fresh.writeText("SETTEI", "Directory", folder);
        // The key was not created either, so the default comes back.
        EXPECT_EQ(fresh.readText("SETTEI", "Directory", "none"), "none");
    }
}

class SettingsFile : public PlayerFixture {};

TEST_F(SettingsFile, AFolderWithALineBreakNeverReachesTheFile)
{
    dir.write("PelmoPlayer.ini", "[SETTEI]\r\nDirectory=/old\r\n");
    // Loads /old first: the refused folder then leaves that line as it was in the file.
    player.restoreState();
    player.setLastFolder("/m/x\n[T]");
    player.saveState();
    const std::string text = readAll(player.settingsPath());
    EXPECT_EQ(text.find("[T]"), std::string::npos) << text;
    EXPECT_NE(text.find("Directory=/old\r\n"), std::string::npos) << text;
}

TEST_F(SettingsFile, FirstCloseWritesElevenLines)
{
    // The order is left, top, width, height.
    view.geometry = {193, 140, 396, 405};
    player.saveState();
    EXPECT_EQ(readAll(player.settingsPath()), readAll(kGolden + "/first_close.ini"));
    // The list file is created at close even when the list is empty.
    EXPECT_EQ(readAll(player.autoPlaylistPath()), "");
}

TEST_F(SettingsFile, CloseRewritesSevenKeysAndKeepsTheRest)
{
    dir.write("PelmoPlayer.ini", readAll(kGolden + "/hand_edited.ini"));
    player.loadSettings();
    EXPECT_FALSE(player.randomOrder()) << "the last SETTEI's last Random line";
    player.setRandomOrder(true);
    player.setLastFolder("/home/u/音楽");
    player.setPlayIndex(7);
    view.geometry = {30, -20, 600, 500};
    // Rewrites Random, Directory and PlayIndex in SETTEI, and the four window values in FORM.
    player.saveSettings();
    EXPECT_EQ(readAll(player.settingsPath()), readAll(kGolden + "/hand_edited_after_close.ini"));
}

TEST_F(SettingsFile, MissingFileChangesNothingEmptyFileGivesDefaults)
{
    view.geometry = {1, 2, 3, 4};
    player.setPlayIndex(5);
    // With no file, loading must leave the window and the index as set above.
    player.loadSettings();
    EXPECT_EQ(view.geometry, (WindowGeometry{1, 2, 3, 4}));
    EXPECT_EQ(player.playIndex(), 5);

    // A file that exists but is empty counts as settings in which each key is missing, so the
    // defaults overwrite the current values.
    dir.write("PelmoPlayer.ini", "");
    player.loadSettings();
    EXPECT_EQ(view.geometry, (WindowGeometry{193, 142, 415, 404}));
    EXPECT_EQ(player.playIndex(), -1);
    EXPECT_FALSE(player.randomOrder());
    EXPECT_EQ(player.lastFolder(), "");
}

TEST_F(SettingsFile, ValuesAreAppliedUnchecked)
{
    // The index is beyond the empty list and the window position is far off a usual screen.
    dir.write("PelmoPlayer.ini", "[SETTEI]\r\nRandom=1\r\nDirectory=/m\r\nPlayIndex=99\r\n[FORM]\r\nHeight=300\r\n"
                                 "Width=350\r\nTop=-5000\r\nLeft=9000\r\n");
    player.loadSettings();
    EXPECT_TRUE(view.randomOrder);
    EXPECT_EQ(player.lastFolder(), "/m");
    EXPECT_EQ(player.playIndex(), 99);
    EXPECT_EQ(view.geometry, (WindowGeometry{9000, -5000, 350, 300}));
}

TEST_F(SettingsFile, StartRestoresListMarksAndSelection)
{
    dir.write("PelmoPlayer.ini", "[SETTEI]\r\nPlayIndex=1\r\n");
    dir.write("PelmoPlayer.pml", "[T]a\r\n[F]b\r\n[T]c\r\n");
    player.restoreState();
    EXPECT_EQ(marks(), "AbC");
    // The restored index becomes the selection.
    EXPECT_EQ(player.playlist().selection(), 1);
    // Two of the three entries are marked as played; this is not the position.
    EXPECT_EQ(view.counter, " 2/3");
    player.saveState();
    EXPECT_EQ(readAll(player.autoPlaylistPath()), "[T]a\r\n[F]b\r\n[T]c\r\n");
}

TEST_F(SettingsFile, StartWithIndexBeyondListSelectsNothingAndKeepsIt)
{
    dir.write("PelmoPlayer.ini", "[SETTEI]\r\nPlayIndex=5\r\n");
    dir.write("PelmoPlayer.pml", "[T]a\r\n");
    player.restoreState();
    EXPECT_EQ(player.playlist().selection(), -1);
    // Only the selection is limited to the list; the index keeps the 5 from the file.
    EXPECT_EQ(player.playIndex(), 5);
}

TEST_F(SettingsFile, StartFailureSkipsTheRest)
{
    PELMO_ROOT_ONLY();
    std::filesystem::create_directory(dir.file("PelmoPlayer.pml"));
    dir.write("PelmoPlayer.ini", "[SETTEI]\r\nRandom=1\r\n");
    // The empty text stands for no error.
    EXPECT_EQ(failureOf([&] { player.restoreState(); }), "");
    EXPECT_TRUE(player.randomOrder()) << "a folder is no playlist file: nothing to load";

    // The folder must go before a file can take its name.
    std::filesystem::remove(dir.file("PelmoPlayer.pml"));
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    dir.write("PelmoPlayer.pml", "[T]a\r\n");
    ::chmod(dir.file("PelmoPlayer.pml").c_str(), 0600);
    // The file belongs to root with mode 0600, so unlike the folder above it is a list that exists
    // and cannot be read.
    EXPECT_EQ(failureInChild([&] {
                  player.restoreState();
              }, {.asNobody = true}),
              "ファイル " + dir.file("PelmoPlayer.pml") + " は開けません");
}

TEST_F(SettingsFile, CloseFailureOnSettingsWritesNoPlaylist)
{
    PELMO_ROOT_ONLY();
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    dir.write("PelmoPlayer.ini", "[SETTEI]\r\n");
    ::chmod(dir.file("PelmoPlayer.ini").c_str(), 0644);
    // Gives the save something to write, so that the missing list file below is due to the error
    // alone.
    fill("a");
    EXPECT_EQ(failureInChild([&] { player.saveState(); }, {.asNobody = true}),
              "ファイル " + player.settingsPath() + " を作成できません");
    EXPECT_FALSE(std::filesystem::exists(player.autoPlaylistPath()));
}

} // namespace
} // namespace pelmo::testing
