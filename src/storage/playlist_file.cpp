#include "storage/playlist_file.h"

#include "base/paths.h"
#include "storage/line_file.h"

#include <algorithm>
#include <unistd.h>

namespace pelmo {

bool isPlaylistName(std::string_view path)
{
    const std::string_view ext = extensionOf(path);
    return ext == ".pml" || ext == ".m3u";
}

PlaylistFormat formatForPath(std::string_view path)
{
    return extensionOf(path) == ".pml" ? PlaylistFormat::Own : PlaylistFormat::M3u;
}

EntryBatch parseOwnFormat(std::string bytes)
{
    // Every line ends in a NUL once parsed, the last one too.
    bytes.push_back('\0');
    EntryBatch batch;
    const std::size_t guess = bytes.size() / 32 + 1;
    batch.starts.reserve(guess);
    batch.lengths.reserve(guess);
    batch.marks.reserve(guess);
    forEachLine(std::string_view(bytes).substr(0, bytes.size() - 1), [&](std::size_t begin, std::size_t end) {
        const std::string_view mark = std::string_view(bytes).substr(begin, std::min<std::size_t>(3, end - begin));
        const bool marked = mark == "[T]" || mark == "[F]";
        const std::size_t start = marked ? begin + 3 : begin;
        batch.starts.push_back(start);
        batch.lengths.push_back(static_cast<std::uint32_t>(end - start));
        batch.marks.push_back(mark == "[T]" ? 1 : 0);
        bytes[end] = '\0';
    });
    batch.text = std::move(bytes);
    return batch;
}

EntryBatch parseM3u(std::string_view bytes, const std::string& folder)
{
    EntryBatch batch;
    std::string path;
    forEachLine(bytes, [&](std::size_t begin, std::size_t end) {
        const std::string_view line = bytes.substr(begin, end - begin);
        if (line.find('\0') != std::string_view::npos)
            return;
        if (!line.empty() && line.front() == '/')
            path = line;
        else
            (path = folder) += '/', path += line;
        if (fileExists(path))
            batch.add(path, false);
    });
    return batch;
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
