#pragma once
// The main window: builds the controls, shows the player's state and binds
// each control, menu item and key to its handler. Every rule lives in Player.

#include "core/player.h"
#include "core/view.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QKeyEvent;
class QFileDialog;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QAbstractButton;

namespace pelmo {

class PlaylistModel;
class SeekBar;

class MainWindow final : public QMainWindow, public View {
    Q_OBJECT
public:
    // `programFolder` holds the state files; `media` is the device to play on.
    MainWindow(MediaPlayer& media, const std::string& programFolder, QWidget* parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] Player& player() { return *player_; }

    // Start-up: runs FormCreate; a failure shows the error box and the window
    // still opens.
    void FormCreate();
    // The end of the session: both state files are written as at a close.
    void saveStateAtSessionEnd();

    // View
    void showCaption(std::string_view text) override;
    void showTotalTime(std::string_view text) override;
    void showElapsed(std::string_view text) override;
    void showTitle(std::string_view text) override;
    void showCounter(std::string_view text) override;
    void showSeekBar(std::int32_t max, std::int32_t position) override;
    void showRandomOrder(bool on) override;
    [[nodiscard]] std::string lyricsText() const override;
    void showLyrics(std::string_view text) override;
    void showLyricsEnabled(bool enabled) override;
    void showLyricsLock(bool on) override;
    [[nodiscard]] WindowGeometry windowGeometry() const override;
    void setWindowGeometry(const WindowGeometry& geometry) override;
    [[nodiscard]] bool askClearList() override;
    [[nodiscard]] std::optional<std::string> askFileToAdd() override;
    [[nodiscard]] std::optional<std::string> askFolder(const std::string& initial) override;
    [[nodiscard]] std::optional<std::string> askPlaylistToOpen() override;
    [[nodiscard]] std::optional<std::string> askPlaylistToSave() override;

protected:
    bool event(QEvent* event) override;
    // Tab and Shift+Tab follow the design order: the top panel, the seek bar,
    // the page tabs, then the controls of the page shown.
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Runs a handler body; a failure shows the error box.
    bool run(const std::function<void()>& body);

    // Building (main_window_layout.cpp).
    void buildControls();
    void buildMenus();
    QAction* addItem(QMenu* menu, const QString& objectName, const QString& caption,
                     const QKeySequence& shortcut, const QString& hint,
                     void (MainWindow::*handler)());
    void bindControls();

    // Keys: access letters and menu shortcuts come before the focused control.
    [[nodiscard]] bool ownsKeys() const;
    bool claimKey(QKeyEvent* key);
    [[nodiscard]] std::function<void()> keyAction(const QKeyEvent& key) const;
    // The control an access letter reaches: the first visible, enabled button
    // or check box in the design order, the shown page only; else none.
    [[nodiscard]] QAbstractButton* accessLetterTarget(int key) const;

    // Handlers, named after the control and event that fire them.
    void Button1Click() { run([this] { player_->play(); }); }
    void Button2Click() { run([this] { player_->stop(); }); }
    void Button3Click() { run([this] { player_->previous(); }); }
    void Button4Click() { run([this] { player_->next(); }); }
    void Button5Click() { run([this] { player_->pause(); }); }
    void Button6Click() { run([this] { player_->moveUp(); }); }
    void Button7Click() { run([this] { player_->moveDown(); }); }
    void Button8Click() { run([this] { player_->deleteSelected(); }); }
    void Button9Click() { run([this] { player_->clearList(); }); }
    void Button10Click() { run([this] { player_->unmarkAll(); }); }
    void Button11Click() { run([this] { player_->saveLyrics(); }); }
    void N7Click() { run([this] { player_->removeMissing(); }); }
    void O1Click() { run([this] { player_->addFile(); }); }
    void F2Click() { run([this] { player_->addFolder(); }); }
    void L1Click() { run([this] { player_->openList(); }); }
    void S1Click() { run([this] { player_->saveList(); }); }
    void R1Click() { run([this] { player_->toggleRandomOrder(); }); }
    void L4Click() { run([this] { player_->toggleLyricsLock(); }); }
    void Q1Click();
    void CheckListBox1DblClick() { run([this] { player_->playDoubleClicked(); }); }
    void CheckListBox1ClickCheck() { run([this] { player_->markToggledByUser(); }); }
    void ScrollBar1Scroll() { run([this] { player_->seekBarScrolled(); }); }
    void Timer1Timer() { run([this] { player_->tick(); }); }
    void Memo1Change() { run([this] { player_->lyricsEdited(); }); }
    void WMDropFiles(const std::string& path) { run([&] { player_->fileDropped(path); }); }

    std::unique_ptr<Player> player_;
    PlaylistModel* model_ = nullptr;
    QTimer* timer1_ = nullptr;

    // Controls, by their design names.
    QWidget* panel1_ = nullptr;
    QWidget* panel2_ = nullptr;
    QWidget* panel3_ = nullptr;
    QWidget* panel4_ = nullptr;
    QWidget* panel5_ = nullptr;
    QWidget* panel6_ = nullptr;
    QWidget* panel7_ = nullptr;
    QWidget* panel8_ = nullptr;
    QPushButton* button1_ = nullptr;
    QPushButton* button2_ = nullptr;
    QPushButton* button3_ = nullptr;
    QPushButton* button4_ = nullptr;
    QPushButton* button5_ = nullptr;
    QPushButton* button6_ = nullptr;
    QPushButton* button7_ = nullptr;
    QPushButton* button8_ = nullptr;
    QPushButton* button9_ = nullptr;
    QPushButton* button10_ = nullptr;
    QPushButton* button11_ = nullptr;
    QCheckBox* checkBox1_ = nullptr;
    QCheckBox* checkBox2_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label3_ = nullptr;
    QLabel* label4_ = nullptr;
    QLabel* label5_ = nullptr;
    SeekBar* scrollBar1_ = nullptr;
    QTabWidget* pageControl1_ = nullptr;
    QWidget* tabSheet1_ = nullptr;
    QWidget* tabSheet2_ = nullptr;
    QListView* checkListBox1_ = nullptr;
    QPlainTextEdit* memo1_ = nullptr;
    QLabel* statusBar1_ = nullptr;
    QList<QAction*> menuActions_;

    // What a playlist dialog remembers for the rest of the run.
    struct DialogMemory {
        QString name;
        QString filter;
    };
    // Opens the dialog on its last name and filter; remembers the new ones.
    std::optional<std::string> execRemembering(QFileDialog& dialog, DialogMemory& memory);
    DialogMemory openDialog2_;
    DialogMemory saveDialog1_;

    // A key press whose access letter was handled at the shortcut stage.
    int swallowKey_ = 0;
    // Outer geometry to apply again once the frame's size is known.
    std::optional<WindowGeometry> pendingGeometry_;
    bool closing_ = false;
};

} // namespace pelmo
