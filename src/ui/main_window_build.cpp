// Building the main window's controls, top to bottom as the window shows
// them: the playback panel, the seek bar, the track's name and times, the
// two pages, the bottom row.

#include "ui/main_window.h"

#include "ui/design_widgets.h"
#include "ui/lyrics_edit.h"
#include "ui/playlist_model.h"
#include "ui/playlist_view.h"
#include "ui/seek_bar.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

namespace pelmo {

namespace {

// Turns a bare window into panels stacked in one column without gaps, and keeps in members the
// controls that other methods need later. buildCommands() has to run first, because buttons and
// check boxes look up their action or hint by name; bindControls() has to run afterwards, because
// it connects to the widgets stored here. The lyrics page starts empty and is filled, and bound to
// the player, by a separate call that does its work once. The colours below do not follow the
// desktop, so text drawn on them needs a fixed colour too.
const QColor kFace208(208, 208, 208);
const QColor kFace212(212, 212, 212);
const QColor kDarkBlue(0, 0, 110);
const QColor kPlaylistBlue(202, 218, 244);
const QColor kListBase(203, 219, 245);

// The constructor installs the layout on the widget, which then owns it. Call this once per
// widget: Qt refuses a second layout while one is set. Zero margins and spacing replace the
// style's defaults, so that fixed heights add up without gaps.
QVBoxLayout* columnOf(QWidget* widget)
{
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

// Same ownership and one-layout rule as columnOf(). With no spacing, the stretch passed to
// addWidget() alone decides who takes the spare width.
QHBoxLayout* rowOf(QWidget* widget)
{
    auto* row = new QHBoxLayout(widget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

} // namespace

// The builders return their panels without placing them; the order of the addWidget() calls here
// sets the order on screen. Until this has run, the control members are null.
void MainWindow::buildControls()
{
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setBackground(client, kFace212);
    setCentralWidget(client);
    QVBoxLayout* column = columnOf(client);

    column->addWidget(buildPlaybackPanel(client));

    QFrame* seekPanel = makePanel(client, objectName::seekPanel, palette().color(QPalette::Button));
    seekPanel->setFixedHeight(19);
    seekBar_ = new SeekBar(seekPanel);
    seekBar_->setObjectName(QLatin1String(objectName::seekBar));
    // Strong focus lets the bar be reached by Tab as well as by a click.
    seekBar_->setFocusPolicy(Qt::StrongFocus);
    // The bar lies on the desktop's button face: it is drawn in the desktop's colours.
    useDesktopColours(seekBar_);
    // Expanding both ways makes the bar fill its panel instead of keeping the height the style
    // prefers.
    seekBar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    seekBar_->setAccessibleName(QStringLiteral("再生位置"));
    seekBar_->setAccessibleDescription(QStringLiteral("再生中の曲の位置 (ミリ秒)。動かすとその位置から再生します"));
    rowOf(seekPanel)->addWidget(seekBar_);
    column->addWidget(seekPanel);

    column->addWidget(buildTrackPanel(client));

    pages_ = new QTabWidget(client);
    pages_->setObjectName(QLatin1String(objectName::pages));
    pages_->setFont(designFont(13, true));
    pages_->setDocumentMode(true);
    // The tabs are the desktop's: their faces and captions in its colours.
    useDesktopColours(pages_->tabBar());
    pages_->setAccessibleName(QStringLiteral("再生リストと歌詞"));
    // The first tab added becomes the current one, so the playlist page must come first to be the
    // page shown at the start. Adding it already emits currentChanged, but bindControls() connects
    // to that signal later, so the lyrics controls are not built here.
    pages_->addTab(buildPlaylistPage(), QStringLiteral("再生リスト"));
    pages_->addTab(buildLyricsPage(), QStringLiteral("歌詞"));
    // The only stretch in the column: the pages take all the height the fixed panels leave. Those
    // need 55 + 19 + 57 + 23 = 154 px, so a client area 400 px high gives the pages 246.
    column->addWidget(pages_, 1);

    column->addWidget(buildBottomPanel(client));

}

// The controls sit at fixed positions, not in a layout: rows start at y 6 and 30, columns at x 6,
// 102 and 198. The lower row ends at 30 + 19 = 49, which leaves 6 px below it in a panel of 55; a
// taller button or a third row needs a new panel height.
QWidget* MainWindow::buildPlaybackPanel(QWidget* parent)
{
    QFrame* panel = makePanel(parent, objectName::playbackPanel, kFace208);
    panel->setFixedHeight(55);
    playButton_ = commandButton(panel, objectName::playButton, QStringLiteral("◆再生 (&P)"), "P1", {6, 6, 85, 19});
    stopButton_ = commandButton(panel, objectName::stopButton, QStringLiteral("◆停止 (&S)"), "S2", {6, 30, 85, 19});
    previousButton_ = commandButton(panel, objectName::previousButton, QStringLiteral("▲前の曲 (&B)"), "B1",
                                    {102, 6, 85, 19});
    nextButton_ = commandButton(panel, objectName::nextButton, QStringLiteral("▼次の曲 (&N)"), "N4",
                                {102, 30, 85, 19});
    // Shares the access letter P with the play button, so which of the two the letter reaches
    // depends on accessLetterOrder().
    pauseButton_ = commandButton(panel, objectName::pauseButton, QStringLiteral("○一時停止 (&P)"), "P2",
                                 {198, 6, 103, 19});
    // The box borrows only the command's hint and does not trigger it. The command toggles the
    // random order, while bindControls() makes the box set the state it shows; triggering the
    // toggle as well would change the order twice.
    randomOrderBox_ = makeCheckBox(panel, objectName::randomOrderBox, QStringLiteral("ランダム (&R)"),
                                   commandNamed("R1")->statusTip(), {198, 30, 103, 19});
    // The box sits on the desktop's colour: the palette's dark shade, deep
    // enough for white text. Its tick box is white with a black tick, seen
    // on that colour on light and dark desktops alike.
    const QColor desktop = darkEnoughForWhite(palette().color(QPalette::Dark));
    QPalette boxPalette = randomOrderBox_->palette();
    boxPalette.setColor(QPalette::Window, desktop);
    boxPalette.setColor(QPalette::WindowText, Qt::white);
    boxPalette.setColor(QPalette::Base, Qt::white);
    boxPalette.setColor(QPalette::Text, Qt::black);
    randomOrderBox_->setPalette(boxPalette);
    randomOrderBox_->setBackgroundRole(QPalette::Window);
    // Without this the panel's light face would stay visible behind the box's white caption.
    randomOrderBox_->setAutoFillBackground(true);
    return panel;
}

// The name side stretches and the time side keeps 169 px: a panel 400 px wide leaves 231 for the
// names, or 216 for the labels after their margins of 5 and 10.
QWidget* MainWindow::buildTrackPanel(QWidget* parent)
{
    QFrame* panel = makePanel(parent, objectName::trackPanel, kFace212);
    panel->setFixedHeight(57);
    QHBoxLayout* row = rowOf(panel);

    // The name labels keep their left edge and their distance to the right.
    QFrame* namePanel = makePanel(panel, objectName::trackNamePanel, kFace208);
    auto* names = new QVBoxLayout(namePanel);
    // With a top margin of 6, a label of 16 and a spacing of 8, the second label starts at y 30,
    // about level with the elapsed time at 31. The stretch added last takes the spare height, so
    // the labels stay at the top.
    names->setContentsMargins(5, 6, 10, 0);
    names->setSpacing(8);
    titleLabel_ = makeLabel(namePanel, objectName::titleLabel, QString(), kDarkBlue, Qt::white, 15);
    titleLabel_->setFixedHeight(16);
    // Ignored keeps the text's length out of the layout: a long title is cut off at the label's
    // edge instead of forcing the window wider.
    titleLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QLabel* subtitle = makeLabel(namePanel, objectName::subtitleLabel, QString(), kDarkBlue, Qt::white, 11);
    subtitle->setFixedHeight(16);
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setSpokenPurpose(titleLabel_, QStringLiteral("曲名"));
    names->addWidget(titleLabel_);
    names->addWidget(subtitle);
    names->addStretch(1);

    // The title bar's colours stand in for the design's; white text stays legible on them.
    const QColor titleBar = palette().color(QPalette::Highlight);
    QFrame* timePanel = makePanel(panel, objectName::trackTimePanel, kFace212);
    timePanel->setFixedWidth(169);
    // The colour is lightened first and checked against white last. The other way round,
    // lightening by 40 percent could undo the contrast: a brightness of 100 becomes 140.
    totalTimeLabel_ = makeLabel(timePanel, objectName::totalTimeLabel, QStringLiteral(" TotalTime..."),
                                darkEnoughForWhite(titleBar.lighter(140)), Qt::white, 16);
    totalTimeLabel_->setGeometry(7, 7, 155, 16);
    elapsedLabel_ = makeLabel(timePanel, objectName::elapsedLabel, QStringLiteral(" Time............."),
                              darkEnoughForWhite(titleBar), Qt::white, 16);
    elapsedLabel_->setGeometry(7, 31, 156, 16);
    setSpokenPurpose(totalTimeLabel_, QStringLiteral("曲の長さ"), SpokenText::TimeOnly);
    setSpokenPurpose(elapsedLabel_, QStringLiteral("経過時間"), SpokenText::TimeOnly);

    row->addWidget(namePanel, 1);
    row->addWidget(timePanel);
    return panel;
}

// The page is made without a parent; addTab() in buildControls() takes it over.
QWidget* MainWindow::buildPlaylistPage()
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(objectName::playlistPage));
    page->setFont(designFont(12, false));
    QVBoxLayout* column = columnOf(page);

    QFrame* buttons = makePanel(page, objectName::playlistButtonPanel, kPlaylistBlue);
    buttons->setFixedHeight(53);
    moveUpButton_ = commandButton(buttons, objectName::moveUpButton, QStringLiteral("△上へ (&U)"), "H1",
                                  {6, 6, 85, 19});
    moveDownButton_ = commandButton(buttons, objectName::moveDownButton, QStringLiteral("▽下へ (&D)"), "L3",
                                    {6, 30, 85, 19});
    deleteButton_ = commandButton(buttons, objectName::deleteButton, QStringLiteral("◇消去 (&E)"), "D1",
                                  {102, 6, 85, 19});
    clearButton_ = commandButton(buttons, objectName::clearButton, QStringLiteral("◇クリア (&C)"), "C1",
                                 {102, 30, 85, 19});
    unmarkAllButton_ = commandButton(buttons, objectName::unmarkAllButton, QStringLiteral("□全て未再生 (&A)"), "Y1",
                                     {198, 6, 115, 19});
    column->addWidget(buttons);

    playlistView_ = new PlaylistView(page);
    playlistView_->setObjectName(QLatin1String(objectName::playlistView));
    playlistView_->setAccessibleName(QStringLiteral("再生リスト"));
    playlistView_->setAccessibleDescription(QStringLiteral("チェックの付いた曲は再生済みです"));
    // The list's base colour is fixed and light, so its text is fixed to black; a dark desktop's
    // light text would be hard to read on it.
    QPalette listPalette = playlistView_->palette();
    listPalette.setColor(QPalette::Base, kListBase);
    listPalette.setColor(QPalette::Text, Qt::black);
    playlistView_->setPalette(listPalette);
    playlistModel_ = new PlaylistModel(session_.player().playlist(), this);
    // setModel() gives the view a new selection model. bindControls() connects to that object, so
    // the model must be set before it runs, and replacing the model later would leave those
    // connections behind.
    playlistView_->setModel(playlistModel_);
    // The view creates its scroll bars itself, so they are found among its children; both
    // directions get the same spoken name.
    for (QScrollBar* bar : playlistView_->findChildren<QScrollBar*>())
        bar->setAccessibleName(QStringLiteral("再生リストのスクロール"));
    column->addWidget(playlistView_, 1);
    return page;
}

// Keeps the empty page in a member so that it can be filled later. Until then the save button, the
// lock box and the editor are null, and code that uses them has to call ensureLyricsControls()
// first.
QWidget* MainWindow::buildLyricsPage()
{
    // Its controls come once the window is shown (ensureLyricsControls):
    // the first frame shows the playlist page.
    lyricsPage_ = new QWidget;
    lyricsPage_->setObjectName(QLatin1String(objectName::lyricsPage));
    return lyricsPage_;
}

void MainWindow::ensureLyricsControls()
{
    // The editor doubles as the mark that the page is built. Each change of tab calls this method,
    // and without the check it would add a second set of controls and connections.
    if (lyricsEdit_)
        return;
    QWidget* page = lyricsPage_;
    QVBoxLayout* column = columnOf(page);

    QFrame* buttons = makePanel(page, objectName::lyricsButtonPanel, kFace208);
    buttons->setFixedHeight(25);
    saveLyricsButton_ = commandButton(buttons, objectName::saveLyricsButton, QStringLiteral("○保存 (&V)"), "V1",
                                      {6, 3, 85, 19});
    lyricsLockBox_ = makeCheckBox(buttons, objectName::lyricsLockBox, QStringLiteral("ロック (&L)"),
                                  commandNamed("L4")->statusTip(), {102, 3, 85, 19});
    column->addWidget(buttons);

    lyricsEdit_ = new LyricsEdit(page);
    lyricsEdit_->setObjectName(QLatin1String(objectName::lyricsEdit));
    lyricsEdit_->setAccessibleName(QStringLiteral("歌詞"));
    lyricsEdit_->setAccessibleDescription(QStringLiteral("再生中の曲の歌詞。編集すると歌詞がロックされます"));
    lyricsEdit_->setFont(designFont(13, false));
    lyricsEdit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves on to the next control instead of typing a tab character, so the keyboard focus is
    // not caught in the editor.
    lyricsEdit_->setTabChangesFocus(true);
    // A bar that is always present keeps the wrapping width constant as the text grows. Lines wrap
    // at the widget's width, so no horizontal bar is needed.
    lyricsEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lyricsEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette editPalette = lyricsEdit_->palette();
    editPalette.setColor(QPalette::Base, Qt::white);
    editPalette.setColor(QPalette::Text, Qt::black);
    lyricsEdit_->setPalette(editPalette);
    for (QScrollBar* bar : lyricsEdit_->findChildren<QScrollBar*>())
        bar->setAccessibleName(QStringLiteral("歌詞のスクロール"));
    lyricsEdit_->setEnabled(false);
    column->addWidget(lyricsEdit_, 1);

    // Connected here, not in bindControls(), because the box does not exist when that runs. As
    // with the random order, the box sets the state it shows while the menu item toggles it.
    connect(lyricsLockBox_, &QCheckBox::toggled, this,
            [this](bool on) { session_.apply([on](Player& player) { player.setLyricsLock(on); }); });
    // textChanged also fires when code replaces the text, not only on typing, so code that shows
    // lyrics must allow for lyricsEdited() being run. Binding last keeps the setup above from
    // reaching the player.
    bind(lyricsEdit_, &QPlainTextEdit::textChanged, &Player::lyricsEdited);
}

QWidget* MainWindow::buildBottomPanel(QWidget* parent)
{
    QFrame* panel = makePanel(parent, objectName::bottomPanel, palette().color(QPalette::Button));
    panel->setFixedHeight(23);
    QHBoxLayout* row = rowOf(panel);
    const QColor text = Qt::black;
    // One undivided text area for the current hint.
    hintLabel_ = makeLabel(panel, objectName::hintLabel, QString(), kFace212, text, 12);
    hintLabel_->setFont(designFont(12, false));
    hintLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    counterLabel_ = makeLabel(panel, objectName::counterLabel, QStringLiteral(" /"), kFace212, text, 15);
    counterLabel_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // 49 px as designed, wider when a long list's count would not fit: the
    // hint area gives way rather than the counter showing another number.
    counterLabel_->setMinimumWidth(49);
    counterLabel_->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    counterLabel_->setStatusTip(QStringLiteral("... 再生済みの曲数/全曲数"));
    setSpokenPurpose(counterLabel_, QStringLiteral("再生済みの曲数/全曲数"));
    hintLabel_->setAccessibleDescription(QStringLiteral("ヒント"));
    // The hint takes all the width the counter does not ask for.
    row->addWidget(hintLabel_, 1);
    row->addWidget(counterLabel_);
    return panel;
}

} // namespace pelmo
