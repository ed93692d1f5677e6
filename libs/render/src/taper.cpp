/*
 * Forwards the path and both end widths unchanged to the core routine `tapered_stroke_outline`.
 */
#include "taper_p.h"

#include "qz/core/stroke.h"

namespace qz::render::detail {

Path tapered_outline(const Path& path, double start_width, double end_width) {
    return tapered_stroke_outline(path, start_width, end_width);
}

}  // namespace qz::render::detail
