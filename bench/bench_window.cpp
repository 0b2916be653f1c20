// The window with large playlists: start to first paint with 100,000 entries
// and the memory it takes, the paint after adding a folder of 100,000 files,
// and the time until a loaded 1,000,000-entry playlist is shown.

#include "bench_util.h"
#include "storage/folder_listing.h"
#include "storage/file_io.h"
#include "storage/line_file.h"
#include "ui/main_window.h"

#include "fake_media_player.h"
#include "temp_dir.h"

#include <QApplication>
#include <QEventLoop>
#include <QFont>
#include <QListView>
#include <QTimer>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <unistd.h>

using namespace pelmo;
using namespace pelmo::bench;

namespace {

// Waits until `widget` has painted once more; gives false after 10 s.
bool waitForPaint(QWidget* widget)
{
    struct Filter : QObject {
        QEventLoop loop;
        bool painted = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint && !painted) {
                painted = true;
                QTimer::singleShot(0, &loop, &QEventLoop::quit);
            }
            return false;
        }
    } filter;
    widget->installEventFilter(&filter);
    QTimer::singleShot(10000, &filter.loop, &QEventLoop::quit);
    filter.loop.exec();
    widget->removeEventFilter(&filter);
    return filter.painted;
}

long residentKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(std::strlen(key) + 1));
    return 0;
}

std::string playlistText(int n)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        lines.push_back((i % 2 ? "[T]" : "[F]") + std::string("/home/user/Music/Artist ") + std::to_string(i % 300)
                        + "/track " + std::to_string(i) + ".mp3");
    return joinLines(lines);
}

} // namespace

int main(int argc, char** argv)
{
    // The auto-saved playlist is prepared before the clock starts.
    testing::TempDir program;
    writeFileSafely(program.file("PelmoPlayer.pml"), playlistText(100000));

    const auto start = Clock::now();
    QApplication app(argc, argv);
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    testing::FakeMediaPlayer media;
    Session session(media, program.path());
    MainWindow window(session);
    session.restoreState();
    window.show();
    QWidget* list = window.findChild<QListView*>(QStringLiteral("CheckListBox1"))->viewport();
    if (!waitForPaint(list))
        return 1;
    report("Start to first paint, 100,000 entries (in process)", secondsSince(start) * 1000, "ms",
           "(aim <= 300 ms)");
    report("Resident memory at first paint", static_cast<double>(residentKilobytes("VmRSS")) / 1024, "MB",
           "(aim <= 60 MB)");

    // A folder of 100,000 files, added as the command adds it.
    const std::string folder = program.file("many");
    std::filesystem::create_directory(folder);
    const std::string sources[] = {program.file("one.mp3"), program.file("two.mp3")};
    for (const std::string& source : sources)
        writeFileSafely(source, "x");
    for (int i = 0; i < 100000; ++i)
        if (::link(sources[i % 2].c_str(), (folder + "/song" + std::to_string(i) + ".mp3").c_str()) != 0)
            return 1;
    auto t = Clock::now();
    FolderListing listing = listMediaFiles(folder);
    session.player().playlist().append(std::move(listing.files));
    session.player().showPlayedCount();
    session.player().playlist().select(session.player().playlist().count() - 1);
    if (!waitForPaint(list))
        return 1;
    report("Add folder of 100,000 files until painted", secondsSince(t) * 1000, "ms", "(aim <= 300 ms)");

    // A 1,000,000-entry playlist opened until the list shows it.
    writeFileSafely(program.file("big.pml"), playlistText(1000000));
    t = Clock::now();
    session.player().loadPlaylist(program.file("big.pml"), PlaylistFormat::Own);
    session.player().showPlayedCount();
    if (!waitForPaint(list))
        return 1;
    report("Open 1,000,000-entry .pml until shown", secondsSince(t) * 1000, "ms", "(aim <= 1000 ms)");

    // A mark changed in that list: the state files follow within seconds,
    // written by the window's tick. The longest gap between two 10 ms timer
    // events is the longest the window could not answer.
    session.player().playlist().setPlayed(7, !session.player().playlist().played(7));
    t = Clock::now();
    const std::string autoList = program.file("PelmoPlayer.pml");
    const auto writtenBefore = std::filesystem::last_write_time(autoList);
    double longestGap = 0;
    auto last = Clock::now();
    QTimer probe;
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, secondsSince(last));
        last = Clock::now();
    });
    probe.start();
    double writtenAfter = 0;
    while (secondsSince(t) < 4.0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (writtenAfter == 0 && std::filesystem::last_write_time(autoList) != writtenBefore)
            writtenAfter = secondsSince(t);
    }
    report("Autosave of 1,000,000 entries: written after the change", writtenAfter * 1000, "ms",
           "(aim <= 3000 ms)");
    report("...longest the window did not answer meanwhile", longestGap * 1000, "ms", "(aim <= 100 ms)");
    report("Peak resident memory", static_cast<double>(residentKilobytes("VmHWM")) / 1024, "MB");
    window.hide();
    return 0;
}
