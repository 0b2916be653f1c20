// Fuzzes the start and close of the player over both state files: the input
// is the settings file and the list file (split at its first two bytes). A
// start that reads them and a close, then a second start and close, leave
// both files exactly as the first close wrote them.

#include "fuzz_support.h"

#include "base/error.h"
#include "fake_media_player.h"
#include "fake_view.h"
#include "player/player.h"
#include "storage/file_io.h"

#include <cstdint>
#include <string_view>

namespace {

struct Written {
    std::string settings;
    std::string list;
    bool operator==(const Written&) const = default;
};

// A start and a close; false when the start failed (nothing is compared then).
bool startAndClose(const std::string& folder, Written& written, std::vector<pelmo::Entry>& entries)
{
    pelmo::testing::FakeMediaPlayer media;
    pelmo::testing::FakeView view;
    pelmo::Player player(media, view, folder);
    try {
        player.restoreState();
    } catch (const pelmo::Error&) {
        return false;
    }
    player.saveState();
    written = {pelmo::readFile(player.settingsPath()), pelmo::readFile(player.autoPlaylistPath())};
    entries = player.playlist().entries();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using pelmo::fuzz::require;
    if (size < 2)
        return 0;
    const std::size_t split = std::min<std::size_t>(size - 2, (data[0] << 8) | data[1]);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::string& folder = pelmo::fuzz::scratchFolder();
    pelmo::writeFileSafely(folder + "/PelmoPlayer.ini", rest.substr(0, split));
    pelmo::writeFileSafely(folder + "/PelmoPlayer.pml", rest.substr(split));

    Written first, second;
    std::vector<pelmo::Entry> firstEntries, secondEntries;
    if (!startAndClose(folder, first, firstEntries))
        return 0;
    require(startAndClose(folder, second, secondEntries));
    require(second == first);
    require(secondEntries == firstEntries);
    return 0;
}
