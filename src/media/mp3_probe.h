#pragma once
// Recognising an MP3 by its bytes, and whether its first frame says how many
// frames follow (a Xing, Info or VBRI header), which makes its length exact.

#include <cstddef>
#include <string>
#include <string_view>

namespace pelmo {

enum class Mp3Kind { NotMp3, WithFrameCount, WithoutFrameCount };

// The size of the ID3v2 tag at the start of `head` (header, body and footer),
// or 0 when there is none. Needs the first 10 bytes.
[[nodiscard]] std::size_t id3v2TagSize(std::string_view head);

// Classifies bytes that start at the beginning of a file: an ID3v2 tag is
// skipped, then padding up to the first frame sync.
[[nodiscard]] Mp3Kind classifyMp3(std::string_view bytes);

// The same for a file: reads its tag header and the 64 KB after the tag,
// however large the tag is. NotMp3 when the file cannot be read.
[[nodiscard]] Mp3Kind classifyMp3File(const std::string& path);

} // namespace pelmo
