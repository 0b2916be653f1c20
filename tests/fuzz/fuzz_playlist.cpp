// Fuzzes the line splitter and both playlist readers: no crash, no
// sanitizer report, lines written back read the same, and a list the own
// format wrote goes back to its file byte for byte.

#include "storage/line_file.h"
#include "storage/playlist_file.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

std::string ownFormatText(const pelmo::Playlist& playlist)
{
    std::string text;
    pelmo::writePlaylist(playlist, pelmo::PlaylistFormat::Own, [&text](std::string_view piece) { text += piece; });
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = pelmo::splitLines(bytes);
    for (const std::string& line : lines)
        if (line.find_first_of("\r\n") != std::string::npos)
            std::abort();
    if (pelmo::splitLines(pelmo::joinLines(lines)) != lines)
        std::abort();

    pelmo::EntryBatch batch = pelmo::parseOwnFormat(std::string(bytes));
    const std::vector<pelmo::Entry> entries = batch.entries();
    if (entries.size() != lines.size())
        std::abort();
    for (std::size_t i = 0; i < batch.size(); ++i)
        if (batch.text[batch.starts[i] + batch.lengths[i]] != '\0')
            std::abort();
    pelmo::Playlist playlist;
    playlist.replace(std::move(batch));
    // The own format gives back what it read, once written.
    const std::string written = ownFormatText(playlist);
    pelmo::Playlist again;
    again.replace(pelmo::parseOwnFormat(written));
    if (again.entries() != entries || ownFormatText(again) != written)
        std::abort();
    (void)pelmo::parseM3u(bytes, "/nonexistent-folder");
    return 0;
}
