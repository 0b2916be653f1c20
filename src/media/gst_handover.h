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
#include <vector>

namespace pelmo {

// A file given to playbin to follow, until it is heard or dropped.
struct Follower {
    std::string file;
    // Its stream has started at the sound output.
    bool inStream = false;
    // The running time of its first sample there: it is heard then.
    GstClockTime arrivedAt = GST_CLOCK_TIME_NONE;
    // It failed in the stream: what plays before it ends, and nothing of it is heard.
    bool failed = false;
    TrackTags tags;
};

struct Handover {
    std::mutex mutex;
    // The pipeline whose threads tell here (each pipeline has a number): a
    // device keeps a second one, stopped or on its way there, whose news
    // is stale and whose about-to-finish takes nothing.
    std::uint64_t live = 0;
    // What plays: counted up at every open and every follower heard. Names
    // are for the file of their serial only.
    std::uint64_t serial = 0;
    std::uint64_t namedSerial = 0;
    std::vector<std::string> named;
    // Taken in the order they follow: the first follows the open file. A
    // short follower is read whole before it is heard, so two may be taken.
    std::vector<Follower> taken;
    // The open file's stream has reached the sound output; after it, each
    // stream to start there is the next taken file's.
    bool streamStarted = false;
    GstSegment segment{};
    // Set while the device's thread waits on the bus for a preroll: the
    // errors are its own to read.
    bool waiting = false;
    // Set while a file is opened afresh on the pipeline (not restarted).
    bool openingFresh = false;
    bool warmingUp = false;
    MissingDecoders missing;
    // The open file's duration as playbin told it just before a follower
    // was taken while the file prerolled: asked later, playbin may answer
    // for the follower.
    gint64 durationAtTake = -1;
    TrackTags currentTags;

    // Told on the live pipeline's threads, with its number; each only posts
    // to the device's thread.
    std::function<void(std::uint64_t pipeline)> ended;
    std::function<void(std::uint64_t pipeline, GstMessage*)> failed;
    // The pipeline's volume changed (set here or by the desktop's mixer).
    std::function<void(double)> volumeChanged;
    // A taken file's first sample reached the sound output while `serial` played.
    std::function<void(std::uint64_t serial)> followerArrived;

    // The name to take next, if the files taken so far are the ones named;
    // "" for none. The caller holds the mutex.
    [[nodiscard]] std::string nextToTake() const
    {
        if (namedSerial != serial || taken.size() >= named.size() || !takenAsNamed())
            return {};
        return named[taken.size()];
    }
    // Whether each file taken is the one named in its place.
    [[nodiscard]] bool takenAsNamed() const
    {
        if (taken.size() > named.size())
            return false;
        for (std::size_t i = 0; i < taken.size(); ++i)
            if (taken[i].file != named[i])
                return false;
        return true;
    }
    // The open file starts again on the pipeline, nothing taken; the
    // caller holds the mutex.
    void restart()
    {
        taken.clear();
        streamStarted = false;
        missing = {};
        durationAtTake = -1;
        gst_segment_init(&segment, GST_FORMAT_TIME);
    }
    // A new file on the pipeline.
    void startOver(std::uint64_t newSerial)
    {
        serial = newSerial;
        restart();
        currentTags = {};
    }
    // The first taken file is heard: it is the open one now, and the names
    // after it move up.
    void followerHeard()
    {
        Follower heard = std::move(taken.front());
        taken.erase(taken.begin());
        if (namedSerial == serial && !named.empty() && named.front() == heard.file) {
            named.erase(named.begin());
            ++namedSerial;
        }
        ++serial;
        currentTags = std::move(heard.tags);
    }
};

// Connects the threads of pipeline number `pipeline` to `handover`, while
// it is the live one: about-to-finish takes the named file (when it can be
// played), the sound output's pad tells what reaches it, the bus sync
// handler tells the end and errors. The pipeline holds its own reference to
// the handover.
void connectHandover(GstElement* playbin, GstElement* output, GstBus* bus, const std::shared_ptr<Handover>& handover,
                     std::uint64_t pipeline);

// Whether `path` is a file the pipeline can take to follow: a regular file
// whose first bytes GStreamer can tell the type of.
[[nodiscard]] bool canFollow(const std::string& path);

} // namespace pelmo
