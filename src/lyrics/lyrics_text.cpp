#include "lyrics/lyrics_text.h"

#include <iconv.h>
#include <optional>

namespace pelmo {

namespace {

// Converts all of `in`, or gives nothing when a character cannot be converted.
std::optional<std::string> convert(std::string_view in, const char* from, const char* to)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    ::iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || srcLeft != 0)
        return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

} // namespace

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + n >= s.size())
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

LyricsText decodeLyrics(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    LyricsText result;
    std::string raw;
    if (isValidUtf8(bytes)) {
        raw = bytes;
    } else if (auto text = convert(bytes, "CP932", "UTF-8")) {
        raw = std::move(*text);
        result.encoding = TextEncoding::Cp932;
    } else {
        // Neither: keep what can be shown, byte by byte as Latin-1.
        raw = convert(bytes, "ISO-8859-1", "UTF-8").value_or(std::string());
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
        if (auto bytes = convert(crlf, "UTF-8", "CP932"))
            return std::move(*bytes);
    }
    return crlf;
}

} // namespace pelmo
