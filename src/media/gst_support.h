#pragma once
// What the GStreamer device needs around its pipelines: a guarded start of
// GStreamer, the sound output, bounded teardown, and exact MP3 lengths.

#include "media/stream_identity.h"

#include <gst/gst.h>

#include <cstdint>
#include <memory>
#include <string>

namespace pelmo {

struct MessageUnref {
    void operator()(GstMessage* m) const { gst_message_unref(m); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

// Starts GStreamer once. Entries are local files: every element that could
// reach the network or follow a manifest (adaptive streaming demuxers, SDP,
// sources for any protocol but file) is taken out of this process's registry.
// The player plays sound only: decoders and outputs of pictures, video and
// text (subtitles) are never plugged, so no video or text branch is built and
// no video output is opened, not even to try it; a file that holds nothing
// else fails for a missing plug-in.
void startGStreamer();

// Loads the plugins a play of MP3, WAVE or MIDI needs, so that the first
// play does not wait for them.
void preloadPlugins();

// Whether a missing-plugin message asks for a decoder of sound (`sound`), or
// of pictures, video or text only (`other`).
struct MissingDecoders {
    bool sound = false;
    bool other = false;
};
void noteMissingDecoder(GstMessage* message, MissingDecoders& missing);

// A sink that has opened a real sound output (it reached READY), trying the
// audio sinks in GStreamer's order of preference; nullptr when none can.
// Never the silent fake sink GStreamer's automatic sink falls back to. A
// PulseAudio sink says which formats it takes without asking its server.
[[nodiscard]] GstElement* openSoundOutput();

// Sets the pipeline to NULL and drops it (and the bus, if any) on a worker
// thread, waiting for that at most `bound`: a pipeline whose streaming
// thread does not stop is abandoned there rather than waited for.
void releasePipeline(GstElement* pipeline, GstBus* bus, GstClockTime bound);

// Only regular files reach GStreamer, opened without blocking, and a MIDI
// file only when its structure is sound. Throws cannotOpenError(path).
void checkMediaFile(const std::string& path);

// The length of an MP3 by parsing every frame header, for VBR files whose
// duration playbin can only estimate. Bounded; 0 when it cannot tell.
[[nodiscard]] std::int32_t measureMp3Length(const std::string& path);

[[nodiscard]] inline std::int32_t toMilliseconds(gint64 ns)
{
    const gint64 ms = ns / GST_MSECOND;
    return static_cast<std::int32_t>(ms < 0 ? 0 : (ms > G_MAXINT32 ? G_MAXINT32 : ms));
}

} // namespace pelmo
