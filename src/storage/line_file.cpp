/*
 * Converts between text and a vector of lines, leaving the splitting rules to forEachLine().
 */
#include "storage/line_file.h"

namespace pelmo {

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    forEachLine(text, [&](std::size_t begin, std::size_t end) { lines.emplace_back(text.substr(begin, end - begin)); });
    return lines;
}

std::string joinLines(const std::vector<std::string>& lines)
{
    // Counts two bytes per line for CR LF, so the text is allocated once: "ab" and "" need 6.
    std::size_t size = 0;
    for (const std::string& line : lines)
        size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const std::string& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

} // namespace pelmo
