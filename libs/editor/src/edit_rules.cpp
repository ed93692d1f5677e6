// The keyframe rule, the finiteness and nesting checks, and fresh ids for a copied timeline.

#include "qz/editor/edit_rules.h"

#include "qz/core/timeline_edit.h"
#include "qz/core/tween.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

namespace qz::editor {

// Decides which keyframe an edit lands in, rejects NaN and infinite numbers in model values, and
// gives copied elements and layers fresh ids. An edit goes into the keyframe covering the frame
// unless that one is tweened and starts earlier; then a keyframe is inserted. With a tween
// starting at 1, an edit at 5 inserts, while an edit at 1 does not. The finiteness checks descend
// from the element to its paints, filters, shape or text. Renumbering plans places, takes the ids
// in one request and only then writes them, so a refused request leaves the elements untouched.
std::size_t keyframe_for_edit(Layer& layer, std::uint32_t frame) {
    // The tween alone decides, whether or not a keyframe follows the span: an edit inside it must not
    // change the frames before.
    if (auto i = keyframe_index_at(layer, frame)) {
        const Keyframe& k = layer.keyframes[*i];
        if (k.start == frame || !k.tween) return *i;
    }
    return insert_keyframe(layer, frame, false);
}

namespace {

bool finite(double v) { return std::isfinite(v); }
bool finite(Point p) { return finite(p.x) && finite(p.y); }

bool finite_stops(const std::vector<GradientStop>& stops) {
    return std::all_of(stops.begin(), stops.end(), [](const GradientStop& s) { return finite(s.offset); });
}

}  // namespace

bool is_finite(const Paint& p) {
    if (const auto* l = p.get<Paint::Linear>()) return finite(l->start) && finite(l->end) && finite_stops(l->stops);
    if (const auto* r = p.get<Paint::Radial>()) return finite(r->center) && finite(r->radius) && finite_stops(r->stops);
    if (const auto* b = p.get<Paint::Bitmap>()) return std::all_of(b->xf.begin(), b->xf.end(), [](double v) { return finite(v); });
    return true;
}

namespace {

bool finite_filter(const Filter& f) {
    if (const auto* d = f.get<Filter::DropShadow>()) return finite(d->dx) && finite(d->dy) && finite(d->blur) && finite(d->strength);
    if (const auto* g = f.get<Filter::Glow>()) return finite(g->blur) && finite(g->strength);
    if (const auto* b = f.get<Filter::Blur>()) return finite(b->radius);
    return true;
}

bool finite_shape(const Shape& s) {
    // Only the first arity() points of a command count; whatever sits in the other slots of v
    // cannot make a shape fail.
    for (const PathCmd& c : s.path)
        for (int i = 0; i < c.arity(); ++i)
            if (!finite(c.v[std::size_t(i)])) return false;
    if (s.fill && !is_finite(*s.fill)) return false;
    if (const auto& st = s.stroke) {
        if (!is_finite(st->paint) || !finite(st->width) || !finite(st->taper[0]) || !finite(st->taper[1])) return false;
        if (!std::all_of(st->dash.begin(), st->dash.end(), [](double v) { return finite(v); })) return false;
    }
    return true;
}

bool finite_text(const TextBox& t) {
    if (!finite(t.size) || !finite(t.width)) return false;
    return std::all_of(t.spans.begin(), t.spans.end(), [](const TextSpan& s) { return !s.size || finite(*s.size); });
}

// The element's own numbers; a group's children are checked by the caller.
bool finite_own(const Element& e) {
    if (!is_finite(e.transform) || !finite(e.alpha)) return false;
    if (e.tint && !finite(e.tint->amount)) return false;
    if (const auto& c = e.color)
        for (int i = 0; i < 3; ++i)
            if (!finite(c->mul[std::size_t(i)]) || !finite(c->add[std::size_t(i)])) return false;
    if (!std::all_of(e.filters.begin(), e.filters.end(), finite_filter)) return false;
    if (const Shape* s = e.get<Shape>()) return finite_shape(*s);
    if (const TextBox* t = e.get<TextBox>()) return finite_text(*t);
    return true;
}

}  // namespace

bool is_finite(const Transform& t) {
    return finite(t.x) && finite(t.y) && finite(t.scale_x) && finite(t.scale_y) && finite(t.rotation) &&
           finite(t.skew_x);
}

bool is_finite(const Element& element) {
    if (!finite_own(element)) return false;
    bool ok = true;
    auto check = [&](const Element& e) { ok = ok && finite_own(e); };
    // The walk supplies the children, so the callback needs only finite_own; ok stays false after
    // the first bad element.
    if (const Group* g = element.get<Group>()) detail::for_each_element_in(g->elements, check);
    return ok;
}

namespace {

// Fresh ids planned for the elements of some spans, children included: each element with its place among
// the ids the spans need, one place per distinct old id, in walk order.
struct IdPlan {
    // The pointers lead into the caller's keyframes, so those element vectors must not grow,
    // shrink or be reordered until apply has run.
    std::vector<std::pair<Element*, std::uint64_t>> places;
    std::uint64_t count = 0;

    explicit IdPlan(std::vector<Keyframe>& keyframes) {
        std::unordered_map<std::uint64_t, std::uint64_t> place;
        // A stack of lists replaces recursion into groups. It is taken from the back, so the last
        // keyframe's elements get the first places.
        std::vector<std::vector<Element>*> lists;
        for (Keyframe& k : keyframes) lists.push_back(&k.elements);
        while (!lists.empty()) {
            std::vector<Element>* list = lists.back();
            lists.pop_back();
            for (Element& e : *list) {
                // Repeated ids share a place, so an element recurring across keyframes keeps one
                // identity. Old ids 7, 9, 7 met in this order get places 0, 1, 0 and count 2; with
                // first 100 they become 100, 101, 100.
                auto [it, added] = place.try_emplace(e.id, count);
                if (added) ++count;
                places.emplace_back(&e, it->second);
                if (Group* g = e.get<Group>()) lists.push_back(&g->elements);
            }
        }
    }

    void apply(std::uint64_t first) const {
        for (auto [e, k] : places) e->id = first + k;
    }
};

}  // namespace

Result<void> renumber_elements(Document& document, std::vector<Keyframe>& keyframes) {
    const IdPlan plan(keyframes);
    auto first = document.take_ids(plan.count);
    if (!first) return unexpected(std::move(first.error()));
    plan.apply(*first);
    return {};
}

Result<Timeline> renumbered_timeline(Document& document, const Timeline& timeline) {
    Timeline out = timeline;
    // Every id is taken at once, layers first, then each layer's elements in turn.
    std::vector<IdPlan> plans;
    std::uint64_t count = out.layers.size();
    // Each layer has its own plan, so one old id found in two layers becomes two new ids. Two
    // layers needing 3 and 1 element ids give 2 + 3 + 1 = 6; with first 50 the layers get 50 and
    // 51, the elements 52 to 54 and 55.
    for (Layer& l : out.layers) count += plans.emplace_back(l.keyframes).count;
    auto first = document.take_ids(count);
    if (!first) return unexpected(std::move(first.error()));

    std::uint64_t next = *first;
    std::unordered_map<std::uint64_t, std::uint64_t> layer_ids;
    for (Layer& l : out.layers) {
        layer_ids.try_emplace(l.id, next);
        l.id = next++;
    }
    // Links are translated only after the loop above has entered every layer, since a parent or
    // guide may come later in the list. A link to a layer outside this timeline is cleared.
    auto relink = [&](std::optional<std::uint64_t>& link) {
        if (!link) return;
        auto it = layer_ids.find(*link);
        link = it == layer_ids.end() ? std::nullopt : std::optional(it->second);
    };
    for (std::size_t i = 0; i < out.layers.size(); ++i) {
        Layer& l = out.layers[i];
        relink(l.parent);
        relink(l.guide);
        plans[i].apply(next);
        next += plans[i].count;
    }
    return out;
}

}  // namespace qz::editor
