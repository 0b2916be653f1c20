#pragma once
// Lyrics file bytes and editor text. The editor's text is UTF-8 with "\n"
// between lines; files use CR LF. Files that are not valid UTF-8 are taken
// as CP932 (Shift-JIS) and written back in it.

#include <string>
#include <string_view>

namespace pelmo {

enum class TextEncoding { Utf8, Cp932 };

struct LyricsText {
    std::string text;
    TextEncoding encoding = TextEncoding::Utf8;
};

// The bytes up to the first NUL; CR LF, lone CR and lone LF become "\n".
[[nodiscard]] LyricsText decodeLyrics(std::string_view bytes);

// "\n" becomes CR LF, nothing is added after the last line. CP932 is used
// when asked for and able to hold the text, UTF-8 otherwise.
[[nodiscard]] std::string encodeLyrics(std::string_view text, TextEncoding encoding);

} // namespace pelmo
