#include "ui/main_window.h"

#include "base/error.h"
#include "storage/playlist_file.h"
#include "ui/bytes.h"
#include "ui/control_access.h"
#include "ui/design_widgets.h"
#include "ui/error_box.h"
#include "ui/hint_tracker.h"
#include "ui/key_router.h"
#include "ui/playlist_model.h"
#include "ui/playlist_view.h"
#include "ui/seek_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <optional>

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

// The program's icon at the sizes a desktop shows a window's icon, drawn
// from the scalable icon at build time: PNG needs no plugin, where the SVG
// would load Qt's SVG icon engine and its library before the first frame.
QIcon programIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128})
        icon.addFile(QStringLiteral(":/pelmoplayer-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

MainWindow::MainWindow(Session& session, QWidget* parent) : QMainWindow(parent), session_(session)
{
    initResources();
    installControlAccess();
    session_.attachView(*this);
    setObjectName(QLatin1String(objectName::window));
    setWindowTitle(QStringLiteral("PelmoPlayer Ver.1.01"));
    setAcceptDrops(true);
    // Where the design fixes a background, it fixes the text on it too, so
    // the window reads the same on any desktop palette.
    QPalette fixed = palette();
    fixed.setColor(QPalette::Window, QColor(212, 212, 212));
    fixed.setColor(QPalette::WindowText, Qt::black);
    setPalette(fixed);
    setFont(designFont(12, false));

    buildCommands();
    buildControls();
    buildMenus();
    bindControls();
    keys_ = new KeyRouter(this, [this] { return accessLetterOrder(); }, menuItems_);
    hints_ = new HintTracker(this, hintLabel_, menuBar());
    errors_ = new ErrorReporter(this);

    connect(&session_, &Session::failed, this, [this](const QByteArray& message) {
        // A failure of the seek bar's auto-repeat stops the repeat.
        seekBar_->stopRepeating();
        errors_->report(message.toStdString());
    });
    connect(&session_, &Session::raiseRequested, this, &MainWindow::raiseWindow);
    connect(&session_, &Session::quitRequested, this, &MainWindow::closeForQuit);
    connect(&session_, &Session::questionCancelRequested, this, [] {
        // A closed box answers No, a closed dialog chooses nothing.
        while (QWidget* modal = QApplication::activeModalWidget()) {
            if (!modal->close())
                break;
        }
    });

    playButton_->setFocus();
    move(kDesignedPosition);
    place_ = kDesignedPosition;
    resize(kDesignedClient.width(), kDesignedClient.height() + menuBar()->sizeHint().height());
}

MainWindow::~MainWindow()
{
    session_.disconnect(this);
    session_.detachView();
    delete keys_;
    delete hints_;
    // The model observes the player's playlist: it goes before the player.
    playlistView_->setModel(nullptr);
    delete playlistModel_;
}

void MainWindow::showProgramIcon()
{
    setWindowIcon(programIcon());
}

void MainWindow::raiseWindow()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
    // A question or box open over the window stays above it: until it is
    // answered the window takes no input, and a hidden box would leave it
    // looking dead.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != this) {
        modal->raise();
        modal->activateWindow();
    }
}

void MainWindow::closeForQuit()
{
    errors_->dismiss();
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A failed write keeps the window open; the next close tries again.
    if (session_.saveStateAtClose())
        event->accept();
    else
        event->ignore();
}

// Events

bool MainWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::StatusTip:
        // The hint tracker alone fills the hint area.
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

void MainWindow::setVisible(bool visible)
{
    QMainWindow::setVisible(visible);
    // The first frame shows the playlist page: the lyrics page's controls,
    // the text edit's machinery above all, wait until the window is mapped.
    if (visible)
        ensureLyricsControls();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    QTimer::singleShot(0, this, [this] { applyPendingGeometryOnceFramed(); });
    // Without a window manager no frame comes: the stored size stands as applied.
    QTimer::singleShot(3000, this, [this] { pendingGeometry_.reset(); });
}

namespace {

// The list a drop opens: its first name, when that is a local playlist
// file; nothing for any other drop, which is not taken at all. The file is
// only read, so the drop is a copy whatever the source proposes (a source
// told "move" deletes its file).
std::optional<std::string> droppedList(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile() || !(event->possibleActions() & Qt::CopyAction))
        return std::nullopt;
    std::string path = bytesFromUrl(urls.front());
    if (!isPlaylistName(path))
        return std::nullopt;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return path;
}

} // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (!droppedList(event))
        event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (!droppedList(event))
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const std::optional<std::string> path = droppedList(event);
    if (!path) {
        event->ignore();
        return;
    }
    session_.apply([path = *path](Player& player) { player.fileDropped(path); });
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
    else if (lyricsEdit_)
        order << lyricsEdit_ << saveLyricsButton_ << lyricsLockBox_;
    return order;
}

QList<QAbstractButton*> MainWindow::accessLetterOrder() const
{
    QList<QAbstractButton*> order{playButton_, stopButton_, pauseButton_, previousButton_, nextButton_,
                                  randomOrderBox_};
    if (playlistPageShown())
        order << moveUpButton_ << moveDownButton_ << deleteButton_ << clearButton_ << unmarkAllButton_;
    else if (lyricsEdit_)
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
