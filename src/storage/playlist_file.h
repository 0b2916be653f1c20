#pragma once
// The playlist file formats. The own format ("PelmoList", .pml) is one line
// per entry: "[T]" or "[F]" and the path. m3u is one path per line. Both are
// line files; readers take the file's bytes, writers give them.

#include "base/text_encoding.h"
#include "playlist/playlist.h"

#include <optional>
#include <string>
#include <string_view>

namespace pelmo {

enum class PlaylistFormat { Own, M3u };

// True for a name a drop opens as a playlist: exactly ".pml" or ".m3u".
[[nodiscard]] bool isPlaylistName(std::string_view path);

// True for a name opened as a playlist when it is named outside the window
// (a command line, the desktop): a drop's names and ".m3u8" (m3u in UTF-8).
[[nodiscard]] bool isHandedOverListName(std::string_view path);

// Own format for exactly ".pml"; m3u for anything else, ".PML" included.
[[nodiscard]] PlaylistFormat formatForPath(std::string_view path);

// One entry per line: "[T]" path is played, "[F]" path is not, and any other
// line is a whole path, not played. The bytes become the entries' storage.
[[nodiscard]] EntryBatch parseOwnFormat(std::string bytes);
// The lines that name an existing file, unplayed. A relative line is taken
// against `folder` (the playlist file's folder) and kept as an absolute path;
// a line holding a NUL byte names no file. A "file://" line with an empty host
// or "localhost" names its percent-decoded path.
[[nodiscard]] EntryBatch parseM3u(std::string_view bytes, const std::string& folder);

// The local path of a "file://" URI (empty host or "localhost"), its %XX
// escapes decoded to bytes; nothing for any other line, or for a path that
// holds NUL, CR or LF.
[[nodiscard]] std::optional<std::string> localPathOfFileUri(std::string_view line);

// Writes the lines of a playlist (or of a snapshot of one), one call per piece.
// An unplayed entry whose path starts with a NUL byte (a line a zero-filled
// block began) goes out without its mark, as it came in: it reads back the
// same either way, and the damaged list round-trips byte for byte.
template <typename List, typename Sink>
void writePlaylist(const List& playlist, PlaylistFormat format, Sink&& sink)
{
    // A reader takes a byte order mark before an m3u's first line for the
    // file's own: a first name that begins with one gets another in front.
    if (format == PlaylistFormat::M3u && playlist.count() > 0 && playlist.path(0).starts_with(kUtf8ByteOrderMark))
        sink(kUtf8ByteOrderMark);
    for (int i = 0; i < playlist.count(); ++i) {
        const std::string_view path = playlist.path(i);
        if (format == PlaylistFormat::Own && (playlist.played(i) || !path.starts_with('\0')))
            sink(playlist.played(i) ? "[T]" : "[F]");
        sink(path);
        sink("\r\n");
    }
}

// The absolute folder of a file path, for resolving relative m3u lines.
[[nodiscard]] std::string absoluteFolderOf(const std::string& path);

} // namespace pelmo
