// The state files beyond a plain start and close: only what changed is
// written, what start-up could not read is never written, and nothing that
// is not a regular file holds the player up.

#include "player_fixture.h"

#include "storage/file_io.h"

#include <chrono>
#include <fstream>
#include <sys/stat.h>

namespace pelmo::testing {
namespace {

class StateFiles : public PlayerFixture {
protected:
    std::string read(const std::string& path) { return readFile(path); }
    void makeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); }
};

TEST_F(StateFiles, OnlyChangedFilesAreWritten)
{
    dir.write("PelmoPlayer.pml", "[F]/m/a.mp3\r\n[F]/m/b.mp3\r\n");
    player.restoreState();
    dir.write("PelmoPlayer.ini", "sentinel");
    dir.write("PelmoPlayer.pml", "sentinel");
    player.saveChangedState();
    EXPECT_EQ(read(player.settingsPath()), "sentinel") << "nothing changed";
    EXPECT_EQ(read(player.autoPlaylistPath()), "sentinel");

    player.playlist().setPlayed(1, true);
    const std::uint64_t before = player.stateVersion();
    player.saveChangedState();
    EXPECT_EQ(read(player.autoPlaylistPath()), "[F]/m/a.mp3\r\n[T]/m/b.mp3\r\n") << "a mark changed the list";
    EXPECT_EQ(read(player.settingsPath()), "sentinel") << "the settings did not change";

    player.setRandomOrder(true);
    EXPECT_NE(player.stateVersion(), before);
    dir.write("PelmoPlayer.pml", "sentinel");
    player.saveChangedState();
    EXPECT_NE(read(player.settingsPath()).find("Random=1\r\n"), std::string::npos);
    EXPECT_EQ(read(player.autoPlaylistPath()), "sentinel");
}

TEST_F(StateFiles, EveryKindOfChangeMovesTheVersion)
{
    fill("ab");
    std::uint64_t last = player.stateVersion();
    const auto changed = [&] {
        const std::uint64_t now = player.stateVersion();
        const bool moved = now != last;
        last = now;
        return moved;
    };
    player.playlist().setPlayed(0, true);
    EXPECT_TRUE(changed()) << "a mark";
    player.playlist().add("/c.mp3");
    EXPECT_TRUE(changed()) << "an entry";
    player.setPlayIndex(1);
    EXPECT_TRUE(changed()) << "the current entry";
    player.setRandomOrder(true);
    EXPECT_TRUE(changed()) << "the random flag";
    player.setLastFolder("/music");
    EXPECT_TRUE(changed()) << "the last folder";
    player.playlist().select(0);
    EXPECT_FALSE(changed()) << "the selection is not stored";
}

TEST_F(StateFiles, AFileStartUpCouldNotReadIsNeverWritten)
{
    makeFifo(player.settingsPath());
    dir.write("PelmoPlayer.pml", "[T]/m/a.mp3\r\n");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { player.restoreState(); }),
              "ファイル " + player.settingsPath() + " は開けません");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "a FIFO does not block";
    EXPECT_EQ(failureOf([&] { player.saveState(); }), "");
    EXPECT_EQ(failureOf([&] { player.saveChangedState(); }), "");
    EXPECT_EQ(read(player.autoPlaylistPath()), "[T]/m/a.mp3\r\n") << "the list start-up never read is kept";
    struct stat st {};
    ASSERT_EQ(::stat(player.settingsPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(StateFiles, NothingThatIsNotARegularFileHoldsThePlayerUp)
{
    // A FIFO as the list file at start, and as a lyrics file when its MP3
    // starts; a FIFO and a device as targets of a save.
    makeFifo(player.autoPlaylistPath());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(failureOf([&] { player.restoreState(); }),
              "ファイル " + player.autoPlaylistPath() + " は開けません");

    const std::string song = dir.write("song.mp3", "x");
    makeFifo(dir.file("song.txt"));
    fill("a");
    player.playlist().add(song);
    player.setPlayIndex(1);
    EXPECT_EQ(failureOf([&] { player.playEntry(); }), "ファイル " + dir.file("song.txt") + " は開けません");

    const std::string fifo = dir.file("list.pml");
    makeFifo(fifo);
    EXPECT_EQ(failureOf([&] { player.savePlaylist(fifo, PlaylistFormat::Own); }),
              "ファイル " + fifo + " を作成できません");
    EXPECT_EQ(failureOf([&] { player.savePlaylist("/dev/null", PlaylistFormat::M3u); }),
              "ファイル /dev/null を作成できません");
    EXPECT_EQ(failureOf([&] { player.loadPlaylist("/dev/zero", PlaylistFormat::Own); }),
              "ファイル /dev/zero は開けません");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

} // namespace
} // namespace pelmo::testing
