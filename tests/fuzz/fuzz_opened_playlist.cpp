// Fuzzes a playlist file as the player opens it (a drop, the open command):
// the input is the file, named .pml, .m3u, .PML or .txt by its first byte.
// Whatever the player takes, saved in its own format and read again, is the
// same list with the same marks; saved as m3u, it reads back as the entries
// whose files exist, relative ones taken against the list's folder.

#include "fuzz_support.h"

#include "base/error.h"
#include "base/paths.h"
#include "fake_media_player.h"
#include "fake_view.h"
#include "player/player.h"
#include "storage/file_io.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using pelmo::fuzz::require;
    if (size == 0)
        return 0;
    const std::string& folder = pelmo::fuzz::scratchFolder();
    static const bool songs = [&] {
        for (const char* name : {"a.mp3", "b.wav", "c.mid"})
            pelmo::writeFileSafely(folder + "/" + name, "x");
        return true;
    }();
    (void)songs;
    static const char* const kNames[] = {"list.pml", "list.m3u", "list.PML", "list.txt"};
    const std::string path = folder + "/" + kNames[data[0] % 4];
    pelmo::writeFileSafely(path, std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

    pelmo::testing::FakeMediaPlayer media;
    pelmo::testing::FakeView view;
    pelmo::Player player(media, view, folder);
    player.playlist().add("/kept/when/nothing/opens.mp3");
    try {
        player.fileDropped(path);
    } catch (const pelmo::Error&) {
        std::abort(); // the file was written just now: it must open
    }

    pelmo::Player own(media, view, folder);
    player.savePlaylist(folder + "/out.pml", pelmo::PlaylistFormat::Own);
    own.loadPlaylist(folder + "/out.pml", pelmo::PlaylistFormat::Own);
    require(own.playlist().entries() == player.playlist().entries());

    pelmo::Player m3u(media, view, folder);
    player.savePlaylist(folder + "/out.m3u", pelmo::PlaylistFormat::M3u);
    m3u.loadPlaylist(folder + "/out.m3u", pelmo::PlaylistFormat::M3u);
    // A relative line of an m3u file is taken against the file's folder.
    std::vector<pelmo::Entry> existing;
    for (const pelmo::Entry& e : player.playlist().entries()) {
        const std::string resolved = !e.path.empty() && e.path.front() == '/' ? e.path : folder + "/" + e.path;
        if (pelmo::fileExists(resolved))
            existing.push_back({resolved, false});
    }
    require(m3u.playlist().entries() == existing);
    return 0;
}
