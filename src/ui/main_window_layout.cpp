// Building the main window: panels, controls, menus, and the binding of each
// control to its handler, in the order of the window's layout.

#include "ui/main_window.h"
#include "ui/playlist_model.h"
#include "ui/seek_bar.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace pelmo {

namespace {

// Creates the window's widgets, fills its menu bar and wires both to the window's handlers and the
// player. The free helpers turn out uniformly styled panels, buttons, boxes and labels, which
// buildControls() arranges and stores in members. buildMenus() makes its items through addItem()
// and gives many of them the same handlers as the buttons. bindControls() uses the stored widgets,
// the list's model and its selection model, so it has to run after buildControls(). The selected
// line is shared state: bindControls() carries it from the list to the player's playlist and from
// the model back to the list.
const QString kFontFamily = QStringLiteral("ＭＳ Ｐゴシック");

// The size is in pixels, not points, so text keeps its proportion to the fixed pixel boxes around
// it, such as 15 pixel type in a label 16 pixels high.
QFont designFont(int pixelSize, bool bold)
{
    QFont font(kFontFamily);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// Changes just the Window role in a copy of the widget's palette and hands the copy back. Without
// the auto-fill flag a plain widget does not paint that role, and the parent's colour would show
// through.
void setBackground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// A panel: a raised one-pixel bevel around its own colour.
QFrame* makePanel(QWidget* parent, const char* name, const QColor& colour)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    setBackground(panel, colour);
    return panel;
}

// The hint becomes the button's status tip, which Qt sends up the parent chain as an event when
// the pointer enters the button. The geometry is relative to the parent panel, and it holds
// because the button panels here have no layout.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint, QRect geometry)
{
    // Qt derives a shortcut from the ampersand in the caption, here in the constructor. The
    // clearing further down must come after it, and a later setText() with an ampersand would
    // bring the shortcut back.
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(designFont(13, true));
    button->setStatusTip(hint);
    button->setGeometry(geometry);
    button->setAutoDefault(false);
    // Access letters are matched by the window itself, in the design order.
    button->setShortcut(QKeySequence());
    return button;
}

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption,
                        const QString& hint, QRect geometry)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setFont(designFont(13, true));
    box->setStatusTip(hint);
    box->setGeometry(geometry);
    // Clears the shortcut that the caption's ampersand created, as makeButton() does, so the
    // letter is not claimed by Qt as well as by the window.
    box->setShortcut(QKeySequence());
    return box;
}

// Labels keep their box, clip their text and paint their own background.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QColor& colour,
                  const QColor& textColour, int pixelSize)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(designFont(pixelSize, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, textColour);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Track names come from outside the program. As plain text, a name containing something like
    // <b> is shown letter for letter instead of being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setMinimumSize(0, 0);
    // Together with the zero minimum size this stops the text from influencing any layout: a label
    // takes the room it is given and cuts off the rest. Callers that need a definite width, as
    // label5_ does, set another policy afterwards.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return label;
}

} // namespace

// Builds from top to bottom, adding each finished panel to one column. The order of the
// addWidget() calls is therefore the order on screen, while widgets inside most panels sit at
// fixed coordinates.
void MainWindow::buildControls()
{
    const QColor face208(208, 208, 208);
    const QColor face212(212, 212, 212);
    const QPalette system = palette();
    const QColor buttonFace = system.color(QPalette::Button);
    const QColor titleBar = system.color(QPalette::Highlight);
    const QColor titleGradient = titleBar.lighter(140);
    // The desktop colour: the palette's dark shade, deep enough for white text.
    QColor desktop = system.color(QPalette::Dark);
    // Each pass divides the colour's brightness by 1.15 until its lightness is 110 or less. A grey
    // of 160 goes to about 139, 121 and 105, then stops; a colour already at 110 or below is left
    // as it is. The loop ends because the brightness keeps shrinking towards black.
    while (desktop.lightness() > 110)
        desktop = desktop.darker(115);
    const QColor darkBlue(0, 0, 110);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setBackground(client, face212);
    // The window takes ownership of the client widget here, and everything below it is deleted
    // along with the window.
    setCentralWidget(client);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Panel1: the playback buttons and the random order box.
    panel1_ = makePanel(client, "Panel1", face208);
    panel1_->setFixedHeight(55);
    // The rectangle is x, y, width and height. The buttons form columns at x = 6, 102 and 198 and
    // rows at y = 6 and 30, the lower row ending at 49 inside the 55 pixel panel.
    button1_ = makeButton(panel1_, "Button1", QStringLiteral("◆再生 (&P)"),
                          QStringLiteral("... 選択中の曲を再生します"), {6, 6, 85, 19});
    button2_ = makeButton(panel1_, "Button2", QStringLiteral("◆停止 (&S)"),
                          QStringLiteral("... 再生中の曲を停止します"), {6, 30, 85, 19});
    button3_ = makeButton(panel1_, "Button3", QStringLiteral("▲前の曲 (&B)"),
                          QStringLiteral("... 一つ前の曲を再生します"), {102, 6, 85, 19});
    button4_ = makeButton(panel1_, "Button4", QStringLiteral("▼次の曲 (&N)"),
                          QStringLiteral("... 一つ後の曲を再生します"), {102, 30, 85, 19});
    button5_ = makeButton(panel1_, "Button5", QStringLiteral("○一時停止 (&P)"),
                          QStringLiteral("... 再生中の曲を一時停止します"), {198, 6, 103, 19});
    checkBox2_ = makeCheckBox(panel1_, "CheckBox2", QStringLiteral("ランダム (&R)"),
                              QStringLiteral("... リストの曲順をランダムに再生します"), {198, 30, 103, 19});
    {
        QPalette palette = checkBox2_->palette();
        palette.setColor(QPalette::Window, desktop);
        palette.setColor(QPalette::WindowText, Qt::white);
        checkBox2_->setPalette(palette);
        checkBox2_->setBackgroundRole(QPalette::Window);
        checkBox2_->setAutoFillBackground(true);
    }
    column->addWidget(panel1_);

    // Panel4: the seek bar.
    panel4_ = makePanel(client, "Panel4", buttonFace);
    panel4_->setFixedHeight(19);
    scrollBar1_ = new SeekBar(panel4_);
    scrollBar1_->setObjectName(QStringLiteral("ScrollBar1"));
    scrollBar1_->setFocusPolicy(Qt::StrongFocus);
    // Lets the bar fill the panel in both directions; by default a horizontal scroll bar keeps the
    // style's own thickness.
    scrollBar1_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* seekRow = new QHBoxLayout(panel4_);
    seekRow->setContentsMargins(0, 0, 0, 0);
    seekRow->addWidget(scrollBar1_);
    column->addWidget(panel4_);

    // Panel8: title labels (Panel2) and time labels (Panel7).
    panel8_ = makePanel(client, "Panel8", face212);
    panel8_->setFixedHeight(57);
    auto* infoRow = new QHBoxLayout(panel8_);
    infoRow->setContentsMargins(0, 0, 0, 0);
    infoRow->setSpacing(0);
    panel2_ = makePanel(panel8_, "Panel2", face208);
    label3_ = makeLabel(panel2_, "Label3", QString(), darkBlue, Qt::white, 15);
    // Both name labels have fixed boxes 198 pixels wide, ending at x = 204. The panel around them
    // may stretch with the window, but the labels do not.
    label3_->setGeometry(6, 7, 198, 16);
    label4_ = makeLabel(panel2_, "Label4", QString(), darkBlue, Qt::white, 11);
    label4_->setGeometry(6, 31, 198, 16);
    panel7_ = makePanel(panel8_, "Panel7", face212);
    panel7_->setFixedWidth(169);
    label1_ = makeLabel(panel7_, "Label1", QStringLiteral(" TotalTime..."), titleGradient, Qt::white, 16);
    label1_->setGeometry(7, 7, 155, 16);
    label2_ = makeLabel(panel7_, "Label2", QStringLiteral(" Time............."), titleBar, Qt::white, 16);
    label2_->setGeometry(7, 31, 156, 16);
    // The stretch of 1 gives the names all the width beyond the time panel's fixed 169 pixels.
    infoRow->addWidget(panel2_, 1);
    infoRow->addWidget(panel7_);
    column->addWidget(panel8_);

    // PageControl1: the playlist page and the lyrics page.
    pageControl1_ = new QTabWidget(client);
    pageControl1_->setObjectName(QStringLiteral("PageControl1"));
    pageControl1_->setFont(designFont(13, true));
    pageControl1_->setDocumentMode(true);
    tabSheet1_ = new QWidget;
    tabSheet1_->setObjectName(QStringLiteral("TabSheet1"));
    // Stops the tab widget's bold 13 pixel font from reaching the list, which sets no font itself
    // and so inherits this one.
    tabSheet1_->setFont(designFont(12, false));
    auto* listColumn = new QVBoxLayout(tabSheet1_);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    panel5_ = makePanel(tabSheet1_, "Panel5", QColor(202, 218, 244));
    panel5_->setFixedHeight(53);
    button6_ = makeButton(panel5_, "Button6", QStringLiteral("△上へ (&U)"),
                          QStringLiteral("... リスト内の選択中の曲を一つ上に移動します"), {6, 6, 85, 19});
    button7_ = makeButton(panel5_, "Button7", QStringLiteral("▽下へ (&D)"),
                          QStringLiteral("... リスト内の選択中の曲を一つ下に移動します"), {6, 30, 85, 19});
    button8_ = makeButton(panel5_, "Button8", QStringLiteral("◇消去 (&E)"),
                          QStringLiteral("... リスト内の選択中の曲をリストから消去します"), {102, 6, 85, 19});
    button9_ = makeButton(panel5_, "Button9", QStringLiteral("◇クリア (&C)"),
                          QStringLiteral("... リストをクリアします"), {102, 30, 85, 19});
    button10_ = makeButton(panel5_, "Button10", QStringLiteral("□全て未再生 (&A)"),
                           QStringLiteral("... リストの全てのチェックを外します"), {198, 6, 115, 19});
    listColumn->addWidget(panel5_);
    checkListBox1_ = new QListView(tabSheet1_);
    checkListBox1_->setObjectName(QStringLiteral("CheckListBox1"));
    // Promises that all lines have the same size, so the view can measure one line instead of
    // each, which matters for long playlists.
    checkListBox1_->setUniformItemSizes(true);
    // At most one line can be selected, and bindControls() relies on that when it reads just the
    // first selected row.
    checkListBox1_->setSelectionMode(QAbstractItemView::SingleSelection);
    // No click or key opens a text editor on a line.
    checkListBox1_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    checkListBox1_->setMouseTracking(true);
    {
        QPalette palette = checkListBox1_->palette();
        palette.setColor(QPalette::Base, QColor(203, 219, 245));
        checkListBox1_->setPalette(palette);
    }
    // The model is a child of the window because a view does not own the model it shows. It works
    // on the player's playlist, so player_ must be set before this method runs.
    model_ = new PlaylistModel(player_->playlist(), this);
    // This creates the selection model that bindControls() connects to. Setting another model
    // later would replace it and leave those connections on the old one.
    checkListBox1_->setModel(model_);
    listColumn->addWidget(checkListBox1_, 1);
    pageControl1_->addTab(tabSheet1_, QStringLiteral("再生リスト"));

    tabSheet2_ = new QWidget;
    tabSheet2_->setObjectName(QStringLiteral("TabSheet2"));
    auto* lyricsColumn = new QVBoxLayout(tabSheet2_);
    lyricsColumn->setContentsMargins(0, 0, 0, 0);
    lyricsColumn->setSpacing(0);
    panel3_ = makePanel(tabSheet2_, "Panel3", face208);
    panel3_->setFixedHeight(25);
    button11_ = makeButton(panel3_, "Button11", QStringLiteral("○保存 (&V)"),
                           QStringLiteral("... 現在の歌詞を上書き保存します"), {6, 3, 85, 19});
    checkBox1_ = makeCheckBox(panel3_, "CheckBox1", QStringLiteral("ロック (&L)"),
                              QStringLiteral("... 次の曲が再生されても歌詞を読み込まないようにします"),
                              {102, 3, 85, 19});
    lyricsColumn->addWidget(panel3_);
    memo1_ = new QPlainTextEdit(tabSheet2_);
    memo1_->setObjectName(QStringLiteral("Memo1"));
    memo1_->setFont(designFont(13, false));
    memo1_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves the focus on rather than entering a tab character in the lyrics.
    memo1_->setTabChangesFocus(true);
    // With the bar in place all the time the wrapping width stays the same, so lines do not break
    // differently once the text outgrows the box.
    memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    {
        QPalette palette = memo1_->palette();
        // Base and Text are set as a pair. If just the background were white, a dark desktop theme
        // could leave light text on it.
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        memo1_->setPalette(palette);
    }
    // Disabled from the start, so nothing can be typed until the box is enabled elsewhere.
    memo1_->setEnabled(false);
    lyricsColumn->addWidget(memo1_, 1);
    pageControl1_->addTab(tabSheet2_, QStringLiteral("歌詞"));
    // The fixed rows take 55 + 19 + 57 + 23 = 154 pixels of height; the stretch of 1 gives the
    // pages the rest.
    column->addWidget(pageControl1_, 1);

    // Panel6: the status bar and the played counter.
    panel6_ = makePanel(client, "Panel6", buttonFace);
    panel6_->setFixedHeight(23);
    auto* bottomRow = new QHBoxLayout(panel6_);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->setSpacing(0);
    // One undivided text area for the current hint.
    statusBar1_ = makeLabel(panel6_, "StatusBar1", QString(), face212, system.color(QPalette::WindowText), 12);
    // makeLabel() sets a bold font, so the regular one has to be applied after it. The alignment
    // on the next line likewise replaces the helper's top-left default.
    statusBar1_->setFont(designFont(12, false));
    statusBar1_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label5_ = makeLabel(panel6_, "Label5", QStringLiteral(" /"), face212,
                        system.color(QPalette::WindowText), 15);
    label5_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label5_->setFixedWidth(49);
    // Replaces the Ignored policy from makeLabel(), so that the row respects the 49 pixel width
    // and gives the remaining room to the hint.
    label5_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    label5_->setStatusTip(QStringLiteral("... 再生済みの曲数/全曲数"));
    bottomRow->addWidget(statusBar1_, 1);
    bottomRow->addWidget(label5_);
    column->addWidget(panel6_);

    timer1_ = new QTimer(this);
    timer1_->setObjectName(QStringLiteral("Timer1"));
    // Half a second between ticks. The timer is only prepared here, not started; bindControls()
    // connects its timeout.
    timer1_->setInterval(500);
}

// Makes one menu item and ties it to a member function of the window. Passing an empty key
// sequence gives an item without a shortcut. The menu owns the action, and menuActions_ keeps a
// further pointer to it in the order of creation.
QAction* MainWindow::addItem(QMenu* menu, const QString& objectName, const QString& caption,
                             const QKeySequence& shortcut, const QString& hint,
                             void (MainWindow::*handler)())
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(objectName);
    action->setShortcut(shortcut);
    // The shortcut works while this window is the active one, whichever of its controls has the
    // focus.
    action->setShortcutContext(Qt::WindowShortcut);
    action->setStatusTip(hint);
    // The lambda drops the checked flag that triggered carries, since the handlers take no
    // arguments. Naming the window as context ends the connection when the window is destroyed.
    connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    menuActions_.append(action);
    return action;
}

void MainWindow::buildMenus()
{
    // QMainWindow creates its menu bar on the first call to menuBar() and returns the same one
    // after that.
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    QMenu* f1 = bar->addMenu(QStringLiteral("ファイル(&F)"));
    f1->setObjectName(QStringLiteral("F1"));
    // The plain literals turn into QString through Qt's UTF-8 conversion, so this source has to
    // stay UTF-8 for the Japanese captions to come out right.
    addItem(f1, "O1", "ファイルを追加(&O)", QKeySequence(Qt::CTRL | Qt::Key_O),
            "... 選択したファイルをリストに追加します", &MainWindow::O1Click);
    addItem(f1, "F2", "フォルダで追加(&F)", QKeySequence(Qt::CTRL | Qt::Key_F),
            "... 選択フォルダ内のファイルをリストに追加します", &MainWindow::F2Click);
    f1->addSeparator()->setObjectName(QStringLiteral("N1"));
    addItem(f1, "L1", "リストを開く(&L)", QKeySequence(Qt::CTRL | Qt::Key_L),
            "... 再生リストを開きます", &MainWindow::L1Click);
    addItem(f1, "S1", "リストを保存(&S)", QKeySequence(Qt::CTRL | Qt::Key_S),
            "... 再生リストを保存します", &MainWindow::S1Click);
    f1->addSeparator()->setObjectName(QStringLiteral("N3"));
    addItem(f1, "Q1", "終了(&Q)", QKeySequence(Qt::CTRL | Qt::Key_Q), "... 終了します",
            &MainWindow::Q1Click);

    QMenu* n2 = bar->addMenu(QStringLiteral("演奏(&P)"));
    n2->setObjectName(QStringLiteral("N2"));
    // Uses the play button's own handler, so the menu item, its shortcut and the button cannot
    // drift apart. A change in Button1Click reaches all three.
    addItem(n2, "P1", "再生(&P)", QKeySequence(Qt::CTRL | Qt::Key_P), "... 選択中の曲を再生します",
            &MainWindow::Button1Click);
    addItem(n2, "S2", "停止(&S)", QKeySequence(Qt::Key_F4), "... 再生中の曲を停止します",
            &MainWindow::Button2Click);
    n2->addSeparator()->setObjectName(QStringLiteral("N5"));
    addItem(n2, "B1", "前の曲(&B)", QKeySequence(Qt::CTRL | Qt::Key_B), "... 一つ前の曲を再生します",
            &MainWindow::Button3Click);
    addItem(n2, "N4", "次の曲(&N)", QKeySequence(Qt::CTRL | Qt::Key_N), "... 一つ後の曲を再生します",
            &MainWindow::Button4Click);
    n2->addSeparator()->setObjectName(QStringLiteral("N6"));
    addItem(n2, "P2", "一時停止(&P)", QKeySequence(Qt::Key_F12), "... 再生中の曲を一時停止します",
            &MainWindow::Button5Click);
    // The random order box has no click handler to share, because it passes its new state straight
    // to the player. An item from addItem() is not checkable and brings no such state, so it gets
    // a handler of its own.
    addItem(n2, "R1", "ランダム(&R)", QKeySequence(Qt::CTRL | Qt::Key_R),
            "... リストの曲順をランダムに再生します", &MainWindow::R1Click);

    QMenu* l2 = bar->addMenu(QStringLiteral("リスト(&I)"));
    l2->setObjectName(QStringLiteral("L2"));
    addItem(l2, "H1", "上へ(&U)", QKeySequence(Qt::CTRL | Qt::Key_Up),
            "... リスト内の選択中の曲を一つ上に移動します", &MainWindow::Button6Click);
    addItem(l2, "L3", "下へ(&D)", QKeySequence(Qt::CTRL | Qt::Key_Down),
            "... リスト内の選択中の曲を一つ下に移動します", &MainWindow::Button7Click);
    // Three shortcuts differ only by a modifier: Delete removes the selected line, Ctrl+Delete
    // clears the list and Shift+Delete takes off all marks.
    addItem(l2, "D1", "消去(&E)", QKeySequence(Qt::Key_Delete),
            "... リスト内の選択中の曲をリストから消去します", &MainWindow::Button8Click);
    addItem(l2, "C1", "クリア(&C)", QKeySequence(Qt::CTRL | Qt::Key_Delete), "... リストをクリアします",
            &MainWindow::Button9Click);
    addItem(l2, "Y1", "全て未再生(&A)", QKeySequence(Qt::SHIFT | Qt::Key_Delete),
            "... リストの全てのチェックを外します", &MainWindow::Button10Click);
    addItem(l2, "N7", "存在しないｱｲﾃﾑ削除(&X)", QKeySequence(),
            "... リスト内の存在しない曲をリストから削除します", &MainWindow::N7Click);

    QMenu* y2 = bar->addMenu(QStringLiteral("歌詞(&R)"));
    y2->setObjectName(QStringLiteral("Y2"));
    addItem(y2, "V1", "保存(&V)", QKeySequence(), "... 現在の歌詞を上書き保存します",
            &MainWindow::Button11Click);
    addItem(y2, "L4", "ロック(&L)", QKeySequence(),
            "... 次の曲が再生されても歌詞を読み込まないようにします", &MainWindow::L4Click);

    // A closing menu leaves no hint behind.
    for (QMenu* menu : {f1, n2, l2, y2})
        connect(menu, &QMenu::aboutToHide, this, [this] { statusBar1_->clear(); });
}

// Call it once, after buildControls(): it dereferences the widgets and the model, and a second
// call would connect everything twice, so each click would run its handler two times.
void MainWindow::bindControls()
{
    // Panel1
    connect(button1_, &QPushButton::clicked, this, &MainWindow::Button1Click);
    connect(button2_, &QPushButton::clicked, this, &MainWindow::Button2Click);
    connect(button3_, &QPushButton::clicked, this, &MainWindow::Button3Click);
    connect(button4_, &QPushButton::clicked, this, &MainWindow::Button4Click);
    connect(button5_, &QPushButton::clicked, this, &MainWindow::Button5Click);
    // Unlike clicked, toggled also fires when code changes the box, so such a change reaches the
    // player too. It stays silent when the state is already the same, which keeps box and player
    // from calling each other endlessly.
    connect(checkBox2_, &QCheckBox::toggled, this, [this](bool on) { player_->setRandomOrder(on); });

    // Panel4
    connect(scrollBar1_, &SeekBar::scrolled, this, &MainWindow::ScrollBar1Scroll);
    connect(scrollBar1_, &SeekBar::movedByUser, this, [this](int position) { player_->seekBarMoved(position); });

    // The playlist page.
    connect(button6_, &QPushButton::clicked, this, &MainWindow::Button6Click);
    connect(button7_, &QPushButton::clicked, this, &MainWindow::Button7Click);
    connect(button8_, &QPushButton::clicked, this, &MainWindow::Button8Click);
    connect(button9_, &QPushButton::clicked, this, &MainWindow::Button9Click);
    connect(button10_, &QPushButton::clicked, this, &MainWindow::Button10Click);
    // A double click anywhere in the list plays the selected line: eventFilter,
    // which sees every event of the application, passes it to its handler.
    connect(model_, &PlaylistModel::markToggledByUser, this, &MainWindow::CheckListBox1ClickCheck);
    // Carries the list's selection to the playlist as a row number, with -1 for no selection.
    // Selecting the third line passes 2.
    connect(checkListBox1_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const QModelIndexList rows = checkListBox1_->selectionModel()->selectedRows();
        player_->playlist().selectFromView(rows.isEmpty() ? -1 : rows.front().row());
    });
    // The opposite direction: a selection moved by the model is shown in the list. Setting it can
    // fire selectionChanged above, which then reports the same row back to the playlist; a move to
    // row 2 comes back as selectFromView(2), and a cleared selection as -1.
    connect(model_, &PlaylistModel::selectionMoved, this, [this](int row) {
        QItemSelectionModel* selection = checkListBox1_->selectionModel();
        if (row < 0) {
            selection->clear();
            return;
        }
        const QModelIndex index = model_->index(row);
        // Moves the current line along with the selection, so the arrow keys continue from the new
        // row. ClearAndSelect drops the old line in the same step, so no empty selection is
        // reported in between.
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        // Scrolls just as far as needed to make the line visible, and not at all if it already is.
        checkListBox1_->scrollTo(index);
    });

    // The lyrics page.
    connect(button11_, &QPushButton::clicked, this, &MainWindow::Button11Click);
    connect(checkBox1_, &QCheckBox::toggled, this, [this](bool on) { player_->setLyricsLock(on); });
    // textChanged fires for text set by code as well as for typing, so Memo1Change runs when
    // lyrics are loaded into the box, too.
    connect(memo1_, &QPlainTextEdit::textChanged, this, &MainWindow::Memo1Change);

    // The tick.
    connect(timer1_, &QTimer::timeout, this, &MainWindow::Timer1Timer);
}

} // namespace pelmo
