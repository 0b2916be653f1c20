#pragma once
// The playlist's list view: one line per entry with its played mark.

#include <QListView>

namespace pelmo {

class PlaylistView final : public QListView {
    Q_OBJECT
public:
    explicit PlaylistView(QWidget* parent = nullptr);

signals:
    // A double click anywhere in the list, on a line or below the last one.
    void doubleClickedAnywhere();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace pelmo
