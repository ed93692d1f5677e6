#pragma once
// The mapping of float coordinates onto the integer grid of the polygon clipper: centre c, scale s (a power
// of two) and its inverse. Coordinates land within ±2^29, inside the clipper's fast 64-bit range.

#include "qz/core/curve.h"

#include <clipper.hpp>

#include <cmath>
#include <cstdint>
#include <optional>

namespace qz::detail {

// Largest coordinate magnitude the mapping accepts.
inline const double kMaxMappedMagnitude = std::ldexp(1.0, 500);

struct IntMapping {
    Point c;
    double s = 1, inv = 1;

    // The mapping for a box of points (c = its centre, s = 2^(29 − ⌈log2 E⌉) with E the larger half size,
    // at most 2^1023; s = 1 when E = 0). None when a coordinate is not a number or exceeds 2^500.
    static std::optional<IntMapping> fit(const Box& box) {
        for (double v : {box.x0, box.y0, box.x1, box.y1})
            if (!(std::abs(v) <= kMaxMappedMagnitude)) return std::nullopt;
        IntMapping m;
        m.c = {(box.x0 + box.x1) / 2, (box.y0 + box.y1) / 2};
        double e = std::fmax((box.x1 - box.x0) / 2, (box.y1 - box.y0) / 2);
        if (e > 0) {
            int exp = 0;
            double mant = std::frexp(e, &exp);  // e = mant · 2^exp, mant in [0.5, 1)
            int ceil_log2 = mant == 0.5 ? exp - 1 : exp;
            int k = 29 - ceil_log2;
            if (k > 1023) k = 1023;
            m.s = std::ldexp(1.0, k);
            m.inv = std::ldexp(1.0, -k);
        }
        return m;
    }

    static ClipperLib::cInt to_int(double v) {
        double r = std::round(v);
        if (!(r >= -2147483648.0)) return r != r ? 0 : -2147483648LL;
        if (r > 2147483647.0) return 2147483647LL;
        return ClipperLib::cInt(r);
    }
    ClipperLib::IntPoint to(Point p) const { return {to_int((p.x - c.x) * s), to_int((p.y - c.y) * s)}; }
    Point from(const ClipperLib::IntPoint& q) const { return {double(q.X) * inv + c.x, double(q.Y) * inv + c.y}; }
};

// Grows `box` to hold `p` (the first point sets it when `empty`).
inline void extend_box(Box& box, Point p, bool& empty) {
    if (empty) {
        box = {p.x, p.y, p.x, p.y};
        empty = false;
        return;
    }
    // NaN must survive into the box so that the mapping refuses it.
    if (p.x != p.x || p.y != p.y) {
        box.x0 = p.x;
        return;
    }
    box.x0 = std::min(box.x0, p.x);
    box.y0 = std::min(box.y0, p.y);
    box.x1 = std::max(box.x1, p.x);
    box.y1 = std::max(box.y1, p.y);
}

}  // namespace qz::detail
