#pragma once
// Boolean operations on shapes: both paths flattened to polygons, combined by the polygon clipper on an
// integer grid, and turned back into a path whose straight stretches stay straight and whose curved
// stretches become smooth cubics again.

#include "qz/core/curve.h"
#include "qz/core/model.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qz {

enum class BoolOp : std::uint8_t { Union, Intersect, Difference, Xor };

using Contour = std::vector<Point>;
// An outer contour followed by its holes (running the other way round).
using ContourShape = std::vector<Contour>;

// a op b under `rule` for both operands; empty when a coordinate is not a number or exceeds 2^500.
Path boolean_op(const Path& a, const Path& b, BoolOp op, FillRule rule);

// The operation folded over the paths from the first (non-zero rule); empty for no paths.
Path boolean_op_all(const std::vector<Path>& paths, BoolOp op);

// The box the shape's fill and stroke outline stay within: its path's box widened past the farthest a
// stroke outline reaches (miters, tapers), plus 1; numbers that are not finite give a box that is not.
Box shape_reach(const Shape& shape);

// The part of a fill region that can reach the shape: its contours, flattened as the operations flatten
// them, clipped to the shape's box widened past the farthest its stroke outline can reach. Inside that box
// it fills what the region fills, so an operation between the two gives the same result from far fewer
// points. A region or shape with numbers that are not finite comes back unchanged.
Path region_near_shape(const Shape& shape, const Path& region);

// The shape minus the region, fill and stroke apart (fill first); none when the boxes do not overlap.
std::optional<std::vector<Shape>> erase_shape(const Shape& shape, const Path& region);

// Every contour of 3 points or more as a polygon, or smoothed when `smoothing` and it has more than 4.
Path contours_to_path(const std::vector<ContourShape>& shapes, bool smoothing, double tol);

// One closed contour: straight runs between corners (turns above 0.6 rad) as lines, the rest as
// Catmull-Rom cubics of about 25 units (a loop without corners at least 8); empty for 2 points or fewer.
Path smooth_contour(const std::vector<Point>& points, double tol);

}  // namespace qz
