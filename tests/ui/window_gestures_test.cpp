// The window does what the user did and nothing else: the seek bar's
// gestures, the list's clicks and keys, focus marks, menu key names, fixed
// colours on a dark desktop palette, and names that are not UTF-8.

#include "window_fixture.h"

#include "ui/main_window.h"

#include <QCheckBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QTranslator>

#include <algorithm>
#include <fstream>
#include <map>

namespace pelmo::testing {
namespace {

// Time moves by hand here: media.advance moves the device's position and player().tick() carries
// it to the bar. A test can therefore place a tick exactly between the start and the end of a
// gesture and compare the bar's value with the device's position.
class Gestures : public WindowFixture {
protected:
    // Looked up anew at each call, so it still finds the right bar after a test has rebuilt the
    // window with TearDown and SetUp midway.
    QScrollBar* bar() const { return child<QScrollBar>("ScrollBar1"); }
    void fillList(std::vector<Entry> entries) { player().playlist().append(std::move(entries)); }

    // A one-minute track playing at 10 s, the bar following it.
    void playAtTenSeconds()
    {
        // Set before the track is opened, so that it opens with this length. The bar counts in
        // milliseconds: 10000 ms played and one tick give the value 10000.
        media.defaultLength = 60000;
        fillList({{"/m/a.wav", false}, {"/m/b.wav", false}});
        player().setPlayIndex(0);
        player().playEntry();
        media.advance(10000);
        player().tick();
        // A fatal assertion needs a function that returns void, and it returns from this helper
        // alone, marking the test as failed.
        ASSERT_EQ(bar()->value(), 10000);
    }
    // The thumb's place depends on the style, so the style is asked for it. The option is filled
    // by hand because the scroll bar's own initStyleOption is protected; range, position and page
    // step together decide where the thumb lies and how long it is.
    QPoint thumbCentre() const
    {
        QStyleOptionSlider option;
        option.initFrom(bar());
        option.orientation = Qt::Horizontal;
        option.minimum = bar()->minimum();
        option.maximum = bar()->maximum();
        option.sliderPosition = bar()->sliderPosition();
        option.sliderValue = bar()->value();
        option.singleStep = bar()->singleStep();
        option.pageStep = bar()->pageStep();
        return bar()->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar()).center();
    }
    // Five pixels above the bottom edge of the viewport. This is empty space only while the list
    // is short enough not to reach it, as with the two lines used here.
    QPoint belowTheLines() const { return QPoint(40, list()->viewport()->height() - 5); }
};

// A scroll bar gesture ends with a seek at the key's release, so the release of a key that did not
// move the bar must be told apart from one that did.
TEST_F(Gestures, KeysThatDoNotScrollTheBarDoNotSeek)
{
    playAtTenSeconds();
    bar()->setFocus();
    QTest::keyClick(bar(), Qt::Key_F4);
    EXPECT_EQ(media.mode(), Mode::Stopped) << "F4 stops, its release must not play again";
    EXPECT_EQ(media.position(), 0);

    // Releases without a press reach a widget when the focus arrives while a key is down, as when
    // Tab brings it here.
    QTest::keyRelease(bar(), Qt::Key_Tab);
    QTest::keyRelease(bar(), Qt::Key_A);
    EXPECT_EQ(media.mode(), Mode::Stopped) << "a release alone starts nothing";

    // No tick comes between the advance and F12, so the bar may lag behind the track. A seek taken
    // from the bar at the key's release would then show as a position other than 5000.
    player().play();
    media.advance(5000);
    QTest::keyClick(bar(), Qt::Key_F12);
    EXPECT_EQ(media.mode(), Mode::Paused);
    EXPECT_EQ(media.position(), 5000) << "pausing on the focused bar does not jump back";
}

// Page Down moves the bar by one page step, 10000 + 5000 = 15000, at the press; the release that
// keyClick sends next ends the gesture, and the device must then stand at the same number.
TEST_F(Gestures, AnArrowKeyOnTheBarEndsWithOneSeekToTheNewPlace)
{
    playAtTenSeconds();
    bar()->setPageStep(5000);
    bar()->setFocus();
    QTest::keyClick(bar(), Qt::Key_PageDown);
    EXPECT_EQ(bar()->value(), 15000);
    EXPECT_EQ(media.position(), 15000);
    EXPECT_EQ(media.mode(), Mode::Playing);
}

TEST_F(Gestures, TheTickLeavesAHeldThumbWhereTheUserPutIt)
{
    playAtTenSeconds();
    const QPoint from = thumbCentre();
    QTest::mousePress(bar(), Qt::LeftButton, {}, from);
    ASSERT_TRUE(bar()->isSliderDown());
    // The event is built by hand so that its buttons include the left one: the scroll bar ignores
    // a move without it. The move has no changed button of its own, hence NoButton. Sent directly,
    // it has taken effect when sendEvent returns.
    QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(120, 0)), bar()->mapToGlobal(QPointF(from + QPoint(120, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar(), &move);
    const int left = bar()->value();
    // The thumb must be far from where playback would put it. The tick below finds the track at
    // 10000 + 500 = 10500, so a bar that followed it could not be mistaken for one left at more
    // than 20000.
    ASSERT_GT(left, 20000);
    media.advance(500);
    player().tick();
    EXPECT_EQ(bar()->value(), left) << "the tick must not move a held thumb";
    // Released at the point the thumb was moved to, so the release adds no movement and the seek
    // can be compared with the value read before the tick.
    QTest::mouseRelease(bar(), Qt::LeftButton, {}, from + QPoint(120, 0));
    EXPECT_EQ(media.position(), left) << "the release seeks to where the user left the thumb";
    EXPECT_EQ(media.mode(), Mode::Playing);
}

TEST_F(Gestures, TheTickLeavesTheBarWhereAHeldKeyOrTroughPressPutIt)
{
    // A key held on the bar, or a press held on its trough, is a gesture
    // under way, as a held thumb is: a tick before its end leaves the bar,
    // and the end seeks to where the user put it.
    struct Held {
        // Press and release are separate steps so that the loop can put a tick between them. The
        // expected value counts from 10000: a page is 5000 and a single step is 1, so Page Up
        // gives 5000 and Right gives 10001.
        const char* name;
        std::function<void(QScrollBar*)> press;
        std::function<void(QScrollBar*)> release;
        int expected;
    };
    // A point to the right of the thumb as it stands at 10 s, so a press there pages towards the
    // end: 10000 + 5000 = 15000.
    const QPoint trough(300, 8);
    const Held cases[] = {
        {"Home", [](QScrollBar* b) { QTest::keyPress(b, Qt::Key_Home); },
         [](QScrollBar* b) { QTest::keyRelease(b, Qt::Key_Home); }, 0},
        {"PageUp", [](QScrollBar* b) { QTest::keyPress(b, Qt::Key_PageUp); },
         [](QScrollBar* b) { QTest::keyRelease(b, Qt::Key_PageUp); }, 5000},
        {"PageDown", [](QScrollBar* b) { QTest::keyPress(b, Qt::Key_PageDown); },
         [](QScrollBar* b) { QTest::keyRelease(b, Qt::Key_PageDown); }, 15000},
        // Right and Down step towards the end, Left and Up towards the start.
        {"Right", [](QScrollBar* b) { QTest::keyPress(b, Qt::Key_Right); },
         [](QScrollBar* b) { QTest::keyRelease(b, Qt::Key_Right); }, 10001},
        {"Down", [](QScrollBar* b) { QTest::keyPress(b, Qt::Key_Down); },
         [](QScrollBar* b) { QTest::keyRelease(b, Qt::Key_Down); }, 10001},
        {"Left", [](QScrollBar* b) { QTest::keyPress(b, Qt::Key_Left); },
         [](QScrollBar* b) { QTest::keyRelease(b, Qt::Key_Left); }, 9999},
        {"Up", [](QScrollBar* b) { QTest::keyPress(b, Qt::Key_Up); },
         [](QScrollBar* b) { QTest::keyRelease(b, Qt::Key_Up); }, 9999},
        {"trough", [&](QScrollBar* b) { QTest::mousePress(b, Qt::LeftButton, {}, trough); },
         [&](QScrollBar* b) { QTest::mouseRelease(b, Qt::LeftButton, {}, trough); }, 15000},
    };
    for (const Held& held : cases) {
        SCOPED_TRACE(held.name);
        // The framework has already run SetUp once, so the old window is taken down first. Each
        // case then starts from a fresh one at 10 s, and the framework's own TearDown closes the
        // last.
        TearDown();
        SetUp();
        playAtTenSeconds();
        bar()->setPageStep(5000);
        bar()->setFocus();
        held.press(bar());
        ASSERT_EQ(bar()->value(), held.expected);
        // The track is now at 10500, a number that none of the cases expects, so a bar that
        // followed the tick would fail the check.
        media.advance(500);
        player().tick();
        EXPECT_EQ(bar()->value(), held.expected) << "the tick must not undo a gesture under way";
        held.release(bar());
        EXPECT_EQ(media.position(), held.expected) << "the end seeks to where the gesture put the bar";
        EXPECT_EQ(media.mode(), Mode::Playing);
    }

    // A key whose release goes elsewhere (the focus left) holds the bar no longer.
    QTest::keyPress(bar(), Qt::Key_Home);
    // The release will never reach the bar, so losing the focus has to end the gesture. The check
    // compares the bar with the device instead of a fixed number, and so holds whether or not
    // leaving the bar seeks.
    list()->setFocus();
    media.advance(500);
    player().tick();
    EXPECT_EQ(bar()->value(), media.position()) << "the bar follows the track again";
}

TEST_F(Gestures, TheBarsContextMenuSeeksLikeAnyGesture)
{
    playAtTenSeconds();
    // The menu runs its own event loop inside sendEvent, so code after that call waits until the
    // menu closes. A timer started beforehand fires within that loop and works the menu from
    // there; until the popup is up it returns and tries again 10 ms later.
    auto* timer = new QTimer(window.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, window.get(), [timer] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer->stop();
        // Items: scroll here, separator, left edge, right edge, ...
        QAction* leftEdge = menu->actions().at(2);
        // The click chooses the item and closes the menu, which lets sendEvent below return.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(leftEdge).center());
    });
    timer->start();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 5), bar()->mapToGlobal(QPoint(20, 5)));
    QApplication::sendEvent(bar(), &event);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(media.position(), 0) << "the menu's move ends with a seek to it";
    EXPECT_EQ(media.mode(), Mode::Playing);
}

// Tab focus puts the keyboard's frame on a line without selecting it. Space must go by the
// selection, so the framed line stays unmarked, and the label keeps " 0/0" although the list has
// two entries.
TEST_F(Gestures, SpaceWithNothingSelectedMarksNothing)
{
    fillList({{"/m/a.wav", false}, {"/m/b.wav", false}});
    list()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(list()->selectionModel()->selectedRows().isEmpty());
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_FALSE(player().playlist().played(0));
    EXPECT_FALSE(player().playlist().played(1));
    EXPECT_EQ(child<QLabel>("Label5")->text(), QStringLiteral(" 0/0"));
}

// The keyboard's frame (the view's current index) on another line than the
// selection, which the view allows: Space marks the selected line, and
// only it.
TEST_F(Gestures, SpaceMarksTheSelectedLineWhereverTheFrameIs)
{
    fillList({{"/m/a.wav", false}, {"/m/b.wav", false}, {"/m/c.wav", false}});
    list()->setFocus(Qt::TabFocusReason);
    list()->setCurrentIndex(list()->model()->index(2, 0));
    list()->selectionModel()->setCurrentIndex(list()->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(player().playlist().selection(), 2);
    ASSERT_EQ(list()->currentIndex().row(), 0);
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_FALSE(player().playlist().played(0));
    EXPECT_FALSE(player().playlist().played(1));
    EXPECT_TRUE(player().playlist().played(2));
    EXPECT_EQ(child<QLabel>("Label5")->text(), QStringLiteral(" 1/3"));
}

TEST_F(Gestures, AClickBelowTheLinesKeepsTheSelectionAndADoubleClickPlaysIt)
{
    fillList({{"/m/a.wav", false}, {"/m/b.wav", false}});
    player().playlist().select(1);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, belowTheLines());
    EXPECT_EQ(player().playlist().selection(), 1);
    EXPECT_EQ(list()->selectionModel()->selectedRows().size(), 1);
    doubleClick(list()->viewport(), belowTheLines());
    // The whole list of opened paths is compared, so this also shows that the single click opened
    // nothing and the double click opened the track once.
    EXPECT_EQ(media.opened, std::vector<std::string>{"/m/b.wav"});
}

// With one line in the list there is no next line for Down to step to, so a selection of 0 means
// that the key selected the line already framed.
TEST_F(Gestures, TheFirstDownSelectsTheFramedLine)
{
    fillList({{"/m/only.wav", false}});
    list()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(player().playlist().selection(), 0);
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_TRUE(player().playlist().played(0)) << "and Space then marks it";
}

TEST_F(Gestures, TheBarOnScreenFollowsTheTrackTickByTick)
{
    // The bar draws again only where its thumb moved: what reaches the
    // screen must still be the bar as it stands, at every tick of a track,
    // at a jump back and at a new range.
    playAtTenSeconds();
    // Reads the pixels that the window has on the screen, after pending paint events have run.
    // This is the result of the partial redraws, whereas the other helper makes the bar paint
    // itself whole; a stale strip left by a redraw shows as a difference between the two. Both go
    // to RGB32 so that formats cannot differ.
    const auto onScreen = [this] {
        QCoreApplication::processEvents();
        const QPoint at = bar()->mapTo(window.get(), QPoint(0, 0));
        return window->screen()->grabWindow(window->winId(), at.x(), at.y(), bar()->width(), bar()->height()).toImage();
    };
    const auto fresh = [this] { return bar()->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    const auto check = [&](const char* when) {
        EXPECT_EQ(onScreen().convertToFormat(QImage::Format_RGB32), fresh())
            << when << " at " << bar()->value() << " of " << bar()->maximum();
    };
    QImage previous = onScreen();
    // Counts the ticks that changed the picture. Without this a bar that never moved would pass
    // every comparison.
    int moves = 0;
    // From 10000 up to 59500 in steps of 500 makes 100 ticks, and brings the time advanced in all
    // to 60000 ms, the track's length.
    for (int ms = 10000; ms < 60000; ms += 500) {
        media.advance(500);
        player().tick();
        const QImage now = onScreen();
        moves += now != previous;
        previous = now;
        ASSERT_NO_FATAL_FAILURE(check("playing"));
    }
    EXPECT_GT(moves, 10) << "the thumb moved along the bar";
    player().seekTo(5000);
    check("after a jump back");
    // Set before next(), so the second track opens with another length and the bar gets a new
    // range, which changes the thumb as well as its place.
    media.defaultLength = 3000;
    player().next();
    player().tick();
    check("on the next track");
}

TEST_F(Gestures, TheSeekBarAndAnEmptyListShowTheFocus)
{
    // Reached by Tab, as focus marks follow the keyboard: the seek bar
    // after the random order box, the list after the page tabs.
    const std::pair<QWidget*, QWidget*> cases[] = {{child("CheckBox2"), bar()},
                                                   {child<QTabWidget>("PageControl1")->tabBar(), list()}};
    // The first picture is taken while the neighbour has the focus, the second after Tab, so the
    // focus mark is what should tell them apart. The assertion between them also fixes the tab
    // order. The list is empty here, so no line can carry the mark for it.
    for (auto [before, w] : cases) {
        before->setFocus();
        const QImage without = w->grab().toImage();
        QTest::keyClick(before, Qt::Key_Tab);
        ASSERT_TRUE(w->hasFocus()) << w->objectName().toStdString();
        EXPECT_NE(w->grab().toImage(), without) << w->objectName().toStdString();
    }
}

TEST_F(Gestures, MenuItemsNameUpAndDownInWords)
{
    // Qt's Japanese texts turn the arrow keys' names into arrows.
    QTranslator japanese;
    ASSERT_TRUE(japanese.load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QApplication::installTranslator(&japanese);
    // Menu texts are made when the window is built, so the window is built again once the
    // translator is in place.
    WindowFixture::TearDown();
    WindowFixture::SetUp();
    // An item's text holds its shortcut after a tab character: "name", tab, "Ctrl+Up" gives
    // "Ctrl+Up". An item with no tab gives an empty string, as N7 does.
    const auto shown = [this](const char* name) { return child<QAction>(name)->text().section(u'\t', 1); };
    EXPECT_EQ(shown("H1"), QStringLiteral("Ctrl+Up"));
    EXPECT_EQ(shown("L3"), QStringLiteral("Ctrl+Down"));
    EXPECT_EQ(shown("Y1"), QStringLiteral("Shift+Del"));
    EXPECT_EQ(shown("S2"), QStringLiteral("F4"));
    EXPECT_EQ(shown("N7"), QString());
    // The translator works for the whole application, so it is taken off before later tests build
    // their windows.
    QApplication::removeTranslator(&japanese);
}

TEST_F(Gestures, EveryItemOfTheBarsContextMenuSeeksToWhereItPutsTheBar)
{
    playAtTenSeconds();
    // Three quarters along the bar, well away from the thumb at 10 s of 60, so that scrolling to
    // this point moves the bar.
    const QPoint at(bar()->width() * 3 / 4, bar()->height() / 2);
    // Opens the bar's menu and chooses its n-th item (separators skipped);
    // gives the item's text, empty when the menu has no n-th item.
    const auto choose = [&](int n) {
        // The timer's handler writes this by reference. That holds because sendEvent below does
        // not return before the menu has closed, so the variable outlives the handler's use of it.
        QString chosen;
        auto* timer = new QTimer(window.get());
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, window.get(), [timer, n, &chosen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            timer->stop();
            timer->deleteLater();
            QList<QAction*> items = menu->actions();
            // Works on a copy of the list, so the menu keeps its separators and its geometry.
            items.removeIf([](const QAction* a) { return a->isSeparator(); });
            if (n >= items.size()) {
                // Past the last item the menu still has to be closed, or sendEvent would not
                // return. The text stays empty, which ends the caller's loop.
                menu->close();
                return;
            }
            // Read before the click, as the click closes the menu.
            chosen = items[n]->text();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(items[n]).center());
        });
        timer->start();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, bar()->mapToGlobal(at));
        QApplication::sendEvent(bar(), &event);
        return chosen;
    };
    int items = 0;
    for (;; ++items) {
        // Each item starts from the same place, so a value other than 10000 afterwards is that
        // item's doing, even for a scroll by a single step.
        player().seekTo(10000);
        player().tick();
        ASSERT_EQ(bar()->value(), 10000);
        const QString item = choose(items);
        if (item.isEmpty())
            break;
        const std::string name = item.toStdString();
        const int placed = bar()->value();
        EXPECT_NE(placed, 10000) << name << ": the item moves the bar";
        EXPECT_EQ(media.mode(), Mode::Playing) << name;
        if (placed == bar()->maximum()) {
            // The device plays on from its end by starting the track again.
            EXPECT_EQ(media.position(), 0) << name << ": seeks to the end";
            // The bar stands at the end while the track is back at 0, so the checks below, which
            // expect both at one place, do not apply.
            continue;
        }
        EXPECT_EQ(media.position(), placed) << name << ": and seeks there";
        player().tick();
        EXPECT_EQ(bar()->value(), placed) << name << ": the next tick leaves the bar there";
    }
    // Scroll here; left and right edge; page left and right; scroll left and right.
    EXPECT_EQ(items, 7);
}

// Relative luminance as in the web accessibility guidelines: each channel, from 0 to 1, is made
// linear and then weighted. Black gives 0 and white gives 1.
double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The order of the colours does not matter, since the lighter one goes on top. Equal colours give
// 1; black and white give 1.05 / 0.05 = 21.
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The dark palette's own pair, 238 on 40, has a contrast of about 12.7. The risk is in mixing: 238
// text on a white background fixed by the design would have about 1.16, so a widget with one fixed
// colour needs the other to match it.
TEST(DarkPalette, TextOnTheDesignsFixedColoursStaysLegible)
{
    const QPalette original = QApplication::palette();
    QPalette dark;
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::AlternateBase})
        dark.setColor(role, QColor(40, 40, 40));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(role, QColor(238, 238, 238));
    // Set before the window is made, so that the widgets are built under the dark palette.
    QApplication::setPalette(dark);
    TempDir dir;
    FakeMediaPlayer media;
    {
        // The inner block destroys the window and then the session before the palette goes back,
        // and while the media player and folder they use still exist.
        Session session(media, dir.path());
        MainWindow window(session);
        window.show();
        // Compares colours from the widget's palette, not painted pixels, so each call has to name
        // the roles that the widget draws with.
        const auto check = [](const QWidget* w, QPalette::ColorRole text, QPalette::ColorRole back) {
            EXPECT_GE(contrast(w->palette().color(text), w->palette().color(back)), 4.5) << w->objectName().toStdString();
        };
        check(window.menuBar(), QPalette::ButtonText, QPalette::Window);
        check(window.findChild<QWidget*>("CheckListBox1"), QPalette::Text, QPalette::Base);
        check(window.findChild<QWidget*>("StatusBar1"), QPalette::WindowText, QPalette::Window);
        check(window.findChild<QWidget*>("Label5"), QPalette::WindowText, QPalette::Window);
        check(window.findChild<QWidget*>("CheckBox1"), QPalette::WindowText, QPalette::Window);
        check(window.findChild<QTabWidget*>("PageControl1")->tabBar(), QPalette::WindowText, QPalette::Window);
    }
    QApplication::setPalette(original);
}

// The most frequent colour of a region of `image`: what the region lies on.
QColor background(const QImage& image, QRect region)
{
    // The region must hold at least one pixel, or there is no largest count to take. Its bottom
    // and right are the last row and column inside it, hence the inclusive loops. On a tie the
    // lower pixel value wins, as the map is ordered.
    std::map<QRgb, int> counts;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            ++counts[image.pixel(x, y)];
    return QColor(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first);
}

// The strongest contrast of a pixel of the region against `against`: its
// text (or mark) at its most legible.
double strongest(const QImage& image, QRect region, const QColor& against)
{
    // 1 is the lowest contrast there is, so a region of one flat colour gives 1. Taking the
    // strongest pixel keeps the blended edges of smoothed text from lowering the result.
    double best = 1;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            best = std::max(best, contrast(QColor(image.pixel(x, y)), against));
    return best;
}

// Renders the window under a desktop's palette and measures what a user sees.
void expectLegibleUnder(const QPalette& desktop, const char* theme)
{
    const QPalette original = QApplication::palette();
    QApplication::setPalette(desktop);
    TempDir dir;
    FakeMediaPlayer media;
    {
        Session session(media, dir.path());
        MainWindow window(session);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const auto shot = [](QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        // Regions are given in widget coordinates and used as pixel coordinates in the picture,
        // which agree at a device pixel ratio of 1. Callers shrink the region to leave out
        // borders, as a strong border line would count as text.
        const auto text = [&](QWidget* w, QRect region, const char* what) {
            const QImage image = shot(w);
            EXPECT_GE(strongest(image, region, background(image, region)), 4.5) << theme << ": " << what;
        };

        // The tabs' captions.
        auto* tabs = window.findChild<QTabWidget*>("PageControl1")->tabBar();
        for (int i = 0; i < tabs->count(); ++i)
            text(tabs, tabs->tabRect(i).adjusted(3, 3, -3, -3), i == 0 ? "the playlist tab" : "the lyrics tab");

        // The random-order box: its caption, and its tick box seen on its colour, ticked or not.
        auto* box = window.findChild<QCheckBox*>("CheckBox2");
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect tickBox = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        // The caption starts 3 pixels past the tick box and runs to the right edge. With the tick
        // box ending at 15 in a box 100 wide, it starts at 18, is 82 wide and ends at 99.
        text(box, QRect(tickBox.right() + 3, 0, box->width() - tickBox.right() - 3, box->height()), "the random box's caption");
        for (bool ticked : {false, true}) {
            box->setChecked(ticked);
            const QImage image = shot(box);
            // An empty tick box is judged by its centre against the colour that fills most of the
            // widget. A ticked one is judged by its strongest pixel against the colour inside the
            // tick box, with 2 pixels of border left out.
            const QColor around = background(image, box->rect());
            const QColor inside(image.pixel(tickBox.center()));
            if (!ticked)
                EXPECT_GE(contrast(inside, around), 3.0) << theme << ": the empty tick box on the box's colour";
            else
                EXPECT_GE(strongest(image, tickBox.adjusted(2, 2, -2, -2), background(image, tickBox.adjusted(2, 2, -2, -2))), 3.0)
                    << theme << ": the tick in its box";
        }

        // The seek bar's thumb on its trough.
        auto* bar = window.findChild<QScrollBar*>("ScrollBar1");
        // At value 0 the thumb lies at the left end, so the pixel in the middle of the bar, read
        // below, belongs to the trough.
        bar->setRange(0, 100);
        bar->setValue(0);
        QStyleOptionSlider slider;
        slider.initFrom(bar);
        slider.orientation = Qt::Horizontal;
        slider.minimum = 0;
        slider.maximum = 100;
        slider.pageStep = bar->pageStep();
        slider.singleStep = bar->singleStep();
        slider.subControls = QStyle::SC_All;
        const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarSlider, bar);
        const QImage image = shot(bar);
        const QColor trough(image.pixel(bar->width() / 2, bar->height() / 2));
        EXPECT_GE(strongest(image, thumb, trough), 3.0) << theme << ": the seek bar's thumb";

        // The time labels, the buttons, and the lyrics page's controls.
        for (const char* name : {"Label1", "Label2", "Button1", "Button6"}) {
            auto* w = window.findChild<QWidget*>(name);
            text(w, w->rect().adjusted(2, 2, -2, -2), name);
        }
        // The page is brought to the front first, so that its controls are laid out and shown
        // before they are measured.
        window.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
        for (const char* name : {"Button11", "CheckBox1"}) {
            auto* w = window.findChild<QWidget*>(name);
            text(w, w->rect().adjusted(2, 2, -2, -2), name);
        }
    }
    QApplication::setPalette(original);
}

TEST(DesktopThemes, TextsTicksAndTheSeekBarStayLegibleOnLightAndDarkDesktops)
{
    expectLegibleUnder(QApplication::style()->standardPalette(), "light");
    // The dark desktop of a common theme (its main colours).
    QPalette dark;
    const std::pair<QPalette::ColorRole, QColor> colours[] = {
        {QPalette::Window, QColor(0x35, 0x35, 0x35)},  {QPalette::WindowText, QColor(0xee, 0xee, 0xec)},
        {QPalette::Base, QColor(0x2d, 0x2d, 0x2d)},    {QPalette::AlternateBase, QColor(0x35, 0x35, 0x35)},
        {QPalette::Text, QColor(0xee, 0xee, 0xec)},    {QPalette::Button, QColor(0x39, 0x39, 0x39)},
        {QPalette::ButtonText, QColor(0xee, 0xee, 0xec)}, {QPalette::Light, QColor(0x45, 0x45, 0x45)},
        {QPalette::Midlight, QColor(0x3d, 0x3d, 0x3d)}, {QPalette::Mid, QColor(0x2a, 0x2a, 0x2a)},
        {QPalette::Dark, QColor(0x1c, 0x1c, 0x1c)},    {QPalette::Shadow, QColor(0x10, 0x10, 0x10)},
        {QPalette::Highlight, QColor(0x35, 0x84, 0xe4)}, {QPalette::HighlightedText, Qt::white},
    };
    // Without a colour group, setColor sets the role for active, inactive and disabled widgets
    // alike, so the result does not depend on which window is active.
    for (const auto& [role, colour] : colours)
        dark.setColor(role, colour);
    expectLegibleUnder(dark, "dark");
}

TEST_F(Gestures, NamesThatAreNotUtf8AreShownDecodedOrEscaped)
{
    // The first name's bytes are not valid UTF-8 but read as あい in Shift_JIS. The second has a
    // byte that fits neither, and it is shown as the four characters \xFF in its place.
    fillList({{"/m/\x82\xa0\x82\xa2.mp3", false}, {"/m/bad\xff.wav", false}});
    const QAbstractItemModel* model = list()->model();
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("/m/あい.mp3"));
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), QStringLiteral("/m/bad\\xFF.wav"));
    player().setPlayIndex(0);
    player().playEntry();
    // The label shows the name without folder or extension, after a space, while the title has the
    // whole path.
    EXPECT_EQ(child<QLabel>("Label3")->text(), QStringLiteral(" あい"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("PelmoPlayer ... /m/あい.mp3"));
    EXPECT_EQ(media.opened.back(), "/m/\x82\xa0\x82\xa2.mp3") << "the bytes themselves never change";
}

TEST_F(Gestures, ADroppedNameThatIsNotUtf8ArrivesWithItsBytes)
{
    const std::string path = dir.file("\x82\xa0.pml");
    // The stream is a temporary, so it is closed and the file complete at the end of this
    // statement, before the drop.
    std::ofstream(path, std::ios::binary) << "[T]/m/x.mp3\r\n";
    QMimeData data;
    // Percent encoding turns each byte outside plain ASCII into its number, so 82 A0 becomes
    // %82%A0 and the list stays ASCII text. The slash is excluded from encoding to keep the path's
    // separators.
    data.setData(QStringLiteral("text/uri-list"),
                 QByteArray("file://") + QByteArray::fromStdString(path).toPercentEncoding("/") + "\r\n");
    const QPoint at = window->rect().center();
    // The enter event comes first, as in a real drag, because Qt gives a drop to the widget that
    // accepted the drag.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &drop);
    ASSERT_EQ(player().playlist().count(), 1);
    // This path stands inside the dropped playlist, so it can be in the list only if the file was
    // found under its exact bytes and read.
    EXPECT_EQ(player().playlist().path(0), "/m/x.mp3");
}

TEST_F(Gestures, AStoredGeometryLargerThanTheScreensIsCutToThem)
{
    window->setWindowGeometry({0, 0, 100000, 100000});
    QRect area;
    for (const QScreen* screen : QGuiApplication::screens())
        area |= screen->availableGeometry();
    EXPECT_LE(window->frameGeometry().width(), area.width());
    EXPECT_LE(window->frameGeometry().height(), area.height());
    // A window 400 wide at -50000 ends near -49600, far left of the screens, and 40000 is far
    // below them. The check asks for some overlap, not for the whole window to fit.
    window->setWindowGeometry({-50000, 40000, 400, 380});
    EXPECT_TRUE(area.intersects(window->frameGeometry())) << "a window wholly outside is brought back";
}

TEST_F(Gestures, AHugePathIsShownCut)
{
    // The name part alone is 5242880 characters. The label and the title must each stay under
    // 5000, while the playlist still returns the full path, so the cut belongs to the display.
    const std::string huge = "/m/" + std::string(5 * 1024 * 1024, 'x') + ".mp3";
    fillList({{huge, false}});
    player().setPlayIndex(0);
    player().playEntry();
    EXPECT_LT(child<QLabel>("Label3")->text().size(), 5000);
    EXPECT_LT(window->windowTitle().size(), 5000);
    EXPECT_EQ(player().playlist().path(0), huge) << "the stored bytes stay whole";
}

} // namespace
} // namespace pelmo::testing
