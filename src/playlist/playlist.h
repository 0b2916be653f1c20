#pragma once
// The playlist: ordered entries (a path and a played mark), duplicates allowed,
// and the selection (one line at most, -1 for none). Indexes are checked:
// an index outside 0..count()-1 throws the list index error and changes nothing.
//
// Paths are kept in a few large blocks, each path followed by a NUL byte, so
// that a playlist of a million entries is a handful of allocations and a path
// can go to the file system as it is.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelmo {

struct Entry {
    std::string path;
    bool played = false;

    friend bool operator==(const Entry&, const Entry&) = default;
};

// Entries whose paths share one buffer: path i is text[starts[i]] up to the
// NUL byte that ends it, lengths[i] bytes long.
struct EntryBatch {
    std::string text;
    std::vector<std::size_t> starts;
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint8_t> marks;

    EntryBatch() = default;
    explicit EntryBatch(const std::vector<Entry>& entries);
    void add(std::string_view path, bool played);
    // Adds an unplayed entry whose path is folder + "/" + name.
    void addInFolder(std::string_view folder, std::string_view name);
    [[nodiscard]] std::size_t size() const { return starts.size(); }
    [[nodiscard]] std::vector<Entry> entries() const;
};

// Told of every change, so that a list view can follow without a copy.
// Rows are announced before they go and after they come.
class PlaylistObserver {
public:
    virtual ~PlaylistObserver() = default;
    virtual void rowsAboutToBeInserted(int first, int last) = 0;
    virtual void rowsInserted() = 0;
    virtual void rowsAboutToBeRemoved(int first, int last) = 0;
    virtual void rowsRemoved() = 0;
    virtual void rowsChanged(int first, int last) = 0;
    // Only the marks of these rows changed: no line changed its text.
    virtual void marksChanged(int first, int last) = 0;
    virtual void aboutToReset() = 0;
    virtual void resetDone() = 0;
    virtual void selectionChanged(int row) = 0;
};

// Where each entry's path is, in list order.
struct PathIndex {
    std::vector<const char*> paths;
    std::vector<std::uint32_t> lengths;
};

// The entries as they stood when it was taken, to be read on another thread
// while the playlist goes on changing: the paths' text is shared with the
// playlist (it never changes once added), and so is the index of the paths
// until the playlist next moves an entry; only the marks are copied.
class PlaylistSnapshot {
public:
    [[nodiscard]] int count() const { return static_cast<int>(index_->paths.size()); }
    [[nodiscard]] std::string_view path(std::int64_t i) const
    {
        return {index_->paths[static_cast<std::size_t>(i)], index_->lengths[static_cast<std::size_t>(i)]};
    }
    [[nodiscard]] bool played(std::int64_t i) const { return marks_[static_cast<std::size_t>(i)] != 0; }

private:
    friend class Playlist;
    std::vector<std::shared_ptr<const std::string>> blocks_;
    std::shared_ptr<const PathIndex> index_;
    std::vector<std::uint8_t> marks_;
};

class Playlist {
public:
    void setObserver(PlaylistObserver* observer) { observer_ = observer; }

    [[nodiscard]] int count() const { return static_cast<int>(index_->paths.size()); }
    // The view ends where a NUL byte follows it.
    [[nodiscard]] std::string_view path(std::int64_t i) const;
    [[nodiscard]] const char* pathCString(std::int64_t i) const;
    [[nodiscard]] bool played(std::int64_t i) const;
    [[nodiscard]] std::vector<Entry> entries() const;
    [[nodiscard]] PlaylistSnapshot snapshot() const;
    // Counted afresh on every call: nothing is cached. The marks are kept
    // apart from the paths, so this walks one byte per entry.
    [[nodiscard]] int playedCount() const;
    // Grows with every change of the entries or their marks (not of the
    // selection), so that a saved copy can tell whether it is still current.
    [[nodiscard]] std::uint64_t changeCount() const { return changes_; }

    void setPlayed(std::int64_t i, bool played);
    void add(std::string_view path);
    // Appends all at once: one notification for the whole batch.
    void append(EntryBatch batch);
    void append(const std::vector<Entry>& entries) { append(EntryBatch(entries)); }
    void remove(std::int64_t i);
    // Swaps two entries with their marks; a selection on one moves to the other.
    void exchange(std::int64_t a, std::int64_t b);
    void clear();
    // Replaces every entry; nothing is selected afterwards.
    void replace(EntryBatch batch);
    void replace(const std::vector<Entry>& entries) { replace(EntryBatch(entries)); }
    // Replaces every entry with those of `other` (a list made ready on any
    // thread) in time that does not grow with either list; `other` is left
    // with the entries this list had, to be let go of anywhere.
    void exchangeEntries(Playlist& other);
    void clearAllMarks();
    // Removes every entry whose flag in `gone` is set, in one step. A selected
    // entry that stays keeps its selection; otherwise nothing is selected.
    void removeWhere(const std::vector<bool>& gone);

    [[nodiscard]] int selection() const { return selection_; }
    // Selects a line (-1 for none); the index must be -1 or an entry.
    void select(int row);
    // The view's selection changed by the user; no notification back.
    void selectFromView(int row) { selection_ = row; }

private:
    void check(std::int64_t i) const;
    // Takes the batch's storage and appends its entries, without notices.
    void take(EntryBatch&& batch);
    // The index, to be changed: a copy first while a snapshot shares it.
    PathIndex& ownIndex();

    // Storage of the path bytes; a block never moves once made. The bytes of
    // removed entries stay until the whole list is replaced or cleared.
    std::vector<std::shared_ptr<const std::string>> blocks_;
    // Never null. Shared with snapshots; only this thread makes new sharers,
    // so a count of one stays one.
    std::shared_ptr<PathIndex> index_ = std::make_shared<PathIndex>();
    std::vector<std::uint8_t> marks_;
    int selection_ = -1;
    std::uint64_t changes_ = 0;
    PlaylistObserver* observer_ = nullptr;
};

} // namespace pelmo
