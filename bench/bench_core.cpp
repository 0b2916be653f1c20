// The core on large inputs: the played counter, Remove missing, adding a
// folder, and loading and saving a large own-format playlist, each beside a
// floor measured in the same run.

#include "bench_util.h"
#include "player/player.h"
#include "storage/folder_listing.h"
#include "storage/file_io.h"
#include "storage/line_file.h"
#include "storage/playlist_file.h"

#include "../tests/support/fake_media_player.h"
#include "../tests/support/fake_view.h"
#include "../tests/support/temp_dir.h"

#include <cstring>
#include <dirent.h>
#include <memory>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace pelmo;
using namespace pelmo::bench;

namespace {

std::vector<Entry> manyEntries(int n, const std::string& folder, int existing)
{
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Half the paths name one of `existing` real files, half are missing.
        const std::string name = i % 2 == 0 ? "f" + std::to_string(i % existing) + ".mp3"
                                            : "missing" + std::to_string(i) + ".mp3";
        entries.push_back(Entry{folder + "/" + name, i % 3 == 0});
    }
    return entries;
}

int run(const char* command)
{
    return std::system(command);
}

} // namespace

int main()
{
    testing::TempDir dir;
    testing::FakeMediaPlayer media;
    testing::FakeView view;
    Player player(media, view, dir.path());

    // The counter on 1,000,000 entries.
    player.playlist().append(manyEntries(1000000, dir.path(), 1000));
    const double count = timeMedian(21, [&] { player.showPlayedCount(); });
    report("showPlayedCount, 1,000,000 entries", count * 1000, "ms", "(aim under 2 ms)");

    // Remove missing against a plain stat loop over the same paths.
    for (int i = 0; i < 1000; ++i)
        dir.write("f" + std::to_string(i) + ".mp3", "x");
    const std::vector<Entry> entries = manyEntries(1000000, dir.path(), 1000);
    std::vector<double> removeTimes, statTimes;
    for (int round = 0; round < 3; ++round) {
        player.playlist().replace(entries);
        auto start = Clock::now();
        player.removeMissing();
        removeTimes.push_back(secondsSince(start));
        start = Clock::now();
        std::size_t found = 0;
        for (const Entry& e : entries) {
            struct stat st {};
            found += ::stat(e.path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
        }
        statTimes.push_back(secondsSince(start));
        if (found != static_cast<std::size_t>(player.playlist().count()))
            return 1;
    }
    reportRatio("Remove missing, 1,000,000 entries", median(removeTimes) * 1000, median(statTimes) * 1000, "ms",
                "<= 1.3x stat loop");

    // Adding a folder of 100,000 files against a bare readdir loop.
    const std::string folder = dir.file("many");
    std::filesystem::create_directory(folder);
    // Hard links to small files (ext4 allows 65,000 links to one inode).
    const std::string sources[] = {dir.write("one.mp3", "x"), dir.write("two.mp3", "x")};
    for (int i = 0; i < 100000; ++i)
        if (::link(sources[i % 2].c_str(), (folder + "/track" + std::to_string(i) + ".mp3").c_str()) != 0)
            return 1;
    std::vector<double> addTimes, readdirTimes;
    for (int round = 0; round < 5; ++round) {
        player.playlist().clear();
        auto start = Clock::now();
        player.addFolder(folder);
        addTimes.push_back(secondsSince(start));
        start = Clock::now();
        std::size_t names = 0;
        DIR* d = ::opendir(folder.c_str());
        while (const dirent* e = ::readdir(d))
            names += e->d_name[0] != 0;
        ::closedir(d);
        readdirTimes.push_back(secondsSince(start));
        if (player.playlist().count() != 100000 || names != 100002)
            return 1;
    }
    reportRatio("Add folder, 100,000 files", median(addTimes) * 1000, median(readdirTimes) * 1000, "ms",
                "<= 1.5x readdir loop");

    // Load and save of a 1,000,000-entry own-format playlist (~60 MB).
    std::vector<Entry> big;
    big.reserve(1000000);
    for (int i = 0; i < 1000000; ++i)
        big.push_back(Entry{"/home/user/Music/Some Artist/Album " + std::to_string(i % 500) + "/track"
                                + std::to_string(i) + ".mp3",
                            i % 2 == 0});
    player.playlist().replace(big);
    const std::string pml = dir.file("big.pml");
    const std::string copy = dir.file("copy.pml");
    player.savePlaylist(pml, PlaylistFormat::Own);
    const double megabytes = static_cast<double>(std::filesystem::file_size(pml)) / 1e6;
    const double save = timeMedian(5, [&] { player.savePlaylist(pml, PlaylistFormat::Own); });
    const double load = timeMedian(5, [&] { player.loadPlaylist(pml, PlaylistFormat::Own); });
    const double cat = timeMedian(5, [&] { run(("cat '" + pml + "' >/dev/null").c_str()); });
    const double cp = timeMedian(5, [&] { run(("cp '" + pml + "' '" + copy + "'").c_str()); });
    const double cpSync = timeMedian(5, [&] {
        run(("dd status=none bs=1M conv=fsync if='" + pml + "' of='" + copy + "'").c_str());
    });
    // On a virtual machine the first touch of fresh memory can cost more
    // than reading the file: a floor for holding the file's bytes at all.
    const auto bytes = static_cast<std::size_t>(std::filesystem::file_size(pml));
    const double touch = timeMedian(5, [&] {
        std::unique_ptr<char[]> fresh(new char[bytes]);
        std::memset(fresh.get(), 1, bytes);
        if (fresh[bytes / 2] != 1)
            std::abort();
    });
    report("Own-format playlist size", megabytes, "MB");
    reportRatio("Load 1,000,000-entry .pml against touching its size in fresh memory", load * 1000, touch * 1000,
                "ms", "(context)");
    reportRatio("Load 1,000,000-entry .pml", load * 1000, cat * 1000, "ms", "<= 2x cat");
    reportRatio("Save 1,000,000-entry .pml (with fsync)", save * 1000, cp * 1000, "ms", "<= 2x cp");
    reportRatio("Save 1,000,000-entry .pml against cp with fsync", save * 1000, cpSync * 1000, "ms", "<= 2x");
    return 0;
}
