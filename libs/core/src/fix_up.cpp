// The post-load fix-up: every read or imported document passes it before the rest of the system sees it.

#include "qz/core/model.h"
#include "qz/core/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qz {

namespace {

constexpr std::uint64_t kLastFrame = UINT32_MAX;

const char* const kLargestIdInUse = "Projekt ungültig: die Id 18446744073709551615 ist zu groß, es bleibt keine freie Id";

// A 32-bit float field that overflowed to an infinity while reading takes the field's default.
void finite_or(float& v, float fallback) {
    if (!std::isfinite(v)) v = fallback;
}

void fix_element_floats(Element& e) {
    finite_or(e.alpha, 1.0f);
    if (e.tint) finite_or(e.tint->amount, 0.0f);
    if (e.color) {
        for (float& m : e.color->mul) finite_or(m, 0.0f);
        for (float& a : e.color->add) finite_or(a, 0.0f);
    }
    for (Filter& f : e.filters) {
        if (auto* d = f.get<Filter::DropShadow>()) finite_or(d->strength, 0.0f);
        if (auto* g = f.get<Filter::Glow>()) finite_or(g->strength, 0.0f);
    }
    auto fix_paint = [](Paint& p) {
        auto stops = [](std::vector<GradientStop>& list) {
            for (GradientStop& s : list) finite_or(s.offset, 0.0f);
        };
        if (auto* l = p.get<Paint::Linear>()) stops(l->stops);
        if (auto* r = p.get<Paint::Radial>()) stops(r->stops);
    };
    if (Shape* s = e.get<Shape>()) {
        if (s->fill) fix_paint(*s->fill);
        if (s->stroke) fix_paint(s->stroke->paint);
    }
}

void fix_elements(std::vector<Element>& elements, std::uint64_t& max_id) {
    // Most keyframes hold no group: their elements need no stack (a big movie has hundreds of thousands).
    bool grouped = false;
    for (Element& e : elements) {
        max_id = std::max(max_id, e.id);
        fix_element_floats(e);
        grouped = grouped || e.is<Group>();
    }
    if (!grouped) return;
    std::vector<std::vector<Element>*> stack;
    for (Element& e : elements)
        if (Group* g = e.get<Group>()) stack.push_back(&g->elements);
    while (!stack.empty()) {
        std::vector<Element>* list = stack.back();
        stack.pop_back();
        for (Element& e : *list) {
            max_id = std::max(max_id, e.id);
            fix_element_floats(e);
            if (Group* g = e.get<Group>()) stack.push_back(&g->elements);
        }
    }
}

void fix_layer(Layer& layer, std::uint64_t& max_id) {
    max_id = std::max(max_id, layer.id);
    // A span reaching past the last representable frame is cut back, but keeps at least one frame.
    for (Keyframe& k : layer.keyframes)
        if (k.duration > 0 && std::uint64_t(k.start) + k.duration > kLastFrame)
            k.duration = std::max<std::uint32_t>(1, std::uint32_t(kLastFrame - k.start));
    layer.normalize_keyframes();
    for (Keyframe& k : layer.keyframes) {
        fix_elements(k.elements, max_id);
        if (k.tween) {
            finite_or(k.tween->ease, 0.0f);
            if (k.tween->curve)
                for (float& c : *k.tween->curve) finite_or(c, 0.0f);
        }
        if (k.sound) finite_or(k.sound->volume, 1.0f);
    }
}

void fix_timeline(Timeline& timeline, std::uint64_t& max_id) {
    // Layers are fixed up apart from each other, so a long timeline (an imported movie can have hundreds of
    // thousands of keyframes) shares them out on the worker pool.
    std::size_t keyframes = 0;
    for (const Layer& layer : timeline.layers) keyframes += layer.keyframes.size();
    if (keyframes < 65536 || timeline.layers.size() < 2) {
        for (Layer& layer : timeline.layers) fix_layer(layer, max_id);
        return;
    }
    std::vector<std::uint64_t> largest(timeline.layers.size(), 0);
    WorkerPool::shared().for_each(timeline.layers.size(),
                                  [&](std::size_t i) { fix_layer(timeline.layers[i], largest[i]); });
    for (std::uint64_t m : largest) max_id = std::max(max_id, m);
}

}  // namespace

std::uint64_t Document::max_id() const {
    std::uint64_t m = 0;
    for (const Scene& s : scenes) m = std::max(m, s.id);
    for (const Symbol& s : symbols) m = std::max(m, s.id);
    for (const Asset& a : assets) m = std::max(m, a.id);
    for (const Timeline* t : timelines())
        for (const Layer& layer : t->layers) m = std::max(m, layer.id);
    for_each_element([&](const Element& e) { m = std::max(m, e.id); });
    return m;
}

Result<void> Document::fix_up() {
    std::uint64_t max_id = 0;
    fix_timeline(root, max_id);
    for (Scene& s : scenes) {
        max_id = std::max(max_id, s.id);
        fix_timeline(s.timeline, max_id);
    }
    for (Symbol& s : symbols) {
        max_id = std::max(max_id, s.id);
        fix_timeline(s.timeline, max_id);
    }
    for (const Asset& a : assets) max_id = std::max(max_id, a.id);
    // No id would be left for the next new object, and the counter would wrap onto existing ones.
    if (max_id == kNoFreeId) return fail(kLargestIdInUse);

    // Two assets of one kind under one id would make every save fail on the repeated entry name: the later
    // one moves to a fresh id, the first keeps the id its users refer to.
    std::set<std::pair<std::size_t, std::uint64_t>> seen;
    for (Asset& a : assets) {
        if (seen.insert({a.kind.value.index(), a.id}).second) continue;
        if (max_id + 1 == kNoFreeId) return fail(kLargestIdInUse);
        a.id = ++max_id;
        seen.insert({a.kind.value.index(), a.id});
    }

    // Also gives a document without any id a `next_id` of 1.
    if (next_id <= max_id) next_id = max_id + 1;
    // A rate that is not a number would freeze playback as surely as 0 does.
    if (!(fps > 0)) fps = 30;
    return {};
}

}  // namespace qz
