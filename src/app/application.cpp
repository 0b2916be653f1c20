#include "app/application.h"

#include "app/command_line.h"
#include "app/mpris.h"
#include "app/session_end.h"
#include "app/single_instance.h"
#include "media/gst_media_player.h"
#include "session/session.h"
#include "storage/file_io.h"
#include "storage/state_folder.h"
#include "ui/error_box.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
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

std::string workingFolder()
{
    std::string folder(4096, '\0');
    while (!::getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE)
            return "/";
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::char_traits<char>::length(folder.c_str()));
    return folder;
}

std::string environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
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

// Qt is given the program's name only: its own options must not change the window.
int qtArgc = 1;
char* qtArgv[] = {nullptr, nullptr};

} // namespace

int runApplication(int argc, char** argv)
{
    // A file-size limit makes a write fail instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const CommandLine line = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc), workingFolder());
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
    // The interface is Japanese, the standard dialogs' own texts too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    // The window's design font, with the IPA font in its place on Linux.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    watchSessionEnd();

    const StateFolderChoice state = chooseStateFolder(
        QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(), environment("XDG_CONFIG_HOME"),
        environment("HOME"));
    if (!state.problem.empty()) {
        showErrorBox(nullptr, state.problem);
        return sessionEnded() ? 0 : 1;
    }
    SingleInstance instance(state.folder);
    if (!instance.claim()) {
        if (instance.handOver(line.files))
            return 0;
        std::fputs("PelmoPlayer: 動いている PelmoPlayer が応答しません\n", stderr);
        return 1;
    }
    // Saves killed in the middle leave their temporary files; only ours go.
    for (const char* name : {kSettingsFileName, kPlaylistFileName})
        removeLeftoverTemporaryFiles(state.folder, name);

    try {
        setStreamIdentity({"PelmoPlayer", PELMO_APP_ID});
        GstMediaPlayer media(audioSinkFromEnvironment());
        Session session(media, state.folder);
        MainWindow window(session);
        setSessionEndAction([&session] { session.saveStateAtSessionEnd(); });
        session.restoreState();
        // The window, the desktop and a second start reach the session only.
        instance.listen([&session](const SingleInstance::Files& files) {
            session.raise();
            session.openPaths(files);
        });
        MprisService mpris(session, kAppId);
        mpris.registerOnSessionBus();
        window.show();
        session.openPaths(line.files);
        if (!sessionEnded())
            QApplication::exec();
        setSessionEndAction({});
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
