#pragma once
// The outlines of the basic figures: rectangles, rounded rectangles, ellipses, regular polygons, stars and
// the rectangle that shows a bitmap. Paths run clockwise on the stage (y pointing down).

#include "qz/core/curve.h"
#include "qz/core/model.h"

#include <cstdint>

namespace qz {

// M(x0, y0) L(x1, y0) L(x1, y1) L(x0, y1) Z, corners in the order passed.
Path rect_path(const Box& box);
// The box normalised, |r| limited to half the shorter side; arcs at tolerance 0.1 from (x0, y0 + r).
Path rounded_rect_path(const Box& box, double radius);
// The inscribed ellipse at tolerance 0.1: M at the end of the longer axis, cubics around, no Z.
Path ellipse_path(const Box& box);
// Vertex counts are bounded by 2^21, so that no count allocates without limit.

// A regular polygon of max(n, 3) vertices around the origin, vertex 0 at (0, −R).
Path polygon_path(std::uint32_t sides, double radius);
// A star of max(n, 3) points, inner radius clamp(ratio, 0.05, 1)·R, vertex 0 at (0, −R).
Path star_path(std::uint32_t points, double radius, double inner_ratio);
// The rectangle 0 … width × 0 … height filled once with the bitmap (identity matrix, no repeat).
Shape bitmap_rect_shape(std::uint64_t asset, double width, double height);

}  // namespace qz
