#pragma once
// What the player needs of a media device. All times are milliseconds.
//
// The device is driven from one thread, its owner's, and no call waits for
// the media: each command takes effect at once in what the getters answer,
// and reaches the media in the order it was given. What the media does by
// itself comes back as events: the listener is called (on any thread) when
// there are some, and takeEvents() hands them over on the owner's thread.
// Getters have no side effects; takeEvents() is the one call that brings
// the device's own news into what they answer.
//
// - startOpen() closes the open file, if any, and opens fileName(): until
//   its OpenDone or OpenFailed, mode() answers as the commands given since
//   leave it (Stopped, then Playing after play()...), position() and
//   length() 0; the commands wait in order for the open. OpenFailed leaves
//   no file open (mode() NotReady, the commands given meanwhile dropped).
// - play(), pause(), stop() and setPosition() throw noDeviceError() with no
//   file open or opening. play() plays from where the file stands, from 0
//   at its end; pause() pauses a playing file and resumes a paused one;
//   setPosition() leaves a playing file Stopped there, a paused one paused.
// - Ended: the file played to its end; mode() Stopped, position() length().
// - Gapless: setNextFiles() names the files to follow the open one, in
//   order (none: empty; startOpen() and close() forget them). When the open
//   file nears its end (its data all read), the device takes the first, if
//   it can be played, into the same stream; a follower short enough to be
//   read whole before it is heard takes the second after it. FollowerHeard
//   comes once a follower's first sound is heard: from then on fileName(),
//   length() and position() are its own, and the names move up by one (the
//   second is now the first). A follower that fails costs what plays before
//   it nothing: that plays to its end, then Ended. A stop, a seek, or a new
//   name for a follower already taken drops what was taken: the open file
//   starts afresh there and takes the named ones again as it nears its end
//   (a short file read whole as it restarts ends instead). Nothing but the
//   files named last is ever heard.
// - volume() is the sound stream's own volume (1.0 full), on the scale the
//   desktop's mixer shows for this program (its 50 % is 0.5); setVolume() sets it at once
//   for this and every later open. VolumeChanged comes whenever it changes,
//   the mixer's changes included.
// - OutputLost: the sound output failed while playing; the file stands
//   Stopped where the sound ended, and the next play() starts it there on a
//   fresh output (OutputLost again when there is none yet).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pelmo {

// What the open file's tags say of it, in UTF-8; empty where it says nothing.
struct TrackTags {
    std::string title;
    std::string artist;
    std::string album;
    friend bool operator==(const TrackTags&, const TrackTags&) = default;
};

enum class Mode : int {
    NotReady = 0,
    Stopped = 1,
    Playing = 2,
    Recording = 3,
    Seeking = 4,
    Paused = 5,
    Open = 6,
};

struct MediaEvent {
    enum class Kind {
        OpenDone,      // the open succeeded
        OpenFailed,    // `text`: the media layer's words
        Ended,         // the file played to its end
        FollowerHeard, // `file` now plays
        OutputLost,    // `text`: what to tell the user
        VolumeChanged, // volume() has changed
    };
    Kind kind;
    std::string text;
    std::string file;
};

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // Stores the path; opens nothing.
    void setFileName(std::string path) { fileName_ = std::move(path); }
    [[nodiscard]] const std::string& fileName() const { return fileName_; }

    virtual void startOpen() = 0;
    virtual void close() = 0;
    [[nodiscard]] virtual bool opening() const = 0;
    [[nodiscard]] virtual std::int32_t length() const = 0;
    [[nodiscard]] virtual std::int32_t position() const = 0;
    [[nodiscard]] virtual Mode mode() const = 0;
    // The open file's tags as far as they have been read.
    [[nodiscard]] virtual TrackTags tags() const { return {}; }
    virtual void setPosition(std::int32_t ms) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void setNextFiles(std::vector<std::string> files) = 0;
    [[nodiscard]] virtual double volume() const = 0;
    virtual void setVolume(double volume) = 0;

    [[nodiscard]] virtual std::vector<MediaEvent> takeEvents() = 0;
    // Replaces the listener; an empty one stops the calls. After it returns,
    // the previous listener is no longer called.
    virtual void setEventListener(std::function<void()> listener) = 0;

private:
    std::string fileName_;
};

} // namespace pelmo
