#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelmo {

inline constexpr std::string_view kTotalTimePrefix = " TotalTime... ";
inline constexpr std::string_view kElapsedPrefix = " Time............. ";

// prefix + minutes (two digits at least) + ":" + seconds (two digits);
// milliseconds are dropped, not rounded. 6000000 ms gives "100:00".
[[nodiscard]] std::string timeText(std::string_view prefix, std::int32_t ms);

} // namespace pelmo
