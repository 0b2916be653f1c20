#pragma once
// The media device over GStreamer playbin, audio only. The commands are
// answered here at once, on the owner's thread, and carried out on a
// thread of the pipeline's own (gst_device.h), two pipelines taking the
// opens in turn; a file that hangs holds only its own device, and the next
// open goes to a new one. Only local files are opened: the path goes
// through gst_filename_to_uri, so "http://..." is just a file name.

#include "media/media_player.h"
#include "media/stream_identity.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pelmo {

class GstDevice;
class EventQueue;
class SpareSink;

class GstMediaPlayer final : public MediaPlayer {
public:
    // When GStreamer starts, with the pipeline, the plugins and the sound
    // output a play needs (off the caller's thread either way).
    enum class Start {
        // At once.
        Now,
        // At start(), or at the first command if that comes first: a
        // program's start has its window to show before.
        Later,
    };

    // `audioSink` is a pipeline description for the sink, such as
    // "fakesink sync=true"; empty means the desktop's sound output.
    explicit GstMediaPlayer(std::string audioSink = {}, Start start = Start::Now);
    ~GstMediaPlayer() override;
    GstMediaPlayer(const GstMediaPlayer&) = delete;
    GstMediaPlayer& operator=(const GstMediaPlayer&) = delete;

    void startOpen() override;
    void close() override;
    [[nodiscard]] bool opening() const override { return state_.opening; }
    [[nodiscard]] std::int32_t length() const override { return state_.open ? state_.length : 0; }
    [[nodiscard]] std::int32_t position() const override;
    [[nodiscard]] Mode mode() const override;
    [[nodiscard]] TrackTags tags() const override;
    void setPosition(std::int32_t ms) override;
    void play() override;
    void pause() override;
    void stop() override;
    void setNextFiles(std::vector<std::string> files) override;
    [[nodiscard]] double volume() const override;
    void setVolume(double volume) override;
    [[nodiscard]] std::vector<MediaEvent> takeEvents() override;
    void setEventListener(std::function<void()> listener) override;

    // Starts GStreamer now, if no command has yet (see Start::Later).
    void start();

    // For callers that may wait (tests, benchmarks, tools), never for the
    // window's thread: opens fileName() and waits for the open (bounded);
    // throws its failure. Events other than the open's stay queued.
    void open();
    // Waits at most `bound` until an event is queued (tests).
    bool waitForEvent(std::chrono::milliseconds bound);

private:
    // What the commands given so far leave, as the getters answer it.
    struct State {
        bool open = false;
        bool opening = false;
        bool atEnd = false;
        bool outputLost = false;
        Mode mode = Mode::NotReady;
        std::int32_t length = 0;
        std::int32_t lostAt = 0;
        // Where the last seek goes, until the device has settled there.
        std::optional<std::int32_t> seekTarget;
        // Where a pause holds the file, as soon as it is given (the device
        // pauses a moment later).
        std::optional<std::int32_t> heldAt;
        std::uint64_t seekCommand = 0;
    };

    void requireFile() const;
    void applyEvent(const struct DeviceEvent& event, std::vector<MediaEvent>& out);
    void seekTo(std::int32_t ms);

    std::string audioSink_;
    std::shared_ptr<EventQueue> events_;
    std::shared_ptr<SpareSink> spare_;
    std::shared_ptr<GstDevice> device_;
    State state_;
    // Events taken by open() for the next takeEvents().
    std::vector<MediaEvent> held_;
    // Numbers of the opens, of the commands that make a late end stale
    // (open, seek, stop), and of what plays (each open, each follower heard).
    std::uint64_t openNumber_ = 0;
    std::uint64_t commandNumber_ = 0;
    std::uint64_t serial_ = 0;
};

} // namespace pelmo
