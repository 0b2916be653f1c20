#include "storage/state_folder.h"

#include "base/paths.h"
#include "storage/file_io.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmo {

namespace {

// Creates each missing folder of `path`, as mkdir -p does.
bool makeFolders(const std::string& path)
{
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

StateFolderChoice chooseStateFolder(const std::string& programFolder, const std::string& configHome,
                                    const std::string& home)
{
    if (::access(programFolder.c_str(), W_OK) == 0)
        return {programFolder, {}};
    const std::string base = !configHome.empty() && configHome.front() == '/' ? configHome : home + "/.config";
    const std::string folder = base + "/PelmoPlayer";
    if (!makeFolders(folder))
        return {folder, "フォルダ " + folder + " を作成できません"};
    for (const char* name : {kSettingsFileName, kPlaylistFileName}) {
        const std::string beside = programFolder + "/" + name;
        const std::string target = folder + "/" + name;
        if (fileExists(target) || !fileExists(beside))
            continue;
        try {
            writeFileSafely(target, readFile(beside));
        } catch (const std::exception&) {
            // Unreadable beside the program: start-up reports it no better.
        }
    }
    return {folder, {}};
}

} // namespace pelmo
