// The window's commands, each one action that its menu item and its button
// share; the menus; the binding of the other controls, in blocks that follow
// the window's layout.

#include "ui/main_window.h"

#include "ui/design_widgets.h"
#include "ui/menu_item_access.h"
#include "ui/playlist_model.h"
#include "ui/playlist_view.h"
#include "ui/seek_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace pelmo {

namespace {

// A command of the window: its menu item's name and caption, its key, its
// hint and what it does.
struct CommandItem {
    const char* name;
    const char* caption;
    QKeySequence shortcut;
    const char* hint;
    std::function<void()> run;
};

// A menu, its items by their names; a name that is no command's is a
// separator's.
struct Menu {
    const char* name;
    const char* caption;
    std::vector<const char*> items;
};

} // namespace

void MainWindow::buildCommands()
{
    const auto player = [this](Command command) { return [this, command] { session_.run(command); }; };
    const std::vector<CommandItem> items{
        {"O1", "ファイルを追加(&O)", Qt::CTRL | Qt::Key_O, "... 選択したファイルをリストに追加します",
         [this] { askFileToAdd(); }},
        {"F2", "フォルダで追加(&F)", Qt::CTRL | Qt::Key_F, "... 選択フォルダ内のファイルをリストに追加します",
         [this] { askFolder(); }},
        {"L1", "リストを開く(&L)", Qt::CTRL | Qt::Key_L, "... 再生リストを開きます", [this] { askPlaylistToOpen(); }},
        {"S1", "リストを保存(&S)", Qt::CTRL | Qt::Key_S, "... 再生リストを保存します", [this] { askPlaylistToSave(); }},
        {"Q1", "終了(&Q)", Qt::CTRL | Qt::Key_Q, "... 終了します", [this] { session_.quit(); }},
        {"P1", "再生(&P)", Qt::CTRL | Qt::Key_P, "... 選択中の曲を再生します", player(&Player::play)},
        {"S2", "停止(&S)", Qt::Key_F4, "... 再生中の曲を停止します", player(&Player::stop)},
        {"B1", "前の曲(&B)", Qt::CTRL | Qt::Key_B, "... 一つ前の曲を再生します", player(&Player::previous)},
        {"N4", "次の曲(&N)", Qt::CTRL | Qt::Key_N, "... 一つ後の曲を再生します", player(&Player::next)},
        {"P2", "一時停止(&P)", Qt::Key_F12, "... 再生中の曲を一時停止します", player(&Player::pause)},
        {"R1", "ランダム(&R)", Qt::CTRL | Qt::Key_R, "... リストの曲順をランダムに再生します",
         player(&Player::toggleRandomOrder)},
        {"H1", "上へ(&U)", Qt::CTRL | Qt::Key_Up, "... リスト内の選択中の曲を一つ上に移動します", player(&Player::moveUp)},
        {"L3", "下へ(&D)", Qt::CTRL | Qt::Key_Down, "... リスト内の選択中の曲を一つ下に移動します",
         player(&Player::moveDown)},
        {"D1", "消去(&E)", Qt::Key_Delete, "... リスト内の選択中の曲をリストから消去します",
         player(&Player::deleteSelected)},
        {"C1", "クリア(&C)", Qt::CTRL | Qt::Key_Delete, "... リストをクリアします", [this] { session_.clearList(); }},
        {"Y1", "全て未再生(&A)", Qt::SHIFT | Qt::Key_Delete, "... リストの全てのチェックを外します",
         player(&Player::unmarkAll)},
        {"N7", "存在しないｱｲﾃﾑ削除(&X)", {}, "... リスト内の存在しない曲をリストから削除します",
         player(&Player::removeMissing)},
        {"V1", "保存(&V)", {}, "... 現在の歌詞を上書き保存します", player(&Player::saveLyrics)},
        {"L4", "ロック(&L)", {}, "... 次の曲が再生されても歌詞を読み込まないようにします",
         player(&Player::toggleLyricsLock)},
    };
    for (const CommandItem& item : items) {
        // The key's name follows the caption after a tab, in the portable
        // form ("Ctrl+Up"), whatever the language of Qt's own texts.
        QString caption = QString::fromUtf8(item.caption);
        if (!item.shortcut.isEmpty())
            caption += u'\t' + item.shortcut.toString(QKeySequence::PortableText);
        auto* action = new QAction(caption, this);
        action->setObjectName(QLatin1String(item.name));
        action->setShortcut(item.shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setStatusTip(QString::fromUtf8(item.hint));
        nameMenuItem(action, spokenName(QString::fromUtf8(item.caption)), spokenHint(action->statusTip()));
        connect(action, &QAction::triggered, this, item.run);
        commands_.insert(action->objectName(), action);
    }
}

QAction* MainWindow::commandNamed(const char* name) const
{
    QAction* action = commands_.value(QLatin1String(name));
    Q_ASSERT(action);
    return action;
}

QPushButton* MainWindow::commandButton(QWidget* parent, const char* name, const QString& caption,
                                       const char* command, QRect geometry)
{
    QAction* action = commandNamed(command);
    QPushButton* button = makeButton(parent, name, caption, action->statusTip(), geometry);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

void MainWindow::buildMenus()
{
    const std::vector<Menu> menus{
        {"F1", "ファイル(&F)", {"O1", "F2", "N1", "L1", "S1", "N3", "Q1"}},
        {"N2", "演奏(&P)", {"P1", "S2", "N5", "B1", "N4", "N6", "P2", "R1"}},
        {"L2", "リスト(&I)", {"H1", "L3", "D1", "C1", "Y1", "N7"}},
        {"Y2", "歌詞(&R)", {"V1", "L4"}},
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
        nameMenuItem(menu->menuAction(), spokenName(menu->title()), QString());
        for (const char* name : m.items) {
            QAction* action = commands_.value(QLatin1String(name));
            if (!action) {
                menu->addSeparator()->setObjectName(QLatin1String(name));
                continue;
            }
            menu->addAction(action);
            menuItems_.append(action);
        }
    }
}

void MainWindow::bindControls()
{
    // The playback panel and the seek bar. The buttons trigger their
    // commands; the boxes set what their menu items toggle.
    connect(randomOrderBox_, &QCheckBox::toggled, this,
            [this](bool on) { session_.apply([on](Player& player) { player.setRandomOrder(on); }); });
    bind(seekBar_, &SeekBar::scrolled, &Player::seekBarScrolled);
    // The bar's own position and the list's selection mirror the window at
    // once, also while a command runs: the player reads them back.
    connect(seekBar_, &SeekBar::movedByUser, this, [this](int position) { session_.player().seekBarMoved(position); });

    // The playlist page. The view's selection is the playlist's, both ways.
    bind(playlistView_, &PlaylistView::doubleClickedAnywhere, &Player::playDoubleClicked);
    bind(playlistModel_, &PlaylistModel::markToggledByUser, &Player::markToggledByUser);
    connect(playlistView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = playlistView_->selectionModel()->selectedRows();
        session_.player().playlist().selectFromView(rows.isEmpty() ? -1 : rows.front().row());
    });
    connect(playlistModel_, &PlaylistModel::selectionMoved, this, [this](int row) {
        QItemSelectionModel* selection = playlistView_->selectionModel();
        if (row < 0) {
            selection->clear();
            return;
        }
        const QModelIndex index = playlistModel_->index(row);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        playlistView_->scrollTo(index);
    });

    // The lyrics page binds its controls as it builds them.
    connect(pages_, &QTabWidget::currentChanged, this, [this] { ensureLyricsControls(); });
}

} // namespace pelmo
