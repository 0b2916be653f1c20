#pragma once
// The main window: builds the controls, shows the player's state and hands
// each control, menu item and key to the session as an intent. Every rule
// lives in Player; the session runs it and tells failures, which the window
// shows in its error box once the gesture that caused them has ended.

#include "player/view.h"
#include "session/session.h"
#include "ui/file_dialogs.h"

#include <QHash>
#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace pelmo {

class ErrorReporter;
class HintTracker;
class KeyRouter;
class PlaylistModel;
class PlaylistView;
class SeekBar;

// Each control's Qt object name: the name the window's design gives it, so
// that tests and the design can find a control by it.
namespace objectName {
inline constexpr char window[] = "Form1";
inline constexpr char playButton[] = "Button1";
inline constexpr char stopButton[] = "Button2";
inline constexpr char previousButton[] = "Button3";
inline constexpr char nextButton[] = "Button4";
inline constexpr char pauseButton[] = "Button5";
inline constexpr char randomOrderBox[] = "CheckBox2";
inline constexpr char seekBar[] = "ScrollBar1";
inline constexpr char titleLabel[] = "Label3";
inline constexpr char subtitleLabel[] = "Label4";
inline constexpr char totalTimeLabel[] = "Label1";
inline constexpr char elapsedLabel[] = "Label2";
inline constexpr char pages[] = "PageControl1";
inline constexpr char playlistPage[] = "TabSheet1";
inline constexpr char lyricsPage[] = "TabSheet2";
inline constexpr char moveUpButton[] = "Button6";
inline constexpr char moveDownButton[] = "Button7";
inline constexpr char deleteButton[] = "Button8";
inline constexpr char clearButton[] = "Button9";
inline constexpr char unmarkAllButton[] = "Button10";
inline constexpr char playlistView[] = "CheckListBox1";
inline constexpr char saveLyricsButton[] = "Button11";
inline constexpr char lyricsLockBox[] = "CheckBox1";
inline constexpr char lyricsEdit[] = "Memo1";
inline constexpr char hintLabel[] = "StatusBar1";
inline constexpr char counterLabel[] = "Label5";
inline constexpr char menuBar[] = "MainMenu1";
// Panels: the playback buttons, the seek bar, the track's texts (its name
// and its times), the playlist buttons, the lyrics buttons, the bottom row.
inline constexpr char playbackPanel[] = "Panel1";
inline constexpr char seekPanel[] = "Panel4";
inline constexpr char trackPanel[] = "Panel8";
inline constexpr char trackNamePanel[] = "Panel2";
inline constexpr char trackTimePanel[] = "Panel7";
inline constexpr char playlistButtonPanel[] = "Panel5";
inline constexpr char lyricsButtonPanel[] = "Panel3";
inline constexpr char bottomPanel[] = "Panel6";
} // namespace objectName

class MainWindow final : public QMainWindow, public View {
    Q_OBJECT
public:
    // Attaches itself to `session` as its view.
    explicit MainWindow(Session& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Brings the window to the front, restored if minimized.
    void raiseWindow();
    // Gives the window the program's icon. The first frame does not need it
    // (the frame around it is the desktop's), so the program reads its six
    // images and gives it once that frame is painted.
    void showProgramIcon();

public:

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
    void askClearList(Answer byDefault) override;

protected:
    bool event(QEvent* event) override;
    // Tab and Shift+Tab follow focusOrder().
    bool focusNextPrevChild(bool next) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Once shown (the window mapped), the lyrics page gets its controls.
    void setVisible(bool visible) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    using Command = Session::Command;
    // Connects a signal to a player command.
    template <typename Sender, typename Signal>
    void bind(Sender* sender, Signal signal, Command command)
    {
        connect(sender, signal, this, [this, command] { session_.run(command); });
    }
    // The file dialogs of the commands: open while the session goes on,
    // and what they choose handed to it as the command's intent.
    void askFileToAdd();
    void askFolder();
    void askPlaylistToOpen();
    void askPlaylistToSave();
    // Opens a dialog through `open`; what it chooses runs `command`.
    void openDialog(const std::function<void(FileDialogs::Answer)>& open,
                    void (Player::*command)(const std::string&));
    // The quit command's last step: open boxes and dialogs closed, then a
    // normal close.
    void closeForQuit();
    void applyOuterGeometry(const WindowGeometry& geometry);
    void applyPendingGeometryOnceFramed();

    // Building (main_window_build.cpp, main_window_menus.cpp). The commands
    // come first: the buttons and the menu items trigger them.
    void buildCommands();
    [[nodiscard]] QAction* commandNamed(const char* name) const;
    // A button with its own caption that triggers `command` and shows its hint.
    [[nodiscard]] QPushButton* commandButton(QWidget* parent, const char* name, const QString& caption,
                                             const char* command, QRect geometry);
    void buildControls();
    QWidget* buildPlaybackPanel(QWidget* parent);
    QWidget* buildTrackPanel(QWidget* parent);
    QWidget* buildPlaylistPage();
    // The lyrics page without its controls, and its controls: built once
    // the window is shown, or before when something needs them.
    QWidget* buildLyricsPage();
    void ensureLyricsControls();
    QWidget* buildBottomPanel(QWidget* parent);
    void buildMenus();
    void bindControls();

    // The design's orders, for the page shown: Tab moves through focusOrder();
    // an access letter goes to the first match in accessLetterOrder().
    [[nodiscard]] QList<QWidget*> focusOrder() const;
    [[nodiscard]] QList<QAbstractButton*> accessLetterOrder() const;
    [[nodiscard]] bool playlistPageShown() const;

    Session& session_;
    FileDialogs dialogs_;
    KeyRouter* keys_ = nullptr;
    HintTracker* hints_ = nullptr;
    ErrorReporter* errors_ = nullptr;

    QPushButton* playButton_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QPushButton* previousButton_ = nullptr;
    QPushButton* nextButton_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QCheckBox* randomOrderBox_ = nullptr;
    SeekBar* seekBar_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* totalTimeLabel_ = nullptr;
    QLabel* elapsedLabel_ = nullptr;
    QTabWidget* pages_ = nullptr;
    QPushButton* moveUpButton_ = nullptr;
    QPushButton* moveDownButton_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* unmarkAllButton_ = nullptr;
    PlaylistView* playlistView_ = nullptr;
    PlaylistModel* playlistModel_ = nullptr;
    QWidget* lyricsPage_ = nullptr;
    QPushButton* saveLyricsButton_ = nullptr;
    QCheckBox* lyricsLockBox_ = nullptr;
    QPlainTextEdit* lyricsEdit_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    QLabel* counterLabel_ = nullptr;
    // Each command's action, by its menu item's name; the menu items in order.
    QHash<QString, QAction*> commands_;
    QList<QAction*> menuItems_;

    // Outer geometry to apply again once the frame's size is known.
    std::optional<WindowGeometry> pendingGeometry_;
    // The stored place of the frame, written back where the platform does
    // not tell the window's place.
    QPoint place_;
};

} // namespace pelmo
