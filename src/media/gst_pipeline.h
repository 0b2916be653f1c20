#pragma once
// A playbin pipeline for sound only, and what the device does with one on
// its own thread: build it on a sound output, open a file on it, wait for
// it to settle. Every wait is bounded.

#include "media/gst_handover.h"

#include <cstdint>
#include <gst/gst.h>
#include <memory>
#include <mutex>
#include <string>

namespace pelmo {

// A local file opens within a few seconds or not at all.
constexpr GstClockTime kOpenTimeout = 3 * GST_SECOND;
constexpr GstClockTime kTeardownBound = 2 * GST_SECOND;
constexpr const char* kUnknownError = "原因不明のエラー";
constexpr const char* kOutputLost = "サウンド出力との接続が切れました";
constexpr const char* kNoSoundOutput = "サウンド出力を開けません";

// A sound output opened ahead of the pipeline that takes it, so that a new
// pipeline need not wait for the sound server's connection.
class SpareSink {
public:
    SpareSink() = default;
    SpareSink(const SpareSink&) = delete;
    SpareSink& operator=(const SpareSink&) = delete;
    ~SpareSink();
    [[nodiscard]] GstElement* take();
    // Opens one if there is none; waits for the sound server.
    void refill();
    // Drops the one there is: its server went away.
    void discard();

private:
    std::mutex mutex_;
    GstElement* sink_ = nullptr;
};

struct Pipeline {
    GstElement* playbin = nullptr;
    GstBus* bus = nullptr;
    // Asked for the position directly, rather than through every bin above it.
    GstElement* output = nullptr;
    // Before the output: the format the output is given, held from an
    // open's preroll on (see prerollFile).
    GstElement* format = nullptr;
    // Its number in the process, which its threads tell the handover.
    std::uint64_t id = 0;

    explicit operator bool() const { return playbin != nullptr; }
};

// A new pipeline, stopped, its threads connected to `handover`. The output
// is `audioSink` parsed as a bin when given (unchecked), else the spare or a
// newly opened real sound output; none throws Error(kNoSoundOutput).
[[nodiscard]] Pipeline buildPipeline(const std::string& audioSink, SpareSink& spare,
                                     const std::shared_ptr<Handover>& handover);
// Stops and drops it, waiting at most kTeardownBound; empties `pipeline`.
void releasePipeline(Pipeline& pipeline);

// Opens `path` on the pipeline: prerolled, stopped at 0. Gives its length,
// or throws Error with the text to show. From then on the output is given
// the format the file prerolled in (as stereo of 16 bits or more at 44.1 kHz
// at the least), and the files that follow it in the stream are converted to it:
// an audio sink given another format starts its device afresh and drops
// what it still held to play (the last half second of the track before).
[[nodiscard]] std::int32_t prerollFile(Pipeline& pipeline, Handover& handover, const std::string& path);

// Waits until a change the pipeline makes on its own threads (a preroll,
// a seek) has settled; gives the text of the error it met, "" for none.
// The caller set `handover.waiting` before the change; it is unset here.
[[nodiscard]] std::string settle(Pipeline& pipeline, Handover& handover, GstStateChangeReturn change,
                                 const std::string& path);

// The pipeline's length of what it plays, 0 when it cannot tell;
// `knownDuration` (ns, when not negative) is what playbin told already.
[[nodiscard]] std::int32_t queryLength(const Pipeline& pipeline, const std::string& path, gint64 knownDuration = -1);

// The text a failed open shows for the first error of `path`: ours for a
// file that holds no sound, one nothing here decodes, one that cannot be
// read and a sound output that fails; else the media layer's. The media
// layer's own text goes to stderr whenever it is not shown.
[[nodiscard]] std::string failureText(GstMessage* error, const std::string& path, const MissingDecoders& missing);

} // namespace pelmo
