#pragma once
// A pipeline's first open runs code no open has run yet: playbin sorts the
// registry's decoders, and typefinding, the demuxers, the decoders and the
// sound output's stream set themselves up. Warming a pipeline does that at
// start, on a few silent frames, so that the first play starts as quickly
// as any later one.

#include <gst/gst.h>

namespace pelmo {

// Prerolls `pipeline` (a playbin at READY, its bus `bus`) on a silent WAVE
// and a silent MP3 held in memory, then returns it to READY with its bus
// emptied. Nothing is heard: the sound output is never set playing.
void warmUpPipeline(GstElement* pipeline, GstBus* bus);

} // namespace pelmo
