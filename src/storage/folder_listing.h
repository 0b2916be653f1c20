#pragma once
// The media files of a folder, for the add-folder command.

#include "playlist/playlist.h"

#include <string>
#include <string_view>

namespace pelmo {

// True for exactly ".mp3", ".MP3", ".mid", ".MID", ".wav" and ".WAV".
[[nodiscard]] bool isMediaExtension(std::string_view extension);

// The media files of a folder, as folder + "/" + name, in the order readdir
// gives them. Subfolders (also through links) are skipped, never entered,
// and so are names a playlist line cannot hold.
// Nothing when the folder cannot be listed; otherwise `listed` is set, even
// when no media file is there.
struct FolderListing {
    bool listed = false;
    EntryBatch files;
};
[[nodiscard]] FolderListing listMediaFiles(const std::string& folder);

} // namespace pelmo
