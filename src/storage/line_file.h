#pragma once
// The text form shared by the playlist files and the settings file: byte
// lines, split at CR, LF or CR LF; written with CR LF after every line.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelmo {

// Calls line(begin, end) for each line of `text`, [begin, end) being its
// bytes. CR LF, a lone CR and a lone LF each end one line (LF CR ends a line
// and an empty one after it); a break at the very end adds no empty line. A
// NUL byte is a byte of its line like any other: a zero-filled block left
// by a power cut loses nothing after it. The callback may overwrite
// text[end]: the scan has passed it by then.
template <typename LineFn>
void forEachLine(std::string_view text, LineFn&& line)
{
    const std::size_t size = text.size();
    const char* bytes = text.data();
    std::size_t i = 0;
    while (i < size) {
        std::size_t end = i;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        std::size_t next = end;
        if (next < size && bytes[next] == '\r')
            ++next;
        if (next < size && bytes[next] == '\n')
            ++next;
        line(i, end);
        i = next;
    }
}

// True when `text` can be one line: it holds no CR, LF or NUL.
[[nodiscard]] inline bool fitsOnALine(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// The lines of `text` as byte strings, kept as they are.
[[nodiscard]] std::vector<std::string> splitLines(std::string_view text);

// Each line followed by CR LF; no lines give no bytes.
[[nodiscard]] std::string joinLines(const std::vector<std::string>& lines);

} // namespace pelmo
