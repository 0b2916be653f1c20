#pragma once
// The media device over GStreamer playbin: one pipeline per open file, audio
// only. Opening and teardown run on a worker thread of the device's own;
// no call but open() and waitForOpen() waits for the media, and every wait
// is bounded. Only local files are opened: the path goes
// through gst_filename_to_uri, so "http://..." is just a file name.

#include "media/media_player.h"

#include <memory>
#include <string>

namespace pelmo {

// How our sound stream names itself to desktop mixers (application name
// and icon; its role is always music).
struct StreamIdentity {
    std::string applicationName;
    std::string iconName;
};
void setStreamIdentity(StreamIdentity identity);

class GstMediaPlayer final : public MediaPlayer {
public:
    // `audioSink` is a pipeline description for the sink, such as
    // "fakesink sync=true"; empty means playbin's default output.
    explicit GstMediaPlayer(std::string audioSink = {});
    ~GstMediaPlayer() override;
    GstMediaPlayer(const GstMediaPlayer&) = delete;
    GstMediaPlayer& operator=(const GstMediaPlayer&) = delete;

    void startOpen() override;
    [[nodiscard]] bool openDone() override;
    void waitForOpen() override;
    void finishOpen() override;
    void close() override;
    [[nodiscard]] std::int32_t length() override;
    [[nodiscard]] std::int32_t position() override;
    void setPosition(std::int32_t ms) override;
    void play() override;
    void pause() override;
    void stop() override;
    [[nodiscard]] Mode mode() override;
    void setEndOfMediaListener(std::function<void()> listener) override;
    void setOpenListener(std::function<void()> listener) override;
    void setNextFile(std::string path) override;
    [[nodiscard]] bool takeTrackChange() override;
    [[nodiscard]] bool trackChangeComing() override;
    void setTrackChangeListener(std::function<void()> listener) override;
    [[nodiscard]] TrackTags tags() override;
    [[nodiscard]] std::string takeFailure() override;

    struct Device;
    struct SpareSink;

private:
    struct Opening;
    void requireDevice() const;
    void disposeOfDevice(std::unique_ptr<Device> device);
    void drainBus();
    void startResume();
    void settleResume();
    void dropResume();
    // Drops a follower the pipeline took that is no longer `path`.
    void replaceTakenNext(const std::string& path);

    std::string audioSink_;
    // Shared with the pipelines' bus handlers and the worker's jobs, which
    // may outlive a device.
    std::shared_ptr<struct ListenerSlot> endOfMedia_;
    std::shared_ptr<struct ListenerSlot> openListener_;
    std::shared_ptr<struct ListenerSlot> trackChange_;
    std::shared_ptr<SpareSink> spare_;
    std::unique_ptr<class JobThread> worker_;
    std::shared_ptr<Opening> opening_;
    // What follows the open file without a pause; one per pipeline.
    std::shared_ptr<struct NextTrack> next_;
    // The pipeline made at start for the first play (filled and emptied on
    // the worker), and its record of what follows, until that play.
    std::shared_ptr<std::unique_ptr<Device>> prepared_;
    std::shared_ptr<struct NextTrack> preparedNext_;
    std::unique_ptr<Device> device_;
    // The open file on a fresh pipeline, being built for a play after its
    // sound output failed; `device_` stands in for it until it is done.
    std::shared_ptr<Opening> resume_;
};

} // namespace pelmo
