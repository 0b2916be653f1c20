// The window as the player's View: what it shows, the geometry it keeps,
// and the questions and dialogs it asks.

#include "ui/main_window.h"

#include "ui/bytes.h"
#include "ui/design_widgets.h"
#include "ui/error_box.h"
#include "ui/lyrics_edit.h"
#include "ui/seek_bar.h"
#include "ui/window_geometry.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextDocument>

namespace pelmo {

namespace {

// The tick shows the same texts over and over: only a change repaints.
void showText(QLabel* label, std::string_view text)
{
    const QString shown = shownText(text);
    if (label->text() != shown)
        setLabelText(label, shown);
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
    // A page not built yet holds no text.
    if (!lyricsEdit_)
        return {};
    // The text as it stands: no-break spaces and line separators are kept,
    // which the plain-text conversion would turn into spaces and breaks.
    QString text = lyricsEdit_->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text.toStdString();
}

void MainWindow::showLyrics(std::string_view text)
{
    ensureLyricsControls();
    const QSignalBlocker blocker(lyricsEdit_);
    lyricsEdit_->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void MainWindow::showLyricsEnabled(bool enabled)
{
    ensureLyricsControls();
    lyricsEdit_->setEnabled(enabled);
}

void MainWindow::showLyricsLock(bool on)
{
    ensureLyricsControls();
    const QSignalBlocker blocker(lyricsLockBox_);
    lyricsLockBox_->setChecked(on);
}

namespace {

// Where a platform keeps the windows' places to itself (Wayland), a window
// reads back a place of its own invention.
bool platformTellsThePlace()
{
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

QRect screensArea()
{
    QRect area;
    for (const QScreen* screen : QGuiApplication::screens())
        area |= screen->availableGeometry();
    return area;
}

} // namespace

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
    if (!platformTellsThePlace())
        return {place_.x(), place_.y(), frame.width(), frame.height()};
    return {frame.left(), frame.top(), frame.width(), frame.height()};
}

void MainWindow::setWindowGeometry(const WindowGeometry& g)
{
    place_ = QPoint(g.left, g.top);
    applyOuterGeometry(g);
    // A window manager frames the window some time after it is shown; until
    // then the frame's size is unknown and the outer size has been taken for
    // the inner one. It is applied again once the frame is known.
    pendingGeometry_ = g;
}

void MainWindow::applyOuterGeometry(const WindowGeometry& stored)
{
    // The frame around the client area: nothing until a window manager has
    // framed the window.
    const QSize extra = frameGeometry().size() - size();
    // Below its minimum the window would take another size than asked,
    // and a window manager would take the stored place for the client
    // area's: the frame is placed at the stored place only with a size the
    // window can take.
    const QSize minimum = minimumSize().expandedTo(minimumSizeHint()) + extra;
    const WindowGeometry g = fittedGeometry(stored, screensArea(), minimum);
    if (platformTellsThePlace())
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

void MainWindow::askClearList(Answer byDefault)
{
    openClearQuestion(this, byDefault == Answer::Yes, [this](bool yes) { session_.answerClearQuestion(yes); });
}

void MainWindow::openDialog(const std::function<void(FileDialogs::Answer)>& open,
                            void (Player::*command)(const std::string&))
{
    session_.dialogOpened();
    open([this, command](std::optional<std::string> chosen) {
        if (!chosen) {
            session_.dialogClosed();
            return;
        }
        session_.dialogClosed([command, path = std::move(*chosen)](Player& player) { (player.*command)(path); });
    });
}

void MainWindow::askFileToAdd()
{
    openDialog([this](FileDialogs::Answer answer) { dialogs_.askFileToAdd(this, std::move(answer)); },
               &Player::addFile);
}

void MainWindow::askFolder()
{
    // It opens at the folder last added.
    openDialog([this, initial = session_.player().lastFolder()](FileDialogs::Answer answer) {
        dialogs_.askFolder(this, initial, std::move(answer));
    }, &Player::addFolder);
}

void MainWindow::askPlaylistToOpen()
{
    openDialog([this](FileDialogs::Answer answer) { dialogs_.askPlaylistToOpen(this, std::move(answer)); },
               &Player::openList);
}

void MainWindow::askPlaylistToSave()
{
    openDialog([this](FileDialogs::Answer answer) { dialogs_.askPlaylistToSave(this, std::move(answer)); },
               &Player::saveList);
}

} // namespace pelmo
