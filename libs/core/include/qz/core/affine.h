#pragma once
// The 2D affine matrix used throughout: (a, b, c, d, e, f) maps (x, y) to (a·x + c·y + e, b·x + d·y + f).

#include "qz/core/model.h"

#include <array>
#include <cmath>
#include <optional>

namespace qz {

struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static Affine identity() { return {}; }
    static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static Affine scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static Affine from_array(const std::array<double, 6>& m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }
    std::array<double, 6> to_array() const { return {a, b, c, d, e, f}; }

    Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
    // Maps a direction (no translation).
    Point apply_vector(Point p) const { return {a * p.x + c * p.y, b * p.x + d * p.y}; }
    double determinant() const { return a * d - b * c; }
    // sqrt(|det|): how much the matrix scales lengths on average.
    double scale_factor() const { return std::sqrt(std::abs(determinant())); }
    bool is_finite() const {
        return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) && std::isfinite(e) &&
               std::isfinite(f);
    }
    // The inverse, or none when the matrix is singular or not finite.
    std::optional<Affine> inverse() const {
        double det = determinant();
        if (det == 0 || !std::isfinite(det)) return std::nullopt;
        double id = 1 / det;
        return Affine{d * id, -b * id, -c * id, a * id, (c * f - d * e) * id, (b * e - a * f) * id};
    }
    bool operator==(const Affine&) const = default;
};

// Composition: (m * n).apply(p) == m.apply(n.apply(p)).
inline Affine operator*(const Affine& m, const Affine& n) {
    return {m.a * n.a + m.c * n.b,       m.b * n.a + m.d * n.b,       m.a * n.c + m.c * n.d,
            m.b * n.c + m.d * n.d,       m.a * n.e + m.c * n.f + m.e, m.b * n.e + m.d * n.f + m.f};
}

}  // namespace qz
