// Keyframe span lookup and tween evaluation.
//
// Sections: spans · easing · pairing and one element · shape morph · motion guide.

#include "qz/core/tween.h"

#include "qz/core/color.h"
#include "qz/core/geom.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>
#include <unordered_set>

namespace qz {

// ---------------------------------------------------------------------------------------------------------
// Spans

std::uint32_t layer_end(const Layer& layer) {
    if (layer.keyframes.empty()) return 0;
    // The end is exclusive and taken from the last keyframe, so the list has to be in start order.
    // The sum runs in 64 bits and saturates instead of wrapping to a small number.
    std::uint64_t e = std::uint64_t(layer.keyframes.back().start) + layer.keyframes.back().duration;
    return e > UINT32_MAX ? UINT32_MAX : std::uint32_t(e);
}

// Returns the first span holding the frame, with the end exclusive; a keyframe of duration 0 is
// never found.
std::optional<std::size_t> keyframe_index_at(const Layer& layer, std::uint32_t frame) {
    for (std::size_t i = 0; i < layer.keyframes.size(); ++i) {
        const Keyframe& k = layer.keyframes[i];
        if (k.start <= frame && frame < std::uint64_t(k.start) + k.duration) return i;
    }
    return std::nullopt;
}

// A tween needs a next keyframe that starts exactly where this span ends. The last keyframe, or
// one followed by a gap, is shown as stored.
bool is_tweened_span(const Layer& layer, std::size_t i) {
    if (i + 1 >= layer.keyframes.size()) return false;
    const Keyframe& k = layer.keyframes[i];
    return k.tween && k.duration > 0 && layer.keyframes[i + 1].start == std::uint64_t(k.start) + k.duration;
}

std::vector<Element> elements_at(const Layer& layer, std::uint32_t frame, const curve::CurvePath* guide) {
    auto index = keyframe_index_at(layer, frame);
    if (!index) return {};
    const Keyframe& k = layer.keyframes[*index];
    if (!is_tweened_span(layer, *index)) return k.elements;
    // For a span starting at 10 with duration 5, frame 12 gives 0.4 and frame 14 gives 0.8. The
    // end values belong to frame 15, where the next keyframe starts.
    float raw = float(frame - k.start) / float(k.duration);
    float t = ease(*k.tween, raw);
    return interpolate_elements(k.elements, layer.keyframes[*index + 1].elements, t, k.tween->spins, k.tween->orient,
                                guide);
}

std::vector<Element> layer_elements_at(const Timeline& timeline, const Layer& layer, std::uint32_t frame) {
    // A guide bends only a tween: a span shown as stored needs no search for its guide layer.
    if (layer.guide) {
        auto index = keyframe_index_at(layer, frame);
        // If the guide layer yields no path, control drops to the unguided tween below.
        if (index && is_tweened_span(layer, *index))
            if (auto path = guide_path_at(timeline, *layer.guide, frame)) return elements_at(layer, frame, &*path);
    }
    return elements_at(layer, frame);
}

// Takes the first shape on the first layer with this id and moves its path by the element's
// transform. The guide layer is evaluated without a guide of its own, so guides that refer to each
// other cannot recurse.
std::optional<curve::CurvePath> guide_path_at(const Timeline& timeline, std::uint64_t id, std::uint32_t frame) {
    const Layer* guide = nullptr;
    for (const Layer& l : timeline.layers)
        if (l.id == id) {
            guide = &l;
            break;
        }
    if (!guide) return std::nullopt;
    std::uint32_t end = layer_end(*guide);
    // Past its last frame the guide keeps its final path. The test for 0 stops end - 1 from
    // wrapping on an empty layer.
    std::uint32_t f = end == 0 ? 0 : std::min(frame, end - 1);
    for (const Element& e : elements_at(*guide, f))
        if (const Shape* s = e.get<Shape>()) return curve::transform(path_to_curve_path(s->path), to_affine(e.transform));
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// Easing

float ease(const TweenSpec& tween, float t) {
    // A curve takes precedence, and the ease amount is then ignored.
    if (tween.curve) {
        auto [x1, y1, x2, y2] = *tween.curve;
        t = std::fmax(0.0f, std::fmin(t, 1.0f));
        // With both x values in 0 to 1 the curve's x never runs backwards, which the bisection
        // needs. The y values stay unclamped, so the result may overshoot 0 or 1.
        x1 = std::fmax(0.0f, std::fmin(x1, 1.0f));
        x2 = std::fmax(0.0f, std::fmin(x2, 1.0f));
        // One coordinate of a cubic Bézier that runs from 0 to 1, with p1 and p2 as its inner
        // control values.
        auto bez = [](float s, float p1, float p2) {
            float u = 1 - s;
            return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
        };
        // Halves the interval to find the parameter whose x equals t, then reads y there. With
        // control points (1/3, 0) and (2/3, 1), x equals the parameter, so t = 0.25 gives y =
        // 0.15625.
        float lo = 0, hi = 1;
        for (int i = 0; i < 40; ++i) {
            float mid = (lo + hi) / 2;
            if (bez(mid, x1, x2) < t) lo = mid;
            else hi = mid;
        }
        return bez((lo + hi) / 2, y1, y2);
    }
    float e = tween.ease / 100;
    if (e != e) e = 0;  // an amount that is not a number eases nothing
    e = std::fmax(-1.0f, std::fmin(e, 1.0f));
    // Both forms blend a straight line with a parabola and keep 0 and 1 fixed. At t = 0.5, an ease
    // of 100 gives 0.75 and an ease of -100 gives 0.25.
    if (e >= 0) return (1 - e) * t + e * t * (2 - t);
    return (1 + e) * t - e * t * t;
}

// ---------------------------------------------------------------------------------------------------------
// Pairing and one element

std::vector<Element> interpolate_elements(const std::vector<Element>& start, const std::vector<Element>& end, float t,
                                          std::int32_t spins, bool orient, const curve::CurvePath* guide) {
    std::unordered_map<std::uint64_t, std::size_t> end_by_id;
    // emplace keeps the existing entry, so of several end elements with one id the first is the
    // partner.
    for (std::size_t i = 0; i < end.size(); ++i) end_by_id.emplace(end[i].id, i);
    std::unordered_set<std::uint64_t> start_ids;
    for (const Element& e : start) start_ids.insert(e.id);

    // Position of each unmatched start shape's id (first occurrence), and the unmatched end shapes in order.
    std::unordered_map<std::uint64_t, std::size_t> unmatched_start;
    std::size_t listed = 0;  // the list keeps repeated ids; each id maps to its first position
    // The counter also advances for a repeated id: unmatched start shapes 7, 7, 9 give 7 position
    // 0 and 9 position 2, and both 7s pair with the first unmatched end shape.
    for (const Element& e : start)
        if (e.is<Shape>() && !end_by_id.contains(e.id)) unmatched_start.emplace(e.id, listed++);
    std::vector<const Element*> unmatched_end;
    for (const Element& e : end)
        if (e.is<Shape>() && !start_ids.contains(e.id)) unmatched_end.push_back(&e);

    std::vector<Element> out;
    out.reserve(start.size());
    for (const Element& a : start) {
        // An equal id decides first; a shape without one falls back to the unmatched end shape at
        // the same position. An element with no partner is held unchanged, and end elements left
        // over do not appear during the tween.
        const Element* b = nullptr;
        if (auto it = end_by_id.find(a.id); it != end_by_id.end()) b = &end[it->second];
        else if (auto u = unmatched_start.find(a.id); u != unmatched_start.end() && u->second < unmatched_end.size())
            b = unmatched_end[u->second];
        if (!b) {
            out.push_back(a);
            continue;
        }
        Element r = interpolate_element(a, *b, t, spins);
        // This must follow the interpolation, because it overwrites the position just computed. It
        // gets the start element as well, to pick its direction.
        if (guide) follow_guide_path(r, a, *guide, t, orient);
        out.push_back(std::move(r));
    }
    return out;
}

namespace {

float lerpf(float a, float b, float t) { return a + (b - a) * t; }
double lerpd(double a, double b, float t) { return a + (b - a) * double(t); }

}  // namespace

Filter lerp_filter(const Filter& a, const Filter& b, float t) {
    // Different kinds of filter cannot be blended, so the start filter holds until t reaches 1.
    if (a.value.index() != b.value.index()) return t < 1 ? a : b;
    if (auto* x = a.get<Filter::DropShadow>()) {
        auto* y = b.get<Filter::DropShadow>();
        return Filter::DropShadow{lerp_rgba(x->color, y->color, t), lerpd(x->dx, y->dx, t), lerpd(x->dy, y->dy, t),
                                  lerpd(x->blur, y->blur, t), lerpf(x->strength, y->strength, t)};
    }
    if (auto* x = a.get<Filter::Glow>()) {
        auto* y = b.get<Filter::Glow>();
        return Filter::Glow{lerp_rgba(x->color, y->color, t), lerpd(x->blur, y->blur, t),
                            lerpf(x->strength, y->strength, t)};
    }
    // Whatever is neither a drop shadow nor a glow is read as a blur on both sides, so a further
    // filter kind needs its own branch above.
    return Filter::Blur{lerpd(a.get<Filter::Blur>()->radius, b.get<Filter::Blur>()->radius, t)};
}

Element interpolate_element(const Element& a, const Element& b, float t, std::int32_t spins) {
    Element r;
    r.id = a.id;
    r.name = a.name;
    r.blend = a.blend;
    const Transform &ta = a.transform, &tb = b.transform;
    r.transform.x = lerpd(ta.x, tb.x, t);
    r.transform.y = lerpd(ta.y, tb.y, t);
    r.transform.scale_x = lerpd(ta.scale_x, tb.scale_x, t);
    r.transform.scale_y = lerpd(ta.scale_y, tb.scale_y, t);
    r.transform.skew_x = lerpd(ta.skew_x, tb.skew_x, t);
    // Rotation takes the shorter way round, with whole spins added on top. From 350 to 10 the
    // difference -340 becomes 20, so halfway without spins the angle is 360; one spin makes the
    // total turn 380.
    double d = std::fmod(tb.rotation - ta.rotation, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    r.transform.rotation = ta.rotation + (d + 360.0 * spins) * double(t);
    r.alpha = lerpf(a.alpha, b.alpha, t);

    // A tint on one side only keeps its colour and fades its amount out or in.
    if (a.tint && b.tint) r.tint = Tint{lerp_rgba(a.tint->color, b.tint->color, t), lerpf(a.tint->amount, b.tint->amount, t)};
    else if (a.tint) r.tint = Tint{a.tint->color, (1 - t) * a.tint->amount};
    else if (b.tint) r.tint = Tint{b.tint->color, t * b.tint->amount};

    if (a.color || b.color) {
        // A missing colour transform is replaced by a default-constructed one, so one-sided
        // transforms blend too.
        ColorTransform ca = a.color.value_or(ColorTransform{}), cb = b.color.value_or(ColorTransform{});
        ColorTransform c;
        for (int i = 0; i < 3; ++i) {
            c.mul[i] = lerpf(ca.mul[i], cb.mul[i], t);
            c.add[i] = lerpf(ca.add[i], cb.add[i], t);
        }
        r.color = c;
    }

    // Filters pair by position. With unequal counts there is no pairing, and the start list stays
    // for the whole tween.
    if (a.filters.size() == b.filters.size()) {
        r.filters.reserve(a.filters.size());
        for (std::size_t i = 0; i < a.filters.size(); ++i) r.filters.push_back(lerp_filter(a.filters[i], b.filters[i], t));
    } else {
        r.filters = a.filters;
    }

    if (const Shape* sa = a.get<Shape>(); sa && b.is<Shape>()) {
        r.kind = lerp_shape(*sa, *b.get<Shape>(), t);
    } else if (const TextBox* xa = a.get<TextBox>(); xa && b.is<TextBox>()) {
        // Only size and colour are blended; the rest of the text box comes from the start.
        TextBox x = *xa;
        x.size = lerpd(xa->size, b.get<TextBox>()->size, t);
        x.color = lerp_rgba(xa->color, b.get<TextBox>()->color, t);
        r.kind = std::move(x);
    } else {
        r.kind = a.kind;
    }
    return r;
}

// ---------------------------------------------------------------------------------------------------------
// Shape morph

Shape lerp_shape(const Shape& a, const Shape& b, float t) {
    Shape r;
    r.path = morph_path(a.path, b.path, t);
    // A fill or stroke present on one side only is not faded: it switches when t reaches 1.
    if (a.fill && b.fill) r.fill = lerp_paint(*a.fill, *b.fill, t);
    else if (a.fill) r.fill = t < 1 ? a.fill : std::nullopt;
    else if (b.fill) r.fill = t < 1 ? std::nullopt : b.fill;
    if (a.stroke && b.stroke) {
        StrokeStyle s = *a.stroke;
        s.paint = lerp_paint(a.stroke->paint, b.stroke->paint, t);
        s.width = lerpd(a.stroke->width, b.stroke->width, t);
        s.taper = {lerpd(a.stroke->taper[0], b.stroke->taper[0], t), lerpd(a.stroke->taper[1], b.stroke->taper[1], t)};
        r.stroke = std::move(s);
    } else if (a.stroke) {
        r.stroke = t < 1 ? a.stroke : std::nullopt;
    } else if (b.stroke) {
        r.stroke = t < 1 ? std::nullopt : b.stroke;
    }
    r.fill_rule = a.fill_rule;
    return r;
}

Path morph_path(const Path& a, const Path& b, double t) {
    bool same = a.size() == b.size();
    // Paths with the same verbs in the same order are blended command by command, which avoids
    // resampling them.
    for (std::size_t i = 0; same && i < a.size(); ++i) same = a[i].verb == b[i].verb;
    if (same) return lerp_path(a, b, t);
    // At the ends the original paths are returned, not their resampled versions.
    if (t <= 0) return a;
    if (t >= 1) return b;
    if (t != t) return b;  // as `lerp_path` does for an undefined t
    auto [ma, mb] = match_contours(a, b);
    return lerp_path(ma, mb, t);
}

namespace {

// Shoelace sum; the modulo joins the last point back to the first. The sign tells the direction:
// (0,0), (1,0), (1,1), (0,1) gives 1, and the reverse order -1.
double signed_area(const std::vector<Point>& p) {
    double s = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % p.size()];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

// This is the mean of the points, not the centre of the enclosed area; an empty list returns the
// initial point.
Point centroid(const std::vector<Point>& p) {
    Point c;
    for (const Point& q : p) c.x += q.x, c.y += q.y;
    if (!p.empty()) c.x /= double(p.size()), c.y /= double(p.size());
    return c;
}

void sort_by_area(std::vector<SubpathSample>& s) {
    std::vector<std::pair<double, std::size_t>> keys;
    for (std::size_t i = 0; i < s.size(); ++i) {
        double a = std::abs(signed_area(s[i].points));
        keys.emplace_back(a != a ? -INFINITY : a, i);  // undefined areas sort last
    }
    // Largest first, with equal areas keeping their path order. Keys that are not numbers were
    // replaced above because they would break the ordering the sort requires.
    std::stable_sort(keys.begin(), keys.end(), [](auto& x, auto& y) { return x.first > y.first; });
    std::vector<SubpathSample> out;
    out.reserve(s.size());
    for (auto& k : keys) out.push_back(std::move(s[k.second]));
    s = std::move(out);
}

}  // namespace

// Rebuilds both paths with the same number of contours and the same number of points in each pair,
// so that they can be blended. Contours are paired by size, largest with largest.
std::pair<Path, Path> match_contours(const Path& a, const Path& b) {
    std::vector<SubpathSample> sa = resample_subpaths(a), sb = resample_subpaths(b);
    if (sa.empty() || sb.empty()) return {a, b};
    sort_by_area(sa);
    sort_by_area(sb);
    // A contour without a counterpart is paired with one collapsed to its centre, so it grows from
    // or shrinks to a point. Both directions are called below, and at most the one with the
    // shorter list adds anything.
    auto extend = [](std::vector<SubpathSample>& shorter, const std::vector<SubpathSample>& longer) {
        for (std::size_t i = shorter.size(); i < longer.size(); ++i) {
            SubpathSample s;
            s.points.assign(longer[i].points.size(), centroid(longer[i].points));
            s.closed = longer[i].closed;
            shorter.push_back(std::move(s));
        }
    };
    extend(sa, sb);
    extend(sb, sa);

    Path ra, rb;
    for (std::size_t i = 0; i < sa.size(); ++i) {
        std::vector<Point> P = sa[i].points, Q = sb[i].points;
        // The shorter list is padded with its first point, which adds no area to a closed contour
        // but needs a sample that is not empty.
        if (P.size() < Q.size()) P.resize(Q.size(), P.front());
        if (Q.size() < P.size()) Q.resize(P.size(), Q.front());
        bool closed = sa[i].closed && sb[i].closed;
        if (closed) {
            double ap = signed_area(P), aq = signed_area(Q);
            // Contours running in opposite directions would turn inside out midway, so Q is
            // reversed. A collapsed contour has no direction and is left alone.
            if ((ap >= 0) != (aq >= 0) && std::abs(aq) > 1e-9 && Q.size() > 1) std::reverse(Q.begin(), Q.end());
            std::size_t n = P.size();
            Point cp = centroid(P), cq = centroid(Q);
            std::size_t best_m = 0;
            double best = INFINITY;
            // Tries each point of Q as the starting point and keeps the cheapest, the earliest on
            // a tie. Distances are taken relative to the centres, so position does not matter, and
            // testing every fourth point limits the quadratic work. If Q retraces P from Q[2] on,
            // m = 2 costs 0.
            for (std::size_t m = 0; m < n; ++m) {
                double cost = 0;
                for (std::size_t k = 0; k < n; k += 4) {
                    const Point& q = Q[(m + k) % n];
                    double dx = (P[k].x - cp.x) - (q.x - cq.x), dy = (P[k].y - cp.y) - (q.y - cq.y);
                    cost += dx * dx + dy * dy;
                }
                if (cost < best) best = cost, best_m = m;
            }
            std::rotate(Q.begin(), Q.begin() + long(best_m), Q.end());
        }
        // Both calls get equal point counts and the same closed flag, so the two results can be
        // paired.
        catmull_rom_path(P, closed, ra);
        catmull_rom_path(Q, closed, rb);
    }
    return {std::move(ra), std::move(rb)};
}

// ---------------------------------------------------------------------------------------------------------
// Motion guide

void follow_guide_path(Element& r, const Element& a, const curve::CurvePath& path, float t, bool orient) {
    std::vector<curve::Segment> segs = curve::segments(path);
    if (segs.empty()) return;
    std::vector<double> lens = segment_lengths(segs, 0.1);
    double total = 0;
    for (double l : lens) total += l;
    // Also catches a total that is not a number; the interpolated position then stays.
    if (!(total > 0)) return;
    Point from{a.transform.x, a.transform.y};
    Point first = segs.front().start(), last = segs.back().end();
    double d_start = std::hypot(from.x - first.x, from.y - first.y);
    double d_end = std::hypot(from.x - last.x, from.y - last.y);
    // Travel begins at the guide end nearer to the start element. Measuring from that element and
    // not from the moving result keeps the direction constant over the tween.
    bool backwards = d_end < d_start;
    double u = backwards ? 1 - double(t) : double(t);
    u = std::fmax(0.0, std::fmin(u, 1.0));
    // Progress is measured in length, so speed does not depend on how the guide is split into
    // segments. With lengths 30, 50, 20 and u = 0.75, s = 75 and the loop leaves 45 in the second
    // segment.
    double s = total * u;
    std::size_t i = 0;
    while (i + 1 < segs.size() && s > lens[i]) s -= lens[i++];
    // Rounding can leave s slightly beyond the last segment, hence the cap; a segment without
    // length uses its start.
    double param = lens[i] > 0 ? segs[i].inv_arclen(std::fmin(s, lens[i]), 0.05) : 0;
    Point p = segs[i].eval(param);
    r.transform.x = p.x;
    r.transform.y = p.y;
    if (orient) {
        Point d = segs[i].deriv(param);
        // Replaces the interpolated rotation, spins included, with the path's direction plus the
        // start element's own angle. Travelling backwards adds half a turn, because the derivative
        // points along the path's forward direction.
        r.transform.rotation = std::atan2(d.y, d.x) * 180 / std::numbers::pi + (backwards ? 180 : 0) + a.transform.rotation;
    }
}

}  // namespace qz
