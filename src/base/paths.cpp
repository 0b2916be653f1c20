/*
 * Splits paths by searching back for the last separator, without asking the system. The views
 * returned point into the caller's characters, so they must not outlive them. Only the working
 * folder and existence checks reach the file system.
 */
#include "base/paths.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmo {

std::string_view extensionOf(std::string_view path)
{
    const auto dot = path.rfind('.');
    // A dot in a folder name does not count: in "a.b/c" a slash follows the last dot, so there is
    // no extension.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return {};
    return path.substr(dot);
}

std::string_view fileNameOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view titleOf(std::string_view path)
{
    const std::string_view name = fileNameOf(path);
    return name.substr(0, name.size() - extensionOf(name).size());
}

std::string_view folderOf(std::string_view path)
{
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

std::string resolvedAgainst(std::string_view folder, std::string_view path)
{
    std::string out;
    if (folder.empty() || (!path.empty() && path.front() == '/'))
        return out.assign(path);
    out.reserve(folder.size() + 1 + path.size());
    out.assign(folder);
    if (out.back() != '/')
        out += '/';
    return out.append(path);
}

std::string workingFolder()
{
    std::string folder(4096, '\0');
    while (!::getcwd(folder.data(), folder.size())) {
        // ERANGE means the buffer was too small, so it is doubled and tried again; any other error
        // gives up.
        if (errno != ERANGE)
            return "/";
        folder.resize(folder.size() * 2);
    }
    folder.resize(std::char_traits<char>::length(folder.c_str()));
    return folder;
}

bool fileExists(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace pelmo
