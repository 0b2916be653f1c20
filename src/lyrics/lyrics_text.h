#pragma once
// Lyrics file bytes and editor text. The editor's text is UTF-8 with "\n"
// between lines; files use CR LF. A file is written back exactly as it was
// read, but for its line breaks and what the user changed: a UTF-8 file
// keeps its byte-order mark, a file that is not UTF-8 is read as CP932
// (Shift-JIS) and written back in it, even its bytes that are not CP932.
// A save never writes bytes that would read back as other text.

#include <optional>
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

// All the bytes, a NUL too; CR LF, lone CR and lone LF become "\n".
[[nodiscard]] LyricsText decodeLyrics(std::string_view bytes);

// The bytes that decodeLyrics() reads back as exactly `text`: "\n" as CR LF,
// nothing added after the last line, in `encoding` when that gives the text
// back, else in UTF-8 (with a byte-order mark when the text itself starts
// with one). Escaped bytes of a CP932 file are written only as themselves,
// in CP932. Nothing when no encoding gives the text back.
[[nodiscard]] std::optional<std::string> encodeLyrics(std::string_view text, TextEncoding encoding);

} // namespace pelmo
