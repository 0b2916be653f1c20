#pragma once
// The file and folder dialogs the player asks through, with what the
// playlist dialogs remember for the rest of the run (last name and filter).

#include <QString>

#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace pelmo {

class FileDialogs {
public:
    // Each gives the chosen path, or nothing when cancelled.
    [[nodiscard]] std::optional<std::string> askFileToAdd(QWidget* parent);
    // Opens with `initial` selected in its parent folder, when it is a folder.
    [[nodiscard]] std::optional<std::string> askFolder(QWidget* parent, const std::string& initial);
    [[nodiscard]] std::optional<std::string> askPlaylistToOpen(QWidget* parent);
    [[nodiscard]] std::optional<std::string> askPlaylistToSave(QWidget* parent);

private:
    struct Memory {
        QString name;
        QString filter;
    };
    // Opens the dialog on its last name and filter; remembers the new ones.
    static std::optional<std::string> execRemembering(QFileDialog& dialog, Memory& memory);

    Memory openPlaylist_;
    Memory savePlaylist_;
    // Where the add-file dialog was left.
    std::string addFileFolder_;
};

} // namespace pelmo
