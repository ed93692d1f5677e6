#pragma once
// Small helpers shared by the geometry tests.

#include "qz/core/curve.h"
#include "qz/core/geom.h"

#include <cmath>

namespace qz::test {

// Filled area of a path under the non-zero rule (flattened finely; positive for either orientation when the
// outline does not overlap itself).
inline double path_area(const Path& path, double tol = 0.001) {
    double a = 0;
    for (const Polyline& pl : flatten_path(path, tol)) {
        for (std::size_t i = 0; i < pl.size(); ++i) {
            const Point& p = pl[i];
            const Point& q = pl[(i + 1) % pl.size()];
            a += p.x * q.y - q.x * p.y;
        }
    }
    return std::abs(a / 2);
}

inline Path square(double x0, double y0, double side) {
    return {PathCmd::move_to(x0, y0), PathCmd::line_to(x0 + side, y0), PathCmd::line_to(x0 + side, y0 + side),
            PathCmd::line_to(x0, y0 + side), PathCmd::close()};
}

inline Path circle(double cx, double cy, double r) {
    Path p = path_from_curve_path(curve::collect_arc_elements({{cx, cy}, {r, r}, 0, 2 * 3.14159265358979323846, 0}, 0.01));
    p.push_back(PathCmd::close());
    return p;
}

}  // namespace qz::test
