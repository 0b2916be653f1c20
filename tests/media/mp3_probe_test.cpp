/*
 * Checks how MP3 data is sorted by its first frame: with a frame count, without one, or not MP3.
 * id3Tag() and frame() build the bytes, and the rows join them with padding or cut them. The same
 * is then tried on real files, where a large tag pushes the frame far from the start.
 */
#include "media/mp3_probe.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace pelmo::testing {
namespace {

// An ID3v2.4 tag with a body of `size` bytes (a synchsafe size).
std::string id3Tag(std::size_t size, bool footer = false)
{
    std::string tag = "ID3";
    tag += '\x04';
    tag += '\x00';
    tag += static_cast<char>(footer ? 0x10 : 0x00);
    // Seven bits go into each byte, highest first, so the top bit stays clear: 200 * 1024 becomes
    // 00 0C 40 00. The size counts neither the 10 byte tag header nor the footer.
    for (int shift = 21; shift >= 0; shift -= 7)
        tag += static_cast<char>((size >> shift) & 0x7F);
    tag += std::string(size, '\0');
    if (footer)
        tag += "3DI" + std::string(7, '\0');
    return tag;
}

// The start of an MPEG-1 Layer III frame, with or without a Xing header.
std::string frame(const char* marker = nullptr)
{
    // The marker lands at offset 36, after the 4 byte header and 32 bytes of side information. For
    // this stereo MPEG-1 frame that is the place of a Xing or Info header, and of a VBRI header
    // too.
    std::string f = "\xFF\xFB\x90\x64";
    f += std::string(32, '\0');
    if (marker)
        f += marker;
    f += std::string(400, '\x55');
    return f;
}

struct Case {
    const char* name;
    std::string bytes;
    Mp3Kind expected;
};

TEST(Mp3Probe, ClassifiesTheFirstFrame)
{
    const std::string bigTag = id3Tag(200 * 1024);
    const Case cases[] = {
        {"a frame at once", frame(), Mp3Kind::WithoutFrameCount},
        {"Xing header", frame("Xing"), Mp3Kind::WithFrameCount},
        {"Info header", frame("Info"), Mp3Kind::WithFrameCount},
        {"VBRI header", frame("VBRI"), Mp3Kind::WithFrameCount},
        {"a tag first", id3Tag(100) + frame(), Mp3Kind::WithoutFrameCount},
        {"a tag and padding", id3Tag(100) + std::string(50, '\0') + frame("Xing"), Mp3Kind::WithFrameCount},
        {"a tag with a footer", id3Tag(20, true) + frame("Info"), Mp3Kind::WithFrameCount},
        {"a tag over 64 KB", bigTag + frame(), Mp3Kind::WithoutFrameCount},
        {"a tag over 64 KB, counted", bigTag + frame("Xing"), Mp3Kind::WithFrameCount},
        {"a tag longer than the file", id3Tag(100).substr(0, 50), Mp3Kind::NotMp3},
        {"a tag and nothing after it", id3Tag(100), Mp3Kind::NotMp3},
        {"text", "hello, this is not audio", Mp3Kind::NotMp3},
        {"a WAVE header", std::string("RIFF\x24\x00\x00\x00WAVEfmt ", 16), Mp3Kind::NotMp3},
        {"empty", "", Mp3Kind::NotMp3},
        {"one byte of sync", "\xFF", Mp3Kind::NotMp3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyMp3(c.bytes), c.expected) << c.name;
}

TEST(Mp3Probe, ReadsPastALargeTagInAFile)
{
    TempDir dir;
    const std::string path = dir.file("cover.mp3");
    // The unnamed stream is closed at the end of the statement, so the whole file is written
    // before it is read. Opening it again below empties the file first.
    std::ofstream(path, std::ios::binary) << id3Tag(300 * 1024) << frame();
    EXPECT_EQ(classifyMp3File(path), Mp3Kind::WithoutFrameCount);
    std::ofstream(path, std::ios::binary) << id3Tag(300 * 1024) << frame("Xing");
    EXPECT_EQ(classifyMp3File(path), Mp3Kind::WithFrameCount);
    EXPECT_EQ(classifyMp3File(dir.file("missing.mp3")), Mp3Kind::NotMp3);
}

} // namespace
} // namespace pelmo::testing
