// The lyrics editor: what it shows is written back exactly as it stands.

#include "window_fixture.h"

#include "storage/file_io.h"

#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QPushButton>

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

} // namespace
} // namespace pelmo::testing
