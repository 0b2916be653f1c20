#include "storage/state_folder.h"

#include "storage/folder_listing.h"

#include "base/paths.h"
#include "storage/file_io.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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
    return isFolder(path);
}

// Whether a file beside the program may be taken into the config folder.
bool mayTakeAlong(const std::string& path, bool installed)
{
    if (!installed)
        return true;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
}

} // namespace

bool isInstalledProgram(const std::string& programFolder, const std::string& binName,
                        const std::string& desktopEntry)
{
    const std::size_t slash = programFolder.rfind('/');
    const std::string name = slash == std::string::npos ? programFolder : programFolder.substr(slash + 1);
    return name == binName && fileExists(programFolder + "/" + desktopEntry);
}

StateFolderChoice chooseStateFolder(const std::string& programFolder, bool installed, const std::string& configHome,
                                    const std::string& home)
{
    if (!installed && ::access(programFolder.c_str(), W_OK) == 0)
        return {programFolder, {}};
    const std::string base = !configHome.empty() && configHome.front() == '/' ? configHome : home + "/.config";
    const std::string folder = base + "/PelmoPlayer";
    if (!makeFolders(folder))
        return {folder, "フォルダ " + folder + " を作成できません"};
    for (const char* name : {kSettingsFileName, kPlaylistFileName}) {
        const std::string beside = programFolder + "/" + name;
        const std::string target = folder + "/" + name;
        if (fileExists(target) || !fileExists(beside) || !mayTakeAlong(beside, installed))
            continue;
        try {
            writeFileSafely(target, readFile(beside));
        } catch (const std::exception&) {
            // Unreadable beside the program: start-up reports it no better.
        }
    }
    return {folder, {}};
}

bool takesNewFiles(const std::string& folder)
{
    // Named as a save's temporary file, so that even a probe killed midway
    // is removed at the next start.
    std::string probe = folder + "/." + kSettingsFileName + ".XXXXXX";
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

} // namespace pelmo
