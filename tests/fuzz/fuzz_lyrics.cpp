// Fuzzes the lyrics codec: any bytes decode, and encoding the text again
// gives the same bytes (a NUL and what follows it too, with every line
// break as CR LF).

#include "fuzz_support.h"

#include "lyrics/lyrics_text.h"

#include <cstdint>
#include <optional>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using pelmo::fuzz::require;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string expected;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            expected += "\r\n";
            if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            expected += bytes[i];
        }
    }
    const pelmo::LyricsText lyrics = pelmo::decodeLyrics(bytes);
    const std::optional<std::string> encoded = pelmo::encodeLyrics(lyrics.text, lyrics.encoding);
    require(encoded == expected);
    const pelmo::LyricsText again = pelmo::decodeLyrics(*encoded);
    require(again.text == lyrics.text && again.encoding == lyrics.encoding);
    return 0;
}
