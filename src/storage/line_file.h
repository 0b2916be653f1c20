#pragma once
// The text form shared by the playlist files and the settings file: byte
// lines, split at CR, LF or CR LF; written with CR LF after every line.

#include <string>
#include <string_view>
#include <vector>

namespace pelmo {

// Splits bytes into lines. CR LF, a lone CR and a lone LF each end one line
// (LF CR ends a line and an empty one after it); a NUL byte ends the text; a
// break at the very end adds no empty line. Bytes are kept as they are.
[[nodiscard]] std::vector<std::string> splitLines(std::string_view text);

// Each line followed by CR LF; no lines give no bytes.
[[nodiscard]] std::string joinLines(const std::vector<std::string>& lines);

} // namespace pelmo
