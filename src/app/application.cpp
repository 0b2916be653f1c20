#include "app/application.h"

#include "app/atspi_supplement.h"

#include "app/command_line.h"
#include "app/first_frame.h"
#include "app/mpris.h"
#include "app/session_end.h"
#include "app/single_instance.h"
#include "base/paths.h"
#include "media/gst_media_player.h"
#include "session/session.h"
#include "storage/file_io.h"
#include "storage/state_folder.h"
#include "ui/design_widgets.h"
#include "ui/error_box.h"
#include "ui/main_window.h"
#include "ui/program_style.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLibraryInfo>
#include <QTranslator>

#include <fontconfig/fontconfig.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmo {

namespace {

const QString kAppId = QStringLiteral(PELMO_APP_ID);

// The sound output for tests and benchmarks: a GStreamer bin description
// (such as "fakesink sync=true") taken as it is; unset means the desktop's.
std::string audioSinkFromEnvironment()
{
    const char* sink = std::getenv("PELMO_AUDIO_SINK");
    return sink ? sink : "";
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The folder of the running executable, links resolved.
std::string programFolder()
{
    std::string path(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size())
        return workingFolder();
    path.resize(static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Without a session bus, the first use of one (the accessibility bridge,
// MPRIS) would make libdbus start a bus of its own through dbus-launch,
// which outlives the program. A desktop session names its bus, or has it at
// $XDG_RUNTIME_DIR/bus; elsewhere the program goes without one.
void goWithoutAnAbsentSessionBus()
{
    if (!environment("DBUS_SESSION_BUS_ADDRESS").empty())
        return;
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    struct stat st {};
    if (!runtime.empty() && ::stat((runtime + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_uid == ::geteuid())
        return;
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// Qt ends the program when it cannot reach a display, after several lines
// about plugins: say it in one line instead. What Qt says while it starts is
// held back, and told only when it did start.
QtMessageHandler qtHandler = nullptr;
QList<std::pair<QtMsgType, QString>>* heldMessages = nullptr;
void onQtStartMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fputs("PelmoPlayer: 画面に接続できません (DISPLAY または WAYLAND_DISPLAY を確かめてください)\n", stderr);
        std::_Exit(1);
    }
    heldMessages->append({type, message});
}

// Fontconfig reads its configuration and its font lists (some 70 files)
// the first time Qt asks it for a font, which the window's first text does.
// A thread reads them meanwhile, while Qt connects to the display: Qt then
// finds them read. Should Qt ask first, it reads them itself and the
// thread's copy is dropped; either way the fonts are the same.
class FontConfigurationAhead {
public:
    FontConfigurationAhead() : reader_([] { FcInit(); }) {}
    FontConfigurationAhead(const FontConfigurationAhead&) = delete;
    FontConfigurationAhead& operator=(const FontConfigurationAhead&) = delete;
    ~FontConfigurationAhead() { reader_.join(); }

private:
    std::thread reader_;
};

// Qt reads fontconfig's font lists into a database of its own, and finds
// the fonts to fall back on for each family and script, the first time a
// text needs a font: over a millisecond of fontconfig's matching before
// the window's first sizes are known. Qt keeps both for the whole program,
// whichever thread asked, so a thread asks with the window's font and
// scripts while the main thread joins the accessibility bus and builds the
// first controls. (The fonts it opens stay its own: Qt keeps those per
// thread.) Needs the application and the design font's substitute.
class FontLookupAhead {
public:
    FontLookupAhead()
        : reader_([] {
              (void)QFontMetrics(designFont(13, true))
                  .horizontalAdvance(QStringLiteral("再生リストの曲 ◆▲▼△▽○□◇ Time 0:00"));
          })
    {
    }
    FontLookupAhead(const FontLookupAhead&) = delete;
    FontLookupAhead& operator=(const FontLookupAhead&) = delete;
    ~FontLookupAhead() { reader_.join(); }

private:
    std::thread reader_;
};

// Qt is given the program's name only: its own options must not change the window.
int qtArgc = 1;
char* qtArgv[] = {nullptr, nullptr};

} // namespace

int runApplication(int argc, char** argv)
{
    // A signal from now on ends the program with 0, once it can save.
    catchSessionEndSignals();
    // A file-size limit makes a write fail instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), workingFolder());
    if (!line.unknown.empty()) {
        std::fprintf(stderr, "PelmoPlayer: %s というオプションはありません\n\n%s", line.unknown.c_str(),
                     helpText().c_str());
        return 2;
    }
    if (line.help) {
        std::fputs(helpText().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::fputs("PelmoPlayer " PELMO_VERSION "\n", stdout);
        return 0;
    }
    for (const std::string& ignored : line.ignored)
        std::fprintf(stderr, "PelmoPlayer: %s は使いません\n", ignored.c_str());
    goWithoutAnAbsentSessionBus();

    // The files go to a running player before any window system is opened:
    // a terminal without a display can hand them over.
    QCoreApplication::setApplicationName(QStringLiteral("PelmoPlayer"));
    const std::string program = programFolder();
    const bool installed = isInstalledProgram(program, PELMO_BIN_NAME, PELMO_DESKTOP_ENTRY);
    const StateFolderChoice state =
        chooseStateFolder(program, installed, environment("XDG_CONFIG_HOME"), environment("HOME"));
    std::string problem = state.problem;
    SingleInstance instance(state.folder);
    if (problem.empty()) {
        switch (instance.claim()) {
        case SingleInstance::Claim::Held:
            break;
        case SingleInstance::Claim::Running:
            if (instance.handOver(line.files))
                return 0;
            std::fprintf(stderr, "PelmoPlayer: %s\n", instance.problem().c_str());
            return 1;
        case SingleInstance::Claim::Failed:
            problem = instance.problem();
            break;
        }
    }
    // Also for a terminal: without a display no box can say it.
    if (!problem.empty())
        std::fprintf(stderr, "PelmoPlayer: %s\n", problem.c_str());
    // The player runs on, and each save there fails with its box.
    else if (!takesNewFiles(state.folder))
        std::fprintf(stderr, "PelmoPlayer: フォルダ %s に書き込めません\n", state.folder.c_str());

    // This program is the player: now the window system.
    const FontConfigurationAhead fonts;
    qtArgv[0] = argv[0];
    QList<std::pair<QtMsgType, QString>> held;
    heldMessages = &held;
    qtHandler = qInstallMessageHandler(onQtStartMessage);
    QApplication app(qtArgc, qtArgv);
    qInstallMessageHandler(qtHandler);
    for (const auto& [type, message] : held)
        qtHandler(type, QMessageLogContext(), message);
    QApplication::setApplicationName(QStringLiteral("PelmoPlayer"));
    QApplication::setApplicationVersion(QStringLiteral(PELMO_VERSION));
    QGuiApplication::setDesktopFileName(kAppId);
    useProgramStyle();
    // The interface is Japanese, the standard dialogs' own texts too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    // The window's design font, with the IPA font in its place on Linux.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    const FontLookupAhead fontLookup;
    watchSessionEnd();
    installAtSpiSupplement();

    if (!problem.empty()) {
        showErrorBox(nullptr, problem);
        return sessionEnded() ? 0 : 1;
    }
    // Saves killed in the middle leave their temporary files; only ours go.
    for (const char* name : {kSettingsFileName, kPlaylistFileName})
        removeLeftoverTemporaryFiles(state.folder, name);

    try {
        setStreamIdentity({"PelmoPlayer", PELMO_APP_ID});
        GstMediaPlayer media(audioSinkFromEnvironment(), GstMediaPlayer::Start::Later);
        Session session(media, state.folder);
        MainWindow window(session);
        setSessionEndAction([&session] { session.saveStateAtSessionEnd(); });
        // Relative entries are taken against this folder until a file dialog
        // chooses another; the process's own working folder never moves.
        session.player().setCurrentFolder(workingFolder());
        session.restoreState();
        MprisService mpris(session, kAppId);
        window.show();
        session.openPaths(line.files);
        // The first frame needs none of these, nor the window's icon. A
        // second start meanwhile waits for the socket; a play or open
        // meanwhile starts GStreamer itself.
        afterFirstFrame(window, [&] {
            window.showProgramIcon();
            media.start();
            // The window, the desktop and a second start reach the session only.
            instance.listen([&session](const SingleInstance::Files& files) {
                session.raise();
                session.openPaths(files);
            });
            mpris.registerOnSessionBus();
        });
        if (!sessionEnded())
            QApplication::exec();
        setSessionEndAction({});
        // The loop ends only once both state files are on disk: the close
        // that ended it wrote them (a close that fails keeps the window
        // open), or the end of the session wrote them or told why not. What
        // is left (the device's threads, the sound server's connection, the
        // list's memory) the kernel ends at once; taking it down piece by
        // piece would cost a quit with a long list more than its writes.
        session.waitForBackgroundWrites();
        instance.release();
        std::fflush(nullptr);
        std::_Exit(0);
    } catch (const std::exception& e) {
        setSessionEndAction({});
        showErrorBox(nullptr, e.what());
    } catch (...) {
        setSessionEndAction({});
        showErrorBox(nullptr, std::string());
    }
    return 0;
}

} // namespace pelmo
