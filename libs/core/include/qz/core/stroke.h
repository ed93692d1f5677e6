#pragma once
// Stroke outlines: the area a stroke covers as a closed path, for filling with the non-zero rule.

#include "qz/core/model.h"

namespace qz {

// A taper other than (1, 1) (beyond 0.001) gives `tapered_stroke_outline`; otherwise the stroke
// expansion with the style's join (miter limit 4) and cap at tolerance 0.05 (long paths come back as
// several outlines that overlap where they were cut). Dashes are not applied.
Path stroke_outline(const Path& path, const StrokeStyle& style);

// Per subpath, flattened at 0.25: a body whose width runs linearly from `start_width` to `end_width`
// along the arc length, then a disc at each end whose half width exceeds 0.05.
Path tapered_stroke_outline(const Path& path, double start_width, double end_width);

}  // namespace qz
