#include "ui/file_dialogs.h"

#include "base/paths.h"
#include "storage/folder_listing.h"
#include "ui/byte_file_dialog.h"
#include "ui/bytes.h"

#include <QFileDialog>

namespace pelmo {

namespace {

// A dialog of its own, deleted once closed, open over its parent.
template <typename Dialog>
void openOver(Dialog* dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

} // namespace

// The add dialogs list a folder by its names' bytes, so that names that are
// not UTF-8 are shown and chosen as they are.
void FileDialogs::askFileToAdd(QWidget* parent, Answer answer)
{
    auto* dialog = new ByteFileDialog(parent, QStringLiteral("ファイルを追加"), ByteFileDialog::Mode::ExistingFile);
    dialog->setObjectName(QStringLiteral("OpenDialog1"));
    dialog->setFilters({{QStringLiteral("MP3ファイル (*.mp3)"), {".mp3"}},
                        {QStringLiteral("WAVEファイル (*.wav *.wave)"), {".wav", ".wave"}},
                        {QStringLiteral("MIDIファイル (*.mid *.midi)"), {".mid", ".midi"}}});
    dialog->setDefaultSuffix("mp3");
    // It opens where it was last left in this run.
    dialog->setFolder(isFolder(addFileFolder_) ? addFileFolder_ : workingFolder());
    QObject::connect(dialog, &QDialog::finished, dialog, [this, dialog, answer = std::move(answer)](int result) {
        addFileFolder_ = dialog->folder();
        answer(result == QDialog::Accepted ? dialog->chosen() : std::nullopt);
    });
    openOver(dialog);
}

void FileDialogs::askFolder(QWidget* parent, const std::string& initial, Answer answer)
{
    auto* dialog = new ByteFileDialog(parent, QStringLiteral("フォルダを選択"), ByteFileDialog::Mode::Folder);
    dialog->setObjectName(QStringLiteral("FolderDialog"));
    // The last folder is shown selected in its parent; an empty or vanished
    // one leaves the dialog at the working folder.
    if (isFolder(initial))
        dialog->selectPath(initial);
    else
        dialog->setFolder(workingFolder());
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        answer(result == QDialog::Accepted ? dialog->chosen() : std::nullopt);
    });
    openOver(dialog);
}

void FileDialogs::askPlaylistToOpen(QWidget* parent, Answer answer)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("リストを開く"));
    dialog->setObjectName(QStringLiteral("OpenDialog2"));
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The filters show their texts alone, the patterns kept out of sight.
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilters({QStringLiteral("PelmoListファイル, m3uファイル (*.pml *.m3u)")});
    openRemembering(dialog, openPlaylist_, std::move(answer));
}

void FileDialogs::askPlaylistToSave(QWidget* parent, Answer answer)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("プレイリストの保存"));
    dialog->setObjectName(QStringLiteral("SaveDialog1"));
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const QString ownType = QStringLiteral("PelmoList形式 (*.pml)");
    const QString m3uType = QStringLiteral("m3u形式 (*.m3u)");
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilters({ownType, m3uType});
    // A name typed without a suffix takes that of the chosen type, so that
    // the type chosen is the format written.
    // The dialog names a type by its text alone (its details hidden).
    const auto suffixOf = [](const QString& type) {
        return type.startsWith(QStringLiteral("m3u形式")) ? QStringLiteral("m3u") : QStringLiteral("pml");
    };
    dialog->setDefaultSuffix(suffixOf(savePlaylist_.filter));
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog, suffixOf](const QString& type) { dialog->setDefaultSuffix(suffixOf(type)); });
    openRemembering(dialog, savePlaylist_, std::move(answer));
}

void FileDialogs::openRemembering(QFileDialog* dialog, Memory& memory, Answer answer)
{
    if (!memory.filter.isEmpty())
        dialog->selectNameFilter(memory.filter);
    if (!memory.name.isEmpty())
        dialog->selectFile(memory.name);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, &memory, answer = std::move(answer)](int result) {
        if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
            answer(std::nullopt);
            return;
        }
        memory.name = dialog->selectedFiles().front();
        memory.filter = dialog->selectedNameFilter();
        answer(bytesFromPath(memory.name));
    });
    openOver(dialog);
}

} // namespace pelmo
