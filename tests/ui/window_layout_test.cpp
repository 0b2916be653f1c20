// The window as designed: geometry at the designed size, hints in the status
// bar, no tool tips, focus order, and every shortcut and access letter
// reaching its handler.

#include "window_fixture.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace pelmo::testing {
namespace {

// Drives the main window with synthetic pointer and key events and reads the result back from
// widgets found by object name. The fixture under Layout supplies the window, the player and the
// watch for modal windows. Plain tests use Layout directly, while Geometry and Keys add a
// parameter so that one test body runs over a table. For a key, the path is table row, prepared
// playlist, key press, then the row's own check. Order matters: a modal watch is set before the
// input that opens the dialog, and events are processed after a change before the new layout is
// read.
class Layout : public WindowFixture {
public:
    // StatusBar1 is a QLabel, not a QStatusBar, so the hint is simply its text. An empty string
    // means no hint is showing.
    QString status() const { return child<QLabel>("StatusBar1")->text(); }
};

// One widget's expected place. The rectangle is relative to the named parent, so a row means
// nothing without that parent.
struct Box {
    const char* name;
    const char* parent;
    QRect geometry;
};

class Geometry : public Layout, public ::testing::WithParamInterface<Box> {};

TEST_P(Geometry, AtTheDesignedSize)
{
    const Box& box = GetParam();
    QWidget* w = child(box.name);
    // Stops here when the name is not found, because the next lines dereference the pointer.
    ASSERT_NE(w, nullptr);
    // The same numbers under another parent would be another place on screen, so the parent is
    // checked along with the rectangle.
    EXPECT_EQ(w->parentWidget()->objectName(), box.parent);
    EXPECT_EQ(w->geometry(), box.geometry) << box.name;
}

// The rows have to add up. The five client panels stack without gaps: 55 + 19 + 57 + 203 + 23 =
// 357, the client height. Inside Panel8 one pixel is left free on both sides: 1 + 215 = 216, where
// Panel7 starts, and 216 + 169 = 385 of 386. Changing one height therefore moves the rows below
// it. The widget name also becomes the test name, so it must be unique in the table and a valid
// googletest name.
INSTANTIATE_TEST_SUITE_P(
    Table, Geometry,
    ::testing::Values(Box{"Panel1", "client", {0, 0, 386, 55}}, Box{"Panel4", "client", {0, 55, 386, 19}},
                      Box{"Panel8", "client", {0, 74, 386, 57}}, Box{"PageControl1", "client", {0, 131, 386, 203}},
                      Box{"Panel6", "client", {0, 334, 386, 23}},
                      Box{"Button1", "Panel1", {6, 6, 85, 19}}, Box{"Button2", "Panel1", {6, 30, 85, 19}},
                      Box{"Button3", "Panel1", {102, 6, 85, 19}}, Box{"Button4", "Panel1", {102, 30, 85, 19}},
                      Box{"Button5", "Panel1", {198, 6, 103, 19}}, Box{"CheckBox2", "Panel1", {198, 30, 103, 19}},
                      Box{"ScrollBar1", "Panel4", {1, 1, 384, 17}},
                      Box{"Panel2", "Panel8", {1, 1, 215, 55}}, Box{"Panel7", "Panel8", {216, 1, 169, 55}},
                      Box{"Label1", "Panel7", {7, 7, 155, 16}}, Box{"Label2", "Panel7", {7, 31, 156, 16}},
                      Box{"Label3", "Panel2", {6, 7, 198, 16}}, Box{"Label4", "Panel2", {6, 31, 198, 16}},
                      Box{"StatusBar1", "Panel6", {1, 1, 335, 21}}, Box{"Label5", "Panel6", {336, 1, 49, 21}},
                      Box{"Button6", "Panel5", {6, 6, 85, 19}}, Box{"Button7", "Panel5", {6, 30, 85, 19}},
                      Box{"Button8", "Panel5", {102, 6, 85, 19}}, Box{"Button9", "Panel5", {102, 30, 85, 19}},
                      Box{"Button10", "Panel5", {198, 6, 115, 19}},
                      Box{"Button11", "Panel3", {6, 3, 85, 19}}, Box{"CheckBox1", "Panel3", {102, 3, 85, 19}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Layout, PagesPanelsAndFonts)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("PelmoPlayer Ver.1.01"));
    EXPECT_EQ(window->frameGeometry().topLeft(), QPoint(193, 140));
    // The menu bar's height is taken from the running window, since it depends on style and font.
    // Only the client's size is fixed, and the Geometry rows count from the client's corner.
    EXPECT_EQ(child("client")->geometry(), QRect(QPoint(0, window->menuBar()->height()), QSize(386, 357)))
        << "the client area below the menu bar";
    // The program gives the icon once the first frame is painted.
    EXPECT_TRUE(window->windowIcon().isNull());
    // Called directly instead of waiting for a paint. The check for a null icon has to come before
    // this call.
    window->showProgramIcon();
    EXPECT_EQ(window->windowIcon().availableSizes(),
              (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
    auto* pages = child<QTabWidget>("PageControl1");
    EXPECT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("再生リスト"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("歌詞"));
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(child("Panel5")->height(), 53);
    EXPECT_EQ(child("Panel5")->width(), child("TabSheet1")->width());
    EXPECT_EQ(child("Panel3")->height(), 25);
    // pixelSize() returns -1 for a font set in points, so these checks also hold the fonts to
    // sizes in pixels, which do not vary with the screen's DPI.
    EXPECT_EQ(child("Label1")->font().pixelSize(), 16);
    EXPECT_TRUE(child("Label1")->font().bold());
    EXPECT_EQ(child("Label3")->font().pixelSize(), 15);
    EXPECT_EQ(child("Label4")->font().pixelSize(), 11);
    EXPECT_EQ(child("Label5")->font().pixelSize(), 15);
    EXPECT_EQ(child("Button1")->font().pixelSize(), 13);
    EXPECT_TRUE(child("Button1")->font().bold());
    EXPECT_EQ(child("Memo1")->font().pixelSize(), 13);
    EXPECT_FALSE(child("Memo1")->font().bold());
    EXPECT_EQ(window->palette().color(QPalette::Window), QColor(212, 212, 212));
    EXPECT_EQ(child("Label3")->palette().color(QPalette::Window), QColor(0, 0, 110));
    EXPECT_EQ(list()->palette().color(QPalette::Base), QColor(203, 219, 245));
    // QFontInfo reports the font really used, not the one asked for, so this fails where
    // IPAPGothic is not installed and another family is substituted.
    EXPECT_EQ(QFontInfo(child("Button1")->font()).family(), QStringLiteral("IPAPGothic"));
}

// The check list's lines are 12 px apart; a line's text is not cut at its
// line: the feet of brackets and of the underscore reach beyond it.
TEST_F(Layout, ListLinesAreTwelvePixelsApartAndShowTheirWholeText)
{
    // The middle entry has descenders, brackets and an underscore; its neighbours are short so
    // that their own text stays left of the columns examined below.
    player().playlist().append({{"/a", false}, {"/ガギグ gjpqy [x]{y}_", false}, {"/b", false}});
    QCoreApplication::processEvents();
    QListView* view = list();
    const QRect first = view->visualRect(view->model()->index(0, 0));
    const QRect line = view->visualRect(view->model()->index(1, 0));
    EXPECT_EQ(first.height(), 12);
    EXPECT_EQ(line.top() - first.top(), 12);
    EXPECT_EQ(view->visualRect(view->model()->index(2, 0)).top() - line.top(), 12);

    // The image shares the viewport's coordinates, so rectangles from visualRect() index it
    // directly. That holds at a device pixel ratio of 1, where one image pixel is one widget
    // pixel.
    const QImage shot = view->viewport()->grab().toImage();
    // Beyond the short name of the line below, what is dark on the pixel
    // row just below the line is the line's own text.
    const int from = line.left() + 40;
    // Counts dark pixels on one row, from 40 to 199 px right of the line's left edge. The list's
    // background (203, 219, 245) has a qGray of 217, well above the limit of 160, so bare
    // background adds nothing.
    const auto inkOn = [&](int y) {
        int dark = 0;
        for (int x = from; x < line.left() + 200; ++x)
            dark += qGray(shot.pixel(x, y)) < 160;
        return dark;
    };
    // QRect::bottom() is top + height - 1, so bottom + 1 is the first pixel row of the next line.
    // Ink there shows that the next line's painting did not wipe out the overhang.
    EXPECT_GT(inkOn(line.bottom() + 1), 0) << "the feet below the line";
    EXPECT_GT(inkOn(line.center().y()), 10) << "the line's text";

    // The check box still takes a click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(line.left() + 8, line.center().y()));
    // The entry was appended as not played, so true here means the click 8 px from the left edge
    // reached the box and the change went through to the playlist.
    EXPECT_TRUE(player().playlist().played(1));
}

// The counter may grow past its designed 49 px but must grow to the left. At the designed size it
// ends at 336 + 49 - 1 = 384, the last column inside Panel6's frame, and the longer texts must end
// at that same edge.
TEST_F(Layout, TheCounterShowsEveryDigitOfALongList)
{
    auto* counter = child<QLabel>("Label5");
    for (const QString& shown : {QStringLiteral(" 1/2"), QStringLiteral(" 999/1000"), QStringLiteral(" 199999/200000")}) {
        counter->setText(shown);
        QCoreApplication::processEvents();
        EXPECT_GE(counter->contentsRect().width(), counter->fontMetrics().horizontalAdvance(shown)) << shown.toStdString();
        EXPECT_GE(counter->width(), 49);
        EXPECT_EQ(counter->geometry().right(), child("Panel6")->contentsRect().right()) << "at the right edge";
    }
}

// Widening by 100 px goes wholly to Panel2: 215 + 100 = 315, while Panel7 keeps 169. The title
// labels take up the same gain, 198 + 100 = 298, with their left edge and height unchanged.
TEST_F(Layout, TitleLabelsFollowTheRightEdge)
{
    window->resize(window->width() + 100, window->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(child("Panel7")->width(), 169);
    EXPECT_EQ(child("Panel2")->width(), 315);
    EXPECT_EQ(child("Label3")->geometry(), QRect(6, 7, 298, 16));
    EXPECT_EQ(child("Label4")->geometry(), QRect(6, 31, 298, 16));
}

TEST_F(Layout, HintsFollowThePointer)
{
    EXPECT_EQ(status(), QString());
    // Without a position, mouseMove aims at the widget's centre.
    QTest::mouseMove(child("Button1"));
    EXPECT_EQ(status(), QStringLiteral("... 選択中の曲を再生します"));
    // The viewport is the target because it, not the list view around it, receives the pointer
    // events of a scroll area.
    QTest::mouseMove(list()->viewport());
    EXPECT_EQ(status(), QString()) << "nothing over the playlist";
    QTest::mouseMove(child("Label5"));
    EXPECT_EQ(status(), QStringLiteral("... 再生済みの曲数/全曲数"));
    QTest::mouseMove(child("CheckBox2"));
    EXPECT_EQ(status(), QStringLiteral("... リストの曲順をランダムに再生します"));
}

TEST_F(Layout, HighlightedMenuItemShowsItsHint)
{
    auto* file = child<QMenu>("F1");
    window->menuBar()->setActiveAction(file->menuAction());
    // The popup is a window of its own and is shown asynchronously, so its items are used only
    // after it is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    file->setActiveAction(child<QAction>("O1"));
    EXPECT_EQ(status(), QStringLiteral("... 選択したファイルをリストに追加します"));
    file->hide();
    EXPECT_EQ(status(), QString());
}

// Two sources compete for the status line: the control under the pointer and the highlighted menu
// item. The pointer stays on Button1 throughout, so the button's hint has to give way while the
// menu is active and return without any new mouse movement.
TEST_F(Layout, AMenuOpenedFromTheKeyboardOverAControlShowsItsItemsHintsThenTheControlsAgain)
{
    const QString play = QStringLiteral("... 選択中の曲を再生します");
    QTest::mouseMove(child("Button1"));
    ASSERT_EQ(status(), play);
    auto* file = child<QMenu>("F1");
    QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    ASSERT_EQ(file->activeAction(), child<QAction>("O1"));
    // What opening the menu brings (the pointer leaving the button under it) is handled.
    QTest::qWait(50);
    EXPECT_EQ(status(), QStringLiteral("... 選択したファイルをリストに追加します")) << "the highlighted item";
    QTest::keyClick(file, Qt::Key_Down);
    EXPECT_EQ(status(), QStringLiteral("... 選択フォルダ内のファイルをリストに追加します"));
    // The first Escape closes only the popup and leaves the title active in the menu bar. The
    // second one, sent to the menu bar, ends menu mode.
    QTest::keyClick(file, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([file] { return !file->isVisible(); }));
    QTest::qWait(50);
    EXPECT_EQ(status(), QString()) << "the menu's title stays highlighted: it has no hint";
    QTest::keyClick(window->menuBar(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->menuBar()->activeAction() == nullptr; }));
    // Polls instead of comparing once, because the button's hint may come back only after further
    // events are handled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return status() == play; }))
        << "the pointer never left the button: " << status().toStdString();
}

TEST_F(Layout, LettersInAnOpenMenuChooseItsItems)
{
    // "S" is Button2's access letter, and S1's in the file menu.
    child("Button1")->setFocus();
    auto* file = child<QMenu>("F1");
    window->menuBar()->setActiveAction(file->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    QString title;
    // Set before the key press, so that the watch is already waiting when the dialog opens. The
    // title is what tells S1's dialog from Button2's action.
    onNextModal([&](QWidget* modal) { title = modal->windowTitle(); });
    QTest::keyClick(file, Qt::Key_S);
    waitForModals();
    EXPECT_EQ(title, QStringLiteral("プレイリストの保存"));
}

// Menus are checked by their toolTipsVisible flag because QAction::toolTip() falls back to the
// action's text and so would not be empty. findChildren searches the whole tree below the window.
TEST_F(Layout, NoToolTipsAnywhere)
{
    for (const QWidget* w : window->findChildren<QWidget*>())
        EXPECT_TRUE(w->toolTip().isEmpty()) << w->objectName().toStdString();
    for (const QMenu* m : window->findChildren<QMenu*>())
        EXPECT_FALSE(m->toolTipsVisible());
    for (const QAction* a : window->findChildren<QAction*>())
        EXPECT_FALSE(a->isCheckable()) << "no item shows a check mark: " << a->objectName().toStdString();
}

TEST_F(Layout, MenuItemsShowTheirShortcuts)
{
    // An empty string stands for an item without a shortcut, which is how an empty key sequence
    // prints. Such items still need a hint beginning with "... ".
    const std::vector<std::pair<const char*, const char*>> items{
        {"O1", "Ctrl+O"}, {"F2", "Ctrl+F"},    {"L1", "Ctrl+L"},    {"S1", "Ctrl+S"},  {"Q1", "Ctrl+Q"},
        {"P1", "Ctrl+P"}, {"S2", "F4"},        {"B1", "Ctrl+B"},    {"N4", "Ctrl+N"},  {"P2", "F12"},
        {"R1", "Ctrl+R"}, {"H1", "Ctrl+Up"},   {"L3", "Ctrl+Down"}, {"D1", "Del"},     {"C1", "Ctrl+Del"},
        {"Y1", "Shift+Del"}, {"N7", ""},       {"V1", ""},          {"L4", ""}};
    for (const auto& [name, keys] : items) {
        const QAction* a = child<QAction>(name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->shortcut().toString(QKeySequence::NativeText), QString::fromLatin1(keys)) << name;
        EXPECT_TRUE(a->statusTip().startsWith(QStringLiteral("... "))) << name;
    }
}

TEST_F(Layout, FocusOrder)
{
    EXPECT_EQ(QApplication::focusWidget(), child("Button1"));
    QStringList order;
    // Fourteen presses go through thirteen other stops and back to Button1, which shows that the
    // chain is closed.
    for (int i = 0; i < 14; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        // The tab bar is created inside QTabWidget, so it is recognised by type and given a fixed
        // label instead of relying on its internal name.
        order << (qobject_cast<QTabBar*>(w) ? QStringLiteral("tabs") : w->objectName());
    }
    EXPECT_EQ(order, (QStringList{"Button2", "Button3", "Button4", "Button5", "CheckBox2", "ScrollBar1", "tabs",
                                  "CheckListBox1", "Button6", "Button7", "Button8", "Button9", "Button10",
                                  "Button1"}));

    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    // Tab skips disabled widgets, so the memo has to be enabled to appear in the order.
    child("Memo1")->setEnabled(true);
    // Starting at ScrollBar1, the last stop before the tabs, leaves just the four stops of the
    // lyrics page to walk.
    child("ScrollBar1")->setFocus();
    order.clear();
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* w = QApplication::focusWidget();
        order << (qobject_cast<QTabBar*>(w) ? QStringLiteral("tabs") : w->objectName());
    }
    EXPECT_EQ(order, (QStringList{"tabs", "Memo1", "Button11", "CheckBox1"}));
}

// Every key of the window and what it must reach. Each starts from a list of
// three entries (a, b played, c) with b selected, on the given page.
struct KeyCase {
    const char* name;
    QKeyCombination key;
    int page;
    // Takes the base class because Keys is not declared yet at this point; CHECK casts back to it.
    // The cast is valid because the only caller, the Keys test, passes itself.
    std::function<void(Layout&)> check;
};

class Keys : public Layout, public ::testing::WithParamInterface<KeyCase> {
public:
    // Stays empty when no modal window opens, which is what the AltVOnPlaylistPage row expects.
    QString modalTitle;
    // Notes the title of the next modal window and closes it.
    void watchModal()
    {
        onNextModal([this](QWidget* modal) { modalTitle = modal->windowTitle(); });
    }
};

TEST_P(Keys, ReachTheirHandler)
{
    const KeyCase& c = GetParam();
    player().playlist().append({{"a", false}, {"b", true}, {"c", false}});
    player().playlist().select(1);
    player().setPlayIndex(1);
    child<QTabWidget>("PageControl1")->setCurrentIndex(c.page);
    // Comes after the page change, so the key starts from Button1 whichever page is shown. With
    // focus outside the list, Del has to work as a shortcut of the window and not as a key of the
    // list.
    child("Button1")->setFocus();
    // Set for every row, including those that expect no dialog, so an unexpected one is recorded
    // too.
    watchModal();
    QTest::keyClick(QApplication::focusWidget(), c.key.key(), c.key.keyboardModifiers());
    QCoreApplication::processEvents();
    // A key's box or dialog opens at once, and is answered by the watch.
    if (QApplication::activeModalWidget())
        waitForModals();
    // An ASSERT inside the check returns only from its lambda, so the popup below is still closed
    // after a failure.
    c.check(*this);
    // Closed only now, since the AltF and AltI checks look for the open popup. Left open, it would
    // keep grabbing input.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

// Joins the opened paths without a separator. "b" thus means exactly one open, of b; opening it
// twice would give "bb", and no open at all gives "".
std::string openedOf(Layout& l)
{
    std::string out;
    for (const std::string& p : static_cast<Keys&>(l).media.opened)
        out += p;
    return out;
}

// Wraps a body in a lambda with k as the Keys fixture. Commas inside parentheses are fine, but a
// bare comma in the body, even within braces, would split the macro argument.
#define CHECK(body) [](Layout& l) { auto& k = static_cast<Keys&>(l); (void)k; body; }

// Expected values follow from a, b, c with b selected and played. Moving up gives b, a, c, so
// path(0) is "b"; moving down gives a, c, b, so path(2) is "b"; removing leaves 2 entries;
// clearing the marks takes playedCount from 1 to 0. On the lyrics page the playlist buttons are
// hidden and their letters must do nothing, so the same queries give "a", 3 and 1.
INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    ::testing::Values(
        KeyCase{"CtrlO", Qt::CTRL | Qt::Key_O, 0, CHECK(EXPECT_EQ(k.modalTitle, "ファイルを追加"))},
        KeyCase{"CtrlF", Qt::CTRL | Qt::Key_F, 0, CHECK(EXPECT_EQ(k.modalTitle, "フォルダを選択"))},
        KeyCase{"CtrlL", Qt::CTRL | Qt::Key_L, 0, CHECK(EXPECT_EQ(k.modalTitle, "リストを開く"))},
        KeyCase{"CtrlS", Qt::CTRL | Qt::Key_S, 0, CHECK(EXPECT_EQ(k.modalTitle, "プレイリストの保存"))},
        KeyCase{"CtrlQ", Qt::CTRL | Qt::Key_Q, 0, CHECK({
                    EXPECT_EQ(k.window->windowTitle(), "PelmoPlayer");
                    EXPECT_TRUE(std::filesystem::exists(k.dir.file("PelmoPlayer.ini")));
                    EXPECT_FALSE(k.window->isVisible());
                })},
        KeyCase{"CtrlP", Qt::CTRL | Qt::Key_P, 0, CHECK(EXPECT_EQ(openedOf(k), "b"))},
        KeyCase{"F4", QKeyCombination(Qt::Key_F4), 0, CHECK({
                    EXPECT_EQ(openedOf(k), "");
                    EXPECT_EQ(k.child<QLabel>("Label2")->text(), " Time.............") << "no file: nothing";
                })},
        KeyCase{"CtrlB", Qt::CTRL | Qt::Key_B, 0, CHECK(EXPECT_EQ(openedOf(k), "a"))},
        KeyCase{"CtrlN", Qt::CTRL | Qt::Key_N, 0, CHECK(EXPECT_EQ(openedOf(k), "c"))},
        KeyCase{"CtrlR", Qt::CTRL | Qt::Key_R, 0, CHECK(EXPECT_TRUE(k.child<QCheckBox>("CheckBox2")->isChecked()))},
        KeyCase{"CtrlUp", Qt::CTRL | Qt::Key_Up, 0, CHECK(EXPECT_EQ(k.player().playlist().path(0), "b"))},
        KeyCase{"CtrlDown", Qt::CTRL | Qt::Key_Down, 0, CHECK(EXPECT_EQ(k.player().playlist().path(2), "b"))},
        KeyCase{"Del", QKeyCombination(Qt::Key_Delete), 0, CHECK(EXPECT_EQ(k.player().playlist().count(), 2))},
        KeyCase{"CtrlDel", Qt::CTRL | Qt::Key_Delete, 0, CHECK(EXPECT_EQ(k.modalTitle, "確認"))},
        KeyCase{"ShiftDel", Qt::SHIFT | Qt::Key_Delete, 0, CHECK(EXPECT_EQ(k.player().playlist().playedCount(), 0))},
        KeyCase{"AltP", Qt::ALT | Qt::Key_P, 0, CHECK(EXPECT_EQ(openedOf(k), "b"))},
        KeyCase{"AltB", Qt::ALT | Qt::Key_B, 0, CHECK(EXPECT_EQ(openedOf(k), "a"))},
        KeyCase{"AltN", Qt::ALT | Qt::Key_N, 0, CHECK(EXPECT_EQ(openedOf(k), "c"))},
        KeyCase{"AltR", Qt::ALT | Qt::Key_R, 0, CHECK(EXPECT_TRUE(k.child<QCheckBox>("CheckBox2")->isChecked()))},
        KeyCase{"AltU", Qt::ALT | Qt::Key_U, 0, CHECK(EXPECT_EQ(k.player().playlist().path(0), "b"))},
        KeyCase{"AltD", Qt::ALT | Qt::Key_D, 0, CHECK(EXPECT_EQ(k.player().playlist().path(2), "b"))},
        KeyCase{"AltE", Qt::ALT | Qt::Key_E, 0, CHECK(EXPECT_EQ(k.player().playlist().count(), 2))},
        KeyCase{"AltC", Qt::ALT | Qt::Key_C, 0, CHECK(EXPECT_EQ(k.modalTitle, "確認"))},
        KeyCase{"AltA", Qt::ALT | Qt::Key_A, 0, CHECK(EXPECT_EQ(k.player().playlist().playedCount(), 0))},
        KeyCase{"AltUOnLyricsPage", Qt::ALT | Qt::Key_U, 1, CHECK(EXPECT_EQ(k.player().playlist().path(0), "a"))},
        KeyCase{"AltEOnLyricsPage", Qt::ALT | Qt::Key_E, 1, CHECK(EXPECT_EQ(k.player().playlist().count(), 3))},
        KeyCase{"AltAOnLyricsPage", Qt::ALT | Qt::Key_A, 1, CHECK(EXPECT_EQ(k.player().playlist().playedCount(), 1))},
        KeyCase{"AltL", Qt::ALT | Qt::Key_L, 1, CHECK(EXPECT_TRUE(k.child<QCheckBox>("CheckBox1")->isChecked()))},
        KeyCase{"AltLOnPlaylistPage", Qt::ALT | Qt::Key_L, 0, CHECK(EXPECT_FALSE(k.child<QCheckBox>("CheckBox1")->isChecked()))},
        KeyCase{"AltVOnPlaylistPage", Qt::ALT | Qt::Key_V, 0, CHECK(EXPECT_EQ(k.modalTitle, ""))},
        KeyCase{"AltF", Qt::ALT | Qt::Key_F, 0, CHECK({
                    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    ASSERT_NE(popup, nullptr);
                    EXPECT_EQ(popup->objectName(), "F1");
                })},
        KeyCase{"AltI", Qt::ALT | Qt::Key_I, 0, CHECK({
                    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    ASSERT_NE(popup, nullptr);
                    EXPECT_EQ(popup->objectName(), "L2");
                })}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace pelmo::testing

namespace pelmo::testing {
namespace {

// While minimized, the window must report the rectangle it will return to, not whatever the system
// gives a minimized window.
TEST_F(Layout, MinimizedWindowGivesItsRestoredRectangle)
{
    window->setWindowGeometry({100, 120, 500, 420});
    QCoreApplication::processEvents();
    const WindowGeometry restored = window->windowGeometry();
    EXPECT_EQ(restored, (WindowGeometry{100, 120, 500, 420}));
    window->showMinimized();
    // Minimizing is carried out by the window system in its own time, hence a wait of up to ten
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isMinimized(); }, 10000));
    EXPECT_EQ(window->windowGeometry(), restored);
}

TEST_F(Layout, StoredGeometryIsTheOuterRectangle)
{
    // The four numbers are x, y, width and height with the frame included, which is why they are
    // compared with frameGeometry() and not geometry().
    window->setWindowGeometry({50, 60, 450, 380});
    QCoreApplication::processEvents();
    EXPECT_EQ(window->frameGeometry(), QRect(50, 60, 450, 380));
}

} // namespace
} // namespace pelmo::testing
