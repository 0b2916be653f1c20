// Fuzzes the player's commands on real files: each input is a run of
// commands (list edits, files and folders added, plays, ticks, list files
// saved and opened, lyrics edited and saved, autosaves) with closes and
// starts among them. A close and a start give back the list with its
// marks, the current entry, the random order, the last folder and the
// window's place, and a second close writes both state files byte for byte
// as the first did; an autosave writes what a close would; a saved own-format
// list opens as the same list; saved lyrics read back as shown.

#include "fuzz_support.h"

#include "base/error.h"
#include "base/paths.h"
#include "fake_media_player.h"
#include "fake_view.h"
#include "lyrics/lyrics_text.h"
#include "player/player.h"
#include "storage/file_io.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using pelmo::fuzz::require;
using pelmo::fuzz::Script;

// The files the commands use, laid out afresh for every input: media files
// (their content does not matter to the fake device), lyrics beside two of
// them, a subfolder, odd names, and a folder for list files.
struct Files {
    std::string root;
    std::string state;
    std::string media;

    explicit Files(std::string folder)
        : root(std::move(folder)), state(root + "/state"), media(root + "/media")
    {
    }

    void layOut() const
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        for (const std::string& f : {state, media, media + "/sub", media + "/empty", root + "/lists"})
            std::filesystem::create_directories(f);
        for (const char* name : {"a.mp3", "b.MP3", "c.wav", "d.mid", "e.WAV", "f.MID", "sub/g.mp3", "\xFF\xFE.mp3",
                                 "sp ace.wav", "\xC3\xBC.mid", "#hash.mp3", "[T]x.wav", "notes.doc"})
            pelmo::writeFileSafely(media + "/" + name, "x");
        pelmo::writeFileSafely(media + "/a.txt", "\x8F\x74\xFF\r\nline");  // CP932 with a kept byte
        pelmo::writeFileSafely(media + "/b.TXT", std::string_view("\xEF\xBB\xBFone\r\n\0two", 11));
        pelmo::writeFileSafely(root + "/lists/m3u.m3u", "#EXTM3U\r\n" + media + "/c.wav\r\nrelative.mp3\r\n");
    }

    // What a file chooser can give: files, missing ones, odd names.
    [[nodiscard]] std::string fileChoice(Script& script) const
    {
        static const char* const names[] = {"a.mp3", "b.MP3", "c.wav", "d.mid", "e.WAV", "f.MID", "sub/g.mp3",
                                            "\xFF\xFE.mp3", "sp ace.wav", "\xC3\xBC.mid", "#hash.mp3", "[T]x.wav",
                                            "missing.mp3", "notes.doc", "sub"};
        return media + "/" + script.pick(names);
    }
    [[nodiscard]] std::string folderChoice(Script& script) const
    {
        const std::string folders[] = {media, media + "/sub", media + "/empty", root + "/gone", media + "/a.mp3"};
        return script.pick(folders);
    }
    [[nodiscard]] std::string listChoice(Script& script) const
    {
        const std::string lists[] = {root + "/lists/one.pml", root + "/lists/two.m3u", root + "/lists/m3u.m3u",
                                     root + "/lists/none.pml", root + "/lists", media + "/a.mp3"};
        return script.pick(lists);
    }
};

// What a close stores and a start gives back.
struct Kept {
    std::vector<pelmo::Entry> entries;
    std::int32_t playIndex;
    bool randomOrder;
    std::string lastFolder;
    pelmo::WindowGeometry geometry;
    bool operator==(const Kept&) const = default;
};

// One run of the program: its device, its window and its player.
struct Run {
    pelmo::testing::FakeMediaPlayer media;
    pelmo::testing::FakeView view;
    pelmo::Player player;

    Run(const std::string& stateFolder, bool gapless, std::uint32_t seed) : player(media, view, stateFolder)
    {
        media.gapless = gapless;
        media.setEventListener([this] {
            try {
                player.mediaEvents();
            } catch (const pelmo::Error&) {
            }
        });
        player.restoreState();
        player.seedRandom(seed);
    }

    [[nodiscard]] Kept kept() const
    {
        return {player.playlist().entries(), player.playIndex(), player.randomOrder(), player.lastFolder(),
                view.geometry};
    }
    [[nodiscard]] std::string stateFiles() const
    {
        return pelmo::readFile(player.settingsPath()) + '\0' + pelmo::readFile(player.autoPlaylistPath());
    }
};

class Session {
public:
    Session(const Files& files, Script& script) : files_(files), script_(script)
    {
        gapless_ = script_.byte() % 2 == 0;
        start();
        run_->player.saveState();
    }

    // A close, then a start of a new run on the files the close wrote.
    void restart()
    {
        run_->player.prepareQuit();
        run_->player.saveState();
        const Kept before = run_->kept();
        const std::string written = run_->stateFiles();
        start();
        require(run_->kept() == before);
        run_->player.saveState();
        require(run_->stateFiles() == written);
    }

    void step()
    {
        pelmo::Player& player = run_->player;
        pelmo::testing::FakeView& view = run_->view;
        const std::uint8_t command = script_.byte();
        try {
            switch (command % 28) {
            case 0: player.moveUp(); break;
            case 1: player.moveDown(); break;
            case 2: player.deleteSelected(); break;
            case 3:
                if (script_.byte() % 2 == 0)
                    player.clearList();
                break;
            case 4: player.unmarkAll(); break;
            case 5: player.removeMissing(); break;
            case 6: player.previous(); break;
            case 7: player.next(); break;
            case 8: player.toggleRandomOrder(); break;
            case 9:
                if (script_.byte() % 4 != 0)
                    player.addFile(files_.fileChoice(script_));
                break;
            case 10:
                if (script_.byte() % 4 != 0)
                    player.addFolder(files_.folderChoice(script_));
                break;
            case 11: player.addFileByPath(files_.fileChoice(script_)); break;
            case 12: select(script_.byte()); break;
            case 13: toggleMark(script_.byte()); break;
            case 14:
                select(script_.byte());
                player.playDoubleClicked();
                break;
            case 15: player.play(); break;
            case 16: player.stop(); break;
            case 17: player.pause(); break;
            case 18: player.seekTo(script_.word() * 10); break;
            case 19: tick(1 + script_.byte() % 8); break;
            case 20: tick(361); break;  // a whole track
            case 21:
                if (script_.byte() % 4 != 0)
                    player.openList(files_.listChoice(script_));
                break;
            case 22:
                if (script_.byte() % 4 != 0)
                    player.saveList(files_.listChoice(script_));
                break;
            case 23: player.fileDropped(files_.listChoice(script_)); break;
            case 24: ownListRoundTrip(); break;
            case 25: lyrics(); break;
            case 26: autosave(); break;
            case 27: restart(); break;
            }
            // As the session does after every step (a restart makes a new player).
            run_->player.queueNext();
        } catch (const pelmo::Error&) {
            // Shown in a box; the run goes on.
        }
    }

private:
    void start()
    {
        run_.reset();
        run_ = std::make_unique<Run>(files_.state, gapless_, script_.word());
    }

    void select(std::uint8_t choice)
    {
        pelmo::Playlist& list = run_->player.playlist();
        list.select(static_cast<int>(choice % (list.count() + 1)) - 1);
    }

    void toggleMark(std::uint8_t choice)
    {
        pelmo::Playlist& list = run_->player.playlist();
        if (list.count() == 0)
            return;
        const int row = choice % list.count();
        list.setPlayed(row, !list.played(row));
        run_->player.markToggledByUser();
    }

    void tick(int ticks)
    {
        // Each tick as the timer runs it: a failure is shown, the ticks go on.
        for (int i = 0; i < ticks; ++i) {
            try {
                run_->media.advance(500);
                run_->player.tick();
            } catch (const pelmo::Error&) {
            }
        }
    }

    void ownListRoundTrip()
    {
        pelmo::Player& player = run_->player;
        const std::string path = files_.root + "/lists/round.pml";
        const std::vector<pelmo::Entry> entries = player.playlist().entries();
        player.savePlaylist(path, pelmo::PlaylistFormat::Own);
        player.loadPlaylist(path, pelmo::PlaylistFormat::Own);
        require(player.playlist().entries() == entries);
    }

    // Types into the lyrics, or saves them: saved lyrics read back as shown.
    void lyrics()
    {
        pelmo::Player& player = run_->player;
        pelmo::testing::FakeView& view = run_->view;
        static const char* const typed[] = {"m", "é", "行", "\n", "🎵", "〜", "¥"};
        switch (script_.byte() % 4) {
        case 0:
            view.lyrics += script_.pick(typed);
            player.lyricsEdited();
            break;
        case 1: player.toggleLyricsLock(); break;
        default: {
            const std::string shown = view.lyrics;
            player.saveLyrics();
            if (pelmo::fileExists(player.lyricsFile()))
                require(pelmo::decodeLyrics(pelmo::readFile(player.lyricsFile())).text == shown);
        }
        }
    }

    // The autosave writes every change: a close after it changes no byte.
    void autosave()
    {
        run_->player.saveChangedState();
        const std::string autosaved = run_->stateFiles();
        run_->player.saveState();
        require(run_->stateFiles() == autosaved);
    }

    const Files& files_;
    Script& script_;
    bool gapless_ = false;
    std::unique_ptr<Run> run_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Files files(pelmo::fuzz::scratchFolder() + "/commands");
    files.layOut();
    Script script(std::string_view(reinterpret_cast<const char*>(data), size));
    Session session(files, script);
    while (!script.done())
        session.step();
    session.restart();
    return 0;
}
