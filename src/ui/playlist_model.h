#pragma once
// The list view's model: reads paths and marks straight from the playlist and
// translates its change notices into Qt's row signals. It holds no copy.

#include "playlist/playlist.h"

#include <QAbstractListModel>
#include <functional>

namespace pelmo {

class PlaylistModel final : public QAbstractListModel, public PlaylistObserver {
    Q_OBJECT
public:
    explicit PlaylistModel(Playlist& playlist, QObject* parent = nullptr);
    ~PlaylistModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // PlaylistObserver
    void rowsAboutToBeInserted(int first, int last) override;
    void rowsInserted() override;
    void rowsAboutToBeRemoved(int first, int last) override;
    void rowsRemoved() override;
    void rowsChanged(int first, int last) override;
    void marksChanged(int first, int last) override;
    void aboutToReset() override;
    void resetDone() override;
    void selectionChanged(int row) override;

signals:
    // The user flipped a mark (click in the check box or Space).
    void markToggledByUser();
    // The playlist moved its selection.
    void selectionMoved(int row);

private:
    Playlist& playlist_;
};

} // namespace pelmo
