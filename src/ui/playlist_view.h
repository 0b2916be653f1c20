#pragma once
// The playlist's list view: one line per entry with its played mark.
// Beyond Qt's own list: lines 12 px apart, with a check box that fits them
// and text that is not cut at its line; a click below the last line keeps
// the selection; Space toggles the mark of the selected line only; the first
// Up or Down in a list with nothing selected selects the line that has the
// focus frame; an empty list shows that it has the focus.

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
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void updateGeometries() override;

public:
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    [[nodiscard]] QModelIndex selectedIndex() const;

    static constexpr int kLinesPerSlice = 50000;
    QPersistentModelIndex scrollPending_;
    ScrollHint scrollHint_ = EnsureVisible;
};

} // namespace pelmo
