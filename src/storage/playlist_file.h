#pragma once
// The playlist file formats. The own format ("PelmoList", .pml) is one line
// per entry: "[T]" or "[F]" and the path. m3u is one path per line.

#include "playlist/playlist.h"

#include <string>
#include <string_view>
#include <vector>

namespace pelmo {

enum class PlaylistFormat { Own, M3u };

// Own format for exactly ".pml"; m3u for anything else, ".PML" included.
[[nodiscard]] PlaylistFormat formatForPath(std::string_view path);

// One entry per line: "[T]" path is played, "[F]" path is not, and any other
// line is a whole path, not played.
[[nodiscard]] std::vector<Entry> parseOwnFormat(const std::vector<std::string>& lines);
// The lines that name an existing file, unplayed. A relative line is taken
// against `folder` (the playlist file's folder) and kept as an absolute path.
[[nodiscard]] std::vector<Entry> parseM3u(const std::vector<std::string>& lines,
                                          const std::string& folder);

[[nodiscard]] std::vector<std::string> ownFormatLines(const Playlist& playlist);
[[nodiscard]] std::vector<std::string> m3uLines(const Playlist& playlist);

// The absolute folder of a file path, for resolving relative m3u lines.
[[nodiscard]] std::string absoluteFolderOf(const std::string& path);

} // namespace pelmo
