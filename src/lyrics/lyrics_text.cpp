#include "lyrics/lyrics_text.h"

#include "base/text_encoding.h"

namespace pelmo {

LyricsText decodeLyrics(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    LyricsText result;
    std::string raw;
    if (isValidUtf8(bytes)) {
        raw = bytes;
    } else if (auto text = convertText(bytes, "CP932", "UTF-8")) {
        raw = std::move(*text);
        result.encoding = TextEncoding::Cp932;
    } else {
        // Neither: keep what can be shown, byte by byte as Latin-1.
        raw = convertText(bytes, "ISO-8859-1", "UTF-8").value_or(std::string());
    }
    result.text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            result.text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else {
            result.text += raw[i];
        }
    }
    return result;
}

std::string encodeLyrics(std::string_view text, TextEncoding encoding)
{
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            crlf += "\r\n";
        else
            crlf += c;
    }
    if (encoding == TextEncoding::Cp932) {
        if (auto bytes = convertText(crlf, "UTF-8", "CP932"))
            return std::move(*bytes);
    }
    return crlf;
}

} // namespace pelmo
