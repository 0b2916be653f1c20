#pragma once
// Path helpers. Paths are byte strings, kept exactly as received.

#include <string>
#include <string_view>

namespace pelmo {

// Text from the last "." on, dot included, when no "/" follows it; else empty.
[[nodiscard]] std::string_view extensionOf(std::string_view path);
// Text after the last "/".
[[nodiscard]] std::string_view fileNameOf(std::string_view path);
// The file name less its extension ("a.b.mp3" gives "a.b").
[[nodiscard]] std::string_view titleOf(std::string_view path);
// The folder part of a path, up to and without its last "/" ("" when none).
[[nodiscard]] std::string_view folderOf(std::string_view path);
// `path` taken against `folder`: an absolute path, or any path when `folder`
// is empty, is kept as it is; a relative one is joined to the folder.
[[nodiscard]] std::string resolvedAgainst(std::string_view folder, std::string_view path);
// The process's working folder ("/" when it cannot be told).
[[nodiscard]] std::string workingFolder();
// True when the path names an existing file that is not a folder. A path
// holding a NUL byte (a damaged list line) names none.
[[nodiscard]] bool fileExists(const char* path);
[[nodiscard]] inline bool fileExists(const std::string& path)
{
    return path.find('\0') == std::string::npos && fileExists(path.c_str());
}

} // namespace pelmo
