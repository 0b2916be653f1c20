#include "media/gst_handover.h"

#include "storage/file_io.h"

#include <algorithm>
#include <cmath>
#include <gst/base/gsttypefindhelper.h>
#include <optional>
#include <unistd.h>

namespace pelmo {

namespace {

// Enough of a file's start for GStreamer to tell an MP3, a WAVE or a MIDI file.
constexpr std::size_t kTypeFindBytes = 16 * 1024;

struct Holder {
    std::shared_ptr<Handover> handover;
    std::uint64_t pipeline;
};

Handover& of(gpointer data)
{
    return *static_cast<Holder*>(data)->handover;
}

// Whether the pipeline is the live one; the caller holds the mutex.
bool live(gpointer data)
{
    const auto* holder = static_cast<Holder*>(data);
    return holder->handover->live == holder->pipeline;
}

void dropHolder(gpointer data, GClosure*)
{
    delete static_cast<Holder*>(data);
}

// A file nears its end (all its data is read): the file named to follow
// it, if it can be played, follows in the same stream. Nothing waits: a
// name that comes later is too late, and the file ends as any other. A
// short file is read whole while it prerolls; its follower is taken then
// on a fresh open only: given while a seek or a restart settles, playbin
// may stall, so there the file ends as any other.
void onAboutToFinish(GstElement* playbin, gpointer data)
{
    Handover& handover = of(data);
    std::string path;
    bool prerolling = false;
    {
        const std::lock_guard lock(handover.mutex);
        if (!live(data) || handover.warmingUp || (handover.waiting && !handover.openingFresh))
            return;
        path = handover.nextToTake();
        prerolling = handover.openingFresh && handover.taken.empty();
    }
    if (path.empty() || !canFollow(path))
        return;
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    if (!uri)
        return;
    // The open file's length, before playbin moves on to the follower (the
    // signal is not emitted under playbin's lock: it may be asked). No
    // element of playbin's own is held here: one that the device's thread
    // drops meanwhile would end on this thread, which cannot stop itself.
    gint64 duration = -1;
    if (prerolling && !gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration))
        duration = -1;
    const std::lock_guard lock(handover.mutex);
    if (live(data) && handover.nextToTake() == path) {
        if (prerolling)
            handover.durationAtTake = duration;
        g_object_set(playbin, "uri", uri, nullptr);
        handover.taken.emplace_back().file = path;
        handover.missing = {};
    }
    g_free(uri);
}

// Takes the title, artist and album that a tag list holds.
void mergeTags(const GstTagList* list, TrackTags& into)
{
    const auto read = [list](const char* tag, std::string& field) {
        gchar* value = nullptr;
        if (gst_tag_list_get_string(list, tag, &value) && value)
            field = value;
        g_free(value);
    };
    read(GST_TAG_TITLE, into.title);
    read(GST_TAG_ARTIST, into.artist);
    read(GST_TAG_ALBUM, into.album);
}

// What reaches the sound output, in the order it plays: the open file's
// stream, then the taken file's, whose first sample tells when it is heard.
GstPadProbeReturn onOutputData(GstPad*, GstPadProbeInfo* info, gpointer data)
{
    Handover& handover = of(data);
    std::optional<std::uint64_t> arrived;
    {
        const std::lock_guard lock(handover.mutex);
        if (!live(data))
            return GST_PAD_PROBE_OK;
        std::vector<Follower>& taken = handover.taken;
        const auto inStream = [](const Follower& f) { return f.inStream; };
        if (GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info); event && (info->type & GST_PAD_PROBE_TYPE_EVENT_BOTH)) {
            switch (GST_EVENT_TYPE(event)) {
            case GST_EVENT_STREAM_START:
                if (!handover.streamStarted)
                    handover.streamStarted = true;
                else if (const auto next = std::find_if_not(taken.begin(), taken.end(), inStream); next != taken.end())
                    next->inStream = true;
                break;
            case GST_EVENT_SEGMENT:
                gst_event_copy_segment(event, &handover.segment);
                break;
            case GST_EVENT_TAG: {
                GstTagList* list = nullptr;
                gst_event_parse_tag(event, &list);
                const auto last = std::find_if(taken.rbegin(), taken.rend(), inStream);
                if (list)
                    mergeTags(list, last != taken.rend() ? last->tags : handover.currentTags);
                break;
            }
            default:
                break;
            }
        } else if (GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info)) {
            const auto awaited = std::find_if(taken.begin(), taken.end(), [](const Follower& f) {
                return f.inStream && !GST_CLOCK_TIME_IS_VALID(f.arrivedAt);
            });
            if (awaited != taken.end()) {
                awaited->arrivedAt =
                    gst_segment_to_running_time(&handover.segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer));
                arrived = handover.serial;
            }
        }
    }
    if (arrived && handover.followerArrived)
        handover.followerArrived(*arrived);
    return GST_PAD_PROBE_OK;
}

// A pipeline that is not the live one tells nothing; its own waits (a
// warm-up) still read its bus.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    Handover& handover = of(data);
    const std::uint64_t pipeline = static_cast<Holder*>(data)->pipeline;
    bool isLive = false;
    {
        const std::lock_guard lock(handover.mutex);
        isLive = live(data);
    }
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT: {
        const std::lock_guard lock(handover.mutex);
        if (live(data))
            noteMissingDecoder(message, handover.missing);
        return GST_BUS_DROP;
    }
    case GST_MESSAGE_EOS:
        if (isLive && handover.ended)
            handover.ended(pipeline);
        return GST_BUS_DROP;
    case GST_MESSAGE_ERROR: {
        {
            const std::lock_guard lock(handover.mutex);
            if (!live(data) || handover.waiting)
                return GST_BUS_PASS;
        }
        if (handover.failed)
            handover.failed(pipeline, message);
        return GST_BUS_DROP;
    }
    case GST_MESSAGE_ASYNC_DONE: {
        const std::lock_guard lock(handover.mutex);
        return !live(data) || handover.waiting ? GST_BUS_PASS : GST_BUS_DROP;
    }
    default:
        return GST_BUS_DROP;
    }
}

// The volume of what playbin plays: its sink's stream volume where the sink
// has one (PulseAudio's), which the desktop's mixer changes too; on the
// mixer's scale (cubic: its 50 % is 0.5).
void onVolume(GObject* playbin, GParamSpec*, gpointer data)
{
    Handover& handover = of(data);
    {
        const std::lock_guard lock(handover.mutex);
        if (!live(data))
            return;
    }
    gdouble linear = 1.0;
    g_object_get(playbin, "volume", &linear, nullptr);
    if (handover.volumeChanged)
        handover.volumeChanged(std::cbrt(linear));
}

} // namespace

void connectHandover(GstElement* playbin, GstElement* output, GstBus* bus, const std::shared_ptr<Handover>& handover,
                     std::uint64_t pipeline)
{
    g_signal_connect_data(playbin, "notify::volume", G_CALLBACK(onVolume), new Holder{handover, pipeline}, dropHolder,
                          GConnectFlags{});
    g_signal_connect_data(playbin, "about-to-finish", G_CALLBACK(onAboutToFinish), new Holder{handover, pipeline},
                          dropHolder, GConnectFlags{});
    if (GstPad* pad = output ? gst_element_get_static_pad(output, "sink") : nullptr) {
        gst_pad_add_probe(pad,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                          onOutputData, new Holder{handover, pipeline},
                          [](gpointer data) { delete static_cast<Holder*>(data); });
        gst_object_unref(pad);
    }
    gst_bus_set_sync_handler(bus, onBusMessage, new Holder{handover, pipeline},
                             [](gpointer data) { delete static_cast<Holder*>(data); });
}

bool canFollow(const std::string& path)
{
    try {
        checkMediaFile(path);
    } catch (const std::exception&) {
        return false;
    }
    const int fd = openRegularFile(path);
    if (fd < 0)
        return false;
    std::string head(kTypeFindBytes, '\0');
    const ssize_t n = ::read(fd, head.data(), head.size());
    ::close(fd);
    if (n <= 0)
        return false;
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    GstCaps* caps = gst_type_find_helper_for_data(nullptr, reinterpret_cast<const guint8*>(head.data()),
                                                  static_cast<gsize>(n), &probability);
    if (!caps)
        return false;
    gst_caps_unref(caps);
    return true;
}

} // namespace pelmo
