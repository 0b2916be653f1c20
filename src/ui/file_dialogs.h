#pragma once
// The file and folder dialogs of the window's commands, with what the
// playlist dialogs remember for the rest of the run (last name and filter).
// Each opens over its parent without waiting for it (window-modal, no event
// loop of its own) and tells its answer when it closes.

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace pelmo {

class FileDialogs {
public:
    // The chosen path, or nothing when cancelled or closed.
    using Answer = std::function<void(std::optional<std::string> chosen)>;

    void askFileToAdd(QWidget* parent, Answer answer);
    // Opens with `initial` selected in its parent folder, when it is a folder.
    void askFolder(QWidget* parent, const std::string& initial, Answer answer);
    void askPlaylistToOpen(QWidget* parent, Answer answer);
    void askPlaylistToSave(QWidget* parent, Answer answer);

private:
    struct Memory {
        QString name;
        QString filter;
    };
    // Opens the dialog on its last name and filter; remembers the new ones.
    static void openRemembering(QFileDialog* dialog, Memory& memory, Answer answer);

    Memory openPlaylist_;
    Memory savePlaylist_;
    // Where the add-file dialog was left.
    std::string addFileFolder_;
};

} // namespace pelmo
