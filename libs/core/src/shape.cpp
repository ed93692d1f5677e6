// Shape primitives built on the curve layer's arcs.

#include "qz/core/shape.h"

#include "qz/core/geom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz {

// A box with swapped corners is not reordered here, so its outline runs in the opposite direction.
Path rect_path(const Box& b) {
    return {PathCmd::move_to(b.x0, b.y0), PathCmd::line_to(b.x1, b.y0), PathCmd::line_to(b.x1, b.y1),
            PathCmd::line_to(b.x0, b.y1), PathCmd::close()};
}

Path rounded_rect_path(const Box& b, double radius) {
    // Ordering the corners first keeps both side lengths non-negative, which the radius limit
    // below depends on.
    Box n{std::fmin(b.x0, b.x1), std::fmin(b.y0, b.y1), std::fmax(b.x0, b.x1), std::fmax(b.y0, b.y1)};
    // The sign of the radius is dropped and its size capped at half the shorter side, so opposite
    // corners cannot overlap: a 10 by 4 box with radius 5 gets r = 2.
    double r = std::fmin(std::abs(radius), 0.5 * std::fmin(n.x1 - n.x0, n.y1 - n.y0));
    return path_from_curve_path(curve::collect_rounded_rect_elements({n, r}, 0.1));
}

Path ellipse_path(const Box& b) { return path_from_curve_path(curve::collect_arc_elements(curve::ellipse_arc(b), 0.1)); }

namespace {

Path star_like(std::uint32_t vertices, double outer, double inner) {
    Path out;
    out.reserve(vertices + 1);
    for (std::uint32_t i = 0; i < vertices; ++i) {
        // The quarter turn taken off puts vertex 0 at angle -90°, so for four vertices the angles
        // are -90°, 0°, 90° and 180°.
        double phi = 2 * std::numbers::pi * i / vertices - std::numbers::pi / 2;
        double r = i % 2 == 0 ? outer : inner;
        Point cs = curve::cos_sin(phi);
        Point p{r * cs.x, r * cs.y};
        out.push_back(i == 0 ? PathCmd::move_to(p.x, p.y) : PathCmd::line_to(p.x, p.y));
    }
    out.push_back(PathCmd::close());
    return out;
}

}  // namespace

Path polygon_path(std::uint32_t sides, double radius) {
    return star_like(std::clamp<std::uint32_t>(sides, 3, 1u << 21), radius, radius);
}

Path star_path(std::uint32_t points, double radius, double inner_ratio) {
    std::uint32_t n = std::clamp<std::uint32_t>(points, 3, 1u << 20);
    // The ratio is held within 0.05 to 1; one that is not a number becomes 1, because fmin returns
    // its other argument.
    double q = std::fmax(0.05, std::fmin(inner_ratio, 1.0));
    return star_like(2 * n, radius, q * radius);
}

Shape bitmap_rect_shape(std::uint64_t asset, double width, double height) {
    Shape s;
    s.path = rect_path({0, 0, width, height});
    s.fill = Paint(Paint::Bitmap{asset, {1, 0, 0, 1, 0, 0}, false});
    return s;
}

}  // namespace qz
