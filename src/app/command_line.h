#pragma once
// The program's command line: PelmoPlayer [--help] [--version] [FILE...].
// Qt's own options (-style, -reverse, -qwindowtitle ...) are recognised only
// to be skipped with their values: they never reach Qt. Any other option is
// a mistake, which the program reports with its usage.

#include <string>
#include <vector>

namespace pelmo {

struct CommandLine {
    bool help = false;
    bool version = false;
    // The files in the order given, made absolute against the working folder.
    std::vector<std::string> files;
    // Options that were skipped, to be told on standard error.
    std::vector<std::string> ignored;
    // The first option that is neither the program's nor Qt's ("" for none).
    std::string unknown;
};

[[nodiscard]] CommandLine parseCommandLine(const std::vector<std::string>& arguments,
                                           const std::string& workingFolder);

[[nodiscard]] std::string helpText();

} // namespace pelmo
