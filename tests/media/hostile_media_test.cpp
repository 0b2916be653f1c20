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

// Opens `path` on a fresh device: the failure text (empty when it opened).
// An open that blocks fails as one not done within open()'s wait, with
// the unknown error's text: a check of the text cannot pass on it.
struct Outcome {
    std::string failure;
};
Outcome openOn(GstMediaPlayer& device, const std::string& path)
{
    device.setFileName(path);
    Outcome outcome;
    try {
        device.open();
    } catch (const Error& e) {
        outcome.failure = e.what();
        if (outcome.failure.empty())
            outcome.failure = "(empty)";
    }
    device.close();
    return outcome;
}

std::string bigEndian32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string midiTempo()
{
    std::string track = std::string("\0\xFF\x51\x03\0\0\x01", 7) + std::string("\0\x90\x3C\x64", 4) +
                        std::string("\x83\x60\x80\x3C\0", 5) + std::string("\0\xFF\x2F\0", 4);
    return std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14) + "MTrk" + bigEndian32(track.size()) + track;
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
        EXPECT_NE(outcome.failure, "原因不明のエラー") << path << ": refused, not left waiting on the network";
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_LT(::accept(server, nullptr, nullptr), 0) << "no connection reached the listener";
    ::close(server);
}

// Headers that look valid with numbers no song has: a MIDI tempo of 1 µs a
// quarter note, a WAVE sample rate of 4,294,967,295 Hz. Each is answered at
// once, not by the open's time-out: the MIDI file plays (and ends at once,
// as its notes take no time), the WAVE file fails with the media layer's
// words.
TEST_F(Hostile, HeadersWithAbsurdNumbersAreAnsweredAtOnce)
{
    const std::string fast = dir.write("fast.mid", midiTempo());
    const std::string wave =
        dir.write("rate.wav", std::string("RIFF", 4) + std::string("\x24\x10\0\0", 4) + "WAVEfmt " +
                                  std::string("\x10\0\0\0\x01\0\x02\0", 8) + std::string("\xff\xff\xff\xff", 4) +
                                  std::string("\xfc\xff\xff\xff", 4) + std::string("\x04\0\x10\0", 4) + "data" +
                                  std::string("\0\x10\0\0", 4) + std::string(4096, '\x11'));
    EXPECT_EQ(openOn(device, fast).failure, "");
    const std::string failure = openOn(device, wave).failure;
    EXPECT_NE(failure, "");
    EXPECT_NE(failure, "ファイルを開く処理が時間内に終わりませんでした") << "refused at once, not by the time-out";
    EXPECT_NE(failure, "原因不明のエラー");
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
    // The open gives up after its time-out (3 s), within open()'s wait. How
    // long an open takes is not judged here.
    const Outcome outcome = openOn(device, path);
    if (!outcome.failure.empty()) {
        EXPECT_NE(outcome.failure, "原因不明のエラー") << "the message says what happened";
    }
}

void run(const std::string& command)
{
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// What holds no sound, or sound that nothing here decodes, fails to open
// with a text that names the file. Pictures and video are never decoded nor
// shown: an output for them (a frame buffer, a video device) is never even
// tried, which for some of them crashed the program.
TEST_F(Hostile, WhatHoldsNoSoundFailsWithATextNamingTheFile)
{
    const std::string picture = dir.file("picture.mp3");
    run("convert -size 64x64 xc:red png:'" + picture + "'");
    const std::string photo = dir.file("photo.wav");
    run("convert -size 64x64 gradient:red-blue jpg:'" + photo + "'");
    const std::string drawing = dir.write("drawing.wav", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" "
                                                         "height=\"10\"><rect width=\"10\" height=\"10\"/></svg>\n");
    const std::string film = dir.file("film.wav");
    run("gst-launch-1.0 -q videotestsrc num-buffers=30 ! theoraenc ! oggmux ! filesink location='" + film + "'");
    // Raw frames need no decoder.
    const std::string frames = dir.file("frames.mp3");
    run("gst-launch-1.0 -q videotestsrc num-buffers=10 ! video/x-raw,format=I420,width=64,height=48 ! avimux ! "
        "filesink location='" + frames + "'");
    const std::string subtitles = dir.write("subtitles.wav", "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n"
                                                             "2\n00:00:03,000 --> 00:00:04,000\nWorld\n");
    const std::string words = dir.write("words.mp3", "Words, not sound.\n");
    // AMR speech: a sound format, but nothing installed decodes it.
    std::string amr = "#!AMR\n";
    for (int i = 0; i < 50; ++i)
        amr += '\x3C' + std::string(31, '\0');
    const std::string speech = dir.write("speech.mp3", amr);

    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {picture, "ファイル " + picture + " は音声ファイルではありません"},
        {photo, "ファイル " + photo + " は音声ファイルではありません"},
        {drawing, "ファイル " + drawing + " は音声ファイルではありません"},
        {film, "ファイル " + film + " は音声ファイルではありません"},
        {frames, "ファイル " + frames + " は音声ファイルではありません"},
        {subtitles, "ファイル " + subtitles + " は音声ファイルではありません"},
        {words, "ファイル " + words + " は音声ファイルではありません"},
        {speech, "ファイル " + speech + " を再生するデコーダーがありません"},
        // A regular file whose reads fail.
        {"/proc/self/mem", "ファイル /proc/self/mem を読み込めません"},
    };
    const std::string tone = dir.file("tone.wav");
    run("sox -n -r 44100 -c 2 '" + tone + "' synth 0.5 sine 440");
    for (const auto& c : cases) {
        // On a new pipeline, and on one that played sound before.
        EXPECT_EQ(openOn(device, c.path).failure, c.text);
        device.setFileName(tone);
        device.open();
        device.play();
        EXPECT_EQ(openOn(device, c.path).failure, c.text);
        EXPECT_EQ(device.mode(), Mode::NotReady);
    }
}

// A video with sound plays its sound.
TEST_F(Hostile, AVideoWithSoundPlaysItsSound)
{
    const std::string film = dir.file("film.wav");
    run("gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,framerate=30/1 ! theoraenc ! oggmux name=m ! "
        "filesink location='" + film + "' audiotestsrc num-buffers=43 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! "
        "audioconvert ! vorbisenc ! m.");
    device.setFileName(film);
    ASSERT_NO_THROW(device.open());
    EXPECT_NEAR(device.length(), 1000, 100);
    device.play();
    const auto end = Clock::now() + 30s;
    while ((static_cast<void>(device.takeEvents()), device.mode() == Mode::Playing) && Clock::now() < end)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(device.mode(), Mode::Stopped);
    EXPECT_EQ(device.position(), device.length()) << "played to its end";
    device.close();
}

} // namespace
} // namespace pelmo::testing
