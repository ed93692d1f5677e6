#pragma once
// Path conversions, transforms and paints: the bridge between document paths and curve paths, paths and
// paints under an affine matrix, element transforms as matrices and back, flattening, and the resampling,
// rebuilding and interpolation helpers of the shape morph.

#include "qz/core/affine.h"
#include "qz/core/curve.h"
#include "qz/core/model.h"

#include <vector>

namespace qz {

using Polyline = std::vector<Point>;

// Element for element, kinds and points unchanged (a path not beginning with a move passes through).
curve::CurvePath path_to_curve_path(const Path& path);
Path path_from_curve_path(const curve::CurvePath& path);

// Every point of every command mapped by `m`, control points included.
Path transform_path(const Path& path, const Affine& m);

// One polyline per subpath: a move starts one, lines and flattened curves append (curves add nothing
// after a close until the next move), a close adds nothing.
std::vector<Polyline> flatten_path(const Path& path, double tolerance);
// `flatten_path` without the polylines of fewer than 3 points.
std::vector<Polyline> flatten_contours(const Path& path, double tolerance);
// Like `flatten_path`, but points within 1e-6 of the previous one (or at an undefined distance) are
// dropped and a close repeats the polyline's first point.
std::vector<Polyline> flatten_polylines(const Path& path, double tolerance);

// translate(x, y) · rotate · skew_x · scale, angles in degrees (`Transform::to_affine`).
Affine to_affine(const Transform& t);
// The inverse decomposition (`Transform::from_affine`): a mirrored matrix gives a negative scale_y.
Transform from_affine(const Affine& m);

// The paint under `m` (`Paint::transform`): gradient points mapped, the radius scaled by sqrt|det|, a
// bitmap's matrix composed as m · xf.
Paint transform_paint(const Paint& paint, const Affine& m);

// Lines exactly, quadratics in closed form, cubics within `accuracy`.
std::vector<double> segment_lengths(const std::vector<curve::Segment>& segments, double accuracy);

struct SubpathSample {
    std::vector<Point> points;
    bool closed = false;
};

// Each subpath with segments as evenly spaced points: 48 for a closed one (no repeat of the start), 49 for
// an open one (start to end).
std::vector<SubpathSample> resample_subpaths(const Path& path);

// Appends a Catmull-Rom loop (closed) or run (open) through `points` as M, cubics and, when closed, Z.
void catmull_rom_path(const std::vector<Point>& points, bool closed, Path& out);

// Coordinate-wise interpolation of two paths of the same command structure; otherwise a copy of a while
// t < 1 and of b from t ≥ 1 (or t not a number).
Path lerp_path(const Path& a, const Path& b, double t);

// Interpolation of two paints of the same kind (and stop count); otherwise a while t < 1, else b
// (`Paint::lerp`).
Paint lerp_paint(const Paint& a, const Paint& b, float t);

}  // namespace qz
