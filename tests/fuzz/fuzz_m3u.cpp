// Fuzzes the m3u reader against a real folder of files whose names the input
// may name: every entry it keeps exists and is absolute, and the list written
// back as m3u reads the same.

#include "fuzz_support.h"

#include "base/paths.h"
#include "storage/file_io.h"
#include "storage/playlist_file.h"

#include <cstdint>
#include <string_view>
#include <sys/stat.h>

namespace {

const std::string& musicFolder()
{
    static const std::string folder = [] {
        const std::string music = pelmo::fuzz::scratchFolder() + "/music";
        ::mkdir(music.c_str(), 0755);
        ::mkdir((music + "/sub").c_str(), 0755);
        for (const char* name : {"a.mp3", "b.wav", "c d.mid", "sub/x.mp3", "\xe6\x9b\xb2.mp3", "\x82\xa0.wav"})
            pelmo::writeFileSafely(music + "/" + name, "x");
        return music;
    }();
    return folder;
}

std::string m3uText(const pelmo::Playlist& playlist)
{
    std::string text;
    pelmo::writePlaylist(playlist, pelmo::PlaylistFormat::M3u, [&text](std::string_view piece) { text += piece; });
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using pelmo::fuzz::require;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    pelmo::Playlist playlist;
    playlist.replace(pelmo::parseM3u(bytes, musicFolder()));
    for (int i = 0; i < playlist.count(); ++i) {
        require(!playlist.path(i).empty() && playlist.path(i).front() == '/');
        require(pelmo::fileExists(playlist.pathCString(i)));
        require(!playlist.played(i));
    }
    pelmo::Playlist again;
    again.replace(pelmo::parseM3u(m3uText(playlist), "/nonexistent"));
    require(again.entries() == playlist.entries());
    return 0;
}
