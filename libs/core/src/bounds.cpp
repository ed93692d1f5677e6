// Hit tests and bounds of shapes and elements.

#include "qz/core/bounds.h"

#include "qz/core/geom.h"
#include "qz/core/text.h"
#include "qz/core/tween.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>

namespace qz {

using curve::Segment;

// ---------------------------------------------------------------------------------------------------------
// Shapes

Box path_bounds(const Path& path) {
    Box box;
    bool empty = true;
    curve::for_each_segment(path, [&](const Segment& s) {
        Box b = s.bounding_box();
        box = empty ? b : box.united(b);
        empty = false;
    });
    return box;
}

Box shape_bounds(const Shape& shape) {
    if (shape.path.empty()) return {};
    Box b = path_bounds(shape.path);
    if (shape.stroke) {
        double h = shape.stroke->width / 2;
        b = {b.x0 - h, b.y0 - h, b.x1 + h, b.y1 + h};
    }
    return b;
}

namespace {

// Distance from the segment's control box to p: no point of the segment lies closer.
double hull_distance(const Segment& s, Point p) {
    int n = s.kind == Segment::Kind::Line ? 2 : s.kind == Segment::Kind::Quad ? 3 : 4;
    double x0 = s.p[0].x, x1 = x0, y0 = s.p[0].y, y1 = y0;
    for (int i = 1; i < n; ++i) {
        x0 = std::min(x0, s.p[i].x), x1 = std::max(x1, s.p[i].x);
        y0 = std::min(y0, s.p[i].y), y1 = std::max(y1, s.p[i].y);
    }
    double dx = std::max({x0 - p.x, p.x - x1, 0.0}), dy = std::max({y0 - p.y, p.y - y1, 0.0});
    return std::sqrt(dx * dx + dy * dy);  // NaN for NaN coordinates, which the callers treat as far
}

}  // namespace

double distance_to_path(const Path& path, Point p) {
    double best = INFINITY;
    curve::for_each_segment(path, [&](const Segment& s) {
        if (hull_distance(s, p) < best) best = std::fmin(best, std::sqrt(s.nearest_sq(p, 0.1)));
    });
    return best;
}

namespace {

// Whether some segment lies within r of p: segments whose control box lies farther are skipped unmeasured.
bool within_distance(const Path& path, Point p, double r) {
    bool hit = false;
    curve::for_each_segment(path, [&](const Segment& s) {
        if (!hit && hull_distance(s, p) <= r) hit = std::sqrt(s.nearest_sq(p, 0.1)) <= r;
    });
    return hit;
}

// Whether (x, y) lies within f of the box of every number of the path, control points and lone moves
// included: a plain scan, much cheaper than walking the segments, and that box holds every box below. A box
// or reach that is not finite says nothing.
bool near_raw_box(const Path& path, double x, double y, double f) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const PathCmd& c : path) {
        const int n = c.arity();
        for (int i = 0; i + 1 < n; i += 2) {
            x0 = std::min(x0, c.v[i]), x1 = std::max(x1, c.v[i]);
            y0 = std::min(y0, c.v[i + 1]), y1 = std::max(y1, c.v[i + 1]);
        }
    }
    if (!(std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1) && std::isfinite(f)))
        return true;
    return x0 - f <= x && x < x1 + f && y0 - f <= y && y < y1 + f;
}

// The box test: whether (x, y) lies within f of the path's tight box. Most points a caller asks about lie
// far from most shapes and leave at the plain scan; the tight box is computed only when the point lies
// between the box of the on-curve points (inside the tight box) and the box of all control points.
bool near_box(const Path& path, double x, double y, double f) {
    if (!near_raw_box(path, x, y, f)) return false;
    Box inner, outer;
    bool empty = true;
    curve::for_each_segment(
        path,
        [&](const Segment& s) {
            int n = s.kind == Segment::Kind::Line ? 2 : s.kind == Segment::Kind::Quad ? 3 : 4;
            Point a = s.start(), b = s.end();
            Box e{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
            Box c = e;
            for (int i = 1; i + 1 < n; ++i)
                c = {std::min(c.x0, s.p[i].x), std::min(c.y0, s.p[i].y), std::max(c.x1, s.p[i].x),
                     std::max(c.y1, s.p[i].y)};
            if (empty) {
                inner = e, outer = c, empty = false;
                return;
            }
            inner = {std::min(inner.x0, e.x0), std::min(inner.y0, e.y0), std::max(inner.x1, e.x1),
                     std::max(inner.y1, e.y1)};
            outer = {std::min(outer.x0, c.x0), std::min(outer.y0, c.y0), std::max(outer.x1, c.x1),
                     std::max(outer.y1, c.y1)};
        },
        true);
    auto in = [&](const Box& b) { return b.x0 - f <= x && x < b.x1 + f && b.y0 - f <= y && y < b.y1 + f; };
    // The closing lines added for the fill lie inside the box of the on-curve points, so they widen nothing.
    return empty ? in(Box{}) : in(inner) || (in(outer) && in(path_bounds(path)));
}

// The winding number of the path around (x, y) with every subpath closed, as it is filled.
int winding_number(const Path& path, double x, double y) {
    int w = 0;
    curve::for_each_segment(path, [&](const Segment& s) { w += s.winding({x, y}); }, true);
    return w;
}

}  // namespace

bool shape_hit_test(const Shape& shape, double x, double y, double tol) {
    // The box first: most points a caller asks about lie far from most shapes, and the box costs no
    // crossings to count.
    if (!near_box(shape.path, x, y, tol + 50)) return false;
    if (shape.fill) {
        const int w = winding_number(shape.path, x, y);
        if (shape.fill_rule == FillRule::NonZero ? w != 0 : (w % 2) != 0) return true;
    }
    double r = tol + (shape.stroke ? shape.stroke->width / 2 : 0);
    return within_distance(shape.path, {x, y}, r);
}

// ---------------------------------------------------------------------------------------------------------
// Text

namespace {

std::atomic<const TextMeasureFn*> g_text_measure{nullptr};

}  // namespace

void set_text_measure_hook(TextMeasureFn fn) {
    if (g_text_measure.load(std::memory_order_acquire)) return;
    auto* mine = new TextMeasureFn(std::move(fn));
    const TextMeasureFn* expected = nullptr;
    // Never emptied: the slot keeps its function for the life of the process.
    if (!g_text_measure.compare_exchange_strong(expected, mine, std::memory_order_acq_rel)) delete mine;
}

Box text_bounds(const TextBox& t) {
    std::size_t lines = 0, widest = 0, current = 0;
    bool line_open = false, last_cr = false;
    std::size_t pos = 0;
    while (pos < t.text.size()) {
        char32_t c = decode_utf8(t.text, pos);
        if (c == U'\n') {
            // A carriage return before the line feed belongs to the break.
            if (last_cr) --current;
            widest = std::max(widest, current);
            ++lines;
            current = 0;
            line_open = false;
            last_cr = false;
            continue;
        }
        ++current;
        line_open = true;
        last_cr = c == U'\r';
    }
    if (line_open) {
        widest = std::max(widest, current);
        ++lines;
    }
    if (lines == 0) widest = 1;
    double W, H;
    if (const TextMeasureFn* hook = g_text_measure.load(std::memory_order_acquire)) {
        std::tie(W, H) = (*hook)(t);
    } else {
        W = double(widest) * t.size * 0.55;
        H = double(std::max<std::size_t>(lines, 1)) * t.size * 1.25;
    }
    double w = t.width > 0 ? t.width : W;
    double a = t.align == TextAlign::Left ? 0 : t.align == TextAlign::Center ? -w / 2 : -w;
    return {a, 0, a + std::fmax(w, t.size / 2), std::fmax(H, t.size)};
}

// ---------------------------------------------------------------------------------------------------------
// Elements

namespace {

// Nesting of groups beyond any saved document (whose reader limits it); guards the call stack against
// documents built in memory.
constexpr std::uint32_t kMaxGroupRecursion = 1024;

}  // namespace

// Walks an element tree under the element budget; an element left unvisited for want of budget has no
// box (none), so that it neither widens the result nor counts as found.
struct BoundsWalk {
    const Document& doc;
    BoundsCache* cache = nullptr;
    std::uint64_t budget = kBoundsElementBudget;
    // Within one measuring of many elements a box the budget cut short is still the answer for its key;
    // a cache kept across frames keeps only whole boxes.
    bool keep_cut_short = false;

    std::optional<Box> child_box(const Element& e, std::uint32_t depth) {
        auto b = of(e, depth);
        if (!b) return std::nullopt;
        return map_box(to_affine(e.transform), *b);
    }

    // Takes the cost of one piece of work; the piece that runs the budget out is still done, so a single
    // long path is measured whole.
    void charge(std::uint64_t cost) { budget -= std::min(budget, cost); }

    std::optional<Box> of(const Element& e, std::uint32_t depth) {
        if (budget == 0) return std::nullopt;
        charge(1);
        if (const Shape* s = e.get<Shape>()) {
            charge(s->path.size());
            return shape_bounds(*s);
        }
        if (const Bitmap* b = e.get<Bitmap>()) {
            const Asset* a = doc.find_asset(b->asset);
            if (a && a->image()) return Box{0, 0, double(a->image()->width), double(a->image()->height)};
            return Box{0, 0, 10, 10};
        }
        if (const TextBox* t = e.get<TextBox>()) {
            charge(t->text.size() / 64);
            return text_bounds(*t);
        }
        if (const Group* g = e.get<Group>()) {
            if (g->elements.empty() || depth > kMaxGroupRecursion) return Box{};
            std::optional<Box> box;
            for (const Element& c : g->elements) {
                if (budget == 0) break;
                if (auto cb = child_box(c, depth + 1)) box = box ? box->united(*cb) : *cb;
            }
            return box;
        }
        return instance(*e.get<Instance>(), depth);
    }

    std::optional<Box> instance(const Instance& inst, std::uint32_t depth) {
        if (depth > 32) return Box{};
        if (!cache) return measure(inst, depth);
        const BoundsCache::Key key{inst.symbol, inst.first_frame, depth};
        if (auto it = cache->instances_.find(key); it != cache->instances_.end()) return it->second;
        std::optional<Box> box = measure(inst, depth);
        // Budget left over means nothing was cut short.
        if (box && (budget > 0 || keep_cut_short)) cache->instances_.emplace(key, *box);
        return box;
    }

    std::optional<Box> measure(const Instance& inst, std::uint32_t depth) {
        const Symbol* sym = doc.find_symbol(inst.symbol);
        if (!sym) return Box{};
        std::optional<Box> box;
        bool starved = false;
        auto add = [&](const Element& c) {
            auto cb = child_box(c, depth + 1);
            if (!cb) starved = true;
            else box = box ? box->united(*cb) : *cb;
        };
        for (const Layer& layer : sym->timeline.layers) {
            if (layer.kind == LayerKind::Guide) continue;
            std::uint32_t end = layer_end(layer);
            std::uint32_t frame = std::min(inst.first_frame, end == 0 ? 0 : end - 1);
            auto index = keyframe_index_at(layer, frame);
            if (!index) continue;
            if (is_tweened_span(layer, *index)) {
                for (const Element& c : elements_at(layer, frame)) add(c);
            } else {
                // Untweened spans are measured in place, without copying their elements.
                for (const Element& c : layer.keyframes[*index].elements) add(c);
            }
        }
        if (box) return box;
        if (starved) return std::nullopt;
        return Box{-5, -5, 5, 5};
    }
};

Box element_bounds(const Document& doc, const Element& element, std::uint32_t depth) {
    return BoundsMeasure(doc).element_bounds(element, depth);
}

void BoundsCache::use_for(const Document& doc) {
    const bool measured = g_text_measure.load(std::memory_order_acquire) != nullptr;
    if (doc_ != &doc || measured_ != measured) {
        instances_.clear();
        doc_ = &doc;
        measured_ = measured;
    }
}

Box BoundsCache::element_bounds(const Document& doc, const Element& element, std::uint32_t depth) {
    use_for(doc);
    BoundsWalk walk{doc, this};
    return walk.of(element, depth).value_or(Box{});
}

Box BoundsMeasure::element_bounds(const Element& element, std::uint32_t depth) {
    BoundsWalk walk{doc_, &cache_, budget_, true};
    const Box box = walk.of(element, depth).value_or(Box{});
    budget_ = walk.budget;
    return box;
}

}  // namespace qz
