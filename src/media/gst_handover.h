#pragma once
// What a pipeline's own threads (streaming threads, the clock's) share with
// the device's thread: the file named to follow the open one, the file
// taken for that, and what reached the sound output. The pipeline's threads
// never wait here: they read and set a few fields under the mutex and hand
// anything more to the device's thread through the callbacks.

#include "media/gst_support.h"
#include "media/media_player.h"

#include <cstdint>
#include <functional>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <string>

namespace pelmo {

struct Handover {
    std::mutex mutex;
    // What plays: counted up at every open and every follower heard. A name
    // is for the file of its serial only.
    std::uint64_t serial = 0;
    std::uint64_t namedSerial = 0;
    std::string named;
    // The file given to playbin to follow, until it is heard or dropped.
    std::string taken;
    // The open file's stream has reached the sound output; after it, the
    // next stream to start there is the taken file's.
    bool streamStarted = false;
    // The taken file's stream has started there; its first sample is awaited.
    bool followerInStream = false;
    bool awaitingFirstSample = false;
    GstSegment segment{};
    // Set while the device's thread waits on the bus for a preroll: the
    // errors are its own to read.
    bool waiting = false;
    // Set while a file is opened afresh on the pipeline (not restarted).
    bool openingFresh = false;
    bool warmingUp = false;
    MissingDecoders missing;
    TrackTags currentTags;
    TrackTags takenTags;

    // Told on the pipeline's threads; each only posts to the device's thread.
    std::function<void()> ended;
    std::function<void(GstMessage*)> failed;
    // The taken file's first sample reached the sound output; it is heard
    // at this running time.
    std::function<void(GstClockTime runningTime, std::uint64_t serial)> followerArrived;

    // The open file starts again on the pipeline, nothing taken; the
    // caller holds the mutex.
    void restart()
    {
        taken.clear();
        streamStarted = false;
        followerInStream = false;
        awaitingFirstSample = false;
        missing = {};
        takenTags = {};
        gst_segment_init(&segment, GST_FORMAT_TIME);
    }
    // A new file on the pipeline.
    void startOver(std::uint64_t newSerial)
    {
        serial = newSerial;
        restart();
        currentTags = {};
    }
    // The taken file is heard: it is the open one now.
    void followerHeard()
    {
        ++serial;
        taken.clear();
        followerInStream = false;
        awaitingFirstSample = false;
        currentTags = std::move(takenTags);
        takenTags = {};
    }
};

// Connects the pipeline's threads to `handover`: about-to-finish takes the
// named file (when it can be played), the sound output's pad tells what
// reaches it, the bus sync handler tells the end and errors. The pipeline
// holds its own reference to the handover.
void connectHandover(GstElement* playbin, GstElement* output, GstBus* bus, const std::shared_ptr<Handover>& handover);

// Whether `path` is a file the pipeline can take to follow: a regular file
// whose first bytes GStreamer can tell the type of.
[[nodiscard]] bool canFollow(const std::string& path);

} // namespace pelmo
