#pragma once
// Where the two state files live. An installed program keeps them in the
// user's config folder; a program run from its build folder or from a
// folder it was copied to keeps them beside itself while it may write
// there, else in the config folder too.

#include <string>

namespace pelmo {

inline constexpr const char* kSettingsFileName = "PelmoPlayer.ini";
inline constexpr const char* kPlaylistFileName = "PelmoPlayer.pml";

struct StateFolderChoice {
    std::string folder;
    // Empty when the folder is usable; else why not, for the user.
    std::string problem;
};

// True when the program was installed: its folder has the name of the
// install's program folder (`binName`, such as "bin"), and the desktop entry
// that an install puts beside it (`desktopEntry`, a path relative to
// `programFolder`, such as "../share/applications/NAME.desktop") is there.
// A build folder and a copied folder have none.
[[nodiscard]] bool isInstalledProgram(const std::string& programFolder, const std::string& binName,
                                      const std::string& desktopEntry);

// `programFolder` when the program is not installed and that folder is
// writable; otherwise `configHome` (or, when that is not absolute, `home` +
// "/.config") + "/PelmoPlayer", created when missing. On the first start
// there, state files found beside the program are copied in, so a program
// that became read-only loses nothing; beside an installed program only the
// user's own files are taken (never another user's list, such as root's).
[[nodiscard]] StateFolderChoice chooseStateFolder(const std::string& programFolder, bool installed,
                                                  const std::string& configHome, const std::string& home);

// True when a new file can be made in `folder`: the state files are only
// ever replaced whole, through a temporary file beside them, so a folder
// that takes none fails every save. The probe leaves nothing behind.
[[nodiscard]] bool takesNewFiles(const std::string& folder);

} // namespace pelmo
