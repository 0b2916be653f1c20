// The lyrics editor: what it shows is written back exactly as it stands.

#include "window_fixture.h"

#include "storage/file_io.h"

#include <QAction>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QPlainTextEdit>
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
    };
    for (const auto& [name, bytes] : cases)
        EXPECT_EQ(savedUnedited(bytes), bytes) << name;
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
    for (QAction* item : window->menuBar()->findChildren<QAction*>())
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
        // The window is active again after a dialog of the last command.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << name;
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
        EXPECT_EQ(ran.count(), 1) << name << ": the item runs";
        EXPECT_EQ(reached.presses, 0) << name << ": the editor must not get the key";
        EXPECT_EQ(editor->toPlainText(), QStringLiteral("one two three\n")) << name;
        EXPECT_FALSE(player.lyricsLock()) << name << ": nothing was edited";
    }
}

} // namespace
} // namespace pelmo::testing
