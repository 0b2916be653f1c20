#include "ui/window_geometry.h"

#include <algorithm>
#include <cstdint>

namespace pelmo {

namespace {

using Wide = std::int64_t;

Wide fittedLength(Wide stored, Wide available, Wide minimum)
{
    if (available > 0)
        stored = std::min(stored, available);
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
    }
    // Every value now lies within the area's reach, or is the stored int.
    return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(width), static_cast<int>(height)};
}

} // namespace pelmo
