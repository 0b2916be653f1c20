#include "ui/file_dialogs.h"

#include "ui/bytes.h"

#include <QFileDialog>
#include <QFileInfo>

namespace pelmo {

std::optional<std::string> FileDialogs::askFileToAdd(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("ファイルを追加"));
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("MP3ファイル (*.mp3)"), QStringLiteral("WAVEファイル (*.wav *.wave)"),
                           QStringLiteral("MIDIファイル (*.mid *.midi)")});
    dialog.setDefaultSuffix(QStringLiteral("mp3"));
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return bytesFromPath(dialog.selectedFiles().front());
}

std::optional<std::string> FileDialogs::askFolder(QWidget* parent, const std::string& initial)
{
    QFileDialog dialog(parent, QStringLiteral("フォルダを選択"));
    dialog.setObjectName(QStringLiteral("FolderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The last folder is shown selected in its parent; an empty or vanished
    // one leaves the dialog where it opens by default.
    const QString folder = pathFromBytes(initial);
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        dialog.selectFile(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return bytesFromPath(dialog.selectedFiles().front());
}

std::optional<std::string> FileDialogs::askPlaylistToOpen(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("リストを開く"));
    dialog.setObjectName(QStringLiteral("OpenDialog2"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("PelmoListファイル, m3uファイル (*.pml *.m3u)")});
    return execRemembering(dialog, openPlaylist_);
}

std::optional<std::string> FileDialogs::askPlaylistToSave(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("プレイリストの保存"));
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QStringLiteral("PelmoList形式 (*.pml)"), QStringLiteral("m3u形式 (*.m3u)")});
    dialog.setDefaultSuffix(QStringLiteral("pml"));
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
