#pragma once
// Where the two state files live: the program's folder when the program may
// write there (a copy run from its build folder, say), else the user's
// config folder, as for an installed program.

#include <string>

namespace pelmo {

inline constexpr const char* kSettingsFileName = "PelmoPlayer.ini";
inline constexpr const char* kPlaylistFileName = "PelmoPlayer.pml";

struct StateFolderChoice {
    std::string folder;
    // Empty when the folder is usable; else why not, for the user.
    std::string problem;
};

// `programFolder` when it is writable; otherwise `configHome` (or, when that
// is empty, `home` + "/.config") + "/PelmoPlayer", created when missing. On
// the first start there, state files found beside the program are copied
// in, so a program that became read-only loses nothing.
[[nodiscard]] StateFolderChoice chooseStateFolder(const std::string& programFolder, const std::string& configHome,
                                                  const std::string& home);

} // namespace pelmo
