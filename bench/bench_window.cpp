// The window with large playlists: start to first paint with 100,000 entries
// and the memory it takes, the paint after adding a folder of 100,000 files,
// and the time until a loaded 1,000,000-entry playlist is shown. Then the
// longest the window does not answer while the real device opens a 60-minute
// MP3 without a frame count, seeks and stops, and while 1,000,000 entries
// are autosaved.

#include "bench_util.h"
#include "storage/folder_listing.h"
#include "storage/file_io.h"
#include "storage/line_file.h"
#include "media/gst_media_player.h"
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
#include <cstdlib>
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

// The longest time between two turns of the event loop while `busy` holds,
// at most `limit` seconds: how long the window could not answer.
double longestStall(const std::function<bool()>& busy, double limit = 10)
{
    double longest = 0;
    auto last = Clock::now();
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, secondsSince(last));
        last = Clock::now();
    });
    probe.start();
    const auto start = Clock::now();
    while (busy() && secondsSince(start) < limit)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    longest = std::max(longest, secondsSince(last));
    return longest;
}

// A 60-minute MP3 with no frame count (no Xing/Info header, variable bit
// rate): a minute from lame, sixty times over.
bool makeLongMp3(const std::string& folder, const std::string& target)
{
    const std::string minute = folder + "/minute.mp3";
    const std::string command = "sox -n -r 44100 -c 2 -t wav - synth 60 sine 300-3000 2>/dev/null | lame --quiet -t -V 4 - '"
                                + minute + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    const std::string piece = readFile(minute);
    std::string all;
    for (int i = 0; i < 60; ++i)
        all += piece;
    writeFileSafely(target, all);
    return true;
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

    // The floor of the stall figures: the window with nothing to do.
    const double idle = longestStall([t = Clock::now()] { return secondsSince(t) < 2; });
    report("Idle window, 1,000,000 entries: longest stall (floor)", idle * 1000, "ms");

    // A mark changed in that list: the state files follow within seconds,
    // written in the background of the window's tick.
    session.player().playlist().setPlayed(7, !session.player().playlist().played(7));
    t = Clock::now();
    const std::string autoList = program.file("PelmoPlayer.pml");
    const auto writtenBefore = std::filesystem::last_write_time(autoList);
    double writtenAfter = 0;
    const double longestGap = longestStall([&] {
        if (writtenAfter == 0 && std::filesystem::last_write_time(autoList) != writtenBefore)
            writtenAfter = secondsSince(t);
        return secondsSince(t) < 4.0;
    });
    report("Autosave of 1,000,000 entries: written after the change", writtenAfter * 1000, "ms",
           "(aim <= 3000 ms)");
    report("...longest the window did not answer meanwhile", longestGap * 1000, "ms", "(aim <= 50 ms)");

    // The real device on a 60-minute MP3 without a frame count.
    window.hide();
    {
        const std::string longMp3 = program.file("hour.mp3");
        if (!makeLongMp3(program.path(), longMp3))
            return 1;
        GstMediaPlayer device("fakesink sync=true");
        Session real(device, program.file("real"));
        std::filesystem::create_directory(program.file("real"));
        MainWindow shown(real);
        shown.show();
        real.player().playlist().add(longMp3);
        real.player().playlist().select(0);
        real.run(&Player::play);
        const double open = longestStall([&real] { return real.player().opening(); });
        report("Opening a 60-minute MP3 without a frame count: longest stall", open * 1000, "ms", "(aim <= 50 ms)");
        report("...its length as measured", real.player().trackLength() / 60000.0, "min", "(60)");
        double seek = 0;
        for (int i = 1; i <= 10; ++i) {
            real.seekTo(i * 300000);
            seek = std::max(seek, longestStall([t = Clock::now()] { return secondsSince(t) < 0.3; }));
        }
        report("Ten seeks while playing: longest stall", seek * 1000, "ms", "(aim <= 50 ms)");
        real.run(&Player::stop);
        const double stop = longestStall([t = Clock::now()] { return secondsSince(t) < 0.5; });
        report("Stop: longest stall", stop * 1000, "ms", "(aim <= 50 ms)");
        shown.hide();
    }
    report("Peak resident memory", static_cast<double>(residentKilobytes("VmHWM")) / 1024, "MB");
    window.hide();
    return 0;
}
