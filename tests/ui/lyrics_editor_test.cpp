// The lyrics editor: what it shows is written back exactly as it stands.

#include "window_fixture.h"

#include "storage/file_io.h"

#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QTabWidget>
#include <QPushButton>

#include <algorithm>

namespace pelmo::testing {
namespace {

class LyricsEditor : public WindowFixture {
protected:
    // Plays song.mp3 with `bytes` beside it as song.txt, saves, and gives the file back.
    std::string savedUnedited(const std::string& bytes)
    {
        const std::string song = dir.write("song.mp3", "x");
        const std::string lyrics = dir.write("song.txt", bytes);
        Player& player = this->player();
        player.playlist().add(song);
        player.setPlayIndex(player.playlist().count() - 1);
        player.playEntry();
        QTest::mouseClick(child<QPushButton>("Button11"), Qt::LeftButton);
        return readFile(lyrics);
    }
};

TEST_F(LyricsEditor, TextTheUserDidNotEditIsSavedByteForByte)
{
    const std::pair<const char*, std::string> cases[] = {
        {"no-break space", "a\xC2\xA0" "b\r\nc"},
        {"line separator", "a\xE2\x80\xA8" "b\r\nc"},
        {"byte-order mark", "\xEF\xBB\xBF" "歌\r\nc"},
        {"Shift-JIS with an invalid byte", "\x8F\x74\xFF\r\n\x93\xF1"},
        {"NUL bytes and the text after them", std::string("a\r\n\0b\0\r\nc", 9)},
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(savedUnedited(bytes), bytes) << name;
}

// Typing into the editor, then the save button: the file reads back as the
// editor shows its text, or the save says why it cannot and writes nothing.
struct Typing {
    const char* name;
    std::string file;
    QString typed;  // at the end of the text
    std::string saved;  // empty: refused
};

TEST_F(LyricsEditor, ASaveReadsBackAsShownOrIsRefusedWithABox)
{
    const Typing cases[] = {
        {"kept byte, then é", "\x8F\x74\xFF", QStringLiteral("é"), ""},
        {"kept byte, then a no-break space", "\x8F\x74\xFF", QStringLiteral("\u00A0"), ""},
        {"kept byte, then an emoji", "\x8F\x74\xFF", QStringLiteral("🎵"), ""},
        {"kept lead byte, then m", "\x8F\x74\x82", QStringLiteral("m"), ""},
        {"kept byte, then a kanji", "\x8F\x74\xFF", QStringLiteral("行"), "\x8F\x74\xFF\x8D\x73"},
        {"Shift-JIS, then é", "\x8F\x74", QStringLiteral("é"), "春é"},
        {"Shift-JIS, then a wave dash", "\x8F\x74", QStringLiteral("〜"), "春〜"},
        {"UTF-8, then a NUL and more", "a", QString(QChar(0)) + u'b', std::string("a\0b", 3)},
    };
    auto* editor = child<QPlainTextEdit>("Memo1");
    // The editor's text as it stands (the plain-text form would turn a
    // no-break space into a space).
    const auto shown = [editor] {
        return editor->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n');
    };
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    for (const Typing& c : cases) {
        const std::string lyrics = dir.file("song.txt");
        player().setLyricsLock(false);
        savedUnedited(c.file);
        const QString shownBefore = shown();
        editor->setFocus();
        editor->moveCursor(QTextCursor::End);
        // Typed as a key that brings the character, as a keyboard layout
        // does; what no key brings (an emoji, a NUL) comes as a paste.
        if (c.typed.size() == 1 && !c.typed.front().isNull()) {
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, c.typed, Qt::NoModifier);
        } else {
            QApplication::clipboard()->setText(c.typed);
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        }
        ASSERT_EQ(shown(), shownBefore + c.typed) << c.name;
        QTest::mouseClick(child<QPushButton>("Button11"), Qt::LeftButton);
        const QString box = nextErrorBox(c.saved.empty() ? 5000 : 300);
        if (c.saved.empty()) {
            EXPECT_EQ(box, QString::fromStdString("ファイル " + lyrics +
                                                  " に歌詞を保存できません (表示どおりに書ける文字コードがありません)"))
                << c.name;
            EXPECT_EQ(readFile(lyrics), c.file) << c.name << ": nothing written";
        } else {
            EXPECT_EQ(box, QString()) << c.name;
            EXPECT_EQ(readFile(lyrics), c.saved) << c.name;
            // Read back through the player: the editor shows the same text.
            player().setLyricsLock(false);
            player().playEntry();
            EXPECT_EQ(shown(), shownBefore + c.typed) << c.name << ": read back";
        }
        EXPECT_EQ(shown(), shownBefore + c.typed) << c.name << ": the editor keeps the text";
    }
}

TEST_F(LyricsEditor, PastingAnEmptyClipboardDoesNothing)
{
    savedUnedited("歌\r\n");
    auto* editor = child<QPlainTextEdit>("Memo1");
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    editor->setFocus();
    QApplication::clipboard()->clear();
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("歌\n"));
    QApplication::clipboard()->setMimeData(new QMimeData);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("歌\n"));

    QApplication::clipboard()->setText(QStringLiteral("詞"));
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("歌\n詞")) << "text still pastes";
    EXPECT_TRUE(player().lyricsLock()) << "and locks, as typing does";
}

// Counts the presses of one key that reach a widget.
class PressCounter : public QObject {
public:
    PressCounter(QWidget* editor, QKeyCombination key) : key_(key)
    {
        editor->installEventFilter(this);
        if (auto* area = qobject_cast<QAbstractScrollArea*>(editor))
            area->viewport()->installEventFilter(this);
    }
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->keyCombination() == key_)
            ++presses;
        return false;
    }

private:
    QKeyCombination key_;
};

TEST_F(LyricsEditor, EveryMenuShortcutRunsItsItemAndNeverEditsTheLyrics)
{
    // Delete, Ctrl+Delete and Shift+Delete edit a text; Ctrl+Up and Ctrl+Down
    // move its cursor. With the editor focused they are the menu's alone.
    const std::string song = dir.write("song.mp3", "x");
    dir.write("song.txt", "one two three\r\n");
    const std::string other = dir.write("other.mp3", "x");
    dir.write("other.txt", "one two three\r\n");
    auto* editor = child<QPlainTextEdit>("Memo1");
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);

    // Every box and dialog a command opens is answered No or Cancel.
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()); modal && modal->isVisible())
            modal->reject();
    });
    answer.start();

    QList<QAction*> items;
    for (const QMenu* menu : window->menuBar()->findChildren<QMenu*>())
        for (QAction* item : menu->actions())
            if (!item->shortcut().isEmpty())
                items.append(item);
    // Quitting closes the window: last.
    std::stable_partition(items.begin(), items.end(), [](QAction* a) { return a->objectName() != "Q1"; });
    ASSERT_EQ(items.size(), 16);
    for (QAction* item : items) {
        const std::string name = item->objectName().toStdString() + " " + item->shortcut().toString().toStdString();
        Player& player = this->player();
        player.setLyricsLock(false);
        player.playlist().replace(std::vector<Entry>{{song, false}, {other, false}});
        player.setPlayIndex(0);
        player.playEntry();
        ASSERT_TRUE(editor->isEnabled()) << name;
        // The window is active again after a dialog of the last command
        // (a closed dialog stays the active window on a platform without a
        // window manager until the window asks).
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }, 10000)) << name;
        editor->setFocus();
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(4);
        cursor.setPosition(7, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        ASSERT_EQ(editor->textCursor().selectedText(), QStringLiteral("two")) << name;

        const QKeyCombination key = item->shortcut()[0];
        PressCounter reached(editor, key);
        QSignalSpy ran(item, &QAction::triggered);
        QTest::keyClick(editor, key.key(), key.keyboardModifiers());
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000)) << name;
        EXPECT_EQ(ran.count(), 1) << name << ": the item runs";
        EXPECT_EQ(reached.presses, 0) << name << ": the editor must not get the key";
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("one two three\n")) << name;
        EXPECT_FALSE(player.lyricsLock()) << name << ": nothing was edited";
    }
}

} // namespace
} // namespace pelmo::testing
