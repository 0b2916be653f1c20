#include "ui/file_dialogs.h"

#include "base/paths.h"
#include "ui/byte_file_dialog.h"
#include "ui/bytes.h"

#include <QFileDialog>

#include <sys/stat.h>

namespace pelmo {

namespace {

bool isFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// The add dialogs list a folder by its names' bytes, so that names that are
// not UTF-8 are shown and chosen as they are.
std::optional<std::string> FileDialogs::askFileToAdd(QWidget* parent)
{
    ByteFileDialog dialog(parent, QStringLiteral("ファイルを追加"), ByteFileDialog::Mode::ExistingFile);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFilters({{QStringLiteral("MP3ファイル (*.mp3)"), {".mp3"}},
                       {QStringLiteral("WAVEファイル (*.wav *.wave)"), {".wav", ".wave"}},
                       {QStringLiteral("MIDIファイル (*.mid *.midi)"), {".mid", ".midi"}}});
    dialog.setDefaultSuffix("mp3");
    // It opens where it was last left in this run.
    dialog.setFolder(isFolder(addFileFolder_) ? addFileFolder_ : workingFolder());
    const int result = dialog.exec();
    addFileFolder_ = dialog.folder();
    if (result != QDialog::Accepted || !dialog.chosen())
        return std::nullopt;
    return dialog.chosen();
}

std::optional<std::string> FileDialogs::askFolder(QWidget* parent, const std::string& initial)
{
    ByteFileDialog dialog(parent, QStringLiteral("フォルダを選択"), ByteFileDialog::Mode::Folder);
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    // The last folder is shown selected in its parent; an empty or vanished
    // one leaves the dialog at the working folder.
    if (isFolder(initial))
        dialog.selectPath(initial);
    else
        dialog.setFolder(workingFolder());
    if (dialog.exec() != QDialog::Accepted || !dialog.chosen())
        return std::nullopt;
    return dialog.chosen();
}

std::optional<std::string> FileDialogs::askPlaylistToOpen(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("リストを開く"));
    dialog.setObjectName(QStringLiteral("OpenDialog2"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // The filters show their texts alone, the patterns kept out of sight.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters({QStringLiteral("PelmoListファイル, m3uファイル (*.pml *.m3u)")});
    return execRemembering(dialog, openPlaylist_);
}

std::optional<std::string> FileDialogs::askPlaylistToSave(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("プレイリストの保存"));
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString ownType = QStringLiteral("PelmoList形式 (*.pml)");
    const QString m3uType = QStringLiteral("m3u形式 (*.m3u)");
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setNameFilters({ownType, m3uType});
    // A name typed without a suffix takes that of the chosen type, so that
    // the type chosen is the format written.
    // The dialog names a type by its text alone (its details hidden).
    const auto suffixOf = [](const QString& type) {
        return type.startsWith(QStringLiteral("m3u形式")) ? QStringLiteral("m3u") : QStringLiteral("pml");
    };
    dialog.setDefaultSuffix(suffixOf(savePlaylist_.filter));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, suffixOf](const QString& type) { dialog.setDefaultSuffix(suffixOf(type)); });
    return execRemembering(dialog, savePlaylist_);
}

std::optional<std::string> FileDialogs::execRemembering(QFileDialog& dialog, Memory& memory)
{
    if (!memory.filter.isEmpty())
        dialog.selectNameFilter(memory.filter);
    if (!memory.name.isEmpty())
        dialog.selectFile(memory.name);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    memory.name = dialog.selectedFiles().front();
    memory.filter = dialog.selectedNameFilter();
    return bytesFromPath(memory.name);
}

} // namespace pelmo
