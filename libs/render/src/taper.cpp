#include "taper_p.h"

#include <algorithm>
#include <cmath>

namespace qz::render::detail {

namespace {

constexpr double kTolerance = 0.25;

// Number of line pieces that keep a curve with this second difference within the tolerance.
int pieces(double second_difference) {
    double n = std::ceil(std::sqrt(std::max(second_difference, 0.0) * 0.75 / kTolerance));
    if (!(n >= 1)) return 1;
    return static_cast<int>(std::min(n, 1000.0));
}

void push_point(std::vector<Point>& line, Point p) {
    if (line.empty() || !(line.back() == p)) line.push_back(p);
}

std::vector<std::vector<Point>> flatten(const Path& path) {
    std::vector<std::vector<Point>> out;
    std::vector<Point> cur;
    Point start, pen;
    auto finish = [&] {
        if (!cur.empty()) out.push_back(std::move(cur));
        cur.clear();
    };
    for (const PathCmd& c : path) {
        const auto& v = c.v;
        switch (c.verb) {
            case PathCmd::Verb::M:
                finish();
                start = pen = {v[0], v[1]};
                cur.push_back(pen);
                break;
            case PathCmd::Verb::L:
                if (cur.empty()) cur.push_back(pen);
                pen = {v[0], v[1]};
                push_point(cur, pen);
                break;
            case PathCmd::Verb::Q: {
                if (cur.empty()) cur.push_back(pen);
                Point p0 = pen, p1{v[0], v[1]}, p2{v[2], v[3]};
                int n = pieces(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y) * 2);
                for (int i = 1; i <= n; ++i) {
                    double t = double(i) / n, u = 1 - t;
                    push_point(cur, {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                                     u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
                }
                pen = p2;
                break;
            }
            case PathCmd::Verb::C: {
                if (cur.empty()) cur.push_back(pen);
                Point p0 = pen, p1{v[0], v[1]}, p2{v[2], v[3]}, p3{v[4], v[5]};
                double dd = std::max(std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y),
                                     std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y));
                int n = pieces(dd * 6);
                for (int i = 1; i <= n; ++i) {
                    double t = double(i) / n, u = 1 - t;
                    double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
                    push_point(cur, {a * p0.x + b * p1.x + cc * p2.x + d * p3.x,
                                     a * p0.y + b * p1.y + cc * p2.y + d * p3.y});
                }
                pen = p3;
                break;
            }
            case PathCmd::Verb::Z:
                if (!cur.empty()) push_point(cur, start);
                pen = start;
                finish();
                break;
        }
    }
    finish();
    return out;
}

void circle(Path& out, Point c, double r) {
    constexpr double k = 0.5522847498307936;  // quarter arcs as cubics
    out.push_back(PathCmd::move_to(c.x + r, c.y));
    out.push_back(PathCmd::cubic_to(c.x + r, c.y + k * r, c.x + k * r, c.y + r, c.x, c.y + r));
    out.push_back(PathCmd::cubic_to(c.x - k * r, c.y + r, c.x - r, c.y + k * r, c.x - r, c.y));
    out.push_back(PathCmd::cubic_to(c.x - r, c.y - k * r, c.x - k * r, c.y - r, c.x, c.y - r));
    out.push_back(PathCmd::cubic_to(c.x + k * r, c.y - r, c.x + r, c.y - k * r, c.x + r, c.y));
    out.push_back(PathCmd::close());
}

}  // namespace

Path tapered_outline(const Path& path, double a, double b) {
    Path out;
    for (const std::vector<Point>& p : flatten(path)) {
        std::size_t n = p.size();
        if (n < 2) continue;
        std::vector<double> s(n, 0);
        for (std::size_t k = 1; k < n; ++k) s[k] = s[k - 1] + std::hypot(p[k].x - p[k - 1].x, p[k].y - p[k - 1].y);
        double g = s[n - 1];
        if (!(g > 0)) continue;
        std::vector<double> h(n);
        std::vector<Point> left(n), right(n);
        for (std::size_t k = 0; k < n; ++k) {
            h[k] = std::max(a + (b - a) * s[k] / g, 0.0) / 2;
            Point d{p[std::min(k + 1, n - 1)].x - p[k == 0 ? 0 : k - 1].x,
                    p[std::min(k + 1, n - 1)].y - p[k == 0 ? 0 : k - 1].y};
            double len = std::max(std::hypot(d.x, d.y), 1e-9);
            Point nu{-d.y / len, d.x / len};
            left[k] = {p[k].x + h[k] * nu.x, p[k].y + h[k] * nu.y};
            right[k] = {p[k].x - h[k] * nu.x, p[k].y - h[k] * nu.y};
        }
        out.push_back(PathCmd::move_to(left[0].x, left[0].y));
        for (std::size_t k = 1; k < n; ++k) out.push_back(PathCmd::line_to(left[k].x, left[k].y));
        for (std::size_t k = n; k-- > 0;) out.push_back(PathCmd::line_to(right[k].x, right[k].y));
        out.push_back(PathCmd::close());
        if (h[0] > 0.05) circle(out, p[0], h[0]);
        if (h[n - 1] > 0.05) circle(out, p[n - 1], h[n - 1]);
    }
    return out;
}

}  // namespace qz::render::detail
