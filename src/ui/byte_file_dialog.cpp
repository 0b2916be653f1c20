/*
 * Lets the user pick one file or folder while keeping the exact bytes of its name. Each list item
 * carries a readable text for display, and the raw name and a folder flag as item data.
 * setFolder() is the one place that changes folder_, and refresh() then rebuilds the list from it,
 * so navigation, start folder and reselection all pass through both. selectedPath() turns the list
 * and the name field into a path, and accept() either moves into that path, refuses it with a beep
 * or stores it in chosen_. Nothing is listed until a folder has been set.
 */
#include "ui/byte_file_dialog.h"

#include "base/paths.h"
#include "storage/folder_listing.h"
#include "ui/bytes.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QKeyEvent>
#include <QStyle>

#include <algorithm>
#include <sys/stat.h>

namespace pelmo {

namespace {

// The raw name is stored as a QByteArray, because the item's text may be decoded or escaped and
// can't be turned back into the name.
constexpr int kNameRole = Qt::UserRole;
constexpr int kFolderRole = Qt::UserRole + 1;

std::string nameBytes(const QListWidgetItem* item)
{
    const QByteArray name = item->data(kNameRole).toByteArray();
    return std::string(name.constData(), static_cast<std::size_t>(name.size()));
}

// Folds ASCII letters only; other bytes must match exactly. "Song.MP3" passes for ".mp3": its last
// four bytes are compared, and 'M' (77) becomes 'm' (109).
bool endsWithNoCase(std::string_view name, std::string_view ending)
{
    // Must come first: with a longer ending, the iterator below would start before the name's
    // first byte.
    if (name.size() < ending.size())
        return false;
    return std::equal(ending.begin(), ending.end(), name.end() - static_cast<std::ptrdiff_t>(ending.size()),
                      [](char a, char b) {
                          const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
                          return lower(a) == lower(b);
                      });
}

} // namespace

ByteFileDialog::ByteFileDialog(QWidget* parent, const QString& title, Mode mode) : QDialog(parent), mode_(mode)
{
    setWindowTitle(title);
    setSizeGripEnabled(true);
    resize(520, 380);

    folderLabel_ = new QLabel(this);
    folderLabel_->setObjectName(QStringLiteral("folder"));
    // Plain text, so that a folder whose name looks like markup is shown literally.
    folderLabel_->setTextFormat(Qt::PlainText);
    auto* upButton = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogToParent), QStringLiteral("上へ(&U)"), this);
    upButton->setObjectName(QStringLiteral("upButton"));
    // An auto-default button becomes the dialog's default while it has the focus; this keeps
    // Return with the accept button.
    upButton->setAutoDefault(false);
    entries_ = new QListWidget(this);
    entries_->setObjectName(QStringLiteral("entries"));
    nameEdit_ = new QLineEdit(this);
    nameEdit_->setObjectName(QStringLiteral("fileNameEdit"));
    filterBox_ = new QComboBox(this);
    filterBox_->setObjectName(QStringLiteral("fileTypeCombo"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(mode == Mode::Folder ? QStringLiteral("選択") : QStringLiteral("開く"),
                       QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("キャンセル"), QDialogButtonBox::RejectRole);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("場所:"), this), 0, 0);
    grid->addWidget(folderLabel_, 0, 1);
    grid->addWidget(upButton, 0, 2);
    grid->addWidget(entries_, 1, 0, 1, 3);
    grid->addWidget(new QLabel(mode == Mode::Folder ? QStringLiteral("フォルダ名:") : QStringLiteral("ファイル名:"), this),
                    2, 0);
    grid->addWidget(nameEdit_, 2, 1, 1, 2);
    auto* filterLabel = new QLabel(QStringLiteral("ファイルの種類:"), this);
    grid->addWidget(filterLabel, 3, 0);
    grid->addWidget(filterBox_, 3, 1, 1, 2);
    grid->addWidget(buttons, 4, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // Folder mode lists no files, so the filter row has nothing to act on.
    filterLabel->setVisible(mode == Mode::ExistingFile);
    filterBox_->setVisible(mode == Mode::ExistingFile);

    connect(upButton, &QPushButton::clicked, this, &ByteFileDialog::goUp);
    // Backspace in the list goes to the parent folder, as in the desktop's
    // dialogs: taken from the list's own key presses, so that it works as
    // soon as the list has the keyboard, before the window system has made
    // the dialog active.
    entries_->installEventFilter(this);
    connect(entries_, &QListWidget::itemActivated, this, &ByteFileDialog::enter);
    // With no current item the name field keeps its text, so a rebuilt list doesn't wipe a typed
    // name.
    connect(entries_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item)
            nameEdit_->setText(item->text());
    });
    connect(filterBox_, &QComboBox::currentIndexChanged, this, &ByteFileDialog::refresh);
    connect(buttons, &QDialogButtonBox::accepted, this, &ByteFileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ByteFileDialog::reject);
    nameEdit_->setFocus();
}

void ByteFileDialog::setFilters(std::vector<Filter> filters)
{
    filters_ = std::move(filters);
    // Clearing and filling the box changes its current index, and each change would run refresh().
    // Blocked here, the list is rebuilt once, at the end.
    const QSignalBlocker blocker(filterBox_);
    filterBox_->clear();
    for (const Filter& filter : filters_)
        filterBox_->addItem(filter.text);
    refresh();
}

void ByteFileDialog::setFolder(const std::string& folder)
{
    // An empty path means the root. Trailing slashes go, but the root keeps its own: "/music//"
    // becomes "/music" and "/" stays. goUp() relies on this when it splits folder_ into parent and
    // last name.
    folder_ = folder.empty() ? std::string("/") : folder;
    while (folder_.size() > 1 && folder_.back() == '/')
        folder_.pop_back();
    refresh();
    // A name left from the previous folder would otherwise be resolved against the new one.
    nameEdit_->clear();
}

void ByteFileDialog::selectPath(const std::string& path)
{
    const std::string_view parent = folderOf(path);
    setFolder(parent.empty() ? std::string("/") : std::string(parent));
    const std::string name(fileNameOf(path));
    for (int row = 0; row < entries_->count(); ++row) {
        // Compared by bytes, since two different names can look the same when shown. If no row
        // matches, as for a hidden or filtered name, the folder is shown with nothing selected.
        if (nameBytes(entries_->item(row)) == name) {
            entries_->setCurrentRow(row);
            return;
        }
    }
}

std::string ByteFileDialog::selectedPath() const
{
    const QString typed = nameEdit_->text();
    const QListWidgetItem* item = entries_->currentItem();
    // The selected entry's exact bytes while its name stands as shown;
    // a typed name in the file system's encoding.
    const std::string name = item && item->text() == typed ? nameBytes(item) : bytesFromPath(typed);
    // An empty name in file mode gives an empty path, which accept() ignores.
    if (name.empty())
        return mode_ == Mode::Folder ? folder_ : std::string();
    return resolvedAgainst(folder_, name);
}

void ByteFileDialog::accept()
{
    // Return on an entry both activates it and reaches the default button.
    if (!isVisible())
        return;
    std::string path = selectedPath();
    if (path.empty())
        return;
    if (mode_ == Mode::Folder) {
        // A typed name may not exist or may name a file, so folder mode checks it too; on a beep
        // the dialog stays open.
        if (!isFolder(path)) {
            QApplication::beep();
            return;
        }
    } else if (isFolder(path)) {
        // In file mode a folder is entered, not chosen, and the dialog stays open.
        setFolder(path);
        return;
    } else if (!fileExists(path)) {
        // A name typed without an extension gets the default one.
        if (defaultSuffix_.empty() || !extensionOf(fileNameOf(path)).empty() || !fileExists(path + "." + defaultSuffix_)) {
            QApplication::beep();
            return;
        }
        // The suffix is held without its dot. With "pml" set, typing "list" where only "list.pml"
        // exists chooses "list.pml"; a missing "list.txt" has an extension already and just beeps.
        path += "." + defaultSuffix_;
    }
    // Stored before the base call, so that whoever handles the accepted signal can already read
    // chosen().
    chosen_ = std::move(path);
    QDialog::accept();
}

void ByteFileDialog::enter(const QListWidgetItem* item)
{
    if (!item)
        return;
    // In folder mode the list holds only folders, so activating an entry there goes into it; the
    // dialog's button makes the choice.
    if (item->data(kFolderRole).toBool())
        setFolder(resolvedAgainst(folder_, nameBytes(item)));
    else
        accept();
}

bool ByteFileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == entries_ && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace
        && static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        goUp();
        // Returning true ends the key press here, so the list doesn't handle it as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ByteFileDialog::goUp()
{
    const std::string_view parent = folderOf(folder_);
    const std::string child(fileNameOf(folder_));
    // Reselects the folder just left: from "/music/jazz", "/music" is shown with "jazz" selected.
    // An empty parent stands for the root. The full path is built as a new string before
    // selectPath() overwrites folder_, into which the parent view may point.
    selectPath(parent.empty() ? "/" + child : std::string(parent) + "/" + child);
}

bool ByteFileDialog::passesFilter(const std::string& name) const
{
    const int index = filterBox_->currentIndex();
    // Without a current filter every name passes. A filter with no endings lets none through.
    if (index < 0 || index >= static_cast<int>(filters_.size()))
        return true;
    const auto& endings = filters_[static_cast<std::size_t>(index)].endings;
    return std::any_of(endings.begin(), endings.end(),
                       [&name](const std::string& ending) { return endsWithNoCase(name, ending); });
}

void ByteFileDialog::refresh()
{
    folderLabel_->setText(shownText(folder_));
    entries_->clear();
    if (folder_.empty())
        return;
    std::vector<FolderEntry> shown;
    // A folder that can't be read counts as an empty one.
    for (FolderEntry& entry : listFolder(folder_).value_or(std::vector<FolderEntry>{})) {
        // Hidden names stay hidden, as in the desktop's file dialogs.
        if (entry.name.front() == '.')
            continue;
        // Folders skip the filter, or the user couldn't reach files below them.
        if (entry.folder || (mode_ == Mode::ExistingFile && passesFilter(entry.name)))
            shown.push_back(std::move(entry));
    }
    // The shown text is made once for each entry, as sorting reads it many times.
    std::vector<std::pair<QString, FolderEntry>> sorted;
    sorted.reserve(shown.size());
    for (FolderEntry& entry : shown)
        sorted.emplace_back(shownText(entry.name), std::move(entry));
    // Folders come first, then names in the locale's order. The stable sort keeps names that show
    // alike in the order they were listed.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        if (a.second.folder != b.second.folder)
            return a.second.folder;
        return QString::localeAwareCompare(a.first, b.first) < 0;
    });
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const auto& [text, entry] : sorted) {
        // Given the list as its parent, the item is appended to it and owned by it; clear()
        // deletes it.
        auto* item = new QListWidgetItem(entry.folder ? folderIcon : fileIcon, text, entries_);
        item->setData(kNameRole, QByteArray(entry.name.data(), static_cast<qsizetype>(entry.name.size())));
        item->setData(kFolderRole, entry.folder);
    }
}

} // namespace pelmo
