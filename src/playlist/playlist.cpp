/*
 * Keeps the playlist as shared blocks of path text, an index of pointers and lengths into them,
 * and a separate array of played marks. New entries are gathered in a batch, whose text becomes
 * one block that is not altered afterwards. Snapshots share the blocks and the index, so the index
 * is copied before it is edited in place, or a new one is built. Changes to entries or marks raise
 * the change count, while a mere selection does not. An observer hears of a structural change
 * before and after it, so indexes are checked before the first call.
 */
#include "playlist/playlist.h"

#include "base/error.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace pelmo {

EntryBatch::EntryBatch(const std::vector<Entry>& entries)
{
    std::size_t bytes = 0;
    for (const Entry& e : entries)
        bytes += e.path.size() + 1;
    text.reserve(bytes);
    starts.reserve(entries.size());
    lengths.reserve(entries.size());
    marks.reserve(entries.size());
    for (const Entry& e : entries)
        add(e.path, e.played);
}

void EntryBatch::add(std::string_view path, bool played)
{
    // Offsets and not pointers, because the text may move as it grows. "/a" then "/bc" give starts
    // 0 and 3, lengths 2 and 3, and 7 bytes of text.
    starts.push_back(text.size());
    lengths.push_back(static_cast<std::uint32_t>(path.size()));
    marks.push_back(played ? 1 : 0);
    text += path;
    // The terminator lets pathCString() hand out a pointer into the block without a copy. The
    // stored length leaves it out.
    text += '\0';
}

std::vector<Entry> EntryBatch::entries() const
{
    std::vector<Entry> out;
    out.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        out.push_back(Entry{text.substr(starts[i], lengths[i]), marks[i] != 0});
    return out;
}

void EntryBatch::addInFolder(std::string_view folder, std::string_view name)
{
    starts.push_back(text.size());
    lengths.push_back(static_cast<std::uint32_t>(folder.size() + 1 + name.size()));
    marks.push_back(0);
    text.append(folder).append(1, '/').append(name).append(1, '\0');
}

void Playlist::check(std::int64_t i) const
{
    // Compared in 64 bits, before callers narrow the index, so a huge value cannot wrap into a
    // valid row.
    if (i < 0 || i >= count())
        throw listIndexError(i);
}

std::string_view Playlist::path(std::int64_t i) const
{
    check(i);
    const auto k = static_cast<std::size_t>(i);
    return {index_->paths[k], index_->lengths[k]};
}

const char* Playlist::pathCString(std::int64_t i) const
{
    check(i);
    return index_->paths[static_cast<std::size_t>(i)];
}

bool Playlist::played(std::int64_t i) const
{
    check(i);
    return marks_[static_cast<std::size_t>(i)] != 0;
}

std::vector<Entry> Playlist::entries() const
{
    std::vector<Entry> out;
    const PathIndex& index = *index_;
    out.reserve(index.paths.size());
    for (std::size_t i = 0; i < index.paths.size(); ++i)
        out.push_back(Entry{std::string(index.paths[i], index.lengths[i]), marks_[i] != 0});
    return out;
}

int Playlist::playedCount() const
{
    // Marks are 0 or 1, so their sum is the count.
    return static_cast<int>(std::accumulate(marks_.begin(), marks_.end(), std::size_t{0}));
}

void Playlist::setPlayed(std::int64_t i, bool played)
{
    check(i);
    marks_[static_cast<std::size_t>(i)] = played ? 1 : 0;
    // Counted even when the mark already had this value.
    ++changes_;
    if (observer_)
        observer_->marksChanged(static_cast<int>(i), static_cast<int>(i));
}

PlaylistSnapshot Playlist::snapshot() const
{
    PlaylistSnapshot shot;
    // Holding the blocks keeps the index's pointers valid after the list has dropped them.
    shot.blocks_ = blocks_;
    shot.index_ = index_;
    shot.marks_ = marks_;
    return shot;
}

void Playlist::add(std::string_view path)
{
    EntryBatch batch;
    batch.add(path, false);
    append(std::move(batch));
}

PathIndex& Playlist::ownIndex()
{
    // A count above 1 means a snapshot still reads this index. The copy's pointers stay good, as
    // they lead into the same blocks.
    if (index_.use_count() > 1)
        index_ = std::make_shared<PathIndex>(*index_);
    return *index_;
}

void Playlist::take(EntryBatch&& batch)
{
    // The text is moved to its final place before any pointer is taken: a short string keeps its
    // characters inside the object, so pointers into batch.text could be left dangling.
    auto block = std::make_shared<const std::string>(std::move(batch.text));
    const char* base = block->data();
    PathIndex& index = ownIndex();
    index.paths.reserve(index.paths.size() + batch.size());
    for (std::size_t start : batch.starts)
        index.paths.push_back(base + start);
    index.lengths.insert(index.lengths.end(), batch.lengths.begin(), batch.lengths.end());
    marks_.insert(marks_.end(), batch.marks.begin(), batch.marks.end());
    blocks_.push_back(std::move(block));
    ++changes_;
}

void Playlist::append(EntryBatch batch)
{
    // An empty batch would announce a range whose last row lies before its first.
    if (batch.size() == 0)
        return;
    const int first = count();
    // Both ends are inclusive: 2 entries added to 3 are rows 3 and 4.
    const int last = first + static_cast<int>(batch.size()) - 1;
    if (observer_)
        observer_->rowsAboutToBeInserted(first, last);
    take(std::move(batch));
    if (observer_)
        observer_->rowsInserted();
}

void Playlist::remove(std::int64_t i)
{
    check(i);
    const int row = static_cast<int>(i);
    if (observer_)
        observer_->rowsAboutToBeRemoved(row, row);
    // Only the index entry goes. The path's text stays in its block, which other entries may
    // share.
    PathIndex& index = ownIndex();
    index.paths.erase(index.paths.begin() + row);
    index.lengths.erase(index.lengths.begin() + row);
    marks_.erase(marks_.begin() + row);
    ++changes_;
    // The selection stays on its entry: with row 5 selected, removing row 2 makes it 4. Removing
    // the selected row leaves none.
    if (selection_ == row)
        selection_ = -1;
    else if (selection_ > row)
        --selection_;
    if (observer_)
        observer_->rowsRemoved();
}

void Playlist::exchange(std::int64_t a, std::int64_t b)
{
    check(a);
    check(b);
    const auto ia = static_cast<std::size_t>(a);
    const auto ib = static_cast<std::size_t>(b);
    PathIndex& index = ownIndex();
    std::swap(index.paths[ia], index.paths[ib]);
    std::swap(index.lengths[ia], index.lengths[ib]);
    std::swap(marks_[ia], marks_[ib]);
    ++changes_;
    if (observer_)
        observer_->rowsChanged(static_cast<int>(std::min(a, b)), static_cast<int>(std::max(a, b)));
    // The selection follows the entry to its new row, and select() reports it after the rows have
    // changed.
    if (selection_ == a)
        select(static_cast<int>(b));
    else if (selection_ == b)
        select(static_cast<int>(a));
}

void Playlist::clear()
{
    replace(EntryBatch());
}

void Playlist::replace(EntryBatch batch)
{
    if (observer_)
        observer_->aboutToReset();
    // A fresh index instead of clearing the old one, which a snapshot may share.
    index_ = std::make_shared<PathIndex>();
    marks_.clear();
    blocks_.clear();
    // take() and not append(): the reset already covers the new rows, so no insertion is announced
    // inside it.
    take(std::move(batch));
    selection_ = -1;
    if (observer_) {
        observer_->resetDone();
        observer_->selectionChanged(-1);
    }
}

void Playlist::exchangeEntries(Playlist& other)
{
    if (observer_)
        observer_->aboutToReset();
    // Only storage changes hands, whatever the length; `other` leaves with the old entries. Its
    // observer is not told and its selection is not reset, so it should have neither.
    blocks_.swap(other.blocks_);
    index_.swap(other.index_);
    marks_.swap(other.marks_);
    ++changes_;
    ++other.changes_;
    selection_ = -1;
    if (observer_) {
        observer_->resetDone();
        observer_->selectionChanged(-1);
    }
}

void Playlist::clearAllMarks()
{
    std::fill(marks_.begin(), marks_.end(), std::uint8_t{0});
    ++changes_;
    // An empty list has no range to report: it would run from 0 to -1.
    if (observer_ && !marks_.empty())
        observer_->marksChanged(0, count() - 1);
}

// `gone` must hold one flag per entry, in list order, as its size is not checked. With no flag
// set, nothing changes and nobody is told.
void Playlist::removeWhere(const std::vector<bool>& gone)
{
    if (std::find(gone.begin(), gone.end(), true) == gone.end())
        return;
    if (observer_)
        observer_->aboutToReset();
    // A new index: the one a snapshot may share is left as it was.
    const PathIndex& old = *index_;
    auto index = std::make_shared<PathIndex>();
    const std::size_t kept = static_cast<std::size_t>(std::count(gone.begin(), gone.end(), false));
    index->paths.reserve(kept);
    index->lengths.reserve(kept);
    std::size_t next = 0;
    int newSelection = -1;
    for (std::size_t i = 0; i < old.paths.size(); ++i) {
        if (gone[i])
            continue;
        // The new row is the number of entries kept before it: with flags 1, 0, 1, 0 and row 3
        // selected, the selection becomes 1. A removed selection stays -1.
        if (static_cast<int>(i) == selection_)
            newSelection = static_cast<int>(next);
        index->paths.push_back(old.paths[i]);
        index->lengths.push_back(old.lengths[i]);
        // Marks close up in place: `next` never passes `i`, so no mark is overwritten before it is
        // read.
        marks_[next] = marks_[i];
        ++next;
    }
    marks_.resize(kept);
    index_ = std::move(index);
    ++changes_;
    selection_ = newSelection;
    if (observer_) {
        observer_->resetDone();
        observer_->selectionChanged(newSelection);
    }
}

void Playlist::select(int row)
{
    // -1 means no selection and skips the check; other rows outside the list throw and leave the
    // selection as it was.
    if (row != -1)
        check(row);
    selection_ = row;
    if (observer_)
        observer_->selectionChanged(row);
}

} // namespace pelmo
