#include "ui/playlist_view.h"

namespace pelmo {

PlaylistView::PlaylistView(QWidget* parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Hover hints need the moves without a button held.
    setMouseTracking(true);
}

void PlaylistView::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit doubleClickedAnywhere();
    QListView::mouseDoubleClickEvent(event);
}

} // namespace pelmo
