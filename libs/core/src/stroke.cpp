// Stroke outlines on the curve layer's stroke expansion, and the tapered outline of width profiles.

#include "qz/core/stroke.h"

#include "qz/core/curve.h"
#include "qz/core/geom.h"

#include <cmath>
#include <numbers>

namespace qz {

Path stroke_outline(const Path& path, const StrokeStyle& s) {
    // Taper factors scale the width at the two ends. Unless one differs from 1 by more than 0.001
    // the ordinary expansion runs; the tapered route takes no join or cap from the style.
    if (std::abs(s.taper[0] - 1) > 0.001 || std::abs(s.taper[1] - 1) > 0.001)
        return tapered_stroke_outline(path, s.taper[0] * s.width, s.taper[1] * s.width);
    curve::StrokeParams params{s.width, s.join, s.cap, 4};
    return path_from_curve_path(curve::stroke(path_to_curve_path(path), params, 0.05));
}

Path tapered_stroke_outline(const Path& path, double a, double b) {
    Path out;
    for (const Polyline& p : flatten_polylines(path, 0.25)) {
        const std::size_t n = p.size();
        if (n < 2) continue;
        std::vector<double> s(n, 0.0);
        // s[k] is the distance travelled along the polyline up to point k, so the width follows
        // length and not point count.
        for (std::size_t k = 1; k < n; ++k) s[k] = s[k - 1] + std::hypot(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y);
        double g = s[n - 1];
        // A polyline without length would make the division by g below meaningless.
        if (!(g > 0)) continue;
        std::vector<Point> left(n), right(n);
        std::vector<double> h(n);
        for (std::size_t k = 0; k < n; ++k) {
            // Half the local width: with a = 4 and b = 2, the midpoint has width 3 and h = 1.5.
            // Negative widths become zero.
            h[k] = std::fmax(a + (b - a) * s[k] / g, 0.0) / 2;
            const Point& next = p[std::min(k + 1, n - 1)];
            const Point& prev = p[k == 0 ? 0 : k - 1];
            Point d{next.x - prev.x, next.y - prev.y};
            // Where both neighbours coincide, d is zero; the floor avoids dividing by zero and
            // both sides then fall on the point itself.
            double l = std::fmax(std::hypot(d.x, d.y), 1e-9);
            Point nu{-d.y / l, d.x / l};
            left[k] = {p[k].x + h[k] * nu.x, p[k].y + h[k] * nu.y};
            right[k] = {p[k].x - h[k] * nu.x, p[k].y - h[k] * nu.y};
        }
        out.push_back(PathCmd::move_to(left[0].x, left[0].y));
        for (std::size_t k = 1; k < n; ++k) out.push_back(PathCmd::line_to(left[k].x, left[k].y));
        // Walking the right side backwards joins both sides into one closed loop.
        for (std::size_t k = n; k-- > 0;) out.push_back(PathCmd::line_to(right[k].x, right[k].y));
        out.push_back(PathCmd::close());
        // Each end wider than a negligible radius gets a full disc as its own contour, which
        // rounds it off.
        for (std::size_t k : {std::size_t(0), n - 1}) {
            if (!(h[k] > 0.05)) continue;
            curve::Arc circle{p[k], {h[k], h[k]}, 0, 2 * std::numbers::pi, 0};
            Path disc = path_from_curve_path(curve::collect_arc_elements(circle, 0.1));
            out.insert(out.end(), disc.begin(), disc.end());
            out.push_back(PathCmd::close());
        }
    }
    return out;
}

}  // namespace qz
