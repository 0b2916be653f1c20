#pragma once
// The player's state and every command on it, free of any toolkit: the main
// window forwards the user's actions here and shows what the View is told.
// Commands throw Error; the window's command boundary shows the error box.
//
// No command asks the user anything: what a question or a file dialog
// answers arrives as a command of its own (clearList() after the clear
// question, addFile() with the file chosen in its dialog).
//
// The commands are defined one file per area: editing.cpp, track_selection.cpp,
// adding.cpp, playback.cpp, remote.cpp, lyrics.cpp, state_files.cpp.

#include "base/paths.h"
#include "lyrics/lyrics_text.h"
#include "media/media_player.h"
#include "player/view.h"
#include "playlist/next_entry.h"
#include "playlist/playlist.h"
#include "storage/playlist_file.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pelmo {

class Player {
public:
    // Mirrors the window's seek bar, in milliseconds: the range the last
    // opened track set and the position the program or the user last gave
    // it. A seek goes to this position as it was before the bar moved.
    struct SeekRange {
        std::int32_t max = 100;
        std::int32_t position = 0;
    };

    // `stateFolder` holds the two state files.
    Player(MediaPlayer& media, View& view, std::string stateFolder);

    // Work that grows with the list (reading a list file and testing its
    // lines, the existence tests of remove missing) comes in two parts: the
    // work reads nothing of the player and may run on another thread; the
    // step it gives back changes the player in one go, on the player's
    // thread. `mayAsk` is false when nobody is left to answer a question
    // (a close, the end of the session): the step then takes the answer
    // that keeps what the user has.
    using Step = std::function<void(bool mayAsk)>;
    using Work = std::function<Step()>;
    // Runs `work` and then its step; `size` is how much it grows with (about
    // one unit per entry). Without a runner both run at once, inside the
    // command. A runner that runs them later keeps every other command back
    // until the step has run, so the result is the same.
    using WorkRunner = std::function<void(Work work, std::size_t size)>;
    void setWorkRunner(WorkRunner runner) { workRunner_ = std::move(runner); }

    [[nodiscard]] Playlist& playlist() { return playlist_; }
    [[nodiscard]] const Playlist& playlist() const { return playlist_; }
    // The current entry. It may stand outside the list (a stored index beyond
    // a shorter list, or -1): commands that read the entry there throw the
    // list index error; the auto-advance starts again from the top.
    [[nodiscard]] std::int32_t playIndex() const { return playIndex_; }
    void setPlayIndex(std::int32_t index) { playIndex_ = index; }
    [[nodiscard]] bool randomOrder() const { return randomOrder_; }
    [[nodiscard]] bool lyricsLock() const { return lyricsLock_; }
    [[nodiscard]] const std::string& lyricsFile() const { return lyricsFile_; }
    [[nodiscard]] const std::string& lastFolder() const { return lastFolder_; }
    void setLastFolder(std::string folder) { lastFolder_ = std::move(folder); }
    // The folder a relative entry is taken against: the folder of the file
    // last chosen in a file dialog, as on a desktop whose dialogs change the
    // working folder. Empty: the process's working folder, which the program
    // never changes. Kept here rather than in the process, so that no other
    // thread sees it move; the device is handed the entry taken against it.
    [[nodiscard]] const std::string& currentFolder() const { return currentFolder_; }
    void setCurrentFolder(std::string folder) { currentFolder_ = std::move(folder); }
    // A playlist path as the file system must be asked about it now.
    [[nodiscard]] std::string resolvedPath(std::string_view path) const { return resolvedAgainst(currentFolder_, path); }
    [[nodiscard]] std::string settingsPath() const;
    [[nodiscard]] std::string autoPlaylistPath() const;
    void seedRandom(std::uint32_t seed) { rng_.seed(seed); }

    // Editing the list.
    void showPlayedCount();
    void moveUp();
    void moveDown();
    void deleteSelected();
    // Clears the list; the window asks first.
    void clearList();
    void unmarkAll();
    void removeMissing();
    void markToggledByUser() { showPlayedCount(); }

    // Choosing the track: previous, next, random order, the auto-advance.
    void previous();
    void next();
    void toggleRandomOrder();
    void setRandomOrder(bool on);
    void autoAdvance();
    // Picks a random unmarked entry, or none when every entry is marked.
    [[nodiscard]] std::optional<int> randomChoice();
    // What the one rule of what comes next chooses from `current`.
    [[nodiscard]] NextChoice choose(std::int32_t current, NextRule rule);

    // Adding what the add-file and add-folder dialogs chose; the dialog's
    // folder is the current one after a file (see dialogChose()), and the
    // one the add-folder dialog opens at after a folder.
    void addFile(const std::string& chosen);
    void addFolder(const std::string& chosen);
    // Appends one file named by the user elsewhere (a command line): as the
    // add-file command does, but a name that is not a readable file fails.
    void addFileByPath(const std::string& path);
    // Appends a folder's media files named by the user elsewhere: as the
    // add-folder command does once its dialog is confirmed (the dialog's
    // folder stays as it was), but a folder that cannot be listed fails.
    void addFolderByPath(const std::string& path);

    // Playback. playEntry() plays the current entry, in this order: caption
    // and title, open (a failure stops here, nothing marked), total time, bar
    // and elapsed time reset, the mark and the counter, play, the selection,
    // then the lyrics beside an MP3. What follows the open comes when the
    // device says the open is done (mediaEvents()), at once when it opened
    // at once. Commands given meanwhile reach the device in order after the
    // open, as if it had been done: the tick alone waits for it.
    void playEntry();
    [[nodiscard]] bool opening() const { return media_.opening(); }
    // Acts on what the device tells: an open done or failed, the end of a
    // track, the follower heard, the sound output lost.
    void mediaEvents();
    // Gapless: names to the device the entry the end of the playing track
    // would start now, or none; the device follows the track with it
    // without a pause. To be called after every change; cheap when nothing
    // changed.
    void queueNext();
    void playDoubleClicked();
    void play();
    void stop();
    void pause();
    // The user scrolled the seek bar; called before the bar moves.
    void seekBarScrolled();
    // The bar has moved for a user action.
    void seekBarMoved(std::int32_t position) { seek_.position = position; }
    // Seeks as a move of the seek bar to `ms` does: a paused track stays
    // paused, any other plays from there.
    void seekTo(std::int32_t ms);
    // The timer's step: elapsed time and bar while playing, then the auto-advance.
    void tick();

    // What plays, for remote controls: the open file ("" when none), its
    // state, length (0 for a file that failed to open, while the window
    // still shows the track before it) and position in milliseconds.
    [[nodiscard]] const std::string& currentFile() const { return media_.fileName(); }
    [[nodiscard]] Mode playbackMode() const { return media_.mode(); }
    [[nodiscard]] std::int32_t trackLength() const { return openFailed_ ? 0 : seek_.max; }
    [[nodiscard]] std::int32_t trackPosition() const { return media_.position(); }
    [[nodiscard]] TrackTags trackTags() const { return media_.tags(); }
    // The sound stream's volume (1.0 full); a volume set is kept within 0 to 1.
    [[nodiscard]] double volume() const { return media_.volume(); }
    void setVolume(double volume) { media_.setVolume(std::clamp(volume, 0.0, 1.0)); }
    // Goes up at every seek, whoever asked for it.
    [[nodiscard]] std::uint64_t seekCount() const { return seeks_; }

    // Play as remote controls and media keys mean it (remote.cpp): a paused track
    // resumes and a playing one plays on; otherwise what the play button
    // starts, and when nothing is selected and nothing is open, the entry
    // the automatic run would start from the current one.
    void playRemote();
    // Next and Previous as remote controls mean them: while a track plays
    // (or opens), the commands; otherwise the current entry and the
    // selection move where the command would start, nothing plays and
    // nothing is marked, and the next playRemote() starts that entry.
    void nextRemote();
    void previousRemote();
    // Pause only pauses; play-pause pauses a playing track and is
    // playRemote() otherwise.
    void pauseRemote();
    void playPauseRemote();
    // A seek by `offsetMs` from the position now: past the end it is
    // next(), before the start the start; nothing when nothing can seek.
    void seekByRemote(std::int64_t offsetMs);
    // Starts the entry the automatic run would start from the current one
    // (the top when there is none; in random order a random unmarked
    // entry); nothing when none is left.
    void startFromCurrent();
    // Whether a command could change anything now: playRemote(), next(),
    // previous(), pause, a seek.
    [[nodiscard]] bool canPlay() const;
    [[nodiscard]] bool canGoNext() const;
    [[nodiscard]] bool canGoPrevious() const;
    [[nodiscard]] bool canPause() const;
    [[nodiscard]] bool canSeek() const;

    // Lyrics.
    void saveLyrics();
    void toggleLyricsLock();
    void setLyricsLock(bool on);
    void lyricsEdited() { setLyricsLock(true); }

    // Playlist files: read first, so a failed read leaves the list as it was.
    void loadPlaylist(const std::string& path, PlaylistFormat format);
    void savePlaylist(const std::string& path, PlaylistFormat format) const;
    // The list chosen in the open and save dialogs; the format follows the name.
    void openList(const std::string& chosen);
    void saveList(const std::string& chosen);
    void fileDropped(const std::string& path);
    // A playlist file named outside the window (the command line, a second
    // start, the desktop; .m3u8 too), read as a drop reads it, as work (see
    // runWork): its step hands `take` the list made ready, and whether anybody
    // is left to answer a question. Whoever hands it over asks the clear
    // question before replaceList() when the list has entries.
    using TakeList = std::function<void(std::shared_ptr<Playlist> entries, bool mayAsk)>;
    void readHandedOverList(const std::string& path, TakeList take);
    // Takes the entries of `entries` in one exchange (it holds the old ones then).
    void replaceList(Playlist& entries);

    // The state files: settings and geometry, and the list with its marks.
    void loadSettings();
    void saveSettings() const;
    // At start: settings, then the list, then the selection and the counter.
    // A state file that could not be read here (or was not read because the
    // settings failed) is not written by the autosave: that would replace
    // the user's saved list or settings with empty ones.
    void restoreState();
    // At a close: the settings file, then the list file. A file start-up
    // did not read is written only when it is gone, or readable now and the
    // session changed what it holds; while it still cannot be read the close
    // fails with its read error, so the session's work is not dropped.
    void saveState();
    // A number that goes up whenever what the state files hold has changed
    // since it was last asked (the list, a mark, the current entry, the
    // random flag, the last folder).
    [[nodiscard]] std::uint64_t stateVersion();
    // The state files whose content changed since they were read or last
    // taken, each as its path and the write of what it now holds (safe to
    // run on another thread while the list goes on changing; it throws as
    // a save does). They count as written.
    struct FileWrite {
        std::string path;
        std::function<void()> write;
    };
    [[nodiscard]] std::vector<FileWrite> takeChangedState();
    // A write from takeChangedState() failed: that file counts as unwritten
    // again.
    void stateWriteFailed(const std::string& path);
    // Writes the state files whose content changed, and only those.
    void saveChangedState();
    // Quit's first steps: the device is closed and the caption reset.
    void prepareQuit();

private:
    void setSeekRange(std::int32_t max, std::int32_t position);
    [[nodiscard]] std::string settingsBytes() const;
    // Whether a close may write a state file that start-up did not read;
    // throws its read error while it still cannot be read.
    [[nodiscard]] bool mayWriteUnread(const std::string& path, bool changed) const;

    // Plays what `choice` says, as the Parts of choosing a track do: sets
    // the current entry and plays it, or moves the current entry only.
    void playChoice(const NextChoice& choice);
    // Reads nothing of the player: safe on any thread.
    [[nodiscard]] static EntryBatch readPlaylistFile(const std::string& path, PlaylistFormat format);
    // Reads a list file as work; its step replaces the list and shows the
    // counter.
    void openListFile(const std::string& path, PlaylistFormat format);
    void runWork(Work work, std::size_t size);
    void lyricsStep(const std::string& path);
    // The caption and the title of the entry `path` as it starts.
    void showTrackName(const std::string& path);
    // What follows a successful open (or a follower heard): total time,
    // bar, elapsed time, the mark and the counter, selection, lyrics.
    void showStarted();
    void followerHeard(const std::string& file);
    // The auto-advance's choice at the end of a track, acted on.
    void advance();
    void showElapsed(std::int32_t ms);
    // A file dialog closed with `path` chosen: its folder is the current one.
    void dialogChose(const std::string& path);

    MediaPlayer& media_;
    View& view_;
    std::string stateFolder_;
    WorkRunner workRunner_;

    Playlist playlist_;
    std::int32_t playIndex_ = -1;
    SeekRange seek_;
    bool randomOrder_ = false;
    std::mt19937 rng_;
    bool openFailed_ = false;
    // A remote Next or Previous moved the current entry while nothing
    // played: the next remote play starts it rather than resuming.
    bool movedWhileIdle_ = false;
    // The track stands stopped by the stop command (or a lost output), not
    // at its end: the automatic run leaves it, however short it is.
    bool stoppedByCommand_ = false;
    std::uint64_t seeks_ = 0;
    // What the device was handed: the entry whose file is open, the entry
    // named to follow it, and the one named after that (index -1 for none).
    // Each as the list named it then and as the file the device got (taken
    // against the folder of the time).
    struct Handed {
        std::int32_t index = -1;
        std::string path;
        std::string file;
        friend bool operator==(const Handed&, const Handed&) = default;
    };
    struct Offered {
        Handed open;
        Handed follower;
        Handed then;
    } offered_;
    // Whether the entry handed still stands where it was.
    [[nodiscard]] bool stands(const Handed& handed) const;
    // A draw named ahead, while it still stands: one draw per track.
    [[nodiscard]] std::int32_t keptDraw(const Handed& handed) const;
    [[nodiscard]] Handed handedFor(const NextChoice& choice) const;
    std::string currentFolder_;

    bool lyricsLock_ = false;
    std::string lyricsFile_;
    TextEncoding lyricsEncoding_ = TextEncoding::Utf8;

    std::string lastFolder_;

    // What the state files hold as last read or written (for a file start-up
    // could not read: what the session started from).
    struct SavedSettings {
        bool randomOrder = false;
        std::string lastFolder;
        std::int32_t playIndex = -1;
        friend bool operator==(const SavedSettings&, const SavedSettings&) = default;
    };
    [[nodiscard]] SavedSettings currentSettings() const { return {randomOrder_, lastFolder_, playIndex_}; }
    std::optional<SavedSettings> savedSettings_;
    std::optional<std::uint64_t> savedPlaylist_;
    // The state as last seen by stateVersion(), and its number.
    struct StateStamp {
        std::uint64_t playlistChanges = 0;
        SavedSettings settings;
        friend bool operator==(const StateStamp&, const StateStamp&) = default;
    };
    StateStamp lastStamp_;
    std::uint64_t stateVersion_ = 0;
    bool settingsUnread_ = false;
    bool playlistUnread_ = false;
};

} // namespace pelmo
