#include "app/application.h"

#include "app/session_end.h"
#include "media/gst_media_player.h"
#include "ui/error_box.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>

#include <csignal>
#include <cstdlib>
#include <exception>

namespace pelmo {

namespace {

// The sound output for tests and benchmarks: a GStreamer bin description
// (such as "fakesink sync=true") taken as it is; unset means the desktop's.
std::string audioSinkFromEnvironment()
{
    const char* sink = std::getenv("PELMO_AUDIO_SINK");
    return sink ? sink : "";
}

} // namespace

int runApplication(int argc, char** argv)
{
    // A file-size limit makes a write fail instead of ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("PelmoPlayer"));
    // The interface is Japanese, the standard dialogs' own texts too.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    // The window's design font, with the IPA font in its place on Linux.
    QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
    try {
        GstMediaPlayer media(audioSinkFromEnvironment());
        MainWindow window(media, QCoreApplication::applicationDirPath().toStdString());
        watchSessionEnd(&window, [&window] { window.saveStateAtSessionEnd(); });
        window.restoreState();
        if (sessionEnded())
            return 0;
        window.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        showErrorBox(nullptr, e.what());
    } catch (...) {
        showErrorBox(nullptr, std::string());
    }
    return 0;
}

} // namespace pelmo
