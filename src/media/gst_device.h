#pragma once
// A playbin pipeline (and a second one, stopped, for the next open) and
// the thread that alone changes them. The owner's commands arrive as jobs,
// in the order given; what the open pipeline's own threads see (the end, an
// error, the follower's first sample, the moment it is heard) comes to the
// same thread as jobs too, and leaves it as events. Each event carries the
// open and the command it came after, so that the owner can drop what a
// later command has made stale.

#include "media/gst_pipeline.h"
#include "media/job_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelmo {

struct DeviceEvent {
    enum class Kind { OpenDone, OpenFailed, Ended, Halted, FollowerHeard, OutputLost, VolumeChanged };
    Kind kind;
    std::uint64_t open = 0;
    std::uint64_t command = 0;
    std::string text;
    std::string file;
    std::int32_t length = 0;
    // OutputLost: where the sound ended.
    std::int32_t at = 0;
};

// The events of a player's devices, kept until the owner takes them.
class EventQueue {
public:
    void push(DeviceEvent event);
    [[nodiscard]] std::vector<DeviceEvent> take();
    void setListener(std::function<void()> listener);
    // Waits at most `bound` for a queued event that `done` accepts.
    bool waitFor(const std::function<bool(const DeviceEvent&)>& done, std::chrono::milliseconds bound);

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<DeviceEvent> events_;
    std::mutex listenerMutex_;
    std::function<void()> listener_;
};

class GstDevice : public std::enable_shared_from_this<GstDevice> {
public:
    struct Setup {
        std::string audioSink;
        std::shared_ptr<EventQueue> events;
        std::shared_ptr<SpareSink> spare;
        // Start GStreamer and warm the pipeline up before the first open.
        bool warmUp = false;
        // Build the pipeline only at begin() or at the first command.
        bool waitForBegin = false;
    };
    // Starts the thread, which builds the pipeline (see Setup::waitForBegin).
    [[nodiscard]] static std::shared_ptr<GstDevice> start(Setup setup);
    // Has the thread build the pipeline now, if it has not been asked to.
    void begin();
    GstDevice(const GstDevice&) = delete;
    GstDevice& operator=(const GstDevice&) = delete;
    ~GstDevice();

    // Commands: each is a job on the device's thread. `open` and `command`
    // number them as the owner does; `serial` numbers what plays.
    void open(std::string path, std::uint64_t open, std::uint64_t command, std::uint64_t serial);
    void close(std::uint64_t command);
    void play();
    void pause();
    void stop(std::uint64_t command);
    void seek(std::int32_t ms, std::uint64_t command);
    // After OutputLost: the open file on a new pipeline and output, from `at`.
    void playOnNewOutput(std::int32_t at);
    // Names the files to follow what plays as `serial`, in order (at once,
    // for the pipeline's threads), and drops what was taken if it differs.
    void nameFollowers(std::uint64_t serial, std::vector<std::string> files);
    // The stream's volume, for this pipeline and every later one, on the
    // mixer's scale: the cube root of playbin's linear one.
    void setVolume(double volume);
    [[nodiscard]] double volume() const { return volume_.load(); }
    // The last job releases the pipeline; waits for it at most `bound`.
    void retire(std::chrono::milliseconds bound);

    // For the owner, never waiting: where the sound output stands in what
    // it plays (-1 when it cannot tell), the open file's tags, the last seek
    // that has settled, and whether a job has run for longer than any
    // open of a local file takes.
    [[nodiscard]] std::int32_t position() const;
    [[nodiscard]] TrackTags tags() const;
    [[nodiscard]] std::uint64_t settledCommand() const { return settled_.load(); }
    [[nodiscard]] bool stalled() const;

private:
    struct Boundary {
        bool armed = false;
        // The follower is heard then; else the open file ends then.
        bool followerHeard = true;
        GstClockTime at = GST_CLOCK_TIME_NONE;
        GstClockID wait = nullptr;
        std::uint64_t token = 0;
    };

    explicit GstDevice(Setup setup);
    // `mayHang`: counted as a job a file that hangs can hold.
    // The pipeline is built first, as begin() does.
    void post(std::function<void(GstDevice&)> job, bool mayHang = true);
    void enqueue(std::function<void(GstDevice&)> job, bool mayHang);
    void push(DeviceEvent::Kind kind, std::string text = {}, std::string file = {}, std::int32_t length = 0,
              std::int32_t at = 0);

    void prepare();
    void doOpen(const std::string& path, std::uint64_t open, std::uint64_t command, std::uint64_t serial);
    void doSeek(std::int32_t ms, std::uint64_t command);
    void doPlay();
    void doPlayOnNewOutput(std::int32_t at);
    void doRetake();
    void onEnded();
    void onFailed(GstMessage* message);
    void onFollowerArrived(std::uint64_t serial);
    void onBoundary(std::uint64_t token);

    // A new pipeline at READY, not yet live.
    [[nodiscard]] Pipeline make();
    // `pipeline` becomes the open one, the one whose threads tell the device.
    void goLive(Pipeline pipeline);
    void build();
    void release();
    // An open on the standby pipeline: the open one is silenced (when it
    // was `sounding`) and set aside, to be stopped once the new one sounds.
    void takeStandby(bool sounding);
    // A while after an open's play: the pipeline it replaced is stopped and
    // kept for the next open (or one is built), and the spare output refilled.
    void setAsideSoon();
    void setAside();
    // Drops the pipelines kept besides the open one (their output failed).
    void dropKept();
    // The open file afresh at `at`, paused, with nothing taken.
    void restore(std::int32_t at);
    void seekPipeline(std::int32_t ms);
    [[nodiscard]] bool followerTaken() const;
    // After the boundary at `at`, the next one: the next taken file's
    // first sample, or the end of what plays when that file failed.
    void armNext(GstClockTime at);
    [[nodiscard]] GstClockTime runningTime() const;
    void arm(bool followerHeard, GstClockTime at);
    void schedule();
    // Posts `reached` to the device's thread when `clock` reaches `at`.
    [[nodiscard]] GstClockID wakeAt(GstClock* clock, GstClockTime at, std::uint64_t token,
                                    std::function<void(GstDevice&, std::uint64_t)> reached);
    void unschedule();
    void disarm();

    Setup setup_;
    std::shared_ptr<JobThread> thread_;
    std::shared_ptr<Handover> handover_;
    std::once_flag begun_;
    // The pipeline changes on the device's thread; the owner reads it under the mutex.
    mutable std::mutex pipelineMutex_;
    Pipeline pipeline_;
    // A second pipeline, stopped at READY, that the next open of a file
    // while one is open takes, so that no open waits for the open file's
    // pipeline (and its sound output's stream) to stop; and the one an
    // open replaced, silent, until it is stopped a while after the play.
    Pipeline standby_;
    Pipeline retired_;
    GstClockID asideWait_ = nullptr;
    std::uint64_t asideToken_ = 0;
    std::atomic<std::int32_t> length_{0};
    std::atomic<double> volume_{1.0};
    std::atomic<GstClockTime> boundaryAt_{GST_CLOCK_TIME_NONE};
    std::atomic<std::uint64_t> latestOpen_{0};
    std::atomic<std::uint64_t> settled_{0};
    std::atomic<std::int64_t> jobSince_{0};

    std::string path_;
    std::uint64_t open_ = 0;
    std::uint64_t command_ = 0;
    bool playing_ = false;
    // The sound output failed: the pipeline is gone until a play or an
    // open builds another; the sound stood at `lostAt_`.
    bool dead_ = false;
    std::int32_t lostAt_ = 0;
    Boundary boundary_;
};

} // namespace pelmo
