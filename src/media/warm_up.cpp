#include "media/warm_up.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace pelmo {

namespace {

constexpr GstClockTime kWarmUpTimeout = GST_SECOND;
constexpr std::uint32_t kRate = 44100;
constexpr std::uint16_t kChannels = 2;

void putLittleEndian(std::vector<unsigned char>& bytes, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putText(std::vector<unsigned char>& bytes, const char* text)
{
    bytes.insert(bytes.end(), text, text + std::strlen(text));
}

// 0.1 s of 16-bit stereo PCM silence in a canonical RIFF WAVE file.
std::vector<unsigned char> silentWave()
{
    const std::uint32_t dataSize = kRate / 10 * kChannels * 2;
    std::vector<unsigned char> bytes;
    putText(bytes, "RIFF");
    putLittleEndian(bytes, 36 + dataSize, 4);
    putText(bytes, "WAVEfmt ");
    putLittleEndian(bytes, 16, 4);
    putLittleEndian(bytes, 1, 2); // PCM
    putLittleEndian(bytes, kChannels, 2);
    putLittleEndian(bytes, kRate, 4);
    putLittleEndian(bytes, kRate * kChannels * 2, 4);
    putLittleEndian(bytes, kChannels * 2, 2);
    putLittleEndian(bytes, 16, 2);
    putText(bytes, "data");
    putLittleEndian(bytes, dataSize, 4);
    bytes.resize(bytes.size() + dataSize, 0);
    return bytes;
}

// MPEG-1 Layer III frames at 128 kbit/s, 44.1 kHz, stereo, no CRC: a
// header and 413 zero bytes, whose side information gives every granule
// no data, which decodes to silence. Twenty frames are about 0.5 s.
std::vector<unsigned char> silentMp3()
{
    constexpr std::size_t kFrameSize = 144 * 128000 / kRate; // 417, no padding
    constexpr unsigned char kHeader[] = {0xFF, 0xFB, 0x90, 0x00};
    std::vector<unsigned char> bytes;
    for (int frame = 0; frame < 20; ++frame) {
        bytes.insert(bytes.end(), std::begin(kHeader), std::end(kHeader));
        bytes.resize(bytes.size() + kFrameSize - sizeof kHeader, 0);
    }
    return bytes;
}

// An anonymous file holding `bytes`, or -1.
int memoryFile(const std::vector<unsigned char>& bytes)
{
    const int fd = memfd_create("pelmo-warm-up", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        written += static_cast<std::size_t>(n);
    }
    return fd;
}

void preroll(GstElement* pipeline, GstBus* bus, const std::vector<unsigned char>& bytes)
{
    const int fd = memoryFile(bytes);
    if (fd < 0)
        return;
    // filesrc opens the anonymous file again through the process's own table.
    const std::string uri = "file:///proc/self/fd/" + std::to_string(fd);
    g_object_set(pipeline, "uri", uri.c_str(), nullptr);
    if (gst_element_set_state(pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_ASYNC) {
        if (GstMessage* done = gst_bus_timed_pop_filtered(
                bus, kWarmUpTimeout, static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR)))
            gst_message_unref(done);
    }
    gst_element_set_state(pipeline, GST_STATE_READY);
    close(fd);
}

} // namespace

void warmUpPipeline(GstElement* pipeline, GstBus* bus)
{
    preroll(pipeline, bus, silentWave());
    preroll(pipeline, bus, silentMp3());
    g_object_set(pipeline, "uri", nullptr, nullptr);
    gst_bus_set_flushing(bus, TRUE);
    gst_bus_set_flushing(bus, FALSE);
}

} // namespace pelmo
