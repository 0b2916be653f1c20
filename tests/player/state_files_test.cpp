// The state files beyond a plain start and close: only what changed is
// written, what start-up could not read is never lost nor overwritten, the
// state files are only ever replaced whole, and nothing that is not a
// regular file holds the player up.

#include "as_nobody.h"
#include "blocking_alarm.h"
#include "player_fixture.h"
#include "root_only.h"

#include "storage/file_io.h"

#include <filesystem>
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

// Settings that start-up could not read (the list after them is not read
// either): the close fails with the read error, as any failed close does,
// and writes nothing, until the file is mended; the autosave never writes
// them. A list file the session never read nor changed is left alone.
TEST_F(StateFiles, AFileStartUpCouldNotReadFailsTheCloseUntilItIsMended)
{
    makeFifo(player.settingsPath());
    dir.write("PelmoPlayer.pml", "[T]/m/a.mp3\r\n");
    {
        const BlockingAlarm alarm; // a FIFO does not block
        EXPECT_EQ(failureOf([&] { player.restoreState(); }), "ファイル " + player.settingsPath() + " は開けません");
    }
    player.setRandomOrder(true);
    for (int close = 0; close < 2; ++close)
        EXPECT_EQ(failureOf([&] { player.saveState(); }), "ファイル " + player.settingsPath() + " は開けません")
            << "every close fails again";
    EXPECT_EQ(failureOf([&] { player.saveChangedState(); }), "");
    EXPECT_EQ(read(player.autoPlaylistPath()), "[T]/m/a.mp3\r\n") << "the list start-up never read is kept";
    struct stat st {};
    ASSERT_EQ(::stat(player.settingsPath().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    // The user moves the broken file away: the session's settings are written.
    std::filesystem::remove(player.settingsPath());
    EXPECT_EQ(failureOf([&] { player.saveState(); }), "");
    EXPECT_NE(read(player.settingsPath()).find("Random=1\r\n"), std::string::npos);
    EXPECT_EQ(read(player.autoPlaylistPath()), "[T]/m/a.mp3\r\n")
        << "not replaced by the empty list the session started with";
}

// The list file unreadable at start (here write-only, mode 0200): the
// session's work is not dropped and the stored list is not replaced. Once
// the user has made the file readable again, the close writes the session's
// list.
TEST_F(StateFiles, AListStartUpCouldNotReadIsNeitherLostNorOverwritten)
{
    PELMO_ROOT_ONLY();
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const std::string stored = "[T]/m/stored.mp3\r\n";
    const std::string list = dir.write("PelmoPlayer.pml", stored);
    ::chmod(list.c_str(), 0200);
    ASSERT_EQ(::chown(list.c_str(), 65534, 65534), 0);
    const std::string failure = failureInChild(
        [&] {
            const auto expect = [](bool ok, const char* what) {
                if (!ok)
                    throw Error(what);
            };
            try {
                player.restoreState();
                throw Error("the start read a list it cannot read");
            } catch (const Error&) {
            }
            player.playlist().add("/m/added in this session.mp3");
            std::string closeFailure;
            try {
                player.saveState();
            } catch (const Error& e) {
                closeFailure = e.what();
            }
            expect(closeFailure == "ファイル " + list + " は開けません", "the close did not fail with the read error");
            expect(::chmod(list.c_str(), 0600) == 0, "chmod");
            expect(readFile(list) == "[T]/m/stored.mp3\r\n", "the stored list was changed");
            expect(player.playlist().count() == 1, "the session's list was dropped");
            player.saveState();
            expect(readFile(list) == "[F]/m/added in this session.mp3\r\n", "the mended file holds the session's list");
        },
        {.asNobody = true});
    EXPECT_EQ(failure, "");
}

// The state folder cannot take a temporary file but the state files in it
// are writable: they are never truncated and rewritten in place. The close
// and the autosave fail and leave them as they were; a list the user saves
// in such a folder is still written.
TEST_F(StateFiles, AStateFolderThatCannotTakeATemporaryFileFailsTheSaveAndKeepsTheFiles)
{
    PELMO_ROOT_ONLY();
    const std::string settings = dir.write("PelmoPlayer.ini", "[SETTEI]\r\nRandom=0\r\n");
    const std::string list = dir.write("PelmoPlayer.pml", "[T]/m/a.mp3\r\n[F]/m/b.mp3\r\n");
    const std::string mine = dir.write("mine.pml", "old");
    player.restoreState();
    player.setRandomOrder(true);
    player.playlist().add("/m/c.mp3");
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all | std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
    for (const std::string& file : {settings, list, mine})
        ::chmod(file.c_str(), 0666);

    EXPECT_EQ(failureInChild([&] { player.saveState(); }, {.asNobody = true}),
              "ファイル " + settings + " を作成できません");
    EXPECT_EQ(failureInChild(
                  [&] {
                      std::string failures;
                      for (const Player::FileWrite& write : player.takeChangedState()) {
                          try {
                              write.write();
                          } catch (const Error& e) {
                              failures += std::string(e.what()) + ";";
                          }
                      }
                      throw Error(failures);
                  },
                  {.asNobody = true}),
              "ファイル " + settings + " を作成できません;ファイル " + list + " を作成できません;");
    EXPECT_EQ(read(settings), "[SETTEI]\r\nRandom=0\r\n");
    EXPECT_EQ(read(list), "[T]/m/a.mp3\r\n[F]/m/b.mp3\r\n");

    EXPECT_EQ(failureInChild([&] { player.savePlaylist(mine, PlaylistFormat::Own); }, {.asNobody = true}), "");
    EXPECT_EQ(read(mine), "[T]/m/a.mp3\r\n[F]/m/b.mp3\r\n[F]/m/c.mp3\r\n");
}

TEST_F(StateFiles, NothingThatIsNotARegularFileHoldsThePlayerUp)
{
    // A FIFO as the list file at start, and as a lyrics file when its MP3
    // starts; a FIFO and a device as targets of a save.
    makeFifo(player.autoPlaylistPath());
    const BlockingAlarm alarm;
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
}

} // namespace
} // namespace pelmo::testing
