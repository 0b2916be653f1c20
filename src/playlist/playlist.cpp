#include "playlist/playlist.h"

#include "core/error.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace pelmo {

void Playlist::check(std::int64_t i) const
{
    if (i < 0 || i >= count())
        throw listIndexError(i);
}

const std::string& Playlist::path(std::int64_t i) const
{
    check(i);
    return paths_[static_cast<std::size_t>(i)];
}

bool Playlist::played(std::int64_t i) const
{
    check(i);
    return marks_[static_cast<std::size_t>(i)] != 0;
}

std::vector<Entry> Playlist::entries() const
{
    std::vector<Entry> out;
    out.reserve(paths_.size());
    for (std::size_t i = 0; i < paths_.size(); ++i)
        out.push_back(Entry{paths_[i], marks_[i] != 0});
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
    if (observer_)
        observer_->rowsChanged(static_cast<int>(i), static_cast<int>(i));
}

void Playlist::add(std::string path)
{
    append({Entry{std::move(path), false}});
}

void Playlist::append(std::vector<Entry> entries)
{
    if (entries.empty())
        return;
    const int first = count();
    const int last = first + static_cast<int>(entries.size()) - 1;
    if (observer_)
        observer_->rowsAboutToBeInserted(first, last);
    paths_.reserve(paths_.size() + entries.size());
    marks_.reserve(marks_.size() + entries.size());
    for (Entry& e : entries) {
        paths_.push_back(std::move(e.path));
        marks_.push_back(e.played ? 1 : 0);
    }
    if (observer_)
        observer_->rowsInserted();
}

void Playlist::remove(std::int64_t i)
{
    check(i);
    const int row = static_cast<int>(i);
    if (observer_)
        observer_->rowsAboutToBeRemoved(row, row);
    paths_.erase(paths_.begin() + row);
    marks_.erase(marks_.begin() + row);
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
    std::swap(paths_[ia], paths_[ib]);
    std::swap(marks_[ia], marks_[ib]);
    if (observer_)
        observer_->rowsChanged(static_cast<int>(std::min(a, b)), static_cast<int>(std::max(a, b)));
    if (selection_ == a)
        select(static_cast<int>(b));
    else if (selection_ == b)
        select(static_cast<int>(a));
}

void Playlist::clear()
{
    replace({});
}

void Playlist::replace(std::vector<Entry> entries)
{
    if (observer_)
        observer_->aboutToReset();
    paths_.clear();
    marks_.clear();
    paths_.reserve(entries.size());
    marks_.reserve(entries.size());
    for (Entry& e : entries) {
        paths_.push_back(std::move(e.path));
        marks_.push_back(e.played ? 1 : 0);
    }
    selection_ = -1;
    if (observer_) {
        observer_->resetDone();
        observer_->selectionChanged(-1);
    }
}

void Playlist::clearAllMarks()
{
    std::fill(marks_.begin(), marks_.end(), std::uint8_t{0});
    if (observer_ && !marks_.empty())
        observer_->rowsChanged(0, count() - 1);
}

void Playlist::removeWhere(const std::vector<bool>& gone)
{
    if (std::find(gone.begin(), gone.end(), true) == gone.end())
        return;
    if (observer_)
        observer_->aboutToReset();
    std::size_t kept = 0;
    int newSelection = -1;
    for (std::size_t i = 0; i < paths_.size(); ++i) {
        if (gone[i])
            continue;
        if (static_cast<int>(i) == selection_)
            newSelection = static_cast<int>(kept);
        if (kept != i) {
            paths_[kept] = std::move(paths_[i]);
            marks_[kept] = marks_[i];
        }
        ++kept;
    }
    paths_.resize(kept);
    marks_.resize(kept);
    selection_ = newSelection;
    if (observer_) {
        observer_->resetDone();
        observer_->selectionChanged(newSelection);
    }
}

void Playlist::select(int row)
{
    if (row != -1)
        check(row);
    selection_ = row;
    if (observer_)
        observer_->selectionChanged(row);
}

} // namespace pelmo
