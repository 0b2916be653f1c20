// Playlist files, the settings file, and the start and close of the window
// that read and write them.

#include "base/error.h"
#include "base/paths.h"
#include "player/player.h"
#include "storage/file_io.h"
#include "storage/line_file.h"
#include "storage/settings_image.h"
#include "storage/state_folder.h"

#include <ctime>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmo {

namespace {

constexpr std::string_view kSettei = "SETTEI";
constexpr std::string_view kForm = "FORM";

} // namespace

Player::Player(MediaPlayer& media, View& view, std::string stateFolder)
    : media_(media), view_(view), stateFolder_(std::move(stateFolder))
{
}

std::string Player::settingsPath() const { return stateFolder_ + "/" + kSettingsFileName; }

std::string Player::autoPlaylistPath() const { return stateFolder_ + "/" + kPlaylistFileName; }

void Player::runWork(Work work, std::size_t size)
{
    if (workRunner_) {
        workRunner_(std::move(work), size);
        return;
    }
    work()(true);
}

namespace {

// A list file's size in entries, about: the line of a typical entry.
std::size_t listFileSize(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::size_t>(info.st_size) / 48 : 0;
}

// The entries made ready as a list of their own, off the player's thread:
// the step that takes them only exchanges storage, and the list it gave
// away goes where the step is let go of.
std::shared_ptr<Playlist> readyList(EntryBatch entries)
{
    auto list = std::make_shared<Playlist>();
    list->append(std::move(entries));
    return list;
}

} // namespace

EntryBatch Player::readPlaylistFile(const std::string& path, PlaylistFormat format)
{
    std::string bytes = readFile(path);
    return format == PlaylistFormat::Own ? parseOwnFormat(std::move(bytes)) : parseM3u(bytes, absoluteFolderOf(path));
}

void Player::loadPlaylist(const std::string& path, PlaylistFormat format)
{
    // Read first: a file that cannot be read leaves the playlist as it was.
    playlist_.replace(readPlaylistFile(path, format));
}

namespace {

// Streamed through the file's buffer: a million entries would otherwise be
// tens of megabytes in one piece.
template <typename List>
void writeList(const std::string& path, const List& list, PlaylistFormat format, NoTemporaryFile fallback)
{
    // A throw while the pieces are written leaves before commit(), so commit() is reached only
    // once the whole list has been written.
    SafeFile file(path, fallback);
    writePlaylist(list, format, [&file](std::string_view piece) { file.write(piece); });
    file.commit();
}

} // namespace

void Player::savePlaylist(const std::string& path, PlaylistFormat format) const
{
    // A list the user saves where they chose may be rewritten in place.
    writeList(path, playlist_, format, NoTemporaryFile::RewritesInPlace);
}


void Player::openListFile(const std::string& path, PlaylistFormat format)
{
    // Read first: a file that cannot be read leaves the playlist as it was.
    runWork(
        [this, path, format]() -> Step {
            auto entries = readyList(readPlaylistFile(path, format));
            return [this, entries](bool) { replaceList(*entries); };
        },
        listFileSize(path));
}

void Player::openList(const std::string& chosen)
{
    dialogChose(chosen);
    openListFile(chosen, formatForPath(chosen));
}

void Player::saveList(const std::string& chosen)
{
    dialogChose(chosen);
    savePlaylist(chosen, formatForPath(chosen));
}

void Player::fileDropped(const std::string& path)
{
    if (!isPlaylistName(path))
        return;
    openListFile(path, formatForPath(path));
}

void Player::readHandedOverList(const std::string& path, TakeList take)
{
    if (!isHandedOverListName(path))
        throw cannotOpenError(path);
    runWork(
        [path, take = std::move(take)]() -> Step {
            auto entries = readyList(readPlaylistFile(path, formatForPath(path)));
            return [entries, take](bool mayAsk) { take(entries, mayAsk); };
        },
        listFileSize(path));
}

void Player::replaceList(Playlist& entries)
{
    playlist_.exchangeEntries(entries);
    showPlayedCount();
}

void Player::loadSettings()
{
    const std::string path = settingsPath();
    if (!fileExists(path))
        return;
    const SettingsImage image = SettingsImage::fromLines(splitLines(readFile(path)));
    setRandomOrder(image.readFlag(kSettei, "Random", false));
    lastFolder_ = image.readText(kSettei, "Directory", "");
    playIndex_ = image.readInteger(kSettei, "PlayIndex", -1);
    WindowGeometry g;
    g.height = image.readInteger(kForm, "Height", 404);
    g.width = image.readInteger(kForm, "Width", 415);
    g.top = image.readInteger(kForm, "Top", 142);
    g.left = image.readInteger(kForm, "Left", 193);
    view_.setWindowGeometry(g);
}

void Player::saveSettings() const
{
    writeFileSafely(settingsPath(), settingsBytes());
}

// Starts from the file as it now stands and sets seven values in its image, rather than building
// the image anew. A file that exists but cannot be read throws here, before anything is written.
std::string Player::settingsBytes() const
{
    const std::string path = settingsPath();
    SettingsImage image;
    if (fileExists(path))
        image = SettingsImage::fromLines(splitLines(readFile(path)));
    image.writeFlag(kSettei, "Random", randomOrder_);
    image.writeText(kSettei, "Directory", lastFolder_);
    image.writeInteger(kSettei, "PlayIndex", playIndex_);
    const WindowGeometry g = view_.windowGeometry();
    image.writeInteger(kForm, "Height", g.height);
    image.writeInteger(kForm, "Width", g.width);
    image.writeInteger(kForm, "Top", g.top);
    image.writeInteger(kForm, "Left", g.left);
    return joinLines(image.toLines());
}

void Player::restoreState()
{
    seedRandom(static_cast<std::uint32_t>(std::time(nullptr)));
    // Each flag falls only after its own load returns. If loadSettings() throws, both stay set and
    // the playlist is not tried; if the playlist load throws, only playlistUnread_ stays set.
    // saveState() and takeChangedState() hold back from a file whose flag is set.
    settingsUnread_ = playlistUnread_ = true;
    // What the session starts from, also when a file below cannot be read:
    // a close then knows whether the session has changed it.
    savedSettings_ = currentSettings();
    savedPlaylist_ = playlist_.changeCount();
    loadSettings();
    settingsUnread_ = false;
    // Loading moved the values, so the baseline is taken again; otherwise the loaded settings
    // would look like changes made in this session.
    savedSettings_ = currentSettings();
    if (fileExists(autoPlaylistPath()))
        loadPlaylist(autoPlaylistPath(), PlaylistFormat::Own);
    playlistUnread_ = false;
    savedPlaylist_ = playlist_.changeCount();
    // This must follow the load, since replace() drops the selection. A stored index may no longer
    // fit: with 5 entries, 4 selects the last line, while 7 selects nothing and playIndex_ stays
    // 7.
    if (playIndex_ >= 0 && playIndex_ < playlist_.count())
        playlist_.select(playIndex_);
    showPlayedCount();
}

// Decides about a file that restoreState() did not get through: a missing one may be written, one
// that still cannot be opened throws, and one that opens may be overwritten only if `changed` is
// true.
bool Player::mayWriteUnread(const std::string& path, bool changed) const
{
    if (!fileExists(path))
        return true;
    const int fd = openRegularFile(path);
    if (fd < 0)
        throw cannotOpenError(path);
    ::close(fd);
    // Readable now: the user has mended it. It is replaced only by work of
    // this session, never by the empty state the session started from.
    return changed;
}

// Writes both files even when nothing has changed, unless an unread flag is set. Settings go
// first, so an error there leaves the playlist unwritten.
void Player::saveState()
{
    if (!settingsUnread_ || mayWriteUnread(settingsPath(), savedSettings_ != currentSettings())) {
        saveSettings();
        savedSettings_ = currentSettings();
        settingsUnread_ = false;
    }
    if (!playlistUnread_ || mayWriteUnread(autoPlaylistPath(), savedPlaylist_ != playlist_.changeCount())) {
        writeList(autoPlaylistPath(), playlist_, PlaylistFormat::Own, NoTemporaryFile::Fails);
        savedPlaylist_ = playlist_.changeCount();
        playlistUnread_ = false;
    }
}

// Compares with the stamp of the previous call, so several changes between two calls raise the
// version by one: a change count going from 10 to 13 is a single step.
std::uint64_t Player::stateVersion()
{
    const StateStamp now{playlist_.changeCount(), currentSettings()};
    if (now != lastStamp_) {
        lastStamp_ = now;
        ++stateVersion_;
    }
    return stateVersion_;
}

// Hands out the writes as jobs that carry their own data and do not use this object when they run.
// The baselines move at once, as if the writes had succeeded, so the caller must report each job
// that fails or is dropped through stateWriteFailed(); otherwise that change is not offered again
// until another follows.
std::vector<Player::FileWrite> Player::takeChangedState()
{
    std::vector<FileWrite> writes;
    if (!settingsUnread_ && savedSettings_ != currentSettings()) {
        writes.push_back({settingsPath(), [path = settingsPath(), bytes = settingsBytes()] {
                              writeFileSafely(path, bytes);
                          }});
        savedSettings_ = currentSettings();
    }
    if (!playlistUnread_ && savedPlaylist_ != playlist_.changeCount()) {
        // The snapshot fixes the entries of this moment; edits made before the job runs wait for
        // the next call.
        writes.push_back({autoPlaylistPath(), [path = autoPlaylistPath(), list = playlist_.snapshot()] {
                              writeList(path, list, PlaylistFormat::Own, NoTemporaryFile::Fails);
                          }});
        savedPlaylist_ = playlist_.changeCount();
    }
    return writes;
}

// An emptied baseline equals no current value, so the next takeChangedState() offers the file
// again even if nothing has changed since.
void Player::stateWriteFailed(const std::string& path)
{
    if (path == settingsPath())
        savedSettings_.reset();
    else if (path == autoPlaylistPath())
        savedPlaylist_.reset();
}

void Player::saveChangedState()
{
    const std::vector<FileWrite> changes = takeChangedState();
    for (auto change = changes.begin(); change != changes.end(); ++change) {
        try {
            // If the first of two jobs throws, both baselines are reset; if the second throws,
            // only its own is, since the first file is already written.
            change->write();
        } catch (...) {
            // This one and those not tried yet stay unwritten.
            for (auto left = change; left != changes.end(); ++left)
                stateWriteFailed(left->path);
            throw;
        }
    }
}

void Player::prepareQuit()
{
    media_.close();
    view_.showCaption("PelmoPlayer");
}

} // namespace pelmo
