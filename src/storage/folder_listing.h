#pragma once
// The media files of a folder, for the add-folder command.

#include "playlist/playlist.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmo {

// Whether `path` names a folder (also through a link).
[[nodiscard]] bool isFolder(const std::string& path);

// True for exactly ".mp3", ".MP3", ".mid", ".MID", ".wav" and ".WAV".
[[nodiscard]] bool isMediaExtension(std::string_view extension);

// The order a folder's names are listed in, as the file system the list
// files come from lists a folder: by name, the letter case of A-Z and a-z
// ignored, every other byte by its value (UTF-8 thus by code point); names
// equal but for that case by their bytes, upper case first.
[[nodiscard]] bool listedBefore(std::string_view a, std::string_view b);

// The media files of a folder, as folder + "/" + name, in listedBefore's
// order. Subfolders (also through links) are skipped, never entered, and so
// are names a playlist line cannot hold.
// Nothing when the folder cannot be listed; otherwise `listed` is set, even
// when no media file is there.
struct FolderListing {
    bool listed = false;
    EntryBatch files;
};
[[nodiscard]] FolderListing listMediaFiles(const std::string& folder);

// One entry of a folder: its name's exact bytes, and whether it is a folder
// (also through a link).
struct FolderEntry {
    std::string name;
    bool folder = false;
    friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};
// Every entry of a folder but "." and "..", in the order readdir gives them,
// whatever the bytes of their names; nothing when it cannot be listed.
[[nodiscard]] std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder);

} // namespace pelmo
