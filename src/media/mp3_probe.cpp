/*
 * Tells whether MP3 data announces its frame count, by stepping over a leading ID3v2 tag and
 * searching the start of the first frame for a marker. The file version reads only the tag's
 * header and one window of audio, then shares the classification with the in-memory version.
 */
#include "media/mp3_probe.h"

#include <cstdio>
#include <memory>

namespace pelmo {

namespace {

constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kAudioWindow = 64 * 1024;

unsigned char byteAt(std::string_view bytes, std::size_t i) { return static_cast<unsigned char>(bytes[i]); }

bool isFrameSync(std::string_view bytes, std::size_t i)
{
    return i + 1 < bytes.size() && byteAt(bytes, i) == 0xFF && (byteAt(bytes, i + 1) & 0xE0) == 0xE0;
}

// Classifies audio bytes that start where the tag (if any) ended.
Mp3Kind classifyAudio(std::string_view audio, bool afterTag)
{
    // Without a tag the sync must be at the very first byte; nothing is searched.
    std::size_t at = 0;
    // Padding may follow a tag before the first frame.
    if (afterTag)
        while (at < audio.size() && !isFrameSync(audio, at))
            ++at;
    if (!isFrameSync(audio, at))
        return Mp3Kind::NotMp3;
    const std::string_view frame = audio.substr(at, 200);
    const bool counted = frame.find("Xing") != std::string_view::npos || frame.find("Info") != std::string_view::npos
                         || frame.find("VBRI") != std::string_view::npos;
    return counted ? Mp3Kind::WithFrameCount : Mp3Kind::WithoutFrameCount;
}

} // namespace

std::size_t id3v2TagSize(std::string_view head)
{
    // "ID3", version, flags, then a 28-bit size of the body; a footer adds 10.
    if (head.size() < kHeaderSize || head.substr(0, 3) != "ID3")
        return 0;
    std::size_t size = kHeaderSize;
    // Each size byte carries seven bits, highest first: 00 00 02 01 gives 2 * 128 + 1 = 257, so
    // 267 with the header.
    for (std::size_t i = 6; i < 10; ++i)
        size += static_cast<std::size_t>(byteAt(head, i) & 0x7F) << (7 * (9 - i));
    if (byteAt(head, 5) & 0x10)
        size += kHeaderSize;
    return size;
}

Mp3Kind classifyMp3(std::string_view bytes)
{
    const std::size_t tag = id3v2TagSize(bytes);
    // substr() throws when its start lies past the end, so a cut-off tag is caught first.
    if (tag > bytes.size())
        return Mp3Kind::NotMp3;
    return classifyAudio(bytes.substr(tag), tag > 0);
}

Mp3Kind classifyMp3File(const std::string& path)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return Mp3Kind::NotMp3;
    std::string head(kHeaderSize, '\0');
    head.resize(std::fread(head.data(), 1, head.size(), file.get()));
    const std::size_t tag = id3v2TagSize(head);
    // With no tag this goes back to byte 0, so the bytes already read into head are classified
    // too.
    if (std::fseek(file.get(), static_cast<long>(tag), SEEK_SET) != 0)
        return Mp3Kind::NotMp3;
    std::string audio(kAudioWindow, '\0');
    audio.resize(std::fread(audio.data(), 1, audio.size(), file.get()));
    return classifyAudio(audio, tag > 0);
}

} // namespace pelmo
