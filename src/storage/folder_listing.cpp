/*
 * Reads folders with readdir, either as a sorted batch of media files or as raw entries in the
 * order they come. Both listings tell folders from files through entryIsFolder, which falls back
 * on isFolder's stat when the entry's type does not settle it. Nothing is kept between calls.
 */
#include "storage/folder_listing.h"

#include "base/paths.h"
#include "storage/line_file.h"

#include <algorithm>
#include <array>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace pelmo {

bool isFolder(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool isMediaExtension(std::string_view extension)
{
    static constexpr std::array<std::string_view, 6> accepted{".mp3", ".MP3", ".mid",
                                                              ".MID", ".wav", ".WAV"};
    for (std::string_view e : accepted)
        if (extension == e)
            return true;
    return false;
}

bool listedBefore(std::string_view a, std::string_view b)
{
    // Folds to upper case, which decides where the bytes between 'Z' and 'a' fall: 'b' becomes
    // 0x42, below '_' (0x5F), so "ab" comes before "a_".
    const auto folded = [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte;
    };
    const auto folding = [&](char x, char y) { return folded(x) < folded(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folding))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folding))
        return false;
    // Equal but for case: raw bytes decide, so "A.mp3" (0x41) precedes "a.mp3" (0x61) and only
    // identical names tie.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

namespace {

bool entryIsFolder(const std::string& folder, const dirent& entry)
{
    if (entry.d_type == DT_DIR)
        return true;
    // A link's target, or a type the file system does not report, needs a stat.
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    return isFolder(folder + "/" + entry.d_name);
}

} // namespace

FolderListing listMediaFiles(const std::string& folder)
{
    FolderListing result;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return result;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Any entry counts, even ".", so a folder without media still shows as listed.
        result.listed = true;
        const std::string_view name = entry->d_name;
        // Tested before entryIsFolder, so that other names never cost a stat.
        if (!isMediaExtension(extensionOf(name)) || !fitsOnALine(name))
            continue;
        if (entryIsFolder(folder, *entry))
            continue;
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end(), listedBefore);
    for (const std::string& name : names)
        result.files.addInFolder(folder, name);
    return result;
}

std::optional<std::vector<FolderEntry>> listFolder(const std::string& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return std::nullopt;
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // The name is copied because the next readdir may overwrite the entry.
        entries.push_back(FolderEntry{std::string(name), entryIsFolder(folder, *entry)});
    }
    return entries;
}

} // namespace pelmo
