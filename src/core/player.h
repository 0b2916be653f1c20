#pragma once
// The player's state and every command on it, free of any toolkit: the main
// window forwards the user's actions here and shows what the View is told.
// Commands throw Error; the window's handler boundary shows the error box.
//
// The implementation is cut by area: playlist/editing.cpp,
// playlist/track_selection.cpp, playlist/adding.cpp, playback/playback.cpp,
// lyrics/lyrics.cpp, storage/state_files.cpp.

#include "core/view.h"
#include "lyrics/lyrics_text.h"
#include "playback/media_player.h"
#include "playlist/playlist.h"
#include "storage/playlist_file.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>

namespace pelmo {

class Player {
public:
    // The seek bar's range and position, both in milliseconds.
    struct SeekBar {
        std::int32_t max = 100;
        std::int32_t position = 0;
    };

    Player(MediaPlayer& media, View& view, std::string programFolder);

    // State, for the window and for tests.
    [[nodiscard]] Playlist& playlist() { return playlist_; }
    [[nodiscard]] const Playlist& playlist() const { return playlist_; }
    [[nodiscard]] std::int32_t playIndex() const { return playIndex_; }
    void setPlayIndex(std::int32_t index) { playIndex_ = index; }
    [[nodiscard]] bool randomOrder() const { return randomOrder_; }
    [[nodiscard]] bool lyricsLock() const { return lyricsLock_; }
    [[nodiscard]] const std::string& lyricsFile() const { return lyricsFile_; }
    [[nodiscard]] const std::string& lastFolder() const { return lastFolder_; }
    void setLastFolder(std::string folder) { lastFolder_ = std::move(folder); }
    [[nodiscard]] std::string settingsPath() const;
    [[nodiscard]] std::string autoPlaylistPath() const;
    void seedRandom(std::uint32_t seed) { rng_.seed(seed); }

    // Playlist editing.
    void UpdatePlayedCount();
    void moveUp();
    void moveDown();
    void deleteSelected();
    void clearList();
    void unmarkAll();
    void removeMissing();
    void markToggledByUser() { UpdatePlayedCount(); }

    // Track selection and auto-advance.
    void previous();
    void next();
    void toggleRandomOrder();
    void setRandomOrder(bool on);
    void autoAdvance();
    // Picks a random unmarked entry, or none when every entry is marked.
    [[nodiscard]] std::optional<int> randomChoice();

    // Adding tracks.
    void addFile();
    void addFolder();

    // Playback.
    void PlayEntry();
    void playDoubleClicked();
    void play();
    void stop();
    void pause();
    // A scroll notification of the seek bar, before the bar moves.
    void seekBarScrolled();
    // The bar has moved after a user action.
    void seekBarMoved(std::int32_t position) { seek_.position = position; }
    // Timer1: the display step, then the auto-advance.
    void tick();

    // Lyrics.
    void saveLyrics();
    void toggleLyricsLock();
    void setLyricsLock(bool on);
    void lyricsEdited() { setLyricsLock(true); }

    // Playlist files.
    void LoadPlaylist(const std::string& path, PlaylistFormat format);
    void SavePlaylist(const std::string& path, PlaylistFormat format) const;
    void openList();
    void saveList();
    void fileDropped(const std::string& path);

    // Settings and the life of the window.
    void LoadSettings();
    void SaveSettings() const;
    void FormCreate();
    void FormClose();
    // Quit's first steps: the device is closed and the caption reset.
    void prepareQuit();

private:
    void setSeekBar(std::int32_t max, std::int32_t position);
    // Plays the random choice, if there is one.
    void playRandomChoice();
    void lyricsStep(const std::string& path);
    void showElapsed(std::int32_t ms);

    MediaPlayer& media_;
    View& view_;
    std::string programFolder_;

    Playlist playlist_;
    std::int32_t playIndex_ = -1;
    SeekBar seek_;
    bool randomOrder_ = false;
    std::mt19937 rng_;

    bool lyricsLock_ = false;
    std::string lyricsFile_;
    TextEncoding lyricsEncoding_ = TextEncoding::Utf8;

    std::string lastFolder_;
};

} // namespace pelmo
