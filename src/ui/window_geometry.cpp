#include "ui/window_geometry.h"

#include <algorithm>
#include <cstdint>

namespace pelmo {

namespace {

using Wide = std::int64_t;

// Without known screens, numbers are kept within this reach, so that no
// rectangle arithmetic in the toolkit overflows (a window is at most
// 2^24 - 1 pixels wide anyway).
constexpr Wide kReach = Wide{1} << 24;

Wide fittedLength(Wide stored, Wide available, Wide minimum)
{
    stored = std::min(stored, available > 0 ? available : kReach - 1);
    return std::max({stored, minimum, Wide{1}});
}

} // namespace

WindowGeometry fittedGeometry(const WindowGeometry& stored, const QRect& area, const QSize& minimum)
{
    const bool known = !area.isEmpty();
    const Wide width = fittedLength(stored.width, known ? area.width() : 0, minimum.width());
    const Wide height = fittedLength(stored.height, known ? area.height() : 0, minimum.height());
    Wide left = stored.left;
    Wide top = stored.top;
    if (known) {
        const Wide areaLeft = area.x();
        const Wide areaTop = area.y();
        const Wide areaRight = areaLeft + area.width();
        const Wide areaBottom = areaTop + area.height();
        const bool overlaps = left < areaRight && left + width > areaLeft && top < areaBottom && top + height > areaTop;
        if (!overlaps) {
            left = areaLeft;
            top = areaTop;
        }
        top = std::max(top, areaTop);
    } else {
        left = std::clamp(left, -kReach, kReach);
        top = std::clamp(top, -kReach, kReach);
    }
    // Every value now lies within the area's reach, or is the stored int.
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height)};
}

} // namespace pelmo
