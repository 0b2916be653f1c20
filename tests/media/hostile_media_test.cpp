// Media that must not fool or freeze the device: no sound output, files
// that are not regular, damaged MIDI, manifests that would reach the
// network, and files whose tags take too long to read.

#include "media/gst_media_player.h"

#include "base/error.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <thread>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmo::testing {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Opens `path` on a fresh device: the failure text (empty when it opened) and how long it took.
struct Outcome {
    std::string failure;
    Clock::duration took;
};
Outcome openOn(GstMediaPlayer& device, const std::string& path)
{
    device.setFileName(path);
    const auto start = Clock::now();
    Outcome outcome;
    try {
        device.open();
    } catch (const Error& e) {
        outcome.failure = e.what();
        if (outcome.failure.empty())
            outcome.failure = "(empty)";
    }
    outcome.took = Clock::now() - start;
    device.close();
    return outcome;
}

std::string bigEndian32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

class Hostile : public ::testing::Test {
protected:
    TempDir dir;
    GstMediaPlayer device{"fakesink sync=true"};
};

TEST_F(Hostile, NoSoundOutputIsAFailedOpen)
{
    const std::string wav = dir.file("tone.wav");
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 2 " + wav + " synth 0.5 sine 440").c_str()), 0);
    // No sound server, and an ALSA configuration that names no device, so
    // that the test means the same on a machine with a sound card.
    ::setenv("PULSE_SERVER", "unix:/nonexistent", 1);
    ::setenv("ALSA_CONFIG_PATH", "/nonexistent", 1);
    GstMediaPlayer desktopOutput;
    const Outcome outcome = openOn(desktopOutput, wav);
    ::unsetenv("PULSE_SERVER");
    ::unsetenv("ALSA_CONFIG_PATH");
    EXPECT_EQ(outcome.failure, "サウンド出力を開けません");
    EXPECT_EQ(desktopOutput.mode(), Mode::NotReady);
}

TEST_F(Hostile, WhatIsNotARegularFileFailsAtOnce)
{
    const std::string fifo = dir.file("x.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null"), dir.path()}) {
        const Outcome outcome = openOn(device, path);
        EXPECT_EQ(outcome.failure, "ファイル " + path + " は開けません");
        EXPECT_LT(outcome.took, 1s) << path;
    }
}

TEST_F(Hostile, DamagedMidiIsRefusedBeforeGStreamerSeesIt)
{
    const std::string header = std::string("MThd", 4) + bigEndian32(6) + std::string("\0\x01\0\x01\x01\xE0", 6);
    // A track that claims 4 GB, in a file of 38 bytes.
    const std::string endless = dir.write("endless.mid", header + "MTrk" + bigEndian32(0xFFFFFFFF) +
                                                             std::string("\0\x90\x3C\x40\x00\xFF\x2F\x00", 8));
    // Format 1 with 65535 empty tracks.
    std::string many = std::string("MThd", 4) + bigEndian32(6) + std::string("\0\x01\xFF\xFF\x01\xE0", 6);
    for (int i = 0; i < 65535; ++i)
        many += "MTrk" + bigEndian32(0);
    const std::string crowded = dir.write("crowded.mid", many);
    for (const std::string& path : {endless, crowded}) {
        const Outcome outcome = openOn(device, path);
        EXPECT_EQ(outcome.failure, "ファイル " + path + " は開けません");
        EXPECT_LT(outcome.took, 1s) << path;
    }
}

TEST_F(Hostile, AManifestNamedLikeASongReachesNoNetwork)
{
    // A listener on the loopback that the manifest points at.
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(server, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    const std::string hls = dir.write("hls.mp3", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n"
                                                 "#EXTINF:10.0,\n" + url + "/a.ts\n#EXTINF:10.0,\n" + url +
                                                     "/b.ts\n#EXT-X-ENDLIST\n");
    const std::string dash = dir.write(
        "dash.wav", "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
                    "mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\" profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\">"
                    "<Period><AdaptationSet mimeType=\"audio/mp4\"><Representation id=\"a\" bandwidth=\"64000\">"
                    "<BaseURL>" + url + "/a.mp4</BaseURL></Representation></AdaptationSet></Period></MPD>\n");
    for (const std::string& path : {hls, dash}) {
        const Outcome outcome = openOn(device, path);
        EXPECT_NE(outcome.failure, "") << path << " must not open";
        EXPECT_LT(outcome.took, 30s) << path << ": refused, not left waiting on the network";
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(::accept(server, nullptr, nullptr), 0) << "no connection reached the listener";
    ::close(server);
}

TEST_F(Hostile, AFileThatTakesTooLongToOpenFailsWithinTheBound)
{
    // Fifty thousand ID3 tags before the audio.
    const std::string path = dir.file("tags.mp3");
    {
        std::ofstream out(path, std::ios::binary);
        const std::string frame = std::string("TIT2", 4) + bigEndian32(5) + std::string("\0\0\x03tag", 6);
        const std::string tag = std::string("ID3\x03\0\0", 6) + std::string("\0\0\0", 3) +
                                static_cast<char>(frame.size());
        for (int i = 0; i < 50000; ++i)
            out << tag << frame;
        for (int i = 0; i < 10; ++i)
            out << std::string("\xFF\xFB\x90\x64", 4) << std::string(413, '\0');
    }
    const Outcome outcome = openOn(device, path);
    // The open gives up after its time-out (3 s) and the teardown's bound;
    // ten times that ends a test whose open never gives up. How long an
    // open takes is not judged here.
    EXPECT_LT(outcome.took, 30s);
    if (!outcome.failure.empty()) {
        EXPECT_NE(outcome.failure, "原因不明のエラー") << "the message says what happened";
    }
}

} // namespace
} // namespace pelmo::testing
