/*
 * Answers a view's queries from the playlist at the moment they are asked, and passes the
 * playlist's notices on as Qt model signals. Mark edits travel the other way, through setData into
 * the playlist. Each "about to" notice needs its closing one, with the rows changed in between.
 */
#include "ui/playlist_model.h"

#include "ui/bytes.h"

namespace pelmo {

PlaylistModel::PlaylistModel(Playlist& playlist, QObject* parent)
    : QAbstractListModel(parent), playlist_(playlist)
{
    playlist_.setObserver(this);
}

PlaylistModel::~PlaylistModel()
{
    // The playlist has to outlive the model, and must not keep a pointer to it afterwards.
    playlist_.setObserver(nullptr);
}

int PlaylistModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : playlist_.count();
}

QVariant PlaylistModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= playlist_.count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return shownText(playlist_.path(index.row()));
    case Qt::CheckStateRole:
        return playlist_.played(index.row()) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool PlaylistModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= playlist_.count())
        return false;
    // Qt::Checked is 2, so a partial tick (1) clears the mark.
    playlist_.setPlayed(index.row(), value.toInt() == Qt::Checked);
    emit markToggledByUser();
    return true;
}

Qt::ItemFlags PlaylistModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren;
}

// Both ends are inclusive: two rows inserted at 5 arrive as 5 and 6.
void PlaylistModel::rowsAboutToBeInserted(int first, int last) { beginInsertRows({}, first, last); }
void PlaylistModel::rowsInserted() { endInsertRows(); }
void PlaylistModel::rowsAboutToBeRemoved(int first, int last) { beginRemoveRows({}, first, last); }
void PlaylistModel::rowsRemoved() { endRemoveRows(); }
void PlaylistModel::aboutToReset() { beginResetModel(); }
void PlaylistModel::resetDone() { endResetModel(); }

void PlaylistModel::rowsChanged(int first, int last)
{
    emit dataChanged(index(first), index(last), {Qt::DisplayRole, Qt::CheckStateRole});
}

void PlaylistModel::marksChanged(int first, int last)
{
    // Naming the check role alone lets PlaylistView redraw without a new layout, even when row 0
    // is included.
    emit dataChanged(index(first), index(last), {Qt::CheckStateRole});
}

void PlaylistModel::selectionChanged(int row)
{
    emit selectionMoved(row);
}

} // namespace pelmo
