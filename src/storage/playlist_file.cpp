#include "storage/playlist_file.h"

#include "core/paths.h"

#include <unistd.h>

namespace pelmo {

PlaylistFormat formatForPath(std::string_view path)
{
    return extensionOf(path) == ".pml" ? PlaylistFormat::Own : PlaylistFormat::M3u;
}

std::vector<Entry> parseOwnFormat(const std::vector<std::string>& lines)
{
    std::vector<Entry> entries;
    entries.reserve(lines.size());
    for (const std::string& line : lines) {
        const std::string_view mark = std::string_view(line).substr(0, 3);
        if (mark == "[T]" || mark == "[F]")
            entries.push_back(Entry{line.substr(3), mark == "[T]"});
        else
            entries.push_back(Entry{line, false});
    }
    return entries;
}

std::vector<Entry> parseM3u(const std::vector<std::string>& lines, const std::string& folder)
{
    std::vector<Entry> entries;
    for (const std::string& line : lines) {
        std::string path = !line.empty() && line.front() == '/' ? line : folder + "/" + line;
        if (fileExists(path))
            entries.push_back(Entry{std::move(path), false});
    }
    return entries;
}

std::vector<std::string> ownFormatLines(const Playlist& playlist)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(playlist.count()));
    for (int i = 0; i < playlist.count(); ++i)
        lines.push_back((playlist.played(i) ? "[T]" : "[F]") + playlist.path(i));
    return lines;
}

std::vector<std::string> m3uLines(const Playlist& playlist)
{
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(playlist.count()));
    for (int i = 0; i < playlist.count(); ++i)
        lines.push_back(playlist.path(i));
    return lines;
}

std::string absoluteFolderOf(const std::string& path)
{
    std::string folder(folderOf(path));
    if (!path.empty() && path.front() == '/')
        return folder;
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr)
        return folder.empty() ? "." : folder;
    cwd.resize(cwd.find('\0'));
    return folder.empty() ? cwd : cwd + "/" + folder;
}

} // namespace pelmo
