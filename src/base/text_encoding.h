#pragma once
// Bytes and text: UTF-8 checks, CP932 (Shift-JIS) through iconv, and the
// form in which bytes of unknown encoding (paths, names) are shown.

#include <optional>
#include <string>
#include <string_view>

namespace pelmo {

[[nodiscard]] bool isValidUtf8(std::string_view bytes);

// What text saved as UTF-8 may begin with, and is no part of the text.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// One iconv conversion, opened once for many pieces of text.
class TextConverter {
public:
    TextConverter(const char* from, const char* to);
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    // All of `in` converted, or nothing when any of it cannot be.
    [[nodiscard]] std::optional<std::string> operator()(std::string_view in);

private:
    void* cd_;
};

// Converts all of `in` between two iconv encodings, or gives nothing when a
// character cannot be converted.
[[nodiscard]] std::optional<std::string> convertText(std::string_view in, const char* from, const char* to);

// Bytes as UTF-8 text to show: UTF-8 as it is, else CP932 when the bytes are
// valid CP932, else UTF-8 with each undecodable byte shown as "\xNN". Text
// over `maxBytes` is cut at a character and ends in "…". The bytes
// themselves never change; this is for display only.
inline constexpr std::size_t kShownTextLimit = 4096;
[[nodiscard]] std::string displayText(std::string_view bytes, std::size_t maxBytes = kShownTextLimit);

} // namespace pelmo
