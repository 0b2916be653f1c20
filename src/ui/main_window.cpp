#include "ui/main_window.h"

#include "base/error.h"
#include "ui/bytes.h"
#include "ui/design_widgets.h"
#include "ui/error_box.h"
#include "ui/key_router.h"
#include "ui/playlist_model.h"
#include "ui/playlist_view.h"
#include "ui/seek_bar.h"

#include <QApplication>
#include <QScreen>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cstdio>

// The icon lives in a static library's resources, which need a nudge to be linked in.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace pelmo {

namespace {

// The designed window: its frame at (193, 140), a client area of 386 x 357.
constexpr QPoint kDesignedPosition(193, 140);
constexpr QSize kDesignedClient(386, 357);

} // namespace

MainWindow::MainWindow(MediaPlayer& media, const std::string& stateFolder, QWidget* parent)
    : QMainWindow(parent), media_(media), player_(std::make_unique<Player>(media, *this, stateFolder))
{
    initResources();
    setObjectName(QLatin1String(objectName::window));
    setWindowTitle(QStringLiteral("PelmoPlayer Ver.1.01"));
    setWindowIcon(QIcon(QStringLiteral(":/pelmoplayer.svg")));
    setAcceptDrops(true);
    // Where the design fixes a background, it fixes the text on it too, so
    // the window reads the same on any desktop palette.
    QPalette fixed = palette();
    fixed.setColor(QPalette::Window, QColor(212, 212, 212));
    fixed.setColor(QPalette::WindowText, Qt::black);
    setPalette(fixed);
    setFont(designFont(12, false));

    buildControls();
    buildMenus();
    bindControls();
    keys_ = new KeyRouter(this, [this] { return accessLetterOrder(); }, menuItems_);

    autosave_ = AutosaveSchedule(player_->stateVersion());
    // The end of a track is acted on at once, not at the next tick, so the
    // next track follows without a pause; the tick runs on as it does.
    media_.setEndOfMediaListener([this] {
        QMetaObject::invokeMethod(this, [this] { onTick(); }, Qt::QueuedConnection);
    });
    playButton_->setFocus();
    move(kDesignedPosition);
    resize(kDesignedClient.width(), kDesignedClient.height() + menuBar()->sizeHint().height());
    tickTimer_->start();
}

MainWindow::~MainWindow()
{
    media_.setEndOfMediaListener({});
    tickTimer_->stop();
    delete keys_;
    // The model observes the player's playlist: it goes before the player.
    playlistView_->setModel(nullptr);
    delete playlistModel_;
}

bool MainWindow::run(const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const std::exception& e) {
        showErrorBox(this, e.what());
    } catch (...) {
        showErrorBox(this, std::string());
    }
    return false;
}

std::function<void()> MainWindow::command(Command command)
{
    return [this, command] { runCommand(command); };
}

void MainWindow::runCommand(Command command)
{
    run([this, command] { (player_.get()->*command)(); });
    emit stateShown();
}

void MainWindow::seekTo(std::int32_t ms)
{
    run([this, ms] { player_->seekTo(ms); });
    emit stateShown();
}

void MainWindow::openFiles(const std::vector<std::string>& paths)
{
    const auto playlist = std::find_if(paths.begin(), paths.end(), [](const std::string& p) { return isPlaylistName(p); });
    if (playlist != paths.end())
        run([&] { player_->fileDropped(*playlist); });
    for (const std::string& path : paths)
        if (!isPlaylistName(path))
            run([&] { player_->addFileByPath(path); });
    emit stateShown();
}

void MainWindow::raiseWindow()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::restoreState()
{
    run([this] { player_->restoreState(); });
    autosave_ = AutosaveSchedule(player_->stateVersion());
}

void MainWindow::onTick()
{
    run([this] { player_->tick(); });
    emit stateShown();
    const std::uint64_t version = player_->stateVersion();
    if (!autosave_.due(version, AutosaveSchedule::Clock::now()))
        return;
    // Written in the background of the user's work: a failure is told once
    // on standard error, and tried again after the next change.
    try {
        player_->saveChangedState();
        autosaveFailureReported_ = false;
    } catch (const std::exception& e) {
        if (!autosaveFailureReported_)
            std::fprintf(stderr, "PelmoPlayer: %s\n", errorBoxText(e.what()).c_str());
        autosaveFailureReported_ = true;
    }
    autosave_.settled(version);
}

void MainWindow::quit()
{
    player_->prepareQuit();
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A failed write keeps the window open; the next close tries again.
    if (run([this] { player_->saveState(); }))
        event->accept();
    else
        event->ignore();
}

void MainWindow::saveStateAtSessionEnd()
{
    try {
        player_->saveState();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "PelmoPlayer: %s\n", errorBoxText(e.what()).c_str());
    }
}

// View

namespace {

// The tick shows the same texts over and over: only a change repaints.
void showText(QLabel* label, std::string_view text)
{
    const QString shown = shownText(text);
    if (label->text() != shown)
        label->setText(shown);
}

} // namespace

void MainWindow::showCaption(std::string_view text) { setWindowTitle(shownText(text)); }
void MainWindow::showTotalTime(std::string_view text) { showText(totalTimeLabel_, text); }
void MainWindow::showElapsed(std::string_view text) { showText(elapsedLabel_, text); }
void MainWindow::showTitle(std::string_view text) { showText(titleLabel_, text); }
void MainWindow::showCounter(std::string_view text) { showText(counterLabel_, text); }

void MainWindow::showSeekBar(std::int32_t max, std::int32_t position)
{
    seekBar_->place(max, position);
}

void MainWindow::showRandomOrder(bool on)
{
    const QSignalBlocker blocker(randomOrderBox_);
    randomOrderBox_->setChecked(on);
}

std::string MainWindow::lyricsText() const
{
    // The text as it stands: no-break spaces and line separators are kept,
    // which the plain-text conversion would turn into spaces and breaks.
    QString text = lyricsEdit_->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text.toStdString();
}

void MainWindow::showLyrics(std::string_view text)
{
    const QSignalBlocker blocker(lyricsEdit_);
    lyricsEdit_->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void MainWindow::showLyricsEnabled(bool enabled) { lyricsEdit_->setEnabled(enabled); }

void MainWindow::showLyricsLock(bool on)
{
    const QSignalBlocker blocker(lyricsLockBox_);
    lyricsLockBox_->setChecked(on);
}

WindowGeometry MainWindow::windowGeometry() const
{
    // A maximized window gives the rectangle it has, a minimized one the
    // rectangle it has when restored; both with the frame around them.
    QRect frame = frameGeometry();
    if (isMinimized()) {
        const QRect inner = geometry();
        frame = normalGeometry().adjusted(frame.left() - inner.left(), frame.top() - inner.top(),
                                          frame.right() - inner.right(), frame.bottom() - inner.bottom());
    }
    return {frame.left(), frame.top(), frame.width(), frame.height()};
}

void MainWindow::setWindowGeometry(const WindowGeometry& g)
{
    applyOuterGeometry(g);
    // A window manager frames the window some time after it is shown; until
    // then the frame's size is unknown and the outer size has been taken for
    // the inner one. It is applied again once the frame is known.
    pendingGeometry_ = g;
}

namespace {

// A stored rectangle limited to what the screens can show: a size larger
// than their available area is cut to it, and a window wholly outside it is
// moved into it. A rectangle that fits is kept as it is.
WindowGeometry fittedToScreens(WindowGeometry g)
{
    QRect area;
    for (const QScreen* screen : QGuiApplication::screens())
        area |= screen->availableGeometry();
    if (area.isEmpty())
        return g;
    g.width = std::min(g.width, area.width());
    g.height = std::min(g.height, area.height());
    if (!area.intersects(QRect(g.left, g.top, std::max(g.width, 1), std::max(g.height, 1)))) {
        g.left = area.left();
        g.top = area.top();
    }
    return g;
}

} // namespace

void MainWindow::applyOuterGeometry(const WindowGeometry& stored)
{
    const WindowGeometry g = fittedToScreens(stored);
    const QSize extra = frameGeometry().size() - size();
    move(g.left, g.top);
    resize(std::max(g.width - extra.width(), 1), std::max(g.height - extra.height(), 1));
}

void MainWindow::applyPendingGeometryOnceFramed()
{
    if (!pendingGeometry_ || frameGeometry().size() == size())
        return;
    const WindowGeometry g = *pendingGeometry_;
    pendingGeometry_.reset();
    applyOuterGeometry(g);
}

bool MainWindow::askClearList() { return askClearQuestion(this); }
std::optional<std::string> MainWindow::askFileToAdd() { return dialogs_.askFileToAdd(this); }
std::optional<std::string> MainWindow::askFolder(const std::string& initial)
{
    return dialogs_.askFolder(this, initial);
}
std::optional<std::string> MainWindow::askPlaylistToOpen() { return dialogs_.askPlaylistToOpen(this); }
std::optional<std::string> MainWindow::askPlaylistToSave() { return dialogs_.askPlaylistToSave(this); }

// Events

bool MainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StatusTip:
        // Every hint change lands in the hint area of the bottom row.
        hintLabel_->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        // The frame shows up as a move or a resize of the framed window.
        QTimer::singleShot(0, this, [this] { applyPendingGeometryOnceFramed(); });
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    QTimer::singleShot(0, this, [this] { applyPendingGeometryOnceFramed(); });
    // Without a window manager no frame comes: the stored size stands as applied.
    QTimer::singleShot(3000, this, [this] { pendingGeometry_.reset(); });
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // Only the first file of a drop counts.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    const std::string path = bytesFromUrl(urls.front());
    run([&] { player_->fileDropped(path); });
}

// The design's orders

bool MainWindow::playlistPageShown() const
{
    return pages_->currentIndex() == 0;
}

QList<QWidget*> MainWindow::focusOrder() const
{
    QList<QWidget*> order{playButton_, stopButton_,    previousButton_, nextButton_,
                          pauseButton_, randomOrderBox_, seekBar_,        pages_->tabBar()};
    if (playlistPageShown())
        order << playlistView_ << moveUpButton_ << moveDownButton_ << deleteButton_ << clearButton_
              << unmarkAllButton_;
    else
        order << lyricsEdit_ << saveLyricsButton_ << lyricsLockBox_;
    return order;
}

QList<QAbstractButton*> MainWindow::accessLetterOrder() const
{
    QList<QAbstractButton*> order{playButton_, stopButton_, pauseButton_, previousButton_, nextButton_,
                                  randomOrderBox_};
    if (playlistPageShown())
        order << moveUpButton_ << moveDownButton_ << deleteButton_ << clearButton_ << unmarkAllButton_;
    else
        order << saveLyricsButton_ << lyricsLockBox_;
    return order;
}

bool MainWindow::focusNextPrevChild(bool next)
{
    QList<QWidget*> order = focusOrder();
    order.removeIf([](const QWidget* w) { return !w->isVisible() || !w->isEnabled(); });
    const qsizetype at = order.indexOf(QApplication::focusWidget());
    if (at < 0 || order.isEmpty())
        return QMainWindow::focusNextPrevChild(next);
    const qsizetype n = order.size();
    order[(at + (next ? 1 : n - 1)) % n]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

} // namespace pelmo
