// The menus, and the binding of every control to its command, in blocks that
// follow the window's layout.

#include "ui/main_window.h"

#include "ui/design_widgets.h"
#include "ui/menu_item_access.h"
#include "ui/playlist_model.h"
#include "ui/playlist_view.h"
#include "ui/seek_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

namespace pelmo {

namespace {

// One entry of the menu table below. The texts are string literals, so plain pointers are enough.
// A separator fills in nothing but its name, and its action stays empty and must not be called.
struct MenuItem {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    const char* hint;
    std::function<void()> action;
};

// One title in the menu bar with its items in the order they are shown. The letter after & in a
// caption is its mnemonic.
struct Menu {
    const char* name;
    const char* caption;
    // A separator is an item without a caption; its name is the separator's.
    std::vector<MenuItem> items;
};

} // namespace

// Builds the bar in two steps: a local table describes the menus, then one loop turns it into Qt
// actions. The table is gone on return, so whatever an action needs later is copied into it: texts
// become QStrings and connect keeps its own copy of the callable.
void MainWindow::buildMenus()
{
    const std::vector<Menu> menus{
        {"F1", "ファイル(&F)",
         {{"O1", "ファイルを追加(&O)", Qt::CTRL | Qt::Key_O, "... 選択したファイルをリストに追加します",
           command(&Player::addFile)},
          {"F2", "フォルダで追加(&F)", Qt::CTRL | Qt::Key_F, "... 選択フォルダ内のファイルをリストに追加します",
           command(&Player::addFolder)},
          {"N1", nullptr, {}, nullptr, {}},
          {"L1", "リストを開く(&L)", Qt::CTRL | Qt::Key_L, "... 再生リストを開きます", command(&Player::openList)},
          {"S1", "リストを保存(&S)", Qt::CTRL | Qt::Key_S, "... 再生リストを保存します", command(&Player::saveList)},
          {"N3", nullptr, {}, nullptr, {}},
          {"Q1", "終了(&Q)", Qt::CTRL | Qt::Key_Q, "... 終了します", [this] { session_.quit(); }}}},
        {"N2", "演奏(&P)",
         {{"P1", "再生(&P)", Qt::CTRL | Qt::Key_P, "... 選択中の曲を再生します", command(&Player::play)},
          {"S2", "停止(&S)", Qt::Key_F4, "... 再生中の曲を停止します", command(&Player::stop)},
          {"N5", nullptr, {}, nullptr, {}},
          {"B1", "前の曲(&B)", Qt::CTRL | Qt::Key_B, "... 一つ前の曲を再生します", command(&Player::previous)},
          {"N4", "次の曲(&N)", Qt::CTRL | Qt::Key_N, "... 一つ後の曲を再生します", command(&Player::next)},
          {"N6", nullptr, {}, nullptr, {}},
          {"P2", "一時停止(&P)", Qt::Key_F12, "... 再生中の曲を一時停止します", command(&Player::pause)},
          {"R1", "ランダム(&R)", Qt::CTRL | Qt::Key_R, "... リストの曲順をランダムに再生します",
           command(&Player::toggleRandomOrder)}}},
        {"L2", "リスト(&I)",
         {{"H1", "上へ(&U)", Qt::CTRL | Qt::Key_Up, "... リスト内の選択中の曲を一つ上に移動します",
           command(&Player::moveUp)},
          {"L3", "下へ(&D)", Qt::CTRL | Qt::Key_Down, "... リスト内の選択中の曲を一つ下に移動します",
           command(&Player::moveDown)},
          {"D1", "消去(&E)", Qt::Key_Delete, "... リスト内の選択中の曲をリストから消去します",
           command(&Player::deleteSelected)},
          {"C1", "クリア(&C)", Qt::CTRL | Qt::Key_Delete, "... リストをクリアします", command(&Player::clearList)},
          {"Y1", "全て未再生(&A)", Qt::SHIFT | Qt::Key_Delete, "... リストの全てのチェックを外します",
           command(&Player::unmarkAll)},
          {"N7", "存在しないｱｲﾃﾑ削除(&X)", {}, "... リスト内の存在しない曲をリストから削除します",
           command(&Player::removeMissing)}}},
        {"Y2", "歌詞(&R)",
         {{"V1", "保存(&V)", {}, "... 現在の歌詞を上書き保存します", command(&Player::saveLyrics)},
          {"L4", "ロック(&L)", {}, "... 次の曲が再生されても歌詞を読み込まないようにします",
           command(&Player::toggleLyricsLock)}}},
    };

    QMenuBar* bar = menuBar();
    bar->setObjectName(QLatin1String(objectName::menuBar));
    // The bar lies on the window's fixed colour: its text is fixed too.
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::ButtonText, Qt::black);
    barPalette.setColor(QPalette::WindowText, Qt::black);
    bar->setPalette(barPalette);
    for (const Menu& m : menus) {
        QMenu* menu = bar->addMenu(QString::fromUtf8(m.caption));
        menu->setObjectName(QLatin1String(m.name));
        // A title is an action too, the menu's own, and is named like the items. It has no hint,
        // hence the empty description.
        nameMenuItem(menu->menuAction(), spokenName(menu->title()), QString());
        for (const MenuItem& item : m.items) {
            // This test must come before the caption is used: a null caption would otherwise
            // become an item with empty text. Separators also skip the end of the loop, so
            // menuItems_ holds real commands only.
            if (!item.caption) {
                menu->addSeparator()->setObjectName(QLatin1String(item.name));
                continue;
            }
            // The key's name follows the caption after a tab, in the portable
            // form ("Ctrl+Up"), whatever the language of Qt's own texts.
            QString caption = QString::fromUtf8(item.caption);
            // For example "上へ(&U)" with Ctrl and Up becomes "上へ(&U)", a tab and "Ctrl+Up". An item
            // without a key gets no tab. QMenu draws what follows the tab in the key column, in
            // place of its own text for the shortcut.
            if (!item.shortcut.isEmpty())
                caption += u'\t' + item.shortcut.toString(QKeySequence::PortableText);
            QAction* action = menu->addAction(caption);
            action->setObjectName(QLatin1String(item.name));
            action->setShortcut(item.shortcut);
            // The key works whichever control of the window has the focus, unless that control
            // claims the key for itself first, as a text field does with Delete.
            action->setShortcutContext(Qt::WindowShortcut);
            action->setStatusTip(QString::fromUtf8(item.hint));
            // The spoken name is made from the table's caption, not from the local one, which may
            // already carry the tab and the key's name.
            nameMenuItem(action, spokenName(QString::fromUtf8(item.caption)), spokenHint(action->statusTip()));
            // The callable takes no arguments, so the signal's checked flag is dropped. With the
            // window as context the connection ends when the window does.
            connect(action, &QAction::triggered, this, item.action);
            menuItems_.append(action);
        }
    }
}

void MainWindow::bindControls()
{
    // The playback panel and the seek bar.
    bind(playButton_, &QPushButton::clicked, &Player::play);
    // The buttons run the same Player methods as the menu items, so a change to a command reaches
    // both.
    bind(stopButton_, &QPushButton::clicked, &Player::stop);
    bind(previousButton_, &QPushButton::clicked, &Player::previous);
    bind(nextButton_, &QPushButton::clicked, &Player::next);
    bind(pauseButton_, &QPushButton::clicked, &Player::pause);
    // The box passes on the state it has reached, while the menu item toggles. This signal also
    // fires when code changes the box, so showRandomOrder blocks it; without that, showing the
    // state would send it back as a command.
    connect(randomOrderBox_, &QCheckBox::toggled, this,
            [this](bool on) { session_.apply([on](Player& player) { player.setRandomOrder(on); }); });
    // The bar reports in two ways: scrolled runs a command like a button, while movedByUser below
    // goes straight to the player, outside bind and apply.
    bind(seekBar_, &SeekBar::scrolled, &Player::seekBarScrolled);
    // The bar's own position and the list's selection mirror the window at
    // once, also while a command runs: the player reads them back.
    connect(seekBar_, &SeekBar::movedByUser, this, [this](int position) { session_.player().seekBarMoved(position); });

    // The playlist page. The view's selection is the playlist's, both ways.
    bind(moveUpButton_, &QPushButton::clicked, &Player::moveUp);
    bind(moveDownButton_, &QPushButton::clicked, &Player::moveDown);
    bind(deleteButton_, &QPushButton::clicked, &Player::deleteSelected);
    bind(clearButton_, &QPushButton::clicked, &Player::clearList);
    bind(unmarkAllButton_, &QPushButton::clicked, &Player::unmarkAll);
    bind(playlistView_, &PlaylistView::doubleClickedAnywhere, &Player::playDoubleClicked);
    // The model has already written the new mark when it sends this, so the command finds the
    // playlist up to date.
    bind(playlistModel_, &PlaylistModel::markToggledByUser, &Player::markToggledByUser);
    // The view gets a new selection model whenever a model is set on it, so the view must have its
    // model before this line runs, and setting another later would leave this connection on the
    // old one.
    connect(playlistView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The whole selection is read again rather than the signal's difference, which leaves out
        // rows that stayed selected. No row is passed on as -1.
        const QModelIndexList rows = playlistView_->selectionModel()->selectedRows();
        session_.player().playlist().selectFromView(rows.isEmpty() ? -1 : rows.front().row());
    });
    // The way back, from playlist to view. Changing the selection here fires the handler above,
    // which hands the same row, or -1, to the playlist again.
    connect(playlistModel_, &PlaylistModel::selectionMoved, this, [this](int row) {
        QItemSelectionModel* selection = playlistView_->selectionModel();
        if (row < 0) {
            selection->clear();
            return;
        }
        const QModelIndex index = playlistModel_->index(row);
        // The current index moves along with the selection, so the arrow keys go on from this row.
        // Whatever was selected before is dropped.
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        // Scrolls just far enough to show the row, and not at all if it is already in view.
        playlistView_->scrollTo(index);
    });

    // The lyrics page.
    bind(saveLyricsButton_, &QPushButton::clicked, &Player::saveLyrics);
    // As with the random order box, showLyricsLock blocks this signal while it sets the box.
    connect(lyricsLockBox_, &QCheckBox::toggled, this,
            [this](bool on) { session_.apply([on](Player& player) { player.setLyricsLock(on); }); });
    // Qt sends this for text set by code as well as for typing. showLyrics blocks the signals of
    // the edit, so loading lyrics does not count as editing them.
    bind(lyricsEdit_, &QPlainTextEdit::textChanged, &Player::lyricsEdited);
}

} // namespace pelmo
