#include "base/paths.h"

#include <sys/stat.h>

namespace pelmo {

std::string_view extensionOf(std::string_view path)
{
    const auto dot = path.rfind('.');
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

bool fileExists(const char* path)
{
    struct stat st {};
    return ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace pelmo
