/*
 * Builds a clock label by integer division; minutes never roll over into hours.
 */
#include "media/time_text.h"

namespace pelmo {

std::string timeText(std::string_view prefix, std::int32_t ms)
{
    const std::int32_t minutes = ms / 60000;
    // Evaluated left to right: 61500 leaves 1500, giving 1 second.
    const std::int32_t seconds = ms % 60000 / 1000;
    std::string text(prefix);
    if (minutes <= 9)
        text += '0';
    text += std::to_string(minutes);
    text += seconds <= 9 ? ":0" : ":";
    text += std::to_string(seconds);
    return text;
}

} // namespace pelmo
