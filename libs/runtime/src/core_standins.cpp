// STAND-INS for geometry-core services that the core does not offer yet (see core_bridge_p.h). Each block
// compiles only while the core header it replaces is missing. They follow the core's rules closely enough
// for the world; the core's own versions replace them as soon as they exist.

#include "core_bridge_p.h"

#include "qz/core/geom.h"
#include "qz/core/tween.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>

namespace qz {

#if !QZ_RUNTIME_HAVE_DISPLAY
// Turns a document's timelines into a flat list of render items, measures elements, outlines
// strokes and computes the area two paths share. The display walk is a mutual recursion:
// `build_timeline_items` orders the layers, `layer_items` picks the elements of a frame, and
// `build_element_items` emits items or descends into a symbol's timeline, with the draw state
// composed on the way down. Bounds use a recursion of their own, in which each parent maps its
// children's boxes into its space. Depth limits and a budget end walks over symbols that contain
// themselves.
DrawState compose_draw_state(const DrawState& parent, const Element& element) {
    DrawState s = parent;
    s.matrix = parent.matrix * to_affine(element.transform);
    std::array<float, 3> mul{1, 1, 1}, add{0, 0, 0};
    if (element.tint) {
        float g = std::clamp(element.tint->amount, 0.0f, 1.0f);
        const Rgba& c = element.tint->color;
        // The tint mixes towards its colour as x * mul + add. With amount 0.5 and a red of 1,
        // `mul` is 0.5 and `add` is 0.5.
        mul = {1 - g, 1 - g, 1 - g};
        add = {g * c.r, g * c.g, g * c.b};
    }
    if (element.color)
        for (int i = 0; i < 3; ++i) {
            // The colour effect applies after the tint, so it scales the tint's `add` too.
            // Continuing with an effect of mul 0.5 and add 0.1, red becomes mul 0.25 and add 0.35.
            mul[i] *= element.color->mul[i];
            add[i] = add[i] * element.color->mul[i] + element.color->add[i];
        }
    for (int i = 0; i < 3; ++i) {
        s.color_mul[i] = parent.color_mul[i] * mul[i];
        // The parent's colour change applies last, so its multiplier also scales the element's
        // offset: with parent mul 0.5 and add 0.2, the 0.35 becomes 0.375.
        s.color_add[i] = parent.color_mul[i] * add[i] + parent.color_add[i];
    }
    s.alpha = parent.alpha * element.alpha;
    return s;
}

namespace {
// Emits the items of one layer at one frame. Hidden layers and the outline view count only in edit
// mode; a layer with no keyframe at the frame emits nothing.
void layer_items(const Document& doc, const Timeline& tl, const Layer& layer, std::uint32_t frame,
                 const DrawState& state, bool edit_mode, DisplayVisitor& v, std::vector<RenderItem>& items,
                 std::uint32_t depth) {
    if (edit_mode && !layer.visible) return;
    auto index = keyframe_index_at(layer, frame);
    if (!index) return;
    DrawState ls = state;
    if (edit_mode && layer.outline) ls.outline = true;
    // Frames since the keyframe began: frame 25 under a keyframe starting at 20 gives 5. The
    // visitor gets it to choose the frame of a nested symbol.
    std::uint32_t offset = frame - layer.keyframes[*index].start;
    for (Element& e : layer_elements_at(tl, layer, frame)) {
        // A visitor that refuses an element skips its whole subtree, and `leave_element` isn't
        // called for it.
        if (!v.enter_element(layer.id, e, ls)) continue;
        // Remembers where this element's items begin. The span given to the visitor points into
        // `items`, so it holds only until the vector grows again.
        std::size_t n = items.size();
        build_element_items(doc, e, offset, ls, edit_mode, v, items, depth);
        if (v.wants_element_items())
            v.element_items(layer.id, e, std::span<const RenderItem>(items.data() + n, items.size() - n));
        v.leave_element(layer.id, e);
    }
}
}  // namespace

void build_timeline_items(const Document& doc, const Timeline& tl, std::uint32_t frame, const DrawState& parent,
                          bool edit_mode, DisplayVisitor& v, std::vector<RenderItem>& items, std::uint32_t depth) {
    // Returning before `begin_timeline` keeps the begin and end calls of the visitor paired.
    if (depth > kMaxTimelineDepth) return;
    v.begin_timeline(doc, parent, items, depth);
    const auto& layers = tl.layers;
    // Layer 0 is the topmost, so walking from the end emits the items from bottom to top.
    for (std::size_t i = layers.size(); i-- > 0;) {
        const Layer& layer = layers[i];
        if (layer.kind == LayerKind::Normal || (edit_mode && layer.kind == LayerKind::Guide)) {
            layer_items(doc, tl, layer, frame, parent, edit_mode, v, items, depth);
        } else if (layer.kind == LayerKind::Masked) {
            // A run of adjacent Masked layers shares the Mask directly above it. For Normal, Mask,
            // Masked, Masked, the walk meets index 3, moves `top` to 2 and finds the mask at 1.
            // Without a mask there, the run is drawn unclipped.
            std::size_t top = i;  // the topmost Masked layer of the run
            while (top > 0 && layers[top - 1].kind == LayerKind::Masked) --top;
            bool masked = top > 0 && layers[top - 1].kind == LayerKind::Mask;
            if (masked) {
                std::vector<RenderItem> tmp;
                // The mask is gathered into a list of its own so that it clips but isn't drawn.
                // Passing false for edit mode makes it clip even when its layer is hidden in the
                // editor.
                layer_items(doc, tl, layers[top - 1], frame, parent, false, v, tmp, depth);
                Path clip;
                for (const RenderItem& it : tmp)
                    if (const auto* s = it.get<RenderItem::Shape>()) {
                        // Each shape has its own matrix, so the paths are brought into one space
                        // before they are joined. Only shape paths clip; text, bitmaps and stroke
                        // widths in a mask add nothing.
                        Path p = transform_path(s->shape.path, s->matrix);
                        clip.insert(clip.end(), p.begin(), p.end());
                    }
                items.push_back(RenderItem::ClipBegin{std::move(clip)});
            }
            for (std::size_t j = i + 1; j-- > top;) layer_items(doc, tl, layers[j], frame, parent, edit_mode, v, items, depth);
            if (masked) items.push_back(RenderItem::ClipEnd{});
            // Leaves the index on the last layer already handled, so that the loop goes on above
            // it: in the example `i` becomes 1 and the next layer is 0.
            i = masked ? top - 1 : top;
        }
    }
    v.end_timeline(doc, parent, items, depth);
}

// Emits one element. `GroupBegin` and `GroupEnd` stay paired even if the content between them is
// empty, for example when the symbol isn't found.
void build_element_items(const Document& doc, const Element& e, std::uint32_t offset, const DrawState& parent,
                         bool edit_mode, DisplayVisitor& v, std::vector<RenderItem>& items, std::uint32_t depth) {
    DrawState s = compose_draw_state(parent, e);
    bool group = !s.outline && (!e.filters.empty() || e.blend != BlendMode::Normal);
    if (group) items.push_back(RenderItem::GroupBegin{e.filters, e.blend, parent.matrix.scale_factor()});
    // Written as a negated test so that NaN becomes 0 as well as negative values. The items are
    // still emitted, only fully transparent.
    if (!s.outline && !(s.alpha > 0)) s.alpha = 0;
    if (const Instance* inst = e.get<Instance>()) {
        if (const Symbol* sym = doc.find_symbol(inst->symbol))
            build_timeline_items(doc, sym->timeline, v.instance_frame(*inst, *sym, offset), s, edit_mode, v, items,
                                 depth + 1);
    } else if (const TextBox* t = e.get<TextBox>()) {
        items.push_back(RenderItem::Text{*t, s.matrix, s.color_mul, s.color_add, s.alpha});
    } else if (const Bitmap* b = e.get<Bitmap>()) {
        items.push_back(RenderItem::Bitmap{b->asset, s.matrix, s.color_mul, s.color_add, s.alpha});
    } else if (const Group* g = e.get<Group>()) {
        // Group children share the group's `offset`, so nested symbols see the same time. They
        // come here directly, without `enter_element` calls of their own.
        if (depth < kMaxTimelineDepth)
            for (const Element& child : g->elements) build_element_items(doc, child, offset, s, edit_mode, v, items, depth + 1);
    } else if (const Shape* sh = e.get<Shape>()) {
        items.push_back(RenderItem::Shape{*sh, s.matrix, s.color_mul, s.color_add, s.alpha, s.outline});
    }
    if (group) items.push_back(RenderItem::GroupEnd{});
}
#endif

#if !QZ_RUNTIME_HAVE_BOUNDS
namespace {
// Estimates a text's box without font data, from its longest line and its number of lines. "ab",
// newline, "abcd" at size 20 has 2 lines and 4 characters at most, which gives 44 by 50; a set
// width replaces the 44.
Box text_box_bounds(const TextBox& t) {
    std::size_t lines = 0, widest = 0, cur = 0;
    bool open = false;
    for (std::size_t i = 0; i < t.text.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(t.text[i]);
        if (ch == '\n') {
            // In a CR LF line end the CR was already counted as a character and is taken back.
            if (cur > 0 && t.text[i - 1] == '\r') --cur;
            widest = std::max(widest, cur);
            ++lines;
            cur = 0;
            // Bytes of the form 10xxxxxx continue a UTF-8 character, so the test below counts code
            // points, not bytes.
            open = false;
        } else if ((ch & 0xC0) != 0x80) {
            ++cur;
            open = true;
        }
    }
    // Counts a last line that has no newline. A trailing newline opens no further line, so "a"
    // plus newline is one line.
    if (open) {
        widest = std::max(widest, cur);
        ++lines;
    }
    double v = lines == 0 ? 1 : double(widest);
    double w = t.width > 0 ? t.width : v * t.size * 0.55;
    double h = double(std::max<std::size_t>(lines, 1)) * t.size * 1.25;
    // The origin is the anchor of the alignment: a centred width of 44 runs from -22 to 22.
    double a = t.align == TextAlign::Left ? 0 : t.align == TextAlign::Center ? -w / 2 : -w;
    return {a, 0, a + std::fmax(w, t.size / 2), std::fmax(h, t.size)};
}
// The first box replaces `acc`, so the initial value of `acc` never enters the union.
void unite(Box& acc, bool& any, const Box& b) {
    acc = any ? acc.united(b) : b;
    any = true;
}

// Most elements one call measures, so that a symbol placing itself twice cannot make the walk exponential.
constexpr std::uint64_t kBoundsBudget = 1'000'000;

// Returns the box in the element's own space; the caller applies the element's transform. `budget`
// is a reference so that all branches of one walk draw on the same count.
Box bounds_within(const Document& doc, const Element& e, std::uint32_t depth, std::uint64_t& budget) {
    if (budget == 0) return {};
    --budget;
    if (const Shape* s = e.get<Shape>()) {
        if (s->path.empty()) return {};
        Box b = curve::bounding_box(path_to_curve_path(s->path));
        // Half of the stroke lies on each side of the path: width 4 turns an extent of 0 to 10
        // into -2 to 12.
        if (s->stroke) {
            double h = s->stroke->width / 2;
            b = {b.x0 - h, b.y0 - h, b.x1 + h, b.y1 + h};
        }
        return b;
    }
    if (const Bitmap* bm = e.get<Bitmap>()) {
        const Asset* a = doc.find_asset(bm->asset);
        if (!a || !a->image()) return {0, 0, 10, 10};
        return {0, 0, double(a->image()->width), double(a->image()->height)};
    }
    if (const TextBox* t = e.get<TextBox>()) return text_box_bounds(*t);
    Box acc;
    bool any = false;
    if (const Group* g = e.get<Group>()) {
        if (depth > 64) return {};
        for (const Element& c : g->elements)
            unite(acc, any, map_box(to_affine(c.transform), bounds_within(doc, c, depth + 1, budget)));
        return acc;
    }
    const Instance* inst = e.get<Instance>();
    if (!inst || depth > 32) return {};
    const Symbol* sym = doc.find_symbol(inst->symbol);
    if (!sym) return {};
    for (const Layer& layer : sym->timeline.layers) {
        if (layer.kind == LayerKind::Guide) continue;
        std::uint32_t end = layer_end(layer);
        // `layer_end` is exclusive, so a first frame of 12 in a layer that ends at 10 is measured
        // at 9. The test for 0 avoids an unsigned wrap in an empty layer.
        std::uint32_t f = std::min(inst->first_frame, end == 0 ? 0 : end - 1);
        for (const Element& c : elements_at(layer, f))
            unite(acc, any, map_box(to_affine(c.transform), bounds_within(doc, c, depth + 1, budget)));
    }
    // A symbol with nothing placed on the measured frame still gets a small box around its origin.
    return any ? acc : Box{-5, -5, 5, 5};
}
}  // namespace

Box element_bounds(const Document& doc, const Element& e, std::uint32_t depth) {
    std::uint64_t budget = kBoundsBudget;
    return bounds_within(doc, e, depth, budget);
}
#endif

#if !QZ_RUNTIME_HAVE_STROKE
Path stroke_outline(const Path& path, const StrokeStyle& style) {
    curve::StrokeParams p{style.width, style.join, style.cap, 4};
    return path_from_curve_path(curve::stroke(path_to_curve_path(path), p, 0.05));
}
#endif

}  // namespace qz

namespace qz::runtime::detail {

namespace {
// Shoelace formula over all contours. The sign is dropped only after summing, so a hole wound the
// other way is subtracted: a 10 by 10 square adds 200, a 4 by 4 hole takes off 32, and half of 168
// is 84.
double polygon_area(const std::vector<Polyline>& polys) {
    double sum = 0;
    for (const Polyline& p : polys)
        for (std::size_t i = 0, n = p.size(); i < n; ++i) {
            const Point& a = p[i];
            const Point& b = p[(i + 1) % n];
            sum += a.x * b.y - b.x * a.y;
        }
    return std::abs(sum) / 2;
}
}  // namespace

#if QZ_RUNTIME_HAVE_BOOLEAN
double intersection_area(const Path& a, const Path& b) {
    return polygon_area(flatten_contours(boolean_op(a, b, BoolOp::Intersect, FillRule::NonZero), 0.1));
}
#else
// STAND-IN for `boolean_op` with Intersect: both paths flattened at 0.15 and clipped on a grid of 1/1024 units.
double intersection_area(const Path& a, const Path& b) {
    constexpr double kGrid = 1024;
    auto to_clipper = [](const Path& p, ClipperLib::Paths& out) {
        for (const Polyline& poly : flatten_contours(p, 0.15)) {
            ClipperLib::Path cp;
            for (const Point& pt : poly) {
                // The negated test also catches NaN. The limit keeps the scaled value near 1e15,
                // well inside 64 bits; one bad point makes the whole area 0.
                if (!(std::abs(pt.x) < 1e12 && std::abs(pt.y) < 1e12)) return false;
                cp.emplace_back(ClipperLib::cInt(std::llround(pt.x * kGrid)), ClipperLib::cInt(std::llround(pt.y * kGrid)));
            }
            out.push_back(std::move(cp));
        }
        return true;
    };
    ClipperLib::Paths pa, pb, result;
    if (!to_clipper(a, pa) || !to_clipper(b, pb)) return 0;
    ClipperLib::Clipper c;
    c.AddPaths(pa, ClipperLib::ptSubject, true);
    c.AddPaths(pb, ClipperLib::ptClip, true);
    c.Execute(ClipperLib::ctIntersection, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    double area = 0;
    for (const auto& p : result) area += ClipperLib::Area(p);
    // Areas come in grid steps squared: a 10 by 10 overlap is 10240 by 10240 steps, and dividing
    // by 1024 squared gives 100. Holes have negative area, hence the absolute value after the sum.
    return std::abs(area) / (kGrid * kGrid);
}
#endif

}  // namespace qz::runtime::detail
