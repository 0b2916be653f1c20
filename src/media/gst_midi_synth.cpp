// The MIDI synthesizer element itself: its type, pads, events and queries,
// state changes, and its registration with GStreamer.

#include "media/gst_midi_synth.h"

#include "media/gst_midi_synth_element.h"

#include <gst/gst.h>

#include <algorithm>
#include <mutex>
#include <string>

// Gathers a whole MIDI file on the sink pad and hands it on to be played as sound from the source
// pad. The chain function appends incoming buffers to the element's Stream, and the end-of-stream
// event starts the file through startFile; seeks arriving at the source pad go to seek. Duration
// and seeking queries are answered from the length kept under the object lock. The Stream is
// replaced on the way into PAUSED and again on the way out, so nothing of one file reaches the
// next.
struct PelmoMidiSynthClass {
    GstElementClass parentClass;
};

// Declares the class and instance init functions defined at the end of this file, and
// pelmo_midi_synth_parent_class, through which overridden methods chain up.
G_DEFINE_TYPE(PelmoMidiSynth, pelmo_midi_synth, GST_TYPE_ELEMENT)

namespace pelmo::midi_synth {

namespace {

// Larger than any real MIDI file.
constexpr std::size_t kMaxBytes = 16 * 1024 * 1024;

#if G_BYTE_ORDER == G_LITTLE_ENDIAN
// A macro rather than a constant, because the caps below are joined from adjacent string literals.
// The samples are floats in the machine's own byte order.
#define PELMO_MIDI_FORMAT "F32LE"
#else
#define PELMO_MIDI_FORMAT "F32BE"
#endif
// The rate and channel count repeat kRate and kChannels as text; change them together.
constexpr const char* kSourceCaps = "audio/x-raw, format=(string)" PELMO_MIDI_FORMAT
                                    ", layout=(string)interleaved, rate=(int)44100, channels=(int)2";

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS,
                                                            GST_STATIC_CAPS("audio/midi"));

} // namespace

// Outside the unnamed namespace because the element's header declares it extern for its other
// files.
GstStaticPadTemplate srcTemplate = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS,
                                                           GST_STATIC_CAPS(kSourceCaps));

namespace {

// Owns `buffer`, so each way out releases it.
GstFlowReturn onChain(GstPad*, GstObject* parent, GstBuffer* buffer)
{
    PelmoMidiSynth* element = self(parent);
    std::string& bytes = element->stream->bytes;
    const gsize size = gst_buffer_get_size(buffer);
    // Subtracting from the limit avoids overflow in a sum, and the min keeps the difference from
    // wrapping below zero. With 10 MiB held, 6 MiB remain: a buffer of exactly 6 MiB fits, a
    // larger one is refused.
    if (size > kMaxBytes - std::min(bytes.size(), kMaxBytes)) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(element, STREAM, DECODE, (nullptr), ("MIDI file larger than %zu bytes", kMaxBytes));
        return GST_FLOW_ERROR;
    }
    const std::size_t at = bytes.size();
    bytes.resize(at + size);
    gst_buffer_extract(buffer, 0, bytes.data() + at, size);
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

gboolean onSinkEvent(GstPad*, GstObject* parent, GstEvent* event)
{
    PelmoMidiSynth* element = self(parent);
    const bool end = GST_EVENT_TYPE(event) == GST_EVENT_EOS;
    // The file's own stream start, caps and segment describe bytes; the
    // element sends its own for the sound.
    gst_event_unref(event);
    // The end of the bytes is not the end of the sound, so it is not passed downstream; upstream
    // gets startFile's result instead.
    return end ? startFile(element) : TRUE;
}

gboolean onSourceEvent(GstPad* pad, GstObject* parent, GstEvent* event)
{
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK)
        return gst_pad_event_default(pad, parent, event);
    // seek leaves the event with its caller, so it is released here; the default handler above
    // takes ownership itself.
    const gboolean done = seek(self(parent), event);
    gst_event_unref(event);
    return done;
}

gboolean onSourceQuery(GstPad* pad, GstObject* parent, GstQuery* query)
{
    PelmoMidiSynth* element = self(parent);
    // Queries can come from other threads than the one that sets the length, so it is copied under
    // the lock, which is released before any further call.
    GST_OBJECT_LOCK(element);
    const GstClockTime duration = element->duration;
    GST_OBJECT_UNLOCK(element);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_duration(query, &format, nullptr);
        // Until the file's length is known, or for a format other than time, the query fails.
        if (format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(duration))
            return FALSE;
        gst_query_set_duration(query, GST_FORMAT_TIME, static_cast<gint64>(duration));
        return TRUE;
    }
    case GST_QUERY_SEEKING: {
        GstFormat format = GST_FORMAT_UNDEFINED;
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
        if (format != GST_FORMAT_TIME || !GST_CLOCK_TIME_IS_VALID(duration))
            return FALSE;
        gst_query_set_seeking(query, GST_FORMAT_TIME, TRUE, 0, static_cast<gint64>(duration));
        return TRUE;
    }
    default:
        return gst_pad_query_default(pad, parent, query);
    }
}

// Push mode only. Activation starts no task; deactivation stops it and waits for a running pass to
// finish, which lets changeState free the Stream afterwards.
gboolean onSourceActivateMode(GstPad* pad, GstObject*, GstPadMode mode, gboolean active)
{
    if (mode != GST_PAD_MODE_PUSH)
        return FALSE;
    return active ? TRUE : gst_pad_stop_task(pad);
}

// A new file starts with nothing read; the last one's synthesizer goes.
void resetStream(PelmoMidiSynth* element)
{
    // Deleting the Stream drops its file player before its synthesizer, which the player drives.
    delete element->stream;
    element->stream = new Stream;
    GST_OBJECT_LOCK(element);
    element->duration = GST_CLOCK_TIME_NONE;
    GST_OBJECT_UNLOCK(element);
}

// The order around the parent's change matters. Going up, the fresh Stream must be there before
// the parent activates the pads and bytes can arrive; going down, the old one may go only after
// the parent has deactivated them.
GstStateChangeReturn changeState(GstElement* object, GstStateChange transition)
{
    PelmoMidiSynth* element = self(object);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED)
        resetStream(element);
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(pelmo_midi_synth_parent_class)->change_state(object, transition);
    // The source pad is inactive now, its task stopped.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY)
        resetStream(element);
    return result;
}

// The parent's finalize comes last, since it leads to the instance's own memory being freed.
void finalize(GObject* object)
{
    delete self(object)->stream;
    G_OBJECT_CLASS(pelmo_midi_synth_parent_class)->finalize(object);
}

} // namespace

} // namespace pelmo::midi_synth

namespace pelmo {

void registerMidiSynth()
{
    static std::once_flag once;
    // Later calls do nothing, and a call made during the first waits until the registration is
    // done.
    std::call_once(once, [] {
        // Above GStreamer's own MIDI parser, which is primary.
        gst_element_register(nullptr, kMidiSynthElement, GST_RANK_PRIMARY + 1, pelmo_midi_synth_get_type());
    });
}

} // namespace pelmo

// Runs once for the type; the pad templates added here must be the ones the instance's pads are
// made from.
static void pelmo_midi_synth_class_init(PelmoMidiSynthClass* klass)
{
    auto* element = GST_ELEMENT_CLASS(klass);
    G_OBJECT_CLASS(klass)->finalize = pelmo::midi_synth::finalize;
    element->change_state = pelmo::midi_synth::changeState;
    gst_element_class_add_static_pad_template(element, &pelmo::midi_synth::sinkTemplate);
    gst_element_class_add_static_pad_template(element, &pelmo::midi_synth::srcTemplate);
    gst_element_class_set_static_metadata(element, "MIDI file synthesizer", "Codec/Decoder/Audio",
                                          "Plays a Standard MIDI File through FluidSynth's MIDI file player",
                                          "PelmoPlayer");
}

static void pelmo_midi_synth_init(PelmoMidiSynth* element)
{
    // A Stream exists from construction on, so finalize and the pad functions need no null check,
    // even if the element never leaves NULL.
    element->stream = new pelmo::midi_synth::Stream;
    element->duration = GST_CLOCK_TIME_NONE;
    element->sinkPad = gst_pad_new_from_static_template(&pelmo::midi_synth::sinkTemplate, "sink");
    gst_pad_set_chain_function(element->sinkPad, pelmo::midi_synth::onChain);
    gst_pad_set_event_function(element->sinkPad, pelmo::midi_synth::onSinkEvent);
    // The element takes ownership of the pad; sinkPad and srcPad are plain pointers that need no
    // release.
    gst_element_add_pad(GST_ELEMENT_CAST(element), element->sinkPad);
    element->srcPad = gst_pad_new_from_static_template(&pelmo::midi_synth::srcTemplate, "src");
    gst_pad_set_event_function(element->srcPad, pelmo::midi_synth::onSourceEvent);
    gst_pad_set_query_function(element->srcPad, pelmo::midi_synth::onSourceQuery);
    gst_pad_set_activatemode_function(element->srcPad, pelmo::midi_synth::onSourceActivateMode);
    // Caps queries on this pad are answered with its current caps once set, and with the
    // template's before that.
    gst_pad_use_fixed_caps(element->srcPad);
    gst_element_add_pad(GST_ELEMENT_CAST(element), element->srcPad);
}
