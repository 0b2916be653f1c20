#pragma once
// What the player needs of a media device. All times are milliseconds.
//
// - startOpen() closes the open device, if any, and starts opening
//   fileName(); it returns at once. The open may be done when it returns (a
//   device with nothing to wait for) or go on in the background: openDone()
//   tells, and the open listener is called, on any thread, once it is.
//   finishOpen() then gives the result: it throws Error with the media
//   layer's text, and no device is open; or it returns with the device open,
//   stopped at position 0. close() or another startOpen() drops an open that
//   has not been finished.
// - open() does the three in a row, waiting for the open: for callers that
//   may wait (tests, benchmarks, tools), never for the window's thread.
// - length(), setPosition(), play(), pause() and stop() throw
//   noDeviceError() when no device is open. Errors the open device reports for
//   them are swallowed: the device stays as the media layer leaves it.
// - position() and mode() never throw; with no device they give 0 and
//   Mode::NotReady.
// - No call but open() and waitForOpen() waits for the media: setPosition(),
//   play(), pause() and stop() start what they ask and return; position()
//   and mode() answer as if it were done. After a seek a playing device is
//   stopped, a paused one stays paused.
// - play() returns at once while the media plays on; at the end of the media
//   it starts again from 0.
// - pause() pauses a playing device and resumes a paused one; otherwise nothing.
// - When the media has played to its end, mode() gives Mode::Stopped and
//   position() stays at the end (equal to length()).
// - close() closes the device; nothing when none is open; never throws.
// - The end-of-media listener is called, on any thread, when the open media
//   has played to its end; it must only hand the news to its own thread.
//   mode() tells the end as before, whether or not anyone listens.
// - Gapless: setNextFile() names the file to follow the open one without a
//   pause ("" for none; close() and startOpen() forget it). When the open
//   media nears its end, the device takes the file named then and starts it
//   in the same stream as the open one ends; there is no end of the media.
//   Once the new file has reached the sound output, the track-change
//   listener is called (any thread) and trackChangeComing() gives true;
//   once it is heard, takeTrackChange() gives true, once: from then on
//   fileName(), length() and position() are the new file's. A seek between
//   the take and the change offers the taken file again; a stop drops it.
// - When the sound output fails while the media plays (its sound server
//   goes away), the device stops where the sound ended and takeFailure()
//   gives the text to say so, once ("" otherwise). The next play() plays on
//   from where the device stands, on a fresh sound output; when there is none
//   yet, the device stays stopped and takeFailure() says that.

#include <cstdint>
#include <functional>
#include <string>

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

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;

    // Stores the path; opens nothing.
    void setFileName(std::string path) { fileName_ = std::move(path); }
    [[nodiscard]] const std::string& fileName() const { return fileName_; }

    virtual void startOpen() = 0;
    [[nodiscard]] virtual bool openDone() = 0;
    virtual void waitForOpen() = 0;
    virtual void finishOpen() = 0;
    void open()
    {
        startOpen();
        waitForOpen();
        finishOpen();
    }
    virtual void close() = 0;
    [[nodiscard]] virtual std::int32_t length() = 0;
    [[nodiscard]] virtual std::int32_t position() = 0;
    virtual void setPosition(std::int32_t ms) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    [[nodiscard]] virtual Mode mode() = 0;
    // Replaces the listener; an empty one stops the calls. After it returns,
    // the previous listener is no longer called.
    virtual void setEndOfMediaListener(std::function<void()> listener) = 0;
    // The same for the end of a background open.
    virtual void setOpenListener(std::function<void()> listener) = 0;

    virtual void setNextFile(std::string path) = 0;
    [[nodiscard]] virtual bool takeTrackChange() = 0;
    [[nodiscard]] virtual bool trackChangeComing() = 0;
    virtual void setTrackChangeListener(std::function<void()> listener) = 0;

    // The open file's tags as far as they have been read (an open reads
    // those at the start of the file); none with no device. Never throws,
    // never waits.
    [[nodiscard]] virtual TrackTags tags() { return {}; }

    [[nodiscard]] virtual std::string takeFailure() = 0;

private:
    std::string fileName_;
};

} // namespace pelmo
