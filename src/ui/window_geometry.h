#pragma once
// Where a stored outer window rectangle goes on the screens at hand. The
// stored numbers come from a file anyone may edit: the arithmetic is wide,
// so no value overflows.

#include "player/view.h"

#include <QRect>
#include <QSize>

namespace pelmo {

// `stored` fitted to `area` (the screens' available area; empty: no
// screens known) and to `minimum` (the smallest outer size the window
// takes): the size is cut to the area and raised to the minimum, a window
// wholly outside the area is moved to its top-left corner, and one whose
// top edge (its title bar) is above the area is moved down to it. A
// rectangle that fits is kept as it is. Without screens, every number is
// only kept within 2^24 of the origin.
[[nodiscard]] WindowGeometry fittedGeometry(const WindowGeometry& stored, const QRect& area, const QSize& minimum);

} // namespace pelmo
