/*
 * Turns the bytes of a playlist into an EntryBatch. The own format is parsed in place: the batch
 * keeps the file's text and records where each path starts, its length and its mark, without
 * looking at the disk. M3U lines are first resolved to full paths, from file URIs or against the
 * given folder, and only those that exist are added. The name tests choose between the formats by
 * extension.
 */
#include "storage/playlist_file.h"

#include "base/paths.h"
#include "storage/line_file.h"

#include <algorithm>
#include <unistd.h>

#include <algorithm>

namespace pelmo {

bool isPlaylistName(std::string_view path)
{
    const std::string_view ext = extensionOf(path);
    return ext == ".pml" || ext == ".m3u";
}

bool isHandedOverListName(std::string_view path)
{
    // The extra extension is accepted for opening only; formatForPath() treats it as M3U.
    return isPlaylistName(path) || extensionOf(path) == ".m3u8";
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
    // A guess of 32 bytes a line, used only to reserve; more lines than that just make the vectors
    // grow.
    const std::size_t guess = bytes.size() / 32 + 1;
    batch.starts.reserve(guess);
    batch.lengths.reserve(guess);
    batch.marks.reserve(guess);
    // The view leaves out the NUL added above, so a last line without a break has its end on that
    // NUL and bytes[end] stays in range. Overwriting does not move the buffer, so the view remains
    // valid.
    forEachLine(std::string_view(bytes).substr(0, bytes.size() - 1), [&](std::size_t begin, std::size_t end) {
        const std::string_view mark = std::string_view(bytes).substr(begin, std::min<std::size_t>(3, end - begin));
        const bool marked = mark == "[T]" || mark == "[F]";
        // "[T]/a.mp3" at offset 0 gives start 3, length 6, mark 1; an unmarked "/a.mp3" gives
        // start 0, length 6, mark 0. A bare "[T]" becomes an empty entry.
        const std::size_t start = marked ? begin + 3 : begin;
        batch.starts.push_back(start);
        batch.lengths.push_back(static_cast<std::uint32_t>(end - start));
        batch.marks.push_back(mark == "[T]" ? 1 : 0);
        bytes[end] = '\0';
    });
    // The starts are offsets, not pointers, so they survive the move of the string.
    batch.text = std::move(bytes);
    return batch;
}

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<std::string> localPathOfFileUri(std::string_view line)
{
    constexpr std::string_view kScheme = "file://";
    if (!startsWithNoCase(line, kScheme))
        return std::nullopt;
    std::string_view rest = line.substr(kScheme.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    const std::string_view host = rest.substr(0, slash);
    // The length test makes the prefix test a full comparison, so "localhost.example" is refused.
    if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost")))
        return std::nullopt;
    rest = rest.substr(slash);
    // A query or a fragment is no part of the file's name.
    rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // "%41" gives 4 and 1, so 4 * 16 + 1 = 65, "A". A percent sign without two hex digits
        // after it, as in "50%", is kept as it stands.
        const int high = rest[i] == '%' && i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
        if (low < 0) {
            path += rest[i];
            continue;
        }
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // A name a playlist line cannot hold names no file of ours.
    if (path.find_first_of(std::string_view("\0\r\n", 3)) != std::string::npos)
        return std::nullopt;
    return path;
}

EntryBatch parseM3u(std::string_view bytes, const std::string& folder)
{
    // Lists saved as UTF-8 text by other programs may begin with a byte
    // order mark, which is not part of the first line's path.
    if (bytes.starts_with(kUtf8ByteOrderMark))
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    EntryBatch batch;
    std::string path;
    forEachLine(bytes, [&](std::size_t begin, std::size_t end) {
        const std::string_view line = bytes.substr(begin, end - begin);
        // A path with a NUL in it cannot name a file, so the line is passed over.
        if (line.find('\0') != std::string_view::npos)
            return;
        // With folder "/m", "a.mp3" becomes "/m/a.mp3". Directives such as "#EXTM3U" get no
        // special case: they become "/m/#EXTM3U" and drop out below unless such a file exists.
        if (std::optional<std::string> local = localPathOfFileUri(line))
            path = std::move(*local);
        else if (!line.empty() && line.front() == '/')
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
    // With "/home" as working directory, "lists/a.m3u" gives "/home/lists" and a bare "a.m3u"
    // gives "/home". If getcwd() fails, the result stays relative, "." for a bare name.
    std::string cwd(4096, '\0');
    if (::getcwd(cwd.data(), cwd.size()) == nullptr)
        return folder.empty() ? "." : folder;
    // Cuts the buffer at the terminator getcwd() wrote; the padding would otherwise stay part of
    // the string.
    cwd.resize(cwd.find('\0'));
    return folder.empty() ? cwd : cwd + "/" + folder;
}

} // namespace pelmo
