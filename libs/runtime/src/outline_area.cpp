// The area two recorded outlines share, for the precise overlap test of the world.

#include "outline_area_p.h"

#include "qz/core/boolean.h"
#include "qz/core/geom.h"

#include <cmath>

namespace qz::runtime::detail {

double intersection_area(const Path& a, const Path& b) {
    double sum = 0;
    // Signed shoelace sums: holes of the intersection run the other way and subtract themselves.
    for (const Polyline& p : flatten_contours(boolean_op(a, b, BoolOp::Intersect, FillRule::NonZero), 0.1))
        for (std::size_t i = 0, n = p.size(); i < n; ++i) {
            const Point& u = p[i];
            const Point& v = p[(i + 1) % n];
            sum += u.x * v.y - v.x * u.y;
        }
    return std::abs(sum) / 2;
}

}  // namespace qz::runtime::detail
