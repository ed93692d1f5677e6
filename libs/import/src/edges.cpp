// The edge collector and the two joins of edge-list assembly.

#include <qz/import/edges.h>

#include <cstddef>
#include <limits>
#include <unordered_map>

namespace qz::import {
namespace {

struct PointHash {
    std::size_t operator()(const EdgePoint& p) const noexcept {
        std::uint64_t h = std::uint64_t(p.x) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(p.y);
        h ^= h >> 29;
        return std::size_t(h * 0xBF58476D1CE4E5B9ull);
    }
};

PathCmd segment_cmd(const EdgeSegment& e, double scale) {
    if (e.quadratic)
        return PathCmd::quad_to(double(e.control.x) * scale, double(e.control.y) * scale, double(e.end.x) * scale,
                                double(e.end.y) * scale);
    return PathCmd::line_to(double(e.end.x) * scale, double(e.end.y) * scale);
}

}  // namespace

void EdgeCollector::add_edge(std::optional<EdgePoint> control, EdgePoint to) {
    EdgeSegment forward{control.has_value(), control.value_or(EdgePoint{}), pen, to};
    if (fill_left != 0) {
        EdgeSegment reversed = forward;
        std::swap(reversed.start, reversed.end);
        fills[fill_left].push_back(reversed);
    }
    if (fill_right != 0) fills[fill_right].push_back(forward);
    if (line != 0) {
        std::vector<EdgeRun>& runs = strokes[line];
        if (!run_open || runs.empty()) {
            runs.emplace_back();
            run_open = true;
        }
        runs.back().push_back(forward);
    }
    pen = to;
}

Path edges_to_path(const std::vector<EdgeSegment>& edges, double scale) {
    constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
    const auto n = std::uint32_t(edges.size());
    // For each start point the edges beginning there, in ascending order, as a chain through `next`; the
    // map holds the first one not yet known to be taken. Every edge is taken as the first untaken edge of
    // its chain (a contour begins at the lowest untaken position, and all lower positions are taken by
    // then), so advancing the head past taken edges costs each edge once.
    std::unordered_map<EdgePoint, std::uint32_t, PointHash> head;
    head.reserve(edges.size());
    std::vector<std::uint32_t> next(n, kNone);
    for (std::uint32_t i = n; i-- > 0;) {
        auto [it, fresh] = head.try_emplace(edges[i].start, i);
        if (!fresh) {
            next[i] = it->second;
            it->second = i;
        }
    }
    std::vector<bool> taken(n, false);
    auto take_from = [&](const EdgePoint& p) -> std::uint32_t {
        auto it = head.find(p);
        if (it == head.end()) return kNone;
        std::uint32_t i = it->second;
        while (i != kNone && taken[i]) i = next[i];
        it->second = i;
        return i;
    };

    Path path;
    path.reserve(edges.size() + edges.size() / 4 + 2);
    for (std::uint32_t first = 0; first < n; ++first) {
        if (taken[first]) continue;
        const EdgePoint contour_start = edges[first].start;
        path.push_back(PathCmd::move_to(double(contour_start.x) * scale, double(contour_start.y) * scale));
        std::uint32_t e = first;
        while (true) {
            taken[e] = true;
            path.push_back(segment_cmd(edges[e], scale));
            if (edges[e].end == contour_start) break;
            e = take_from(edges[e].end);
            if (e == kNone) break;
        }
        path.push_back(PathCmd::close());
    }
    return path;
}

Path stroke_edges_to_path(const std::vector<EdgeRun>& runs, double scale) {
    Path path;
    std::optional<EdgePoint> pen;
    for (const EdgeRun& run : runs)
        for (const EdgeSegment& e : run) {
            if (!pen || *pen != e.start)
                path.push_back(PathCmd::move_to(double(e.start.x) * scale, double(e.start.y) * scale));
            path.push_back(segment_cmd(e, scale));
            pen = e.end;
        }
    return path;
}

}  // namespace qz::import
