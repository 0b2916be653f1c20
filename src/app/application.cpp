#include "app/application.h"

#include "media/gst_media_player.h"
#include "ui/error_box.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QTranslator>
#include <QSessionManager>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace pelmo {

namespace {

int signalPipe[2] = {-1, -1};

void onTerminate(int signal)
{
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGHUP end the session: they reach the event loop through a
// pipe, where the state files are written before the program ends.
void watchSessionEnd(MainWindow& window)
{
    if (::pipe(signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window, notifier] {
        char byte = 0;
        [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false);
        window.saveStateAtSessionEnd();
        QCoreApplication::exit(0);
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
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
        GstMediaPlayer media;
        MainWindow window(media, QCoreApplication::applicationDirPath().toStdString());
        window.restoreState();
        watchSessionEnd(window);
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                         [&window](QSessionManager&) { window.saveStateAtSessionEnd(); });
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
