// What assistive technology reads from the window: every control by what it
// does, without the captions' decoration; the seek bar's place as a value;
// the time labels as what they are and what they show; the list and the seek
// bar operated through it as a mouse user operates them.

#include "window_fixture.h"

#include "ui/design_widgets.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QAccessibleTableInterface>
#include <QAccessibleValueInterface>
#include <QListView>
#include <QPushButton>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

namespace pelmo::testing {
namespace {

// Reads the shown window through Qt's accessible interfaces and compares roles, names, states and
// values with literal expectations. Where a test acts through an interface, it then checks the
// player, the playlist or the fake device, so the action has to go all the way through. The tests
// that read the list's lines fill the playlist from code and let the event loop run once before
// they ask the list for them. The caption rule is checked apart, with no window, against a second
// implementation of it.
class Accessibility : public WindowFixture {
protected:
    static QAccessibleInterface* face(QObject* o) { return QAccessible::queryAccessibleInterface(o); }
    QString name(const char* object) const { return face(child(object))->text(QAccessible::Name); }
};

// A caption's spoken name: without its access-letter marks "(&X)" and the
// blanks before them, "&&" read as "&", no leading symbol. Checked against
// the rule written as a regular expression.
TEST(SpokenName, CaptionsLoseTheirDecorationOnly)
{
    const auto byRule = [](const QString& caption) {
        QString name = caption;
        // The mark needs exactly one character between "(&" and ")", and that one may not be ")".
        // So "(&)" and "(&))" are no marks and lose only their "&", giving "()" and "())", while
        // in "((&A))" the inner part goes and "()" stays.
        name.remove(QRegularExpression(QStringLiteral("\\s*\\(&[^)]\\)")));
        // "&&" is parked as \x01 while the single "&" are removed, or both halves of it would go
        // too: "Rock && Roll" becomes "Rock \x01 Roll", and only then "Rock & Roll".
        name.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
        name.remove(u'&');
        name.replace(u'\x01', u'&');
        qsizetype start = 0;
        // Symbols, blanks and punctuation are skipped at the front only: "◆再生" starts at index 1,
        // while the brackets at the end of "no mark ()" stay. A name that is already empty, as
        // from "(&X)", stays empty.
        while (start < name.size() && (name[start].isSymbol() || name[start].isSpace() || name[start].isPunct()))
            ++start;
        return name.mid(start).trimmed();
    };
    const struct {
        const char* caption;
        const char* spoken;
    } cases[] = {
        {"◆再生 (&P)", "再生"},
        {"□全て未再生 (&A)", "全て未再生"},
        {"ファイル(&F)", "ファイル"},
        {"Rock && Roll (&R)", "Rock & Roll"},
        {"two \t (&A) marks  (&B) here", "two marks here"},
        {"(&X)", ""},
        {"no mark (&)", "no mark ()"},
        {"unclosed (&A", "unclosed (A"},
        {"wide (&再)", "wide"},
        {"pair (&\xF0\x9F\x8E\xB5)", "pair"},
        {"double ((&A))", "double ()"},
        {"close first (&))", "close first ())"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const QString caption = QString::fromUtf8(c.caption);
        // The literal catches a mistake that spokenName() and the rule above might share; the rule
        // catches a wrong literal in a new case.
        EXPECT_EQ(spokenName(caption), QString::fromUtf8(c.spoken)) << c.caption;
        EXPECT_EQ(spokenName(caption), byRule(caption)) << c.caption;
    }
}

TEST_F(Accessibility, EveryControlIsNamedByWhatItDoes)
{
    struct Control {
        const char* object;
        QAccessible::Role role;
        const char* name;
        // nullptr where the exact words are not fixed here: the description must then only not be
        // empty.
        const char* description;
    };
    const Control controls[] = {
        {"Button1", QAccessible::Button, "再生", "選択中の曲を再生します"},
        {"Button2", QAccessible::Button, "停止", "再生中の曲を停止します"},
        {"Button3", QAccessible::Button, "前の曲", "一つ前の曲を再生します"},
        {"Button4", QAccessible::Button, "次の曲", "一つ後の曲を再生します"},
        {"Button5", QAccessible::Button, "一時停止", "再生中の曲を一時停止します"},
        {"CheckBox2", QAccessible::CheckBox, "ランダム", "リストの曲順をランダムに再生します"},
        {"ScrollBar1", QAccessible::ScrollBar, "再生位置", nullptr},
        {"Button6", QAccessible::Button, "上へ", "リスト内の選択中の曲を一つ上に移動します"},
        {"Button7", QAccessible::Button, "下へ", "リスト内の選択中の曲を一つ下に移動します"},
        {"Button8", QAccessible::Button, "消去", "リスト内の選択中の曲をリストから消去します"},
        {"Button9", QAccessible::Button, "クリア", "リストをクリアします"},
        {"Button10", QAccessible::Button, "全て未再生", "リストの全てのチェックを外します"},
        {"CheckListBox1", QAccessible::List, "再生リスト", nullptr},
        {"Button11", QAccessible::Button, "保存", "現在の歌詞を上書き保存します"},
        {"CheckBox1", QAccessible::CheckBox, "ロック", "次の曲が再生されても歌詞を読み込まないようにします"},
        {"Memo1", QAccessible::EditableText, "歌詞", nullptr},
    };
    for (const Control& c : controls) {
        QAccessibleInterface* control = face(child(c.object));
        // Stops the test, since the lines below use the pointer.
        ASSERT_NE(control, nullptr) << c.object;
        EXPECT_EQ(control->role(), c.role) << c.object;
        EXPECT_EQ(control->text(QAccessible::Name), QString::fromUtf8(c.name)) << c.object;
        if (c.description)
            EXPECT_EQ(control->text(QAccessible::Description), QString::fromUtf8(c.description)) << c.object;
        else
            EXPECT_FALSE(control->text(QAccessible::Description).isEmpty()) << c.object;
    }
    // Everything the keyboard reaches has a name, and no name reads a symbol
    // or an access-letter mark.
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo() looks only at what lies between the widget and the window, so a child
        // hidden on its own is skipped. findChildren() goes down through all levels and also finds
        // widgets without an object name, which is why the message below gives the class as well.
        if (!w->isVisibleTo(window.get()) || w->focusPolicy() == Qt::NoFocus)
            continue;
        const QString read = face(w)->text(QAccessible::Name);
        EXPECT_FALSE(read.isEmpty()) << w->objectName().toStdString() << " " << w->metaObject()->className();
        // A control whose caption has a real "&&" would fail here, because spokenName() rightly
        // leaves one "&" of it.
        EXPECT_FALSE(read.contains(u'&') || read.contains(u'◆') || read.contains(u'▲') || read.contains(u'○'))
            << read.toStdString();
    }
}

TEST_F(Accessibility, MenusAndTheirItemsAreReadWithoutAccessLettersAndKeyNames)
{
    QAccessibleInterface* bar = face(window->menuBar());
    ASSERT_NE(bar, nullptr);
    QStringList titles;
    QStringList items;
    // The tree is walked as a screen reader walks it: the bar's children are the titles, a title's
    // only child is its menu, and the menu's children are the items.
    for (int i = 0; i < bar->childCount(); ++i) {
        QAccessibleInterface* title = bar->child(i);
        titles << title->text(QAccessible::Name);
        // The way back up has to lead to the same bar, not only the way down.
        EXPECT_EQ(title->parent()->object(), window->menuBar());
        ASSERT_EQ(title->childCount(), 1);
        QAccessibleInterface* menu = title->child(0);
        for (int j = 0; j < menu->childCount(); ++j) {
            QAccessibleInterface* item = menu->child(j);
            // A child with another role, such as a separator, gives no name but still takes up an
            // index, so indexOfChild() has to count it as child(j) does.
            if (item->role() == QAccessible::MenuItem) {
                items << item->text(QAccessible::Name);
                EXPECT_EQ(menu->indexOfChild(item), j);
            }
        }
    }
    EXPECT_EQ(titles, QStringList({"ファイル", "演奏", "リスト", "歌詞"}));
    // Names and order are compared whole over all the menus, so an item that is added, moved or
    // renamed has to be changed here too.
    EXPECT_EQ(items, QStringList({"ファイルを追加", "フォルダで追加", "リストを開く", "リストを保存", "終了", "再生", "停止",
                                  "前の曲", "次の曲", "一時停止", "ランダム", "上へ", "下へ", "消去", "クリア",
                                  "全て未再生", "存在しないｱｲﾃﾑ削除", "保存", "ロック"}));
    QAccessibleInterface* addFile = face(child<QAction>("O1"));
    EXPECT_EQ(addFile->text(QAccessible::Description), QStringLiteral("選択したファイルをリストに追加します"));
    // The key has a text of its own, which is how the names above can do without it.
    EXPECT_EQ(addFile->text(QAccessible::Accelerator), QStringLiteral("Ctrl+O"));
    ASSERT_NE(addFile->actionInterface(), nullptr);
    EXPECT_EQ(addFile->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
}

TEST_F(Accessibility, TheSeekBarGivesThePlaceAsAValueAndTheLabelsReadWhatTheyShow)
{
    // Set before the play, so that the track is opened with this length: 60000 ms, read below as
    // 01:00 and as the bar's maximum.
    media.defaultLength = 60000;
    player().playlist().append({{"/m/a.wav", false}});
    player().setPlayIndex(0);
    // Starting the entry marks it as played although it was appended unmarked, hence 1/1 for
    // Label5 below.
    player().playEntry();
    media.advance(12000);
    // Called by hand once the device stands at 12000 ms, so that the bar and the labels can be
    // checked without waiting for a timer.
    player().tick();

    QAccessibleValueInterface* place = face(child("ScrollBar1"))->valueInterface();
    ASSERT_NE(place, nullptr);
    // The value is in milliseconds, not a share of the length: 12000 of 60000, the same place that
    // Label2 reads as 00:12.
    EXPECT_EQ(place->currentValue().toInt(), 12000);
    EXPECT_EQ(place->maximumValue().toInt(), 60000);

    // The time labels are read as their times, without the designed words and dots.
    const std::pair<const char*, QString> labels[] = {
        {"Label1", QStringLiteral("曲の長さ 01:00")},
        {"Label2", QStringLiteral("経過時間 00:12")},
        {"Label3", QStringLiteral("曲名 ") + child<QLabel>("Label3")->text().trimmed()},
        {"Label5", QStringLiteral("再生済みの曲数/全曲数 1/1")},
    };
    for (const auto& [object, read] : labels) {
        QAccessibleInterface* label = face(child(object));
        EXPECT_EQ(label->role(), QAccessible::StaticText) << object;
        EXPECT_EQ(label->text(QAccessible::Name), read) << object;
    }
    // The expected name of Label3 was made from the label's own text, so an empty label would have
    // agreed with itself above.
    EXPECT_FALSE(child<QLabel>("Label3")->text().trimmed().isEmpty());
}

// Each line is a check item; its Toggle flips the mark as a click on its
// check box does: the counter follows, and the selection stays where it was.
TEST_F(Accessibility, TheListsLinesAreCheckItemsWhoseToggleActsAsAClickOnTheBox)
{
    player().playlist().append({{"/m/a.wav", false}, {"/m/b.wav", true}});
    // Lets the list take in the appended entries before its children are counted.
    QCoreApplication::processEvents();
    QAccessibleInterface* view = face(list());
    ASSERT_EQ(view->childCount(), 2);
    QAccessibleInterface* first = view->child(0);
    QAccessibleInterface* second = view->child(1);
    EXPECT_EQ(first->role(), QAccessible::ListItem);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("/m/a.wav"));
    // Finding a line again by its interface has to give the index it was fetched with.
    EXPECT_EQ(view->indexOfChild(second), 1);
    EXPECT_TRUE(first->state().checkable) << "an unmarked line is read as not checked";
    EXPECT_FALSE(first->state().checked);
    EXPECT_TRUE(second->state().checkable);
    EXPECT_TRUE(second->state().checked);

    QAccessibleActionInterface* action = first->actionInterface();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
    action->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(player().playlist().played(0));
    // Read through the interface fetched before the toggle: it has to give the line's present
    // state, not the one at the time it was fetched.
    EXPECT_TRUE(first->state().checked);
    // One of the two lines was marked at the start, so marking the first gives 2/2; the toggle of
    // the second below takes its mark away and gives 1/2.
    EXPECT_EQ(child<QLabel>("Label5")->text(), QStringLiteral(" 2/2"));
    // -1 is no selection, as before the toggle.
    EXPECT_EQ(player().playlist().selection(), -1);
    second->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(player().playlist().played(1));
    EXPECT_EQ(child<QLabel>("Label5")->text(), QStringLiteral(" 1/2"));
}

// Selecting a line through the list's table selects it as a click does:
// it becomes the player's selection and the line with the focus frame.
TEST_F(Accessibility, TheListSelectsALineAsAClickDoes)
{
    player().playlist().append({{"/m/a.wav", false}, {"/m/b.wav", false}, {"/m/c.wav", false}});
    QCoreApplication::processEvents();
    QAccessibleInterface* view = face(list());
    QAccessibleTableInterface* table = view->tableInterface();
    ASSERT_NE(table, nullptr);
    // The last row goes first, because a selection that stayed at none or fell back to row 0 could
    // not pass the checks below.
    EXPECT_TRUE(table->selectRow(2));
    EXPECT_EQ(player().playlist().selection(), 2);
    EXPECT_EQ(list()->currentIndex().row(), 2);
    EXPECT_EQ(table->selectedRows(), QList<int>{2});
    EXPECT_TRUE(view->child(2)->state().selected);
    // The list holds one selected line: row 0 takes the place of row 2 and does not join it.
    EXPECT_TRUE(table->selectRow(0));
    EXPECT_EQ(player().playlist().selection(), 0);
    EXPECT_FALSE(view->child(2)->state().selected);
    EXPECT_FALSE(table->unselectRow(0)) << "as with the mouse, a line is unselected only by choosing another";
    EXPECT_EQ(player().playlist().selection(), 0);
}

// One object says it has the focus: the focused control, or in the list
// the line with the focus frame; a line that is merely current does not.
TEST_F(Accessibility, OnlyTheLineWithTheFocusFrameOfAFocusedListSaysItHasTheFocus)
{
    player().playlist().append({{"/m/a.wav", false}, {"/m/b.wav", false}});
    QCoreApplication::processEvents();
    list()->setCurrentIndex(list()->model()->index(1, 0));
    // Done after the line was made current, so that the list has a current line but certainly not
    // the focus.
    child<QPushButton>("Button1")->setFocus();
    QAccessibleInterface* view = face(list());
    EXPECT_FALSE(view->child(1)->state().focused) << "the list does not have the focus";
    EXPECT_FALSE(view->state().focused);
    EXPECT_EQ(view->focusChild(), nullptr);

    // Takes effect at once because SetUp() waited until the window was active; in an inactive
    // window no widget has the focus.
    list()->setFocus();
    EXPECT_TRUE(view->child(1)->state().focused);
    EXPECT_FALSE(view->child(0)->state().focused);
    EXPECT_FALSE(view->state().focused) << "the line has the focus, not the list around it";
    // Compared as pointers: both calls have to hand out the same interface for a line, not a new
    // one each time.
    EXPECT_EQ(view->focusChild(), view->child(1));
}

// A value set on the seek bar seeks, as a drag of the bar does.
TEST_F(Accessibility, AValueSetOnTheSeekBarSeeks)
{
    media.defaultLength = 60000;
    player().playlist().append({{"/m/a.wav", false}});
    player().setPlayIndex(0);
    player().playEntry();
    QAccessibleValueInterface* place = face(child("ScrollBar1"))->valueInterface();
    ASSERT_NE(place, nullptr);
    // The seek has to reach the device within this call: its position is read next, with no tick
    // between.
    place->setCurrentValue(30000);
    EXPECT_EQ(media.position(), 30000);
    // The bar follows the device's place on a tick, so a value that had moved only the bar would
    // be lost here.
    player().tick();
    EXPECT_EQ(place->currentValue().toInt(), 30000) << "the bar stays where it was put";
}

} // namespace
} // namespace pelmo::testing
