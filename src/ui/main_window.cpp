#include "ui/main_window.h"

#include "core/error.h"
#include "ui/error_box.h"
#include "ui/playlist_model.h"
#include "ui/seek_bar.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

// The icon lives in a static library's resources, which need a nudge to be linked in.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace pelmo {

namespace {

QString fromBytes(std::string_view bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string toBytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The designed window: its frame at (193, 140), a client area of 386 x 357.
constexpr QPoint kDesignedPosition(193, 140);
constexpr QSize kDesignedClient(386, 357);

} // namespace

MainWindow::MainWindow(MediaPlayer& media, const std::string& programFolder, QWidget* parent)
    : QMainWindow(parent), player_(std::make_unique<Player>(media, *this, programFolder))
{
    initResources();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("PelmoPlayer Ver.1.01"));
    setWindowIcon(QIcon(QStringLiteral(":/pelmoplayer.svg")));
    setAcceptDrops(true);
    {
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(212, 212, 212));
        setPalette(palette);
    }
    QFont font(QStringLiteral("ＭＳ Ｐゴシック"));
    font.setPixelSize(12);
    setFont(font);

    buildControls();
    buildMenus();
    bindControls();

    button1_->setFocus();
    move(kDesignedPosition);
    resize(kDesignedClient.width(), kDesignedClient.height() + menuBar()->sizeHint().height());

    // Menu shortcuts win over the focused control; access letters are ours.
    qApp->installEventFilter(this);
    timer1_->start();
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    timer1_->stop();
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

void MainWindow::FormCreate()
{
    run([this] { player_->FormCreate(); });
}

void MainWindow::Q1Click()
{
    player_->prepareQuit();
    close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A failed write keeps the window open; the next close tries again.
    if (run([this] { player_->FormClose(); }))
        event->accept();
    else
        event->ignore();
}

void MainWindow::saveStateAtSessionEnd()
{
    // Nobody is left to answer an error box when the session ends.
    try {
        player_->FormClose();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "PelmoPlayer: %s\n", errorBoxText(e.what()).c_str());
    }
}

// View

void MainWindow::showCaption(std::string_view text) { setWindowTitle(fromBytes(text)); }
void MainWindow::showTotalTime(std::string_view text) { label1_->setText(fromBytes(text)); }
void MainWindow::showElapsed(std::string_view text) { label2_->setText(fromBytes(text)); }
void MainWindow::showTitle(std::string_view text) { label3_->setText(fromBytes(text)); }
void MainWindow::showCounter(std::string_view text) { label5_->setText(fromBytes(text)); }

void MainWindow::showSeekBar(std::int32_t max, std::int32_t position)
{
    scrollBar1_->place(max, position);
}

void MainWindow::showRandomOrder(bool on)
{
    const QSignalBlocker blocker(checkBox2_);
    checkBox2_->setChecked(on);
}

std::string MainWindow::lyricsText() const
{
    return memo1_->toPlainText().toStdString();
}

void MainWindow::showLyrics(std::string_view text)
{
    const QSignalBlocker blocker(memo1_);
    memo1_->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void MainWindow::showLyricsEnabled(bool enabled) { memo1_->setEnabled(enabled); }

void MainWindow::showLyricsLock(bool on)
{
    const QSignalBlocker blocker(checkBox1_);
    checkBox1_->setChecked(on);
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
    // The frame's size is known only once the window is shown; until then the
    // outer size is taken for the inner one and mended in showEvent.
    const QSize extra = frameGeometry().size() - size();
    move(g.left, g.top);
    resize(std::max(g.width - extra.width(), 1), std::max(g.height - extra.height(), 1));
    if (!isVisible())
        pendingGeometry_ = g;
}

bool MainWindow::askClearList() { return askClearQuestion(this); }

std::optional<std::string> MainWindow::askFileToAdd()
{
    QFileDialog dialog(this, QStringLiteral("ファイルを追加"));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("MP3ファイル (*.mp3)"), QStringLiteral("WAVEファイル (*.wav *.wave)"),
                           QStringLiteral("MIDIファイル (*.mid *.midi)")});
    dialog.setDefaultSuffix(QStringLiteral("mp3"));
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return toBytes(dialog.selectedFiles().front());
}

std::optional<std::string> MainWindow::askFolder(const std::string& initial)
{
    QFileDialog dialog(this, QStringLiteral("フォルダを選択"));
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The last folder is shown selected in its parent; an empty or vanished
    // one leaves the dialog where it opens by default.
    const QString folder = fromBytes(initial);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.selectFile(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return toBytes(dialog.selectedFiles().front());
}

std::optional<std::string> MainWindow::askPlaylistToOpen()
{
    QFileDialog dialog(this, QStringLiteral("リストを開く"));
    dialog.setObjectName(QStringLiteral("OpenDialog2"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("PelmoListファイル, m3uファイル (*.pml *.m3u)")});
    return execRemembering(dialog, openDialog2_);
}

std::optional<std::string> MainWindow::askPlaylistToSave()
{
    QFileDialog dialog(this, QStringLiteral("プレイリストの保存"));
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PelmoList形式 (*.pml)"), QStringLiteral("m3u形式 (*.m3u)")});
    dialog.setDefaultSuffix(QStringLiteral("pml"));
    return execRemembering(dialog, saveDialog1_);
}

std::optional<std::string> MainWindow::execRemembering(QFileDialog& dialog, DialogMemory& memory)
{
    if (!memory.filter.isEmpty())
        dialog.selectNameFilter(memory.filter);
    if (!memory.name.isEmpty())
        dialog.selectFile(memory.name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    memory.name = dialog.selectedFiles().front();
    memory.filter = dialog.selectedNameFilter();
    return toBytes(memory.name);
}

// Events

bool MainWindow::event(QEvent* event)
{
    // StatusHint: every hint change lands in the status bar.
    if (event->type() == QEvent::StatusTip) {
        statusBar1_->setText(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (pendingGeometry_) {
        // Now that the frame exists, make the outer rectangle the stored one.
        const WindowGeometry g = *pendingGeometry_;
        pendingGeometry_.reset();
        QTimer::singleShot(0, this, [this, g] {
            const QSize extra = frameGeometry().size() - size();
            if (!extra.isNull())
                setWindowGeometry(g);
        });
    }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return;
    event->acceptProposedAction();
    WMDropFiles(toBytes(urls.front().toLocalFile()));
}

bool MainWindow::focusNextPrevChild(bool next)
{
    QList<QWidget*> order{button1_, button2_, button3_, button4_, button5_, checkBox2_, scrollBar1_,
                          pageControl1_->tabBar()};
    if (pageControl1_->currentWidget() == tabSheet1_)
        order << checkListBox1_ << button6_ << button7_ << button8_ << button9_ << button10_;
    else
        order << memo1_ << button11_ << checkBox1_;
    order.removeIf([](const QWidget* w) { return !w->isVisible() || !w->isEnabled(); });
    const qsizetype at = order.indexOf(QApplication::focusWidget());
    if (at < 0 || order.isEmpty())
        return QMainWindow::focusNextPrevChild(next);
    const qsizetype n = order.size();
    order[(at + (next ? 1 : n - 1)) % n]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // This filter sees every event of the application.
    switch (event->type()) {
    case QEvent::MouseButtonDblClick:
        // A double click anywhere in the list, on a line or not.
        if (watched == checkListBox1_->viewport())
            CheckListBox1DblClick();
        return false;
    case QEvent::Resize:
        // Label3 and Label4 keep their left edge and their distance to the right.
        if (watched == panel2_) {
            const int width = panel2_->width() - 6 - 11;
            label3_->resize(width, label3_->height());
            label4_->resize(width, label4_->height());
        }
        return false;
    case QEvent::ShortcutOverride:
        return ownsKeys() && claimKey(static_cast<QKeyEvent*>(event));
    case QEvent::KeyPress:
        // The press of a claimed key has been handled already.
        if (ownsKeys() && swallowKey_ != 0 && static_cast<QKeyEvent*>(event)->key() == swallowKey_) {
            swallowKey_ = 0;
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool MainWindow::ownsKeys() const
{
    // Keys for a dialog, a message box or an open menu are theirs.
    return QApplication::activeWindow() == this && QApplication::activePopupWidget() == nullptr;
}

bool MainWindow::claimKey(QKeyEvent* key)
{
    // Asked before any shortcut runs. A key handled here is accepted, so that no
    // shortcut and no other control acts on it, and its press is swallowed.
    const std::function<void()> action = keyAction(*key);
    if (!action)
        return false;
    swallowKey_ = key->key();
    key->accept();
    action();
    return true;
}

std::function<void()> MainWindow::keyAction(const QKeyEvent& key) const
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    const bool letter = key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z;
    const bool onButton = qobject_cast<QAbstractButton*>(QApplication::focusWidget()) != nullptr;
    if (letter && (mods == Qt::AltModifier || (mods == Qt::NoModifier && onButton))) {
        // An access letter: a button is clicked, a check box takes the focus and toggles.
        QAbstractButton* control = accessLetterTarget(key.key());
        if (!control)
            return {};
        return [control] {
            if (auto* box = qobject_cast<QCheckBox*>(control)) {
                box->setFocus(Qt::ShortcutFocusReason);
                box->toggle();
            } else {
                control->click();
            }
        };
    }
    // Menu shortcuts win over the editor's and the list's own keys.
    const QKeySequence pressed(QKeyCombination(mods, static_cast<Qt::Key>(key.key())));
    for (QAction* item : menuActions_)
        if (!item->shortcut().isEmpty() && item->shortcut() == pressed && item->isEnabled())
            return [item] { item->trigger(); };
    return {};
}

QAbstractButton* MainWindow::accessLetterTarget(int key) const
{
    QList<QAbstractButton*> order{button1_, button2_, button5_, button3_, button4_, checkBox2_};
    if (pageControl1_->currentWidget() == tabSheet1_)
        order << button6_ << button7_ << button8_ << button9_ << button10_;
    else
        order << button11_ << checkBox1_;
    for (QAbstractButton* control : order) {
        if (!control->isVisible() || !control->isEnabled())
            continue;
        const QKeySequence mnemonic = QKeySequence::mnemonic(control->text());
        if (!mnemonic.isEmpty() && mnemonic[0].key() == key)
            return control;
    }
    return nullptr;
}

} // namespace pelmo
