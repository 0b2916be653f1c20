// Fuzzes the line splitter and both playlist readers: no crash, no
// sanitizer report, and lines written back read the same.

#include "storage/line_file.h"
#include "storage/playlist_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = pelmo::splitLines(bytes);
    for (const std::string& line : lines)
        if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            std::abort();
    if (pelmo::splitLines(pelmo::joinLines(lines)) != lines)
        std::abort();

    const std::vector<pelmo::Entry> entries = pelmo::parseOwnFormat(lines);
    if (entries.size() != lines.size())
        std::abort();
    pelmo::Playlist playlist;
    playlist.replace(entries);
    // The own format gives back what it read, once written.
    if (pelmo::parseOwnFormat(pelmo::splitLines(pelmo::joinLines(pelmo::ownFormatLines(playlist)))) != entries)
        std::abort();
    (void)pelmo::parseM3u(lines, "/nonexistent-folder");
    return 0;
}
