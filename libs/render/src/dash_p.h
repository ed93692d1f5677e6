#pragma once
// Dash counts for the renderer and the SVG writer, which bound the dash segments a frame's strokes draw
// (`kMaxFrameDashes`) the same way.

#include "qz/core/model.h"

#include <cmath>
#include <vector>

namespace qz::render::detail {

// The dash lengths a stroke of `width` draws for its pattern (entries in units of the width, each at least
// 0.01 of it), or none when the pattern has no positive entry and the stroke is solid.
inline std::vector<double> dash_lengths(const std::vector<double>& pattern, double width) {
    std::vector<double> out;
    bool dashed = false;
    for (double d : pattern) dashed |= d > 0;
    if (!dashed) return out;
    out.reserve(pattern.size());
    for (double d : pattern) out.push_back(std::fmax(d, 0.01) * std::fmax(width, 1));
    return out;
}

// About how many dash segments `dashes` cuts `path` into: its length (along the control polygon, at least the
// curves' length) over the pattern's, times the segments the pattern holds.
inline double dash_segments(const Path& path, const std::vector<double>& dashes) {
    double period = 0;
    for (double d : dashes) period += d;
    if (!(period > 0)) return 0;
    double length = 0;
    Point at, start;
    for (const PathCmd& c : path) {
        if (c.verb == PathCmd::Verb::M) {
            at = start = c.end();
            continue;
        }
        if (c.verb == PathCmd::Verb::Z) {
            length += std::hypot(start.x - at.x, start.y - at.y);
            at = start;
            continue;
        }
        for (int i = 0; i + 1 < c.arity(); i += 2) {
            length += std::hypot(c.v[i] - at.x, c.v[i + 1] - at.y);
            at = {c.v[i], c.v[i + 1]};
        }
    }
    // Not a number (an infinite coordinate) counts as too many.
    const double n = std::ceil(length / period) * double(dashes.size());
    return std::isnan(n) ? INFINITY : n;
}

}  // namespace qz::render::detail
