/*
 * Checks UTF-8 by hand and leaves other encodings to iconv. For display, bytes that are not UTF-8
 * are first tried whole as CP932, then escaped one at a time where they do not decode. Both routes
 * end in cutText, which needs valid UTF-8. A converter owns its iconv descriptor and resets it
 * before each conversion, so calls on one object must not overlap.
 */
#include "base/text_encoding.h"

#include <iconv.h>

namespace pelmo {

namespace {

// The length of the valid UTF-8 sequence at `i`, or 0 when there is none.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t cp = 0;
    if (c < 0x80)
        return 1;
    if ((c & 0xE0) == 0xC0) {
        n = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 3;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Here n counts only the continuation bytes, so the last one is at i + n; a sequence cut short
    // by the end is refused.
    if (i + n >= s.size())
        return 0;
    for (std::size_t k = 1; k <= n; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // Indexed by n, the least code point that needs that many continuation bytes. The overlong
    // pair C0 80 decodes to 0, below 0x80, and is refused.
    const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n + 1;
}

// Cuts valid UTF-8 to at most `maxBytes`, at a character, marking the cut.
std::string cutText(std::string text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // The byte at end is the first one dropped. While it is a continuation byte the cut would
    // split a character, so it moves back.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    text += "…";
    return text;
}

} // namespace

bool isValidUtf8(std::string_view s)
{
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = utf8SequenceAt(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

TextConverter::TextConverter(const char* from, const char* to) : cd_(::iconv_open(to, from)) {}

TextConverter::~TextConverter()
{
    if (cd_ != reinterpret_cast<iconv_t>(-1))
        ::iconv_close(static_cast<iconv_t>(cd_));
}

std::optional<std::string> TextConverter::operator()(std::string_view in)
{
    const auto cd = static_cast<iconv_t>(cd_);
    // A failed open is kept by the constructor and shows only here, as an empty result on every
    // call.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t rc = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    if (rc == static_cast<std::size_t>(-1) || srcLeft != 0)
        return std::nullopt;
    out.resize(out.size() - dstLeft);
    return out;
}

std::optional<std::string> convertText(std::string_view in, const char* from, const char* to)
{
    return TextConverter(from, to)(in);
}

std::string displayText(std::string_view bytes, std::size_t maxBytes)
{
    // A name that is not UTF-8 but valid CP932 is shown decoded; a huge one
    // is not worth converting whole.
    if (bytes.size() <= 4 * maxBytes && !isValidUtf8(bytes))
        if (auto cp932 = convertText(bytes, "CP932", "UTF-8"))
            return cutText(std::move(*cp932), maxBytes);
    std::string shown;
    shown.reserve(std::min(bytes.size(), maxBytes) + 8);
    static constexpr char kHex[] = "0123456789ABCDEF";
    // Runs until the text exceeds maxBytes, not just reaches it, so that cutText can tell
    // something was left out and add its mark.
    for (std::size_t i = 0; i < bytes.size() && shown.size() <= maxBytes;) {
        const std::size_t n = utf8SequenceAt(bytes, i);
        if (n == 0) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            shown += "\\x";
            shown += kHex[b >> 4];
            shown += kHex[b & 0xF];
            ++i;
        } else {
            shown.append(bytes.substr(i, n));
            i += n;
        }
    }
    return cutText(std::move(shown), maxBytes);
}

} // namespace pelmo
