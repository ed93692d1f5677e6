// Scene building from render items.
//
// Sections: colour rule and brushes · image cache · the item walk (shapes, text, bitmaps, groups with
// filters, clips) · blurred drawing.

#include "qz/core/bounds.h"
#include "qz/core/limit_warning.h"
#include "qz/render/scene_renderer.h"

#include "dash_p.h"
#include "taper_p.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace qz::render {

namespace {

// Half the side of the square that stands in for "no clip": it spans -1,000,000 to 1,000,000 on
// both axes, and layers using it cut off content beyond that.
constexpr double kHuge = 1'000'000;
// Groups nest as deep as documents do (symbols 48 levels, groups inside each); past this the walk draws
// children of further groups straight into the enclosing scene instead of recursing.
constexpr int kMaxGroupNesting = 256;

// Every shadow, glow and blur replays its group's content many times (up to 29 copies a pass), and nested
// filtered groups multiply those counts. Past this many replays of one item, a group's filters are left off
// and its content is drawn plainly, so that a document nesting filtered groups cannot stall a frame.
constexpr double kMaxReplayWeight = 20000;

// Rounds to the nearest whole number and clamps to 0..255, so 127.5 gives 128 and 320 gives 255.
// Both range tests must come before the cast, because converting an out-of-range double to an
// integer is undefined.
std::uint8_t to_byte(double v) {
    v = std::round(v);
    if (!(v > 0)) return 0;  // NaN too
    return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
}

Color color_of(Rgba c) { return Color::from_rgba(c); }

Path curve_path(const Path& path) { return path; }

Path transformed(const Path& path, const Affine& m) {
    Path out = path;
    // The values of a command are taken as x, y pairs, so a command with fewer than two values
    // passes through unchanged.
    for (PathCmd& c : out)
        for (int i = 0; i + 1 < c.arity(); i += 2) {
            Point p = m.apply({c.v[i], c.v[i + 1]});
            c.v[i] = p.x;
            c.v[i + 1] = p.y;
        }
    return out;
}

template <class Item> ColorStyle style_of(const Item& item, const std::optional<Rgba>& flat) {
    return ColorStyle{item.color_mul, item.color_add, item.alpha, flat};
}

// Shared by all caches in the process, so images made by different caches, even on different
// threads, get different ids. It is incremented before use, so the first id is 1.
std::atomic<std::uint64_t> g_image_ids{0};

// What one frame may still spend on the work its items do not bound, and whether that cut something.
struct FrameLimits {
    // Counts down over one whole render_items call. Nested walks and filter passes share it by
    // reference, so a dashed stroke that is replayed in a tinted pass is paid for again.
    double dashes_left = kMaxFrameDashes;
    bool dashes_cut = false;
    bool spans_cut = false;
};

// Holds what stays the same while the items of one group level are walked. The position is passed
// separately by reference, because nested walks must move it on for their caller. Most members are
// references, so a Walk must not outlive the call that builds it.
struct Walk {
    RenderScene& scene;
    const Document& document;
    const std::vector<RenderItem>& items;
    std::size_t count;
    RenderCache& cache;
    const std::optional<Rgba>& flat;
    int depth;
    double weight;  // how many times the items walked here are replayed by enclosing filters
    FrameLimits& limits;

    void run(std::size_t& cursor, const Affine& parent);
    void shape(const RenderItem::Shape& item, const Affine& parent);
    void text(const RenderItem::Text& item, const Affine& parent);
    void bitmap(const RenderItem::Bitmap& item, const Affine& parent);
    void group(const RenderItem::GroupBegin& item, std::size_t& cursor, const Affine& parent);
};

// Limits count to the size of the list, then walks until count or until the GroupEnd that closes
// this level. On return, cursor is just past the last item consumed.
void walk_items(RenderScene& scene, const Document& document, const std::vector<RenderItem>& items,
                std::size_t count, std::size_t& cursor, const Affine& parent, RenderCache& cache,
                const std::optional<Rgba>& flat, int depth, double weight, FrameLimits& limits) {
    Walk{scene, document, items, std::min(count, items.size()), cache, flat, depth, weight, limits}.run(cursor,
                                                                                                      parent);
}

void Walk::run(std::size_t& cursor, const Affine& parent) {
    int flattened = 0;  // groups past the nesting limit, drawn inline
    while (cursor < count) {
        // The cursor moves on before the item is handled, so group() starts at the first child,
        // and this loop resumes after the matching GroupEnd.
        const RenderItem& item = items[cursor++];
        if (auto* s = item.get<RenderItem::Shape>()) shape(*s, parent);
        else if (auto* t = item.get<RenderItem::Text>()) text(*t, parent);
        else if (auto* b = item.get<RenderItem::Bitmap>()) bitmap(*b, parent);
        else if (auto* g = item.get<RenderItem::GroupBegin>()) {
            // An inlined group loses its blend mode and filters; its children are drawn here with
            // the same parent transform.
            if (depth >= kMaxGroupNesting) ++flattened;
            else group(*g, cursor, parent);
        } else if (item.is<RenderItem::GroupEnd>()) {
            // Ends are matched to inlined groups first. With two inlined groups open, the next two
            // ends lower the counter to 0 and the third closes this walk.
            if (flattened == 0) return;
            --flattened;
        } else if (auto* c = item.get<RenderItem::ClipBegin>()) {
            scene.push_layer(Mix::Normal, Compose::SrcOver, 1, parent, curve_path(c->path));
        } else if (item.is<RenderItem::ClipEnd>()) {
            scene.pop_layer();
        }
    }
}

void Walk::shape(const RenderItem::Shape& item, const Affine& parent) {
    Affine m = parent * item.matrix;
    Path path = curve_path(item.shape->path);
    // The path is transformed up front and stroked with the identity, so the line stays 1 unit
    // wide in the scene at any zoom; stroking with m would scale the width too. This branch comes
    // before the alpha test, so outlines of fully transparent shapes still show.
    if (item.outline) {
        Stroke hairline{1.0, LineJoin::Round, LineCap::Round, LineCap::Round, 4, {}, 0};
        scene.stroke(std::move(hairline), Affine::identity(), SolidBrush{color_of({40, 120, 255, 255})},
                     std::nullopt, transformed(path, m));
        return;
    }
    // Written as a negation so that a NaN alpha is skipped as well.
    if (!(item.alpha > 0)) return;
    ColorStyle style = style_of(item, flat);
    if (item.shape->fill) {
        BrushAndTransform b = SceneRenderer::paint_brush(*item.shape->fill, style, cache, document);
        // The path is copied here because the stroke below still needs it; only the last use may
        // move it.
        scene.fill(item.shape->fill_rule, m, std::move(b.brush), b.transform, path);
    }
    const auto& st = item.shape->stroke;
    if (st && st->width > 0) {
        BrushAndTransform b = SceneRenderer::paint_brush(st->paint, style, cache, document);
        // When either factor differs from 1 by more than 0.001, the stroke becomes a filled
        // outline built from two widths: width 10 with taper 1 and 0.2 gives 10 and 2. Dash, join
        // and cap are not passed on, so they have no effect in this branch.
        if (std::abs(st->taper[0] - 1) > 0.001 || std::abs(st->taper[1] - 1) > 0.001) {
            scene.fill(FillRule::NonZero, m, std::move(b.brush), b.transform,
                       detail::tapered_outline(path, st->taper[0] * st->width, st->taper[1] * st->width));
            return;
        }
        Stroke s;
        s.width = st->width;
        s.miter_limit = 4;
        s.join = st->join;
        s.start_cap = s.end_cap = st->cap;
        s.dash = detail::dash_lengths(st->dash, st->width);
        if (!s.dash.empty()) {
            // Past the frame's dashes the stroke is drawn solid.
            const double n = detail::dash_segments(path, s.dash);
            if (n <= limits.dashes_left) {
                limits.dashes_left -= n;
            } else {
                // Emptying the budget makes later dashed strokes solid too, even short ones. With
                // 100 left, a stroke needing 150 goes solid, and so does a following one needing
                // 20.
                limits.dashes_left = 0;
                limits.dashes_cut = true;
                s.dash.clear();
            }
        }
        scene.stroke(std::move(s), m, std::move(b.brush), b.transform, std::move(path));
    }
}

void Walk::text(const RenderItem::Text& item, const Affine& parent) {
    if (item.text->text.empty() || !(item.alpha > 0)) return;
    Affine m = parent * item.matrix;
    ColorStyle style = style_of(item, flat);
    // Only raises the flag for the warning after the walk. It is or-ed in so that a later, shorter
    // text can't clear it.
    limits.spans_cut |= item.text->spans.size() > kMaxTextSpans;
    std::shared_ptr<const TextLayout> layout = cache.text_layout(*item.text);
    for (const GlyphRun& run : layout->runs) {
        Brush brush = SolidBrush{color_of(apply_color_rule(run.color, style))};
        DrawGlyphsOp op;
        op.font = run.face.font;
        op.size = run.size;
        op.transform = m;
        // A shear that moves x by -0.21 times y: a glyph point at y = -10 shifts by +2.1, while
        // points on the baseline stay put.
        if (run.synthetic_italic) op.glyph_transform = Affine{1, 0, -0.21, 1, 0, 0};
        op.style = FillRule::NonZero;
        op.brush = brush;
        op.glyphs = GlyphList(layout, &run.glyphs);  // keeps the cached layout alive, copies nothing
        if (run.synthetic_bold) {
            // Bold is imitated by drawing the glyphs filled and then again as a stroke of 4% of
            // the size: at size 50 the stroke is 2 wide and adds 1 on each side. The copy must be
            // taken before op is moved away.
            DrawGlyphsOp bold = op;
            bold.style = Stroke{run.size * 0.04, LineJoin::Round, LineCap::Round, LineCap::Round, 4, {}, 0};
            scene.draw_glyphs(std::move(op));
            scene.draw_glyphs(std::move(bold));
        } else {
            scene.draw_glyphs(std::move(op));
        }
    }
}

void Walk::bitmap(const RenderItem::Bitmap& item, const Affine& parent) {
    if (!(item.alpha > 0)) return;
    ImageRef image = cache.image_for_asset(document, item.asset);
    // A bitmap item without a usable image draws nothing, whereas a bitmap fill in paint_brush
    // falls back to grey.
    if (!image) return;
    Affine m = parent * item.matrix;
    Path rect = rect_path(0, 0, image->width, image->height);
    if (flat) {
        Color c = color_of(*flat);
        c.a = to_byte(double(item.alpha) * flat->a) / 255.0f;
        scene.fill(FillRule::NonZero, m, SolidBrush{c}, std::nullopt, std::move(rect));
        return;
    }
    ImageBrush brush{image, 1, Extend::Pad, Extend::Pad, ImageQuality::Medium};
    // Opacity is applied by a layer clipped to the image's rectangle, while the brush keeps alpha
    // 1 so that it isn't applied twice. From 0.999 up the layer is left out.
    if (item.alpha < 0.999f) {
        scene.push_layer(Mix::Normal, Compose::SrcOver, item.alpha, m, std::move(rect));
        scene.draw_image(std::move(brush), m);
        scene.pop_layer();
    } else {
        scene.draw_image(std::move(brush), m);
    }
}

void Walk::group(const RenderItem::GroupBegin& item, std::size_t& cursor, const Affine& parent) {
    // Weights multiply down the nesting. If the enclosing weight is 100 and the filters replay 29
    // times, the inner weight is 2900 and they stay. Another 29 inside that would give 84100, so
    // that group is drawn plainly and its children keep 2900.
    double inner = weight * filter_replays(item.filters);
    const bool filtered = inner <= kMaxReplayWeight;
    if (!filtered) inner = weight;
    auto content = std::make_shared<RenderScene>();
    std::size_t first = cursor;
    // This first walk has to come before the filters: it fills the plain content, moves the
    // caller's cursor past the group and so yields the end that the tinted passes need.
    walk_items(*content, document, items, count, cursor, parent, cache, flat, depth + 1, inner, limits);
    std::size_t end = cursor;
    // Converts filter lengths into units of the enclosing scene: with scale 2 and a parent factor
    // of 1.5, a shadow offset of 4 becomes 12.
    double c = item.scale * parent.scale_factor();
    auto [mix, compose] = blend_layer(item.blend);
    // Shadows, glows and content all go into this one layer, so the blend mode acts on their
    // combined result and not on each part.
    scene.push_layer(mix, compose, 1, Affine::identity(), unbounded_clip());
    if (!filtered) {
        scene.append(content);
        scene.pop_layer();
        return;
    }
    // Walks the same items again with one flat colour. It uses its own cursor, so the caller's
    // position stays put, and the same depth and weight as the first walk, so nested groups decide
    // alike about inlining and dropping filters.
    auto tinted = [&](Rgba color) {
        auto pass = std::make_shared<RenderScene>();
        std::size_t k = first;
        walk_items(*pass, document, items, end, k, parent, cache, std::optional<Rgba>(color), depth + 1, inner,
                   limits);
        return pass;
    };
    double blur_sum = 0;
    // Shadows and glows are drawn as they come, before the content, and so lie beneath it. Blurs
    // are only added up: radii 2 and 3 become one pass with 5, and they don't soften the shadows.
    for (const Filter& f : item.filters) {
        if (auto* d = f.get<Filter::DropShadow>()) {
            float alpha = d->color.a / 255.0f * d->strength;
            SceneRenderer::draw_blurred(scene, tinted(d->color), d->dx * c, d->dy * c, d->blur * c, alpha);
        } else if (auto* g = f.get<Filter::Glow>()) {
            float alpha = g->color.a / 255.0f * g->strength;
            auto pass = tinted(g->color);
            SceneRenderer::draw_blurred(scene, pass, 0, 0, g->blur * c, alpha);
            // draw_blurred caps alpha at 1, so the excess of a strong glow goes into a second,
            // tighter pass: 1.6 gives one pass at 1 and one at 0.6 with half the blur.
            if (alpha > 1) SceneRenderer::draw_blurred(scene, pass, 0, 0, g->blur * c * 0.5, alpha - 1);
        } else if (auto* b = f.get<Filter::Blur>()) {
            blur_sum += b->radius;
        }
    }
    if (blur_sum > 0) SceneRenderer::draw_blurred(scene, content, 0, 0, c * blur_sum, 1);
    else scene.append(content);
    scene.pop_layer();
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Colour rule, blend table and brushes

Rgba apply_color_rule(Rgba c, const ColorStyle& s) {
    std::uint8_t a = to_byte(double(c.a) * s.alpha);
    // A flat colour replaces red, green and blue but keeps the source's alpha times the style's,
    // so see-through parts cast fainter shadows. The flat colour's own alpha is not used here;
    // group() puts it into the alpha of the blurred layer.
    if (s.flat) return {s.flat->r, s.flat->g, s.flat->b, a};
    // Multiplies first, then adds: with factor 1.5 and offset 20, a channel of 100 becomes 170,
    // and one of 200 reaches 320 and is clamped to 255.
    return {to_byte(double(c.r) * s.mul[0] + s.add[0]), to_byte(double(c.g) * s.mul[1] + s.add[1]),
            to_byte(double(c.b) * s.mul[2] + s.add[2]), a};
}

std::pair<Mix, Compose> blend_layer(BlendMode mode) {
    switch (mode) {
        case BlendMode::Normal: return {Mix::Normal, Compose::SrcOver};
        case BlendMode::Multiply: return {Mix::Multiply, Compose::SrcOver};
        case BlendMode::Screen: return {Mix::Screen, Compose::SrcOver};
        case BlendMode::Overlay: return {Mix::Overlay, Compose::SrcOver};
        case BlendMode::Darken: return {Mix::Darken, Compose::SrcOver};
        case BlendMode::Lighten: return {Mix::Lighten, Compose::SrcOver};
        // Adding is a matter of compositing, not of mixing colours, so this is the one mode that
        // changes the second value.
        case BlendMode::Add: return {Mix::Normal, Compose::PlusLighter};
        case BlendMode::Difference: return {Mix::Difference, Compose::SrcOver};
        case BlendMode::HardLight: return {Mix::HardLight, Compose::SrcOver};
        case BlendMode::SoftLight: return {Mix::SoftLight, Compose::SrcOver};
        case BlendMode::ColorDodge: return {Mix::ColorDodge, Compose::SrcOver};
        case BlendMode::ColorBurn: return {Mix::ColorBurn, Compose::SrcOver};
    }
    return {Mix::Normal, Compose::SrcOver};
}

Path unbounded_clip() { return rect_path(-kHuge, -kHuge, kHuge, kHuge); }

std::string dashes_cut_warning() {
    // The limit is a double, which to_string would print with six decimals; the cast gives a whole
    // number.
    return "Striche zu fein gestrichelt: nach " + std::to_string(std::uint64_t(kMaxFrameDashes)) +
           " Strichstücken im Bild werden die übrigen gestrichelten Linien durchgezogen";
}

std::string spans_cut_warning() {
    return "Text zu reich formatiert: nach " + std::to_string(kMaxTextSpans) +
           " Abschnitten werden die übrigen Abschnitte eines Textes weggelassen";
}

BrushAndTransform SceneRenderer::paint_brush(const Paint& paint, const ColorStyle& style, RenderCache& cache,
                                             const Document& document) {
    auto stops_of = [&](const std::vector<GradientStop>& stops) {
        std::vector<GradientStopF> out;
        out.reserve(stops.size());
        for (const GradientStop& s : stops) out.push_back({s.offset, color_of(apply_color_rule(s.color, style))});
        return out;
    };
    if (auto* s = paint.get<Paint::Solid>()) return {SolidBrush{color_of(apply_color_rule(s->color, style))}, {}};
    if (auto* l = paint.get<Paint::Linear>()) {
        GradientBrush g;
        g.kind = GradientBrush::Kind::Linear;
        g.p0 = l->start;
        g.p1 = l->end;
        g.stops = stops_of(l->stops);
        return {std::move(g), {}};
    }
    if (auto* r = paint.get<Paint::Radial>()) {
        GradientBrush g;
        g.kind = GradientBrush::Kind::Radial;
        // Both circles share the centre and the first has radius 0, so the stops run from the
        // centre out to the radius.
        g.p0 = g.p1 = r->center;
        g.r0 = 0;
        g.r1 = static_cast<float>(r->radius);
        g.stops = stops_of(r->stops);
        return {std::move(g), {}};
    }
    // The result is dereferenced without a test, so a new kind of paint must be handled above this
    // line.
    const auto& b = *paint.get<Paint::Bitmap>();
    ImageRef image = style.flat ? nullptr : cache.image_for_asset(document, b.asset);
    if (!image) {
        // With no usable image the shape is filled with mid grey, itself passed through the colour
        // rule, so it stays visible.
        Rgba base = style.flat ? *style.flat : Rgba{128, 128, 128, 255};
        return {SolidBrush{color_of(apply_color_rule(base, style))}, {}};
    }
    Extend e = b.repeat ? Extend::Repeat : Extend::Pad;
    return {ImageBrush{image, style.alpha, e, e, ImageQuality::Medium}, Affine::from_array(b.xf)};
}

// ---------------------------------------------------------------------------------------------------------
// Image cache

RenderCache::RenderCache() {
    // Bounds of text elements (selection, hit tests) measure with the same layout that draws them.
    set_text_measure_hook([](const TextBox& box) { return measure_text(box); });
}

ImageRef RenderCache::image_for_asset(const Document& document, std::uint64_t id) {
    const Asset* asset = document.find_asset(id);
    if (!asset) return nullptr;
    const AssetKind::Image* img = asset->image();
    if (!img || !img->data) return nullptr;
    // The buffer must hold exactly four bytes per pixel: 10 by 5 needs 200. Widening the first
    // factor makes the whole product 64-bit.
    if (img->width == 0 || img->height == 0 || img->data->size() != std::uint64_t(img->width) * img->height * 4)
        return nullptr;
    // An entry counts only if it still refers to the same pixel buffer and size. An asset whose
    // data was replaced under the same id therefore gets a new image with a new id, and the old
    // entry is overwritten.
    auto it = images_.find(id);
    if (it != images_.end() && it->second.pixels == img->data && it->second.image->width == img->width &&
        it->second.image->height == img->height)
        return it->second.image;
    auto image = std::make_shared<Image>(Image{img->data, img->width, img->height, ++g_image_ids});
    images_[id] = Entry{img->data, image};
    return image;
}

// ---------------------------------------------------------------------------------------------------------
// The walk and blurred drawing

void SceneRenderer::render_frame(RenderScene& scene, const Document& document, const std::vector<RenderItem>& items,
                                 const Affine& view, RenderCache& cache, bool clip_to_stage) {
    Path stage = rect_path(0, 0, document.width, document.height);
    scene.fill(FillRule::NonZero, view, SolidBrush{color_of(document.background)}, std::nullopt, stage);
    if (clip_to_stage) scene.push_layer(Mix::Normal, Compose::SrcOver, 1, view, stage);
    std::size_t cursor = 0;
    render_items(scene, document, items, items.size(), cursor, view, cache, std::nullopt);
    // render_items has already closed any clips left open by the items, so this pop closes the
    // stage layer and not a leftover clip.
    if (clip_to_stage) scene.pop_layer();
}

void SceneRenderer::render_items(RenderScene& scene, const Document& document, const std::vector<RenderItem>& items,
                                 std::size_t count, std::size_t& cursor, const Affine& parent, RenderCache& cache,
                                 const std::optional<Rgba>& flat_color) {
    // Layers opened by clips in this walk and not closed by it are closed on the way out.
    int before = scene.open_layers();
    FrameLimits limits;
    walk_items(scene, document, items, count, cursor, parent, cache, flat_color, 0, 1, limits);
    while (scene.open_layers() > before) scene.pop_layer();
    // Reported after the walk, so a call gives at most one warning of each kind, however many
    // strokes or texts hit the limit.
    if (limits.dashes_cut) warn_limit_reached("qz_render", document, dashes_cut_warning());
    if (limits.spans_cut) warn_limit_reached("qz_render", document, spans_cut_warning());
}

void SceneRenderer::draw_blurred(RenderScene& scene, const std::shared_ptr<const RenderScene>& content, double dx,
                                 double dy, double r, float alpha) {
    std::vector<Point> offsets;
    // A radius below 0.75, or NaN, gives a single copy, which is still moved by dx and dy.
    if (!(r >= 0.75)) {
        offsets.push_back({0, 0});
    } else {
        // Larger radii get a finer grid. Keeping only the points inside the circle leaves 5, 13 or
        // 29 copies for n = 1, 2 or 3.
        int n = r < 3 ? 1 : r < 8 ? 2 : 3;
        for (int j = -n; j <= n; ++j)
            for (int k = -n; k <= n; ++k) {
                double u = double(k) / n, v = double(j) / n;
                // For r = 9 and n = 3, the point k = 2, j = 2 gives 8/9 and is kept as offset (6,
                // 6), while k = 3, j = 1 gives 10/9 and is dropped. The centre is always kept, so
                // the list can't be empty.
                if (u * u + v * v <= 1.000000001) offsets.push_back({u * r, v * r});
            }
    }
    // clamp would let NaN through, so alpha that isn't finite becomes 0 and the pass is invisible.
    float a = std::isfinite(alpha) ? std::clamp(alpha, 0.0f, 1.0f) : 0.0f;
    scene.push_layer(Mix::Normal, Compose::SrcOver, a, Affine::identity(), unbounded_clip());
    float w = 1.0f / static_cast<float>(offsets.size());
    for (Point o : offsets) {
        Affine t = Affine::translate(dx + o.x, dy + o.y);
        if (w >= 0.999f) {
            scene.append(content, t);
        } else {
            // Each copy is flattened in its own layer before it is weighted, so overlaps inside
            // the content don't count twice. Plus then sums the copies: where all 13 cover a
            // point, 13 times 1/13 gives full opacity, and towards the edges it fades. The outer
            // layer applies alpha to the sum.
            scene.push_layer(Mix::Normal, Compose::Plus, w, Affine::identity(), unbounded_clip());
            scene.append(content, t);
            scene.pop_layer();
        }
    }
    scene.pop_layer();
}

}  // namespace qz::render
