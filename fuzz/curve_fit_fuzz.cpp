// The curve fitter on freehand points from the input bytes: small coordinates mostly, then NaN,
// infinities, 1e300 and repeats of the previous point, at an accuracy and angle threshold of any size. The
// result must keep the fitter's promises: empty exactly when no point is finite, the first and last kept
// points exact, no more segments than the polyline had, every number finite and, where the coordinates
// stay small enough to measure, no curve straying from the points and every kept point within the accuracy.

#include "qz/core/curve.h"

#include "byte_input.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using namespace qz;

double number(fuzz::ByteInput& in) {
    switch (in.u8() % 16) {
    case 0: return std::nan("");
    case 1: return in.flag(2) ? INFINITY : -INFINITY;
    case 2: return in.flag(2) ? 1e300 : -1e300;
    case 3: {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | in.u8();
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    default: return double(std::int8_t(in.u8())) * 2 + in.u8() / 128.0;
    }
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "curve fit: %s\n", what);
    std::abort();
}

bool finite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::ByteInput in(data, size);
    const double accuracies[] = {0.05, 0.3, 0.6, 30, 0, 1e-9, 1e300, std::nan("")};
    const double accuracy = accuracies[in.u8() % 8];
    const double thresholds[] = {0.6, 0, 0.1, 5, 1e300, std::nan("")};
    const double threshold = thresholds[in.u8() % 6];

    std::vector<Point> points;
    while (!in.empty() && points.size() < 3000) {
        if (!points.empty() && in.u8() % 8 == 0) points.push_back(points.back());
        else points.push_back({number(in), number(in)});
    }

    std::vector<Point> kept;
    bool small = true;
    for (const Point& p : points)
        if (finite(p) && (kept.empty() || !(p == kept.back()))) {
            kept.push_back(p);
            small = small && std::fabs(p.x) <= 1e6 && std::fabs(p.y) <= 1e6;
        }

    const curve::CurvePath out = curve::simplify_polyline(points, accuracy, threshold);
    if (kept.empty() != out.empty()) fail("empty result for finite points, or the reverse");
    if (out.empty()) return 0;
    if (out[0].kind != curve::PathEl::Kind::MoveTo || !(out[0].p[0] == kept[0])) fail("first point moved");
    for (const curve::PathEl& el : out)
        for (int i = 0; i < el.count(); ++i)
            if (!finite(el.p[i])) fail("a number that is not finite");
    const std::vector<curve::Segment> segs = curve::segments(out);
    if (segs.size() + 1 > kept.size()) fail("more segments than the polyline");
    if (!segs.empty() && !(segs.back().end() == kept.back())) fail("last point moved");
    if (segs.empty() != (kept.size() == 1)) fail("segments for one point, or none for more");

    // No loop far from the points: within their box, widened by the accuracy and a quarter of the longest
    // step.
    if (small && accuracy >= 0 && accuracy <= 1e6) {
        Box hull{kept[0].x, kept[0].y, kept[0].x, kept[0].y};
        double step = 0;
        for (std::size_t i = 1; i < kept.size(); ++i) {
            hull = hull.united({kept[i].x, kept[i].y, kept[i].x, kept[i].y});
            step = std::fmax(step, std::hypot(kept[i].x - kept[i - 1].x, kept[i].y - kept[i - 1].y));
        }
        const Box reach = curve::bounding_box(out);
        const double m = accuracy + step / 4 + 1e-6;
        if (!segs.empty() && !(reach.x0 >= hull.x0 - m && reach.y0 >= hull.y0 - m && reach.x1 <= hull.x1 + m &&
                               reach.y1 <= hull.y1 + m))
            fail("a curve strays from the points");
    }

    // One point is the move itself; more are measured to the segments.
    if (segs.empty() || !small || !(accuracy >= 0) || accuracy > 1e6) return 0;
    for (const Point& p : kept) {
        bool near = false;
        for (std::size_t k = 0; k < segs.size() && !near; ++k) {
            const Box b = segs[k].bounding_box();
            if (p.x < b.x0 - accuracy - 1e-4 || p.x > b.x1 + accuracy + 1e-4 || p.y < b.y0 - accuracy - 1e-4 ||
                p.y > b.y1 + accuracy + 1e-4)
                continue;
            // The flattened curve lies within 5e-5 of it, unless the curve is so large that its flattening
            // reaches the step limit; then within about 3e-9 of its size.
            const double size = std::fmax(b.x1 - b.x0, b.y1 - b.y0);
            near = std::sqrt(segs[k].nearest_sq(p, 1e-4)) <= accuracy + 1e-4 + 1e-8 * size;
        }
        if (!near) fail("a point farther than the accuracy");
    }
    return 0;
}
