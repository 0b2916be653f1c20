// Adding tracks: one file from the open dialog, or a folder's media files;
// what a file dialog's choice does to the current folder.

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

void Player::addFile()
{
    const auto path = view_.askFileToAdd();
    if (!path)
        return;
    dialogChose(*path);
    // A playlist line cannot hold the name: after a restart it would come
    // back as other entries, none of them this file.
    if (!fitsOnALine(*path))
        throw cannotOpenError(*path);
    playlist_.add(*path);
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

void Player::addFolder()
{
    const auto folder = view_.askFolder(lastFolder_);
    if (!folder)
        return;
    // As for a file: every entry's line, and the settings' folder line,
    // would break at a CR or LF in the folder's name.
    if (!fitsOnALine(*folder))
        throw cannotOpenError(*folder);
    lastFolder_ = *folder;
    FolderListing listing = listMediaFiles(*folder);
    if (!listing.listed)
        return;
    playlist_.append(std::move(listing.files));
    showPlayedCount();
    if (playlist_.count() > 0 && playIndex_ < 0)
        playlist_.select(0);
}

} // namespace pelmo
