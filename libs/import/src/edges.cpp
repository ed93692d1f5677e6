// The edge collector and the two joins of edge-list assembly.

#include "edges.h"

#include <cstddef>
#include <limits>

namespace qz::import {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// Start point → an edge position, by open addressing: one flat array that a shape's tens of thousands of
// edges fill in one pass, without a node per point.
class StartIndex {
  public:
    explicit StartIndex(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < count * 2)
            capacity *= 2;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
    }
    // The position stored for `p`, inserting `fresh` when `p` is new.
    std::uint32_t& find_or_insert(const EdgePoint& p, std::uint32_t fresh) {
        for (std::size_t i = hash(p);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.used) {
                s = {p, fresh, true};
                return s.position;
            }
            if (s.point == p) return s.position;
        }
    }
    std::uint32_t* find(const EdgePoint& p) {
        for (std::size_t i = hash(p);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (!s.used) return nullptr;
            if (s.point == p) return &s.position;
        }
    }

  private:
    struct Slot {
        EdgePoint point;
        std::uint32_t position = kNone; // kNone once every edge starting here is taken
        bool used = false;
    };
    std::size_t hash(const EdgePoint& p) const {
        std::uint64_t h = std::uint64_t(p.x) * 0x9E3779B97F4A7C15ull ^ std::uint64_t(p.y);
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        return std::size_t(h ^ (h >> 29)) & mask_;
    }
    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
};

PathCmd segment_cmd(const EdgeSegment& e, double scale) {
    if (e.quadratic)
        return PathCmd::quad_to(double(e.control.x) * scale, double(e.control.y) * scale,
                                double(e.end.x) * scale, double(e.end.y) * scale);
    return PathCmd::line_to(double(e.end.x) * scale, double(e.end.y) * scale);
}

} // namespace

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
    const auto n = std::uint32_t(edges.size());
    // For each start point the edges beginning there, in ascending order, as a chain through `next`; the
    // index holds the first one not yet known to be taken. Every edge is taken as the first untaken edge
    // of its chain (a contour begins at the lowest untaken position, and all lower positions are taken by
    // then), so advancing the head past taken edges costs each edge once.
    StartIndex head(edges.size());
    std::vector<std::uint32_t> next(n, kNone);
    for (std::uint32_t i = n; i-- > 0;) {
        std::uint32_t& first = head.find_or_insert(edges[i].start, i);
        if (first != i) {
            next[i] = first;
            first = i;
        }
    }
    std::vector<bool> taken(n, false);
    auto take_from = [&](const EdgePoint& p) -> std::uint32_t {
        std::uint32_t* first = head.find(p);
        if (!first) return kNone;
        std::uint32_t i = *first;
        while (i != kNone && taken[i])
            i = next[i];
        *first = i;
        return i;
    };

    // The walk first notes the edges in path order, each contour closed by a kNone, so that the path is
    // made at its exact size: a shape's paths are most of an imported movie's memory.
    std::vector<std::uint32_t> order;
    order.reserve(n + n / 8 + 1);
    std::size_t contours = 0;
    for (std::uint32_t first = 0; first < n; ++first) {
        if (taken[first]) continue;
        const EdgePoint contour_start = edges[first].start;
        std::uint32_t e = first;
        while (true) {
            taken[e] = true;
            order.push_back(e);
            if (edges[e].end == contour_start) break;
            e = take_from(edges[e].end);
            if (e == kNone) break;
        }
        order.push_back(kNone);
        ++contours;
    }

    Path path;
    path.reserve(n + 2 * contours);
    bool contour_open = false;
    for (std::uint32_t e : order) {
        if (e == kNone) {
            path.push_back(PathCmd::close());
            contour_open = false;
            continue;
        }
        if (!contour_open) {
            path.push_back(PathCmd::move_to(double(edges[e].start.x) * scale, double(edges[e].start.y) * scale));
            contour_open = true;
        }
        path.push_back(segment_cmd(edges[e], scale));
    }
    return path;
}

Path stroke_edges_to_path(const std::vector<EdgeRun>& runs, double scale) {
    // A move wherever an edge does not start at the pen; counted first, so that the path is made at its
    // exact size.
    auto for_each_edge = [&](auto&& visit) {
        const EdgeSegment* last = nullptr;
        for (const EdgeRun& run : runs)
            for (const EdgeSegment& e : run) {
                visit(e, !last || last->end != e.start);
                last = &e;
            }
    };
    std::size_t commands = 0;
    for_each_edge([&](const EdgeSegment&, bool moves) { commands += moves ? 2 : 1; });
    Path path;
    path.reserve(commands);
    for_each_edge([&](const EdgeSegment& e, bool moves) {
        if (moves) path.push_back(PathCmd::move_to(double(e.start.x) * scale, double(e.start.y) * scale));
        path.push_back(segment_cmd(e, scale));
    });
    return path;
}

} // namespace qz::import
