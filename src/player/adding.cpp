// Adding tracks: one file chosen in the add-file dialog, or a folder's media
// files; what a file dialog's choice does to the current folder.

#include "base/error.h"
#include "player/player.h"
#include "storage/file_io.h"
#include "storage/line_file.h"

#include <unistd.h>
#include "storage/folder_listing.h"

namespace pelmo {

void Player::dialogChose(const std::string& path)
{
    const std::string chosen = resolvedPath(path);
    const std::string_view folder = folderOf(chosen);
    if (!folder.empty())
        currentFolder_ = folder;
    else if (!chosen.empty() && chosen.front() == '/')
        currentFolder_ = "/";
}

void Player::addFile(const std::string& chosen)
{
    dialogChose(chosen);
    // A playlist line cannot hold the name: after a restart it would come
    // back as other entries, none of them this file.
    if (!fitsOnALine(chosen))
        throw cannotOpenError(chosen);
    playlist_.add(chosen);
    showPlayedCount();
}

void Player::addFileByPath(const std::string& path)
{
    const int fd = fitsOnALine(path) ? openRegularFile(path) : -1;
    if (fd < 0)
        throw cannotOpenError(path);
    ::close(fd);
    playlist_.add(path);
    showPlayedCount();
}

void Player::addFolderByPath(const std::string& path)
{
    FolderListing listing;
    if (fitsOnALine(path))
        listing = listMediaFiles(path);
    if (!listing.listed)
        throw cannotOpenError(path);
    playlist_.append(std::move(listing.files));
    showPlayedCount();
    if (playlist_.count() > 0 && playIndex_ < 0)
        playlist_.select(0);
}

void Player::addFolder(const std::string& chosen)
{
    // As for a file: every entry's line, and the settings' folder line,
    // would break at a CR or LF in the folder's name.
    if (!fitsOnALine(chosen))
        throw cannotOpenError(chosen);
    lastFolder_ = chosen;
    FolderListing listing = listMediaFiles(chosen);
    if (!listing.listed)
        return;
    playlist_.append(std::move(listing.files));
    showPlayedCount();
    if (playlist_.count() > 0 && playIndex_ < 0)
        playlist_.select(0);
}

} // namespace pelmo
