// Hit tests of the world. They never walk the display list: they read what the last render pass recorded
// (drawn flag, draw order, world matrix, local bounds and, for instances that asked, stage outlines).

#include "qz/runtime/world.h"

#include "outline_area_p.h"
#include "qz/core/bounds.h"
#include "qz/core/geom.h"

namespace qz::runtime {

namespace {

// Left and top edges inside, right and bottom edges outside.
bool box_holds(const Box& b, double x, double y) { return b.x0 <= x && x < b.x1 && b.y0 <= y && y < b.y1; }

double overlap_area(const Box& a, const Box& b) {
    double w = std::fmin(a.x1, b.x1) - std::fmax(a.x0, b.x0);
    double h = std::fmin(a.y1, b.y1) - std::fmax(a.y0, b.y0);
    return w > 0 && h > 0 ? w * h : 0;
}

// The candidate drawn last whose world box holds the point; `pre` is checked before the box, `post` after it
// (for the costlier tests).
template <class Pre, class Post>
std::optional<std::uint64_t> topmost(const World& w, double x, double y, Pre&& pre, Post&& post) {
    std::optional<std::uint64_t> best;
    std::uint64_t best_order = 0;
    for (const auto& [id, o] : w.instances) {
        if (!o.rendered || (best && o.render_order <= best_order) || !pre(o)) continue;
        if (!box_holds(map_box(o.world_matrix, o.local_bounds), x, y) || !post(o)) continue;
        best = id;
        best_order = o.render_order;
    }
    return best;
}

}  // namespace

Box World::world_bounds(std::uint64_t id) const {
    const WorldObject* o = get(id);
    if (!o) return {};
    return map_box(o->world_matrix, o->local_bounds);
}

std::optional<std::uint64_t> World::button_at(double x, double y) const {
    std::optional<std::uint64_t> best;
    std::uint64_t best_order = 0;
    for (std::uint64_t id : buttons) {
        const WorldObject* o = get(id);
        if (!o || !o->rendered || (best && o->render_order <= best_order)) continue;
        if (!box_holds(map_box(o->world_matrix, o->local_bounds), x, y)) continue;
        best = id;
        best_order = o->render_order;
    }
    return best;
}

std::optional<std::uint64_t> World::input_text_at(double x, double y) const {
    return topmost(
        *this, x, y, [](const WorldObject& o) { return o.kind == InstanceKind::Other; },  // every text element's kind
        [](const WorldObject& o) {
            const TextBox* t = o.element ? o.element->get<TextBox>() : nullptr;
            return t && t->input;
        });
}

std::optional<std::uint64_t> World::interactive_at(double x, double y,
                                                   const std::unordered_set<std::uint64_t>& with_handlers) const {
    return topmost(
        *this, x, y, [&](const WorldObject& o) { return o.kind == InstanceKind::Button || with_handlers.contains(o.id); },
        [](const WorldObject&) { return true; });
}

bool World::hit_point(std::uint64_t id, double x, double y) {
    WorldObject* o = get(id);
    if (!o || !o->rendered) return false;
    if (!o->record_hits) {
        o->record_hits = true;
        return box_holds(world_bounds(id), x, y);
    }
    Point q{x, y};
    for (const Path& p : o->hit_paths) {
        curve::CurvePath cp = path_to_curve_path(p);
        if (!box_holds(curve::bounding_box(cp), x, y)) continue;
        int winding = 0;
        // Every subpath closed, as it is filled.
        curve::for_each_segment(cp, [&](const curve::Segment& s) { winding += s.winding(q); }, true);
        if (winding != 0) return true;
    }
    return false;
}

bool World::hit_test_shapes(std::uint64_t a, std::uint64_t b) {
    WorldObject* oa = get(a);
    WorldObject* ob = get(b);
    if (!oa || !ob || !oa->rendered || !ob->rendered) return false;
    bool both_recording = oa->record_hits && ob->record_hits;
    oa->record_hits = ob->record_hits = true;
    bool boxes = overlap_area(world_bounds(a), world_bounds(b)) > 0;
    if (!both_recording || !boxes) return boxes;
    Path pa = concat_hit_paths(oa->hit_paths);
    Path pb = concat_hit_paths(ob->hit_paths);
    if (overlap_area(curve::bounding_box(path_to_curve_path(pa)), curve::bounding_box(path_to_curve_path(pb))) <= 0)
        return false;
    return detail::intersection_area(pa, pb) > 0.01;
}

}  // namespace qz::runtime
