#include "lyrics/lyrics_text.h"

#include "base/text_encoding.h"

#include <optional>
#include <vector>

namespace pelmo {

namespace {

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The escaped byte at `i` (a 4-byte UTF-8 sequence of U+10FF00..U+10FFFF), if any.
std::optional<unsigned char> escapedByteAt(std::string_view text, std::size_t i)
{
    if (i + 3 >= text.size() || static_cast<unsigned char>(text[i]) != 0xF4
        || static_cast<unsigned char>(text[i + 1]) != 0x8F || (static_cast<unsigned char>(text[i + 2]) & 0xFC) != 0xBC)
        return std::nullopt;
    const auto b2 = static_cast<unsigned char>(text[i + 2]);
    const auto b3 = static_cast<unsigned char>(text[i + 3]);
    return static_cast<unsigned char>(((b2 & 0x03) << 6) | (b3 & 0x3F));
}

bool isCp932Lead(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// CP932 to UTF-8, every byte accounted for: a character is taken only when
// it encodes back to the same bytes; any other byte is escaped.
std::string decodeCp932Exactly(std::string_view bytes)
{
    TextConverter toUtf8("CP932", "UTF-8");
    TextConverter toCp932("UTF-8", "CP932");
    if (auto whole = toUtf8(bytes); whole && toCp932(*whole) == std::string(bytes))
        return std::move(*whole);
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const std::size_t width = isCp932Lead(c) && i + 1 < bytes.size() ? 2 : 1;
        const std::string_view piece = bytes.substr(i, width);
        if (auto decoded = toUtf8(piece); decoded && toCp932(*decoded) == std::string(piece)) {
            text += *decoded;
            i += width;
        } else {
            appendUtf8(text, kEscapedByteBase + c);
            ++i;
        }
    }
    return text;
}

std::string withUnixBreaks(std::string_view raw)
{
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r') {
            text += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
        } else {
            text += raw[i];
        }
    }
    return text;
}

// Encodes the text piece by piece: runs of characters through `encode`,
// escaped bytes as themselves. Nothing when a run cannot be encoded.
template <typename Encode>
std::optional<std::string> encodeRuns(std::string_view text, Encode&& encode)
{
    std::string out;
    std::size_t runStart = 0;
    const auto flush = [&](std::size_t end) {
        if (end == runStart)
            return true;
        auto piece = encode(text.substr(runStart, end - runStart));
        if (!piece)
            return false;
        out += *piece;
        return true;
    };
    for (std::size_t i = 0; i < text.size();) {
        if (const auto byte = escapedByteAt(text, i)) {
            if (!flush(i))
                return std::nullopt;
            out += static_cast<char>(*byte);
            i += 4;
            runStart = i;
        } else {
            ++i;
        }
    }
    if (!flush(text.size()))
        return std::nullopt;
    return out;
}

bool holdsEscapedByte(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (escapedByteAt(text, i))
            return true;
    return false;
}

std::optional<std::string> encodeAs(std::string_view crlf, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return std::string(crlf);
    case TextEncoding::Utf8WithBom:
        return std::string(kUtf8ByteOrderMark) + std::string(crlf);
    case TextEncoding::Cp932:
        break;
    }
    TextConverter toCp932("UTF-8", "CP932");
    return encodeRuns(crlf, toCp932);
}

} // namespace

LyricsText decodeLyrics(std::string_view bytes)
{
    LyricsText result;
    if (bytes.substr(0, kUtf8ByteOrderMark.size()) == kUtf8ByteOrderMark && isValidUtf8(bytes.substr(kUtf8ByteOrderMark.size()))) {
        result.encoding = TextEncoding::Utf8WithBom;
        result.text = withUnixBreaks(bytes.substr(kUtf8ByteOrderMark.size()));
    } else if (isValidUtf8(bytes)) {
        result.text = withUnixBreaks(bytes);
    } else {
        result.encoding = TextEncoding::Cp932;
        result.text = withUnixBreaks(decodeCp932Exactly(bytes));
    }
    return result;
}

std::optional<std::string> encodeLyrics(std::string_view text, TextEncoding encoding)
{
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n')
            crlf += "\r\n";
        else
            crlf += c;
    }
    // The file's own encoding first. Text it cannot give back goes out as
    // UTF-8, unless it keeps bytes of a CP932 file: those exist only there.
    // Each try is read back, so that neither a character CP932 writes as
    // another ("〜" as "～", "¥" as "\"), nor a kept lead byte that takes the
    // next character in, nor bytes that happen to be UTF-8 can slip through.
    std::vector<TextEncoding> tries{encoding};
    if (encoding != TextEncoding::Cp932 || !holdsEscapedByte(text))
        for (TextEncoding fallback : {TextEncoding::Utf8, TextEncoding::Utf8WithBom})
            if (fallback != encoding)
                tries.push_back(fallback);
    for (TextEncoding candidate : tries)
        if (auto bytes = encodeAs(crlf, candidate); bytes && decodeLyrics(*bytes).text == text)
            return bytes;
    return std::nullopt;
}

} // namespace pelmo
