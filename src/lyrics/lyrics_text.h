#pragma once
// Lyrics file bytes and editor text. The editor's text is UTF-8 with "\n"
// between lines; files use CR LF. A file is written back exactly as it was
// read, but for its line breaks and what the user changed: a UTF-8 file
// keeps its byte-order mark, a file that is not UTF-8 is read as CP932
// (Shift-JIS) and written back in it, even its bytes that are not CP932.

#include <string>
#include <string_view>

namespace pelmo {

enum class TextEncoding { Utf8, Utf8WithBom, Cp932 };

struct LyricsText {
    std::string text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// A byte CP932 cannot decode (or cannot encode back to itself) stands in the
// text as a reserved code point, U+10FF00 + the byte, which encodes back to
// the byte, so an edit elsewhere in the file leaves it intact.
inline constexpr char32_t kEscapedByteBase = 0x10FF00;

// The bytes up to the first NUL; CR LF, lone CR and lone LF become "\n".
[[nodiscard]] LyricsText decodeLyrics(std::string_view bytes);

// "\n" becomes CR LF, nothing is added after the last line. CP932 is used
// when asked for and able to hold the text, UTF-8 otherwise; in a CP932
// file escaped bytes become their bytes again.
[[nodiscard]] std::string encodeLyrics(std::string_view text, TextEncoding encoding);

} // namespace pelmo
