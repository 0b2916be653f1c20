#pragma once
// A small file and folder chooser that lists a folder by its names' bytes:
// Qt's own file dialog leaves out every name that is not UTF-8 (a Shift-JIS
// or Latin-1 name), so such files could not be chosen at all. Names are shown
// as the playlist shows them, and the choice is given with its exact bytes.

#include <QDialog>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace pelmo {

class ByteFileDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode {
        ExistingFile, // one existing file, not a folder
        Folder,       // one folder; only folders are listed
    };
    // A filter entry: its shown text, and the name endings it lets through
    // (such as ".mp3"), compared without regard to letter case.
    struct Filter {
        QString text;
        std::vector<std::string> endings;
    };

    ByteFileDialog(QWidget* parent, const QString& title, Mode mode);

    void setFilters(std::vector<Filter> filters);
    // Appended to a typed name without an extension when that name names no file.
    void setDefaultSuffix(std::string suffix) { defaultSuffix_ = std::move(suffix); }
    // Shows `folder`; a folder that cannot be listed shows empty.
    void setFolder(const std::string& folder);
    [[nodiscard]] const std::string& folder() const { return folder_; }
    // Shows the parent of `path` with `path`'s entry selected.
    void selectPath(const std::string& path);

    // What the dialog would give if confirmed now: the selected entry or the
    // typed name, taken in the shown folder (in folder mode, the shown folder
    // itself when nothing is selected or typed).
    [[nodiscard]] std::string selectedPath() const;
    // The chosen path once the dialog was confirmed.
    [[nodiscard]] const std::optional<std::string>& chosen() const { return chosen_; }

public slots:
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void enter(const QListWidgetItem* item);
    void goUp();
    [[nodiscard]] bool passesFilter(const std::string& name) const;

    Mode mode_;
    std::string folder_;
    std::string defaultSuffix_;
    std::vector<Filter> filters_;
    std::optional<std::string> chosen_;

    QLabel* folderLabel_ = nullptr;
    QListWidget* entries_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QComboBox* filterBox_ = nullptr;
};

} // namespace pelmo
