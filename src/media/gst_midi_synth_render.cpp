// The MIDI synthesizer element's sound: the rendering task on the source
// pad, the start of a file once all of it is read, and seeks.

#include "media/gst_midi_synth_element.h"

#include <algorithm>

namespace pelmo::midi_synth {

namespace {

// About 23 ms of sound a buffer.
constexpr guint64 kBlockFrames = 1024;

// A seek's number goes on the end too, so the application can tell which seek it finishes; with 0
// the event keeps the number it was made with.
void pushEndOfStream(PelmoMidiSynth* element)
{
    GstEvent* eos = gst_event_new_eos();
    if (element->stream->seqnum != 0)
        gst_event_set_seqnum(eos, element->stream->seqnum);
    gst_pad_push_event(element->srcPad, eos);
}

// The stream's start, caps and segment, each once before the sound it
// applies to.
void pushStreamEvents(PelmoMidiSynth* element)
{
    Stream& stream = *element->stream;
    if (stream.needStreamStart) {
        gchar* id = gst_pad_create_stream_id(element->srcPad, GST_ELEMENT_CAST(element), nullptr);
        GstEvent* start = gst_event_new_stream_start(id);
        g_free(id);
        guint group = 0;
        // Sharing the upstream group id marks this stream as part of the same playback. A new one
        // is drawn when there is no sticky event or it carries no group. The lookup gives a
        // reference, dropped below.
        GstEvent* upstream = gst_pad_get_sticky_event(element->sinkPad, GST_EVENT_STREAM_START, 0);
        if (!upstream || !gst_event_parse_group_id(upstream, &group))
            group = gst_util_group_id_next();
        if (upstream)
            gst_event_unref(upstream);
        gst_event_set_group_id(start, group);
        gst_pad_push_event(element->srcPad, start);
        stream.needStreamStart = false;
    }
    if (stream.needCaps) {
        GstCaps* caps = gst_static_pad_template_get_caps(&srcTemplate);
        gst_pad_push_event(element->srcPad, gst_event_new_caps(caps));
        gst_caps_unref(caps);
        stream.needCaps = false;
    }
    if (stream.needSegment) {
        GstEvent* segment = gst_event_new_segment(&stream.segment);
        if (stream.seqnum != 0)
            gst_event_set_seqnum(segment, stream.seqnum);
        gst_pad_push_event(element->srcPad, segment);
        stream.needSegment = false;
    }
}

// The rendering task: one buffer of sound a run, then the end.
void render(gpointer data)
{
    // The task runs this with the source pad's stream lock held, the lock startFile and seek take
    // before they touch the stream.
    PelmoMidiSynth* element = self(data);
    Stream& stream = *element->stream;
    pushStreamEvents(element);
    if (stream.frame >= stream.endFrame) {
        // Pausing only prevents another run; this one goes on to push the end. An empty file or a
        // seek to the end gets here without any buffer.
        gst_pad_pause_task(element->srcPad);
        pushEndOfStream(element);
        return;
    }
    // The last block is cut to fit: an endFrame of 2500 gives 1024, 1024 and 452 frames.
    const guint64 frames = std::min(kBlockFrames, stream.endFrame - stream.frame);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, frames * kChannels * sizeof(float), nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    auto* samples = reinterpret_cast<float*>(map.data);
    // Left and right share one buffer: left fills floats 0, 2, 4, right 1, 3, 5.
    fluid().fluid_synth_write_float(stream.synth->synth, static_cast<int>(frames), samples, 0, 2, samples, 1, 2);
    gst_buffer_unmap(buffer, &map);
    // The file player reads the file at its first run; one it refuses
    // leaves it done at once.
    if (!stream.checkedLoad) {
        // Asked once only, since a player that has reached the end of its file reports the same
        // status.
        stream.checkedLoad = true;
        if (fluid().fluid_player_get_status(stream.player) == FLUID_PLAYER_DONE) {
            gst_buffer_unref(buffer);
            gst_pad_pause_task(element->srcPad);
            GST_ELEMENT_ERROR(element, STREAM, DECODE, (nullptr), ("FluidSynth could not read the MIDI file"));
            pushEndOfStream(element);
            return;
        }
    }
    GST_BUFFER_PTS(buffer) = framesToTime(stream.frame);
    // Taken as the difference of two timestamps, so each buffer ends exactly where the next begins
    // and rounding never adds up.
    GST_BUFFER_DURATION(buffer) = framesToTime(stream.frame + frames) - GST_BUFFER_PTS(buffer);
    GST_BUFFER_OFFSET(buffer) = stream.frame;
    GST_BUFFER_OFFSET_END(buffer) = stream.frame + frames;
    if (stream.discont) {
        GST_BUFFER_FLAG_SET(buffer, GST_BUFFER_FLAG_DISCONT);
        stream.discont = false;
    }
    // Advanced before the push, which takes the buffer over and may block for long.
    stream.frame += frames;
    const GstFlowReturn flow = gst_pad_push(element->srcPad, buffer);
    if (flow == GST_FLOW_OK)
        return;
    gst_pad_pause_task(element->srcPad);
    // A flushing pad (-2) matches neither branch: the task just pauses, without error or end, and
    // the seek that caused the flush starts it again.
    if (flow == GST_FLOW_EOS) {
        pushEndOfStream(element);
    } else if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(element, flow);
        pushEndOfStream(element);
    }
}

} // namespace

gboolean startFile(PelmoMidiSynth* element)
{
    GST_PAD_STREAM_LOCK(element->srcPad);
    Stream& stream = *element->stream;
    // Read before the header is cut, so the timeline sees the bytes as they arrived.
    stream.timeline = MidiTimeline::read(stream.bytes);
    if (!stream.timeline) {
        // Each failure unlocks before it posts its error, so no message handler runs under the
        // stream lock.
        GST_PAD_STREAM_UNLOCK(element->srcPad);
        GST_ELEMENT_ERROR(element, STREAM, DECODE, (nullptr), ("not a MIDI file that can be played"));
        return FALSE;
    }
    cutHeaderToSix(stream.bytes);
    stream.synth.emplace();
    if (!stream.synth->load()) {
        stream.synth.reset();
        GST_PAD_STREAM_UNLOCK(element->srcPad);
        GST_ELEMENT_ERROR(element, RESOURCE, NOT_FOUND, ("No General MIDI SoundFont is installed."), (nullptr));
        return FALSE;
    }
    const double seconds = stream.timeline->lengthSeconds();
    // Capping the seconds before multiplying keeps the conversion to an integer in range; adding
    // 0.5 rounds to the nearest frame.
    stream.endFrame = static_cast<guint64>(std::min(seconds, 1e9) * kRate + 0.5);
    if (!stream.startAt(0)) {
        GST_PAD_STREAM_UNLOCK(element->srcPad);
        GST_ELEMENT_ERROR(element, STREAM, DECODE, (nullptr), ("FluidSynth could not take the MIDI file"));
        return FALSE;
    }
    // Set only once the stream can play, because seek takes a valid duration as its sign to go
    // ahead. The object lock guards it, as seek reads it before holding the stream lock.
    GST_OBJECT_LOCK(element);
    element->duration = framesToTime(stream.endFrame);
    GST_OBJECT_UNLOCK(element);
    // The first run waits until the stream lock is released below.
    const gboolean started = gst_pad_start_task(element->srcPad, render, element, nullptr);
    GST_PAD_STREAM_UNLOCK(element->srcPad);
    gst_element_post_message(GST_ELEMENT_CAST(element), gst_message_new_duration_changed(GST_OBJECT_CAST(element)));
    return started;
}

gboolean seek(PelmoMidiSynth* element, GstEvent* event)
{
    gdouble rate = 0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType startType = GST_SEEK_TYPE_NONE;
    GstSeekType stopType = GST_SEEK_TYPE_NONE;
    gint64 start = 0;
    gint64 stop = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    GST_OBJECT_LOCK(element);
    const bool loaded = GST_CLOCK_TIME_IS_VALID(element->duration);
    GST_OBJECT_UNLOCK(element);
    // The file plays on to its end, whatever stop is asked for.
    (void)stopType;
    (void)stop;
    // Refused before anything is flushed, so a seek that cannot be done leaves the playing sound
    // undisturbed.
    if (!loaded || format != GST_FORMAT_TIME || rate != 1.0 || !(flags & GST_SEEK_FLAG_FLUSH)
        || startType != GST_SEEK_TYPE_SET)
        return FALSE;
    const guint32 seqnum = gst_event_get_seqnum(event);
    GstEvent* flushStart = gst_event_new_flush_start();
    gst_event_set_seqnum(flushStart, seqnum);
    // Sent without the stream lock: render may hold it while blocked in a push, and this flush is
    // what makes that push return. Locking first could wait forever.
    gst_pad_push_event(element->srcPad, flushStart);

    GST_PAD_STREAM_LOCK(element->srcPad);
    // Under the lock no render is under way, so no old sound can follow the flush's end. TRUE
    // starts the running time again from 0.
    GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
    gst_event_set_seqnum(flushStop, seqnum);
    gst_pad_push_event(element->srcPad, flushStop);
    Stream& stream = *element->stream;
    stream.seqnum = seqnum;
    // A negative start becomes 0 before the unsigned cast, and one past the end becomes endFrame,
    // where render sends the end at once. 1,500,000,000 ns gives one and a half times kRate
    // frames.
    const guint64 target = std::min(gst_util_uint64_scale_int_round(static_cast<guint64>(std::max<gint64>(start, 0)),
                                                                     kRate, GST_SECOND),
                                    stream.endFrame);
    const bool started = stream.startAt(target) && gst_pad_start_task(element->srcPad, render, element, nullptr);
    GST_PAD_STREAM_UNLOCK(element->srcPad);
    return started;
}

} // namespace pelmo::midi_synth
