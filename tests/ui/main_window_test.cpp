#include "window_fixture.h"

#include "ui/byte_file_dialog.h"
#include "ui/bytes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace pelmo::testing {
namespace {

class Window : public WindowFixture {
protected:
    QString text(const char* label) const { return child<QLabel>(label)->text(); }
    // Goes past the window's commands, so the list shows the entries but the counter label keeps
    // its old text until a command refreshes it. That is why a test with one entry can still read
    // 0/0.
    void fillList(std::vector<Entry> entries) { player().playlist().append(std::move(entries)); }
    // The point is in the viewport's coordinates, so clicks at it must be sent to
    // list()->viewport(), not to the list itself.
    QPoint rowCenter(int row) const { return list()->visualRect(list()->model()->index(row, 0)).center(); }
};

TEST_F(Window, StartsWithCaptionLabelsAndCounter)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("PelmoPlayer Ver.1.01"));
    EXPECT_EQ(text("Label1"), QStringLiteral(" TotalTime..."));
    EXPECT_EQ(text("Label2"), QStringLiteral(" Time............."));
    EXPECT_EQ(text("Label3"), QString());
    EXPECT_EQ(text("Label5"), QStringLiteral(" 0/0"));
    // The editor is off while nothing has been played; tests that type into it without playing
    // must enable it themselves.
    EXPECT_FALSE(child<QPlainTextEdit>("Memo1")->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), child("Button1"));
}

TEST_F(Window, DoubleClickPlaysTheLine)
{
    fillList({{"/m/one.wav", false}, {"/m/two.mp3", false}});
    QCoreApplication::processEvents();
    // A plain click comes ahead of the double click, as from a real mouse, and must not open
    // anything by itself: the media is expected to have opened one file, once.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowCenter(1));
    doubleClick(list()->viewport(), rowCenter(1));
    EXPECT_EQ(media.opened, std::vector<std::string>{"/m/two.mp3"});
    EXPECT_EQ(window->windowTitle(), QStringLiteral("PelmoPlayer ... /m/two.mp3"));
    // The label drops folder and extension: /m/two.mp3 gives " two". Playing also marks the entry,
    // so the counter below reads one marked of two.
    EXPECT_EQ(text("Label3"), QStringLiteral(" two"));
    EXPECT_EQ(text("Label5"), QStringLiteral(" 1/2"));
    EXPECT_EQ(list()->currentIndex().row(), 1);
}

TEST_F(Window, DoubleClickOnAnEmptyListReportsTheIndex)
{
    // With no rows there is nothing under the pointer and no current row. The index -1 goes as far
    // as the range check, which puts it in the message and leaves the play index as it was.
    doubleClick(list()->viewport(), QPoint(20, 20));
    EXPECT_EQ(nextErrorBox(), QStringLiteral("リストのインデックスが範囲を超えています (-1)"));
    EXPECT_EQ(player().playIndex(), -1);
}

TEST_F(Window, TheNextTrackStartsWhenTheMediaEndsNotAtTheNextTick)
{
    fillList({{"/m/one.wav", false}, {"/m/two.wav", false}});
    // The track ends at 900 + 300 = 1200 ms. The one explicit tick comes at 900, before the end,
    // so the second file can open only through the media's own end notice, handled in
    // processEvents.
    media.defaultLength = 1200;
    player().setPlayIndex(0);
    player().playEntry();
    media.advance(900);
    player().tick();
    media.advance(300);
    QCoreApplication::processEvents();
    EXPECT_EQ(media.opened, (std::vector<std::string>{"/m/one.wav", "/m/two.wav"}));
}

TEST_F(Window, StopResetsElapsedTime)
{
    fillList({{"/m/one.wav", false}});
    player().setPlayIndex(0);
    player().playEntry();
    // 61000 ms is one minute and one second, shown as 01:01.
    media.advance(61000);
    // The window's tick shows it (every 500 ms); half a minute ends a hung test.
    (void)QTest::qWaitFor([&] { return text("Label2") == QStringLiteral(" Time............. 01:01"); }, 30000);
    // The result of the wait is dropped on purpose: on a timeout this comparison prints the text
    // the label really had.
    EXPECT_EQ(text("Label2"), QStringLiteral(" Time............. 01:01"));
    // The bar counts in milliseconds, so after 61 seconds it must stand above 60000.
    EXPECT_GT(child<QScrollBar>("ScrollBar1")->value(), 60000);
    QTest::mouseClick(child("Button2"), Qt::LeftButton);
    EXPECT_EQ(text("Label2"), QStringLiteral(" Time............. 00:00"));
    EXPECT_EQ(child<QScrollBar>("ScrollBar1")->value(), 0);
}

TEST_F(Window, FailedOpenShowsTheErrorBox)
{
    fillList({{"/m/bad.mp3", false}});
    media.openFailures["/m/bad.mp3"] = "Could not determine type of stream";
    QString title, message;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A failed ASSERT returns from the callback alone. The title then stays empty, and the
        // wait after the click fails the test.
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        message = box->text();
        icon = box->icon();
        buttons = static_cast<int>(box->buttons().size());
    });
    // Button1 plays the current row, so one has to be set first.
    list()->setCurrentIndex(list()->model()->index(0, 0));
    QTest::mouseClick(child("Button1"), Qt::LeftButton);
    // The error box opens after the click has returned, unlike a question or a dialog. A title
    // that is no longer empty shows that the callback has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !title.isEmpty(); }, 10000));
    EXPECT_EQ(title, QStringLiteral("PelmoPlayer"));
    EXPECT_EQ(message, QStringLiteral("Could not determine type of stream."));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(text("Label5"), QStringLiteral(" 0/0")) << "the counter is not refreshed";
    // An entry is marked once its file has opened, so a failed one stays unmarked and a later run
    // can still pick it.
    EXPECT_FALSE(player().playlist().played(0));
}

TEST_F(Window, ClickAndSpaceOnACheckBoxUpdateTheCounter)
{
    fillList({{"/m/a.wav", false}, {"/m/b.wav", false}});
    const QRect row = list()->visualRect(list()->model()->index(0, 0));
    // The check box sits at the left end of the line.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 8, row.center().y()));
    EXPECT_TRUE(player().playlist().played(0));
    EXPECT_EQ(text("Label5"), QStringLiteral(" 1/2"));

    list()->setFocus();
    // Space acts on the current row of the focused list; without both steps it would miss row 1
    // and could undo the mark on row 0.
    list()->setCurrentIndex(list()->model()->index(1, 0));
    QTest::keyClick(list(), Qt::Key_Space);
    EXPECT_TRUE(player().playlist().played(1));
    EXPECT_EQ(text("Label5"), QStringLiteral(" 2/2"));
}

TEST_F(Window, ClearAsksWithJapaneseButtons)
{
    fillList({{"/m/a.wav", false}});
    QString question, caption;
    QStringList buttons;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        question = box->text();
        caption = box->windowTitle();
        for (QAbstractButton* b : box->buttons())
            buttons << b->text();
        EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("はい(&Y)"));
        EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("いいえ(&N)"));
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QTest::mouseClick(child("Button9"), Qt::LeftButton);
    waitForModals();
    EXPECT_EQ(question, QStringLiteral("リストをクリアしますか？"));
    EXPECT_EQ(caption, QStringLiteral("確認"));
    EXPECT_EQ(player().playlist().count(), 1) << "Esc answers No";

    onNextModal([&](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Return); });
    QTest::mouseClick(child("Button9"), Qt::LeftButton);
    waitForModals();
    EXPECT_EQ(player().playlist().count(), 0) << "Enter answers Yes";
    EXPECT_EQ(text("Label5"), QStringLiteral(" 0/0"));
}

// A list from outside the window (a file manager, a second start) asks the
// same question, with No as the default: a stray Return keeps the marks.
TEST_F(Window, AListFromOutsideAsksWithNoAsTheDefault)
{
    fillList({{"/m/a.wav", true}});
    const std::string other = dir.write("other.pml", "[F]/x/1.mp3\r\n");
    QString byDefault;
    onNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_NE(box, nullptr);
        byDefault = box->defaultButton()->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    session->openPaths({other});
    waitForModals();
    for (int i = 0; i < 100 && byDefault.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(byDefault, QStringLiteral("いいえ(&N)"));
    ASSERT_EQ(player().playlist().count(), 1) << "Return kept the list";
    EXPECT_EQ(player().playlist().path(0), "/m/a.wav");
    EXPECT_TRUE(player().playlist().played(0));
}

TEST_F(Window, MenuShortcutsReachTheirHandlers)
{
    fillList({{"/m/a.wav", false}, {"/m/b.wav", false}});
    // Row 1 is the start of a chain in which each key builds on the state left by the one before:
    // b.wav moves up, plays, pauses, stops, loses its mark and is deleted. Reordering the keys
    // changes what the later checks mean.
    list()->setCurrentIndex(list()->model()->index(1, 0));
    QTest::keyClick(window.get(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(player().playlist().path(0), "/m/b.wav");
    // Opens b.wav because the current row has moved up along with the entry; had it stayed at row
    // 1, a.wav would play.
    QTest::keyClick(window.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(media.opened, std::vector<std::string>{"/m/b.wav"});
    QTest::keyClick(window.get(), Qt::Key_F12);
    EXPECT_EQ(media.mode(), Mode::Paused);
    QTest::keyClick(window.get(), Qt::Key_F4);
    EXPECT_EQ(media.mode(), Mode::Stopped);
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(child<QCheckBox>("CheckBox2")->isChecked());
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_FALSE(child<QCheckBox>("CheckBox2")->isChecked());
    // Playing has marked b.wav, so there is a mark to take away: the counter goes from one of two
    // to none.
    QTest::keyClick(window.get(), Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(text("Label5"), QStringLiteral(" 0/2")) << "Shift+Del unmarks all";
    QTest::keyClick(window.get(), Qt::Key_Delete);
    EXPECT_EQ(player().playlist().count(), 1);
}

TEST_F(Window, DelWithTheEditorFocusedDeletesTheEntry)
{
    fillList({{"/m/a.wav", false}, {"/m/b.wav", false}});
    list()->setCurrentIndex(list()->model()->index(0, 0));
    auto* memo = child<QPlainTextEdit>("Memo1");
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    memo->setEnabled(true);
    memo->setPlainText(QStringLiteral("歌詞"));
    memo->setFocus();
    // With the cursor in front of the text, a Delete that reached the editor would take the first
    // character. At the end it would change nothing and the check would prove nothing.
    memo->moveCursor(QTextCursor::Start);
    QTest::keyClick(memo, Qt::Key_Delete);
    EXPECT_EQ(player().playlist().count(), 1);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("歌詞"));
}

TEST_F(Window, TypingIntoTheEditorLocks)
{
    auto* memo = child<QPlainTextEdit>("Memo1");
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    memo->setEnabled(true);
    memo->setFocus();
    QTest::keyClicks(memo, QStringLiteral("la"));
    // The check box and the player hold the lock separately, so both are read: typing has to set
    // the player's lock and the box has to show it.
    EXPECT_TRUE(child<QCheckBox>("CheckBox1")->isChecked());
    EXPECT_TRUE(player().lyricsLock());
}

// However the lyrics page is first reached (the window shown; before that,
// the player showing a song's lyrics or the lock, or its tab chosen), it has
// its controls in their place, showing what it was told, bound to the player.
TEST(LyricsPage, HasItsBoundControlsHoweverFirstReached)
{
    struct Way {
        const char* name;
        std::function<void(MainWindow&)> reach;
        QString text;
        bool enabled;
        bool locked;
    };
    const std::vector<Way> ways{
        {"shown", [](MainWindow&) {}, QString(), false, false},
        {"lyrics shown before",
         [](MainWindow& w) {
             w.showLyrics("歌詞の一行\n二行目");
             w.showLyricsEnabled(true);
         },
         QStringLiteral("歌詞の一行\n二行目"), true, false},
        {"lock shown before", [](MainWindow& w) { w.showLyricsLock(true); }, QString(), false, true},
        {"tab chosen before", [](MainWindow& w) { w.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1); },
         QString(), false, false},
    };
    for (const Way& way : ways) {
        TempDir dir;
        FakeMediaPlayer media;
        Session session(media, dir.path());
        MainWindow window(session);
        way.reach(window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << way.name;
        auto* page = window.findChild<QWidget*>("TabSheet2");
        auto* memo = window.findChild<QPlainTextEdit*>("Memo1");
        auto* lock = window.findChild<QCheckBox*>("CheckBox1");
        auto* save = window.findChild<QPushButton*>("Button11");
        ASSERT_TRUE(page && memo && lock && save) << way.name;
        EXPECT_TRUE(page->isAncestorOf(memo) && page->isAncestorOf(lock) && page->isAncestorOf(save)) << way.name;
        EXPECT_EQ(memo->toPlainText(), way.text) << way.name;
        EXPECT_EQ(window.lyricsText(), way.text.toStdString()) << way.name;
        EXPECT_EQ(memo->isEnabled(), way.enabled) << way.name;
        EXPECT_EQ(lock->isChecked(), way.locked) << way.name;
        // Bound: the box sets the player's lock, typing locks it too.
        lock->click();
        EXPECT_EQ(session.player().lyricsLock(), !way.locked) << way.name;
        if (!way.locked) {
            lock->click();
            window.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(1);
            memo->setEnabled(true);
            memo->setFocus();
            QTest::keyClicks(memo, QStringLiteral("a"));
            EXPECT_TRUE(session.player().lyricsLock()) << way.name;
        }
        window.hide();
    }
}

TEST_F(Window, AccessLettersFollowTheDesignOrder)
{
    fillList({{"/m/a.wav", false}});
    list()->setCurrentIndex(list()->model()->index(0, 0));
    // The focus starts on a button other than the one that plays, to show that the letter is
    // resolved over the whole window and not by what has the focus.
    child("Button5")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(media.opened.size(), 1U) << "Alt+P plays, also from the pause button";
    EXPECT_EQ(media.mode(), Mode::Playing);

    // The focused widget is asked for again before each key, since an access letter moves the
    // focus: this one leaves it on CheckBox2.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(child<QCheckBox>("CheckBox2")->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), child("CheckBox2"));

    // The letter alone does the same while a button has the focus.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R);
    EXPECT_FALSE(child<QCheckBox>("CheckBox2")->isChecked());

    // Alt+L only on the lyrics page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    // CheckBox1 sits on the page that is not in front, so its letter finds nothing and the lock
    // stays off.
    EXPECT_FALSE(child<QCheckBox>("CheckBox1")->isChecked());
    child<QTabWidget>("PageControl1")->setCurrentIndex(1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(child<QCheckBox>("CheckBox1")->isChecked());

    // Alt+E only on the playlist page.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    // The same letter on the hidden playlist page must not delete: the entry is still there until
    // page 0 is back in front.
    EXPECT_EQ(player().playlist().count(), 1);
    child<QTabWidget>("PageControl1")->setCurrentIndex(0);
    // Alt+E deletes the current entry, so a row is made current again after the page change.
    list()->setCurrentIndex(list()->model()->index(0, 0));
    child("Button1")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(player().playlist().count(), 0);
}

TEST_F(Window, DroppedPlaylistLoadsAndOtherFilesChangeNothing)
{
    fillList({{"/m/a.wav", true}});
    const std::string pml = dir.write("list.pml", "[T]/x/1.mp3\r\n[F]/x/2.mp3\r\n");
    const std::string mp3 = dir.write("song.mp3", "x");
    // A file manager offers copy, move and link, with move proposed: the
    // player only reads the file, so it answers copy, and a file it would
    // ignore is not taken at all (a source told "move" deletes its file).
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    auto drop = [&](const std::string& path, bool taken) {
        SCOPED_TRACE(path);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(window.get(), &enter);
        EXPECT_EQ(enter.isAccepted(), taken);
        if (taken)
            EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        QDropEvent dropEvent(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        dropEvent.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(window.get(), &dropEvent);
        EXPECT_EQ(dropEvent.isAccepted(), taken);
        if (taken)
            EXPECT_EQ(dropEvent.dropAction(), Qt::CopyAction);
    };
    drop(mp3, false);
    drop(dir.write("notes.txt", "x"), false);
    EXPECT_EQ(player().playlist().count(), 1);
    EXPECT_EQ(player().playlist().path(0), "/m/a.wav");
    drop(pml, true);
    EXPECT_EQ(player().playlist().count(), 2);
    EXPECT_EQ(player().playlist().path(1), "/x/2.mp3");
    EXPECT_EQ(text("Label5"), QStringLiteral(" 1/2"));
    EXPECT_EQ(list()->model()->rowCount(), 2);
}

TEST_F(Window, TheListDialogsShowTheirFilterTextsAlone)
{
    for (const auto& [key, expected] :
         {std::pair{Qt::Key_L, QStringList{QStringLiteral("PelmoListファイル, m3uファイル")}},
          std::pair{Qt::Key_S, QStringList{QStringLiteral("PelmoList形式"), QStringLiteral("m3u形式")}}}) {
        QStringList shown;
        onNextModal([&](QWidget* modal) {
            if (auto* types = modal->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
                for (int i = 0; i < types->count(); ++i)
                    shown << types->itemText(i);
            modal->close();
        });
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), key, Qt::ControlModifier);
        waitForModals();
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(Window, FileAndFolderShortcutsOpenTheirDialogs)
{
    QString title;
    onNextModal([&](QWidget* modal) { title = modal->windowTitle(); });
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    waitForModals();
    EXPECT_EQ(title, QStringLiteral("ファイルを追加"));

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    onNextModal([&](QWidget* modal) { title = modal->windowTitle(); });
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    waitForModals();
    EXPECT_EQ(title, QStringLiteral("フォルダを選択"));
    EXPECT_EQ(player().playlist().count(), 0);
}

TEST_F(Window, FolderDialogOpensAtTheLastFolderAndAddsTheChosenOne)
{
    std::filesystem::create_directory(dir.file("music"));
    dir.write("music/a.mp3", "x");
    dir.write("music/b.txt", "x");
    player().setLastFolder(dir.file("music"));
    QString offered;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<ByteFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        offered = QString::fromStdString(dialog->selectedPath());
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
    waitForModals();
    EXPECT_EQ(offered, QString::fromStdString(dir.file("music")));
    ASSERT_EQ(player().playlist().count(), 1);
    EXPECT_EQ(player().playlist().path(0), dir.file("music") + "/a.mp3");
    EXPECT_EQ(text("Label5"), QStringLiteral(" 0/1"));
    EXPECT_EQ(list()->currentIndex().row(), 0);
}

// Names in Shift-JIS and Latin-1 are listed as the playlist shows them and
// chosen with their exact bytes, files and folders alike.
TEST_F(Window, AddDialogsListAndGiveNamesThatAreNotUtf8)
{
    namespace fs = std::filesystem;
    const std::string sjisFolder = "\x83\x74\x83\x48\x83\x8b\x83\x5f";   // "フォルダ" in Shift-JIS
    const std::string latinFolder = "d\xe9j\xe0";                         // "déjà" in Latin-1
    const std::string sjisFile = "\x89\xcc.mp3";                          // "歌.mp3" in Shift-JIS
    const std::string latinFile = "caf\xe9.mp3";                           // "café.mp3" in Latin-1
    fs::create_directory(dir.file("music"));
    fs::create_directory(dir.file("music/" + sjisFolder));
    fs::create_directory(dir.file("music/" + latinFolder));
    dir.write("music/" + sjisFile, "x");
    dir.write("music/" + latinFile, "x");
    dir.write("music/" + sjisFolder + "/a.mp3", "x");
    dir.write("music/" + latinFolder + "/b.wav", "x");

    const auto shownNames = [](ByteFileDialog* dialog) {
        QStringList names;
        auto* entries = dialog->findChild<QListWidget*>("entries");
        for (int row = 0; row < entries->count(); ++row)
            names << entries->item(row)->text();
        return names;
    };
    const auto choose = [](ByteFileDialog* dialog, const QString& name) {
        auto* entries = dialog->findChild<QListWidget*>("entries");
        const auto found = entries->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        entries->setCurrentItem(found.front());
        QMetaObject::invokeMethod(dialog, "accept");
    };

    for (const std::string& file : {sjisFile, latinFile}) {
        QStringList listed;
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<ByteFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->setFolder(dir.file("music"));
            listed = shownNames(dialog);
            choose(dialog, shownText(file));
        });
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        waitForModals();
        EXPECT_EQ(listed, (QStringList{shownText(latinFolder), shownText(sjisFolder), shownText(latinFile),
                                       shownText(sjisFile)}))
            << "folders first, then the files of the filter";
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ASSERT_EQ(player().playlist().count(), 2);
    EXPECT_EQ(player().playlist().path(0), dir.file("music/" + sjisFile));
    EXPECT_EQ(player().playlist().path(1), dir.file("music/" + latinFile));
    EXPECT_EQ(list()->model()->data(list()->model()->index(0, 0)).toString(), shownText(dir.file("music/" + sjisFile)));

    for (const std::string& folder : {sjisFolder, latinFolder}) {
        player().setLastFolder(dir.file("music/" + folder));
        QString selected;
        onNextModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<ByteFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(shownNames(dialog), (QStringList{shownText(latinFolder), shownText(sjisFolder)}))
                << "only folders";
            selected = dialog->findChild<QListWidget*>("entries")->currentItem()->text();
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::keyClick(window.get(), Qt::Key_F, Qt::ControlModifier);
        waitForModals();
        EXPECT_EQ(selected, shownText(folder)) << "the last folder is selected";
        EXPECT_EQ(player().lastFolder(), dir.file("music/" + folder));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    ASSERT_EQ(player().playlist().count(), 4);
    EXPECT_EQ(player().playlist().path(2), dir.file("music/" + sjisFolder + "/a.mp3"));
    EXPECT_EQ(player().playlist().path(3), dir.file("music/" + latinFolder + "/b.wav"));

    // Into a folder of such a name and back up, with the keyboard.
    std::string inside;
    std::string back;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<ByteFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setFolder(dir.file("music"));
        auto* entries = dialog->findChild<QListWidget*>("entries");
        entries->setFocus();
        entries->setCurrentItem(entries->findItems(shownText(sjisFolder), Qt::MatchExactly).value(0));
        QTest::keyClick(entries, Qt::Key_Return);
        inside = dialog->folder();
        QTest::keyClick(entries, Qt::Key_Backspace);
        back = dialog->folder();
    });
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    waitForModals();
    EXPECT_EQ(inside, dir.file("music/" + sjisFolder));
    EXPECT_EQ(back, dir.file("music"));
}

TEST_F(Window, SaveDialogTakesTheSuffixOfTheChosenType)
{
    fillList({{"/m/a.wav", true}, {"/m/b.mp3", false}});
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // The user picks the m3u type from the list of types, then types a bare name.
        auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(types, nullptr);
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        // The type is shown, and named, by its text alone.
        ASSERT_EQ(dialog->selectedNameFilter(), QStringLiteral("m3u形式"));
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(dir.file("mylist")));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    waitForModals();
    EXPECT_FALSE(std::filesystem::exists(dir.file("mylist.pml")));
    EXPECT_EQ(readAll(dir.file("mylist.m3u")), "/m/a.wav\r\n/m/b.mp3\r\n");
}

TEST_F(Window, SaveDialogAddsItsSuffixAndRemembersTheName)
{
    fillList({{"/m/a.wav", true}, {"/m/b.mp3", false}});
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->nameFilters(), (QStringList{"PelmoList形式 (*.pml)", "m3u形式 (*.m3u)"}));
        EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("pml"));
        // Typed as a user would: a name without its suffix.
        dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(dir.file("mylist")));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    waitForModals();
    EXPECT_EQ(readAll(dir.file("mylist.pml")), "[T]/m/a.wav\r\n[F]/m/b.mp3\r\n");

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The next time it opens on the same folder, name and filter entry.
    QString folder, name, filter;
    onNextModal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* edit = dialog->findChild<QLineEdit*>("fileNameEdit");
        // The dialog fills its name field once it has read the folder.
        for (int i = 0; i < 200 && edit->text().isEmpty(); ++i)
            QTest::qWait(10);
        folder = dialog->directory().path();
        name = edit->text();
        filter = dialog->selectedNameFilter();
    });
    QTest::keyClick(window.get(), Qt::Key_S, Qt::ControlModifier);
    waitForModals();
    EXPECT_EQ(folder, QString::fromStdString(dir.path()));
    EXPECT_EQ(name, QStringLiteral("mylist.pml"));
    EXPECT_EQ(filter, QStringLiteral("PelmoList形式"));
}

TEST_F(Window, OneModelUpdateShowsManyEntries)
{
    std::vector<Entry> many;
    for (int i = 0; i < 100000; ++i)
        many.push_back(Entry{"/music/track" + std::to_string(i) + ".mp3", i % 3 == 0});
    // All entries go over in one append. The row count is checked straight after it with no event
    // processing between, so the model has to be up to date when the call returns.
    fillList(std::move(many));
    EXPECT_EQ(list()->model()->rowCount(), 100000);
    // Makes the view lay out its rows down to the last one, at index 99999, whose text is then
    // read.
    list()->scrollToBottom();
    EXPECT_EQ(list()->model()->data(list()->model()->index(99999, 0)).toString(),
              QStringLiteral("/music/track99999.mp3"));
}

} // namespace
} // namespace pelmo::testing
