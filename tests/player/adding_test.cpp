/*
 * Checks what reaches the playlist when a folder or a single file is added, and what the player
 * keeps to itself when the add is refused. The fixture lays out a real folder of media files and
 * near misses; the tests add it through the player and compare the entries with a hand-written
 * expectation. Entry order, selection, counter and last folder are checked along with the paths,
 * since an add can touch them too.
 */
#include "player_fixture.h"

#include "storage/folder_listing.h"

#include <filesystem>
#include <algorithm>

namespace pelmo::testing {
namespace {

class Adding : public PlayerFixture {
protected:
    std::string music;

    void SetUp() override
    {
        music = dir.file("music");
        std::filesystem::create_directory(music);
        // Near misses sit among the accepted names: c.Mp3 has mixed case, d.wave and e.midi have
        // longer extensions, and i.mp3.txt has the right one in the wrong place. The dot files
        // count as media, even .mp3, which is nothing but an extension.
        for (const char* name : {"a.mp3", "b.MP3", "c.Mp3", "d.wave", "e.midi", "f.wav", "g.mid", "h.txt",
                                 "i.mp3.txt", ".mp3", ".hidden.WAV", "j.MID", "k.WAV"})
            dir.write("music/" + std::string(name), "x");
        // The bytes ff fe cannot occur in UTF-8, so the path must pass through as raw bytes.
        dir.write("music/\xff\xfe-latin1.mp3", "x");
        std::filesystem::create_directory(music + "/s");
        // x.mp3 is missing from expectedFiles(): a folder is added without its subfolders.
        dir.write("music/s/x.mp3", "x");
        // A folder, and below it a link to one, with a media name: the extension alone does not
        // make an entry.
        std::filesystem::create_directory(music + "/folder.mp3");
        std::filesystem::create_directory_symlink(music + "/s", music + "/link.mp3");
    }

    // The media files of the folder, by name, letter case ignored.
    std::vector<std::string> expectedFiles() const
    {
        // Written out by hand rather than sorted with listedBefore, so a wrong order cannot
        // confirm itself.
        std::vector<std::string> out;
        for (const char* name : {".hidden.WAV", ".mp3", "a.mp3", "b.MP3", "f.wav", "g.mid", "j.MID", "k.WAV",
                                 "\xff\xfe-latin1.mp3"})
            out.push_back(music + "/" + name);
        return out;
    }

    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const Entry& e : player.playlist().entries())
            out.push_back(e.path);
        return out;
    }
};

TEST(FolderOrder, ByNameLetterCaseIgnored)
{
    const std::vector<std::string> sorted = [] {
        std::vector<std::string> names{"10.mp3", "B.mp3", "02.mp3", "a.mp3", "A.mp3", "_x.mp3", "\xc3\xa9.mp3",
                                       "z.mp3", "01.mp3", "1.mp3", "a.MP3", "Zz.mp3"};
        std::sort(names.begin(), names.end(), listedBefore);
        return names;
    }();
    // Names compare as text, not as numbers: 02 comes before 1, and 1.mp3 before 10.mp3 because
    // the dot sorts below 0. Case is folded upwards, which puts the underscore after Z; folded
    // downwards it would come before a. Names equal but for case fall back to byte order: A.mp3,
    // a.MP3, a.mp3.
    EXPECT_EQ(sorted, (std::vector<std::string>{"01.mp3", "02.mp3", "1.mp3", "10.mp3", "A.mp3", "a.MP3", "a.mp3",
                                                "B.mp3", "z.mp3", "Zz.mp3", "_x.mp3", "\xc3\xa9.mp3"}));
}

TEST_F(Adding, AFolderOfAnAlbumIsAddedInTrackOrder)
{
    // On ext4 readdir gives these in hash order.
    const std::string album = dir.file("album");
    std::filesystem::create_directory(album);
    std::vector<std::string> expected;
    for (int n = 1; n <= 12; ++n) {
        // The leading zero makes text order the track order: 09.mp3 comes before 10.mp3, where
        // 9.mp3 would come after it.
        const std::string name = (n < 10 ? "0" : "") + std::to_string(n) + ".mp3";
        dir.write("album/" + name, "x");
        expected.push_back(album + "/" + name);
    }
    player.addFolderByPath(album);
    EXPECT_EQ(paths(), expected);
}

TEST_F(Adding, FolderAddsExactlyTheSixExtensionsInListingOrder)
{
    player.addFolder(music);
    EXPECT_EQ(paths(), expectedFiles());
    EXPECT_EQ(player.playlist().playedCount(), 0);
    EXPECT_EQ(view.counter, " 0/" + std::to_string(expectedFiles().size()));
    EXPECT_EQ(player.lastFolder(), music);
    EXPECT_EQ(player.playlist().selection(), 0) << "no current entry: the first line is selected";
    EXPECT_TRUE(media.opened.empty()) << "nothing plays";
}

TEST_F(Adding, SameFolderTwiceAddsItsFilesTwice)
{
    // Nothing is merged: nine files added twice make eighteen entries, the second block after the
    // first.
    player.addFolder(music);
    player.addFolder(music);
    std::vector<std::string> twice = expectedFiles();
    const std::vector<std::string> once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(paths(), twice);
    EXPECT_EQ(player.lastFolder(), music) << "the next dialog opens there";
}

TEST_F(Adding, FolderWithCurrentEntryKeepsSelection)
{
    fill("xy");
    player.playlist().select(1);
    player.setPlayIndex(0);
    player.addFolder(music);
    EXPECT_EQ(player.playlist().selection(), 1);
}

TEST_F(Adding, FolderWithoutMediaStillRefreshesAndSelects)
{
    fill("x");
    const std::string empty = dir.file("empty");
    std::filesystem::create_directory(empty);
    player.addFolder(empty);
    EXPECT_EQ(player.playlist().count(), 1);
    // A folder that lists but holds no media is a successful add: the counter is refreshed and the
    // first line selected.
    EXPECT_EQ(view.counter, " 0/1");
    EXPECT_EQ(player.playlist().selection(), 0);
}

TEST_F(Adding, UnlistableFolderChangesNothingButLastFolder)
{
    fill("x");
    player.addFolder(dir.file("gone"));
    EXPECT_EQ(player.playlist().count(), 1);
    // " /" is the counter before anything has refreshed it. The failed listing ends the add before
    // counter and selection, but after the folder was remembered.
    EXPECT_EQ(view.counter, " /");
    EXPECT_EQ(player.playlist().selection(), -1);
    EXPECT_EQ(player.lastFolder(), dir.file("gone"));
}

TEST_F(Adding, RootFolderGivesDoubledSlash)
{
    const FolderListing listing = listMediaFiles("/");
    EXPECT_TRUE(listing.listed);
    // Paths are folder, slash and name joined as they are, so "/" yields "//name". The rfind from
    // position 0 is a starts-with test.
    for (const Entry& f : listing.files.entries())
        EXPECT_EQ(f.path.rfind("//", 0), 0U) << f.path;
}

TEST_F(Adding, OneFileAppendsUnfilteredWithoutTouchingSelection)
{
    fill("x");
    player.playlist().select(0);
    player.setPlayIndex(0);
    // Neither the extension nor the file's existence is asked about: this path is never created
    // here.
    player.addFile("/any/file.Txt");
    EXPECT_EQ(paths(), (std::vector<std::string>{"x", "/any/file.Txt"}));
    EXPECT_FALSE(player.playlist().played(1));
    EXPECT_EQ(view.counter, " 0/2");
    EXPECT_EQ(player.playlist().selection(), 0);
    EXPECT_EQ(player.playIndex(), 0);
}

TEST_F(Adding, NamesALineCannotHoldAreNotAdded)
{
    dir.write("music/two\nlines.mp3", "x");
    dir.write("music/carriage\rreturn.wav", "x");
    player.addFolder(music);
    for (const std::string& path : paths())
        EXPECT_EQ(path.find_first_of("\r\n"), std::string::npos) << path;
    const int count = player.playlist().count();

    // In a folder such a name is skipped silently; asked for by itself, it is an error that names
    // the file.
    EXPECT_EQ(failureOf([&] { player.addFile(music + "/two\nlines.mp3"); }), "ファイル " + music + "/two\nlines.mp3 は開けません");
    EXPECT_EQ(player.playlist().count(), count) << "nothing else changes";
}

// A folder whose name holds a line break would make every entry's line
// two lines (one a played "[T]" entry) and the settings' folder line a new
// section: it is refused as such a file is, and nothing is stored.
TEST_F(Adding, AFolderNameALineCannotHoldIsRefused)
{
    for (const char* name : {"x\n[T]", "x\r[FORM]", "x\r\n"}) {
        const std::string folder = music + "/" + name;
        std::filesystem::create_directory(folder);
        // The folder really exists and holds a media file, so the refusal can come from nothing
        // but its name.
        dir.write("music/" + std::string(name) + "/y.wav", "x");
        // A known value shows that the refusal comes before the folder is remembered, unlike for a
        // folder that cannot be listed.
        player.setLastFolder("/before");
        EXPECT_EQ(failureOf([&] { player.addFolder(folder); }), "ファイル " + folder + " は開けません");
        EXPECT_EQ(player.playlist().count(), 0);
        EXPECT_EQ(player.lastFolder(), "/before");
    }
    player.saveState();
    const std::string settings = readAll(player.settingsPath());
    EXPECT_NE(settings.find("Directory=/before\r\n"), std::string::npos) << settings;
    EXPECT_EQ(readAll(player.autoPlaylistPath()), "");
}

TEST(MediaExtension, ExactlySix)
{
    for (const char* ext : {".mp3", ".MP3", ".mid", ".MID", ".wav", ".WAV"})
        EXPECT_TRUE(isMediaExtension(ext)) << ext;
    // The match is on the whole string, dot included: mixed case, a missing dot or a trailing
    // space fails it.
    for (const char* ext : {".Mp3", ".wave", ".midi", ".WAVE", "", ".mp", "mp3", ".mp3 "})
        EXPECT_FALSE(isMediaExtension(ext)) << ext;
}

} // namespace
} // namespace pelmo::testing
