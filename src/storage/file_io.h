#pragma once
// Reading a file whole, and writing one safely: the bytes go to a temporary
// file in the same folder, which is flushed, synced and renamed over the
// target, so the target is either the old file or the whole new one.

#include <string>
#include <string_view>

namespace pelmo {

// Throws cannotOpenError(path) when the file cannot be read (missing, a
// folder, no permission).
[[nodiscard]] std::string readFile(const std::string& path);

// Throws cannotCreateError(path) when the target exists and is not writable,
// or the temporary file cannot be made or renamed; writeError() when a write
// comes up short. The target is unchanged after a failure and keeps its
// permissions after a success. A symbolic link is followed, not replaced.
void writeFileSafely(const std::string& path, std::string_view bytes);

} // namespace pelmo
