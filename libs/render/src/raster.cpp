// Replays a render scene into Cairo.
//
// Cairo keeps a sticky error per context: one bad matrix, dash list or font would blank the rest of the
// frame. Every op is therefore checked before it reaches Cairo (finite, invertible transforms; valid dash
// lists; glyph ids inside the face; scaled fonts that FreeType could build) and skipped when it fails.
//
// Layers become push_group/pop_group pairs painted with the blend operator, but only where they change the
// result: a normal, opaque source-over layer is just a clip, unless it holds plus layers (blurred copies),
// which must add up on a transparent layer of their own rather than on the frame. Group surfaces are bounded by the layer's
// content (computed once per scene), so many small groups on a large frame stay cheap.
//
// Sections: checks and conversions · images and fonts · bounds of scenes · replay · entry points.

#include "qz/render/raster.h"

#include "font_p.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace qz::render {

std::uint32_t clamp_render_size(std::uint32_t side) { return std::clamp<std::uint32_t>(side, 1, kMaxRenderSize); }

namespace {

// ---------------------------------------------------------------------------------------------------------
// Checks and conversions

bool usable(const Affine& m) {
    if (!m.is_finite()) return false;
    double det = m.determinant();
    return det != 0 && std::isfinite(det);
}

cairo_matrix_t to_cairo(const Affine& m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

bool finite_path(const Path& path) {
    for (const PathCmd& c : path)
        for (int i = 0; i < c.arity(); ++i)
            if (!std::isfinite(c.v[i])) return false;
    return true;
}

void add_path(cairo_t* cr, const Path& path) {
    cairo_new_path(cr);
    bool open = false;
    for (const PathCmd& c : path) {
        const auto& v = c.v;
        switch (c.verb) {
            case PathCmd::Verb::M:
                cairo_move_to(cr, v[0], v[1]);
                open = true;
                break;
            case PathCmd::Verb::L:
                if (!open) cairo_move_to(cr, v[0], v[1]);
                cairo_line_to(cr, v[0], v[1]);
                open = true;
                break;
            case PathCmd::Verb::Q: {
                double x0 = v[0], y0 = v[1];
                if (open) cairo_get_current_point(cr, &x0, &y0);
                else cairo_move_to(cr, x0, y0);
                // The quadratic as the cubic with the same shape.
                cairo_curve_to(cr, x0 + 2.0 / 3.0 * (v[0] - x0), y0 + 2.0 / 3.0 * (v[1] - y0),
                               v[2] + 2.0 / 3.0 * (v[0] - v[2]), v[3] + 2.0 / 3.0 * (v[1] - v[3]), v[2], v[3]);
                open = true;
                break;
            }
            case PathCmd::Verb::C:
                if (!open) cairo_move_to(cr, v[0], v[1]);
                cairo_curve_to(cr, v[0], v[1], v[2], v[3], v[4], v[5]);
                open = true;
                break;
            case PathCmd::Verb::Z:
                if (open) cairo_close_path(cr);
                break;
        }
    }
}

cairo_operator_t operator_for(Mix mix, Compose compose) {
    if (compose != Compose::SrcOver) return CAIRO_OPERATOR_ADD;
    switch (mix) {
        case Mix::Normal: return CAIRO_OPERATOR_OVER;
        case Mix::Multiply: return CAIRO_OPERATOR_MULTIPLY;
        case Mix::Screen: return CAIRO_OPERATOR_SCREEN;
        case Mix::Overlay: return CAIRO_OPERATOR_OVERLAY;
        case Mix::Darken: return CAIRO_OPERATOR_DARKEN;
        case Mix::Lighten: return CAIRO_OPERATOR_LIGHTEN;
        case Mix::ColorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
        case Mix::ColorBurn: return CAIRO_OPERATOR_COLOR_BURN;
        case Mix::HardLight: return CAIRO_OPERATOR_HARD_LIGHT;
        case Mix::SoftLight: return CAIRO_OPERATOR_SOFT_LIGHT;
        case Mix::Difference: return CAIRO_OPERATOR_DIFFERENCE;
    }
    return CAIRO_OPERATOR_OVER;
}

double unit(float v) { return std::isfinite(v) ? std::clamp<double>(v, 0, 1) : 0; }

cairo_line_cap_t cap_for(LineCap c) {
    return c == LineCap::Round ? CAIRO_LINE_CAP_ROUND : c == LineCap::Butt ? CAIRO_LINE_CAP_BUTT
                                                                           : CAIRO_LINE_CAP_SQUARE;
}
cairo_line_join_t join_for(LineJoin j) {
    return j == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND : j == LineJoin::Miter ? CAIRO_LINE_JOIN_MITER
                                                                               : CAIRO_LINE_JOIN_BEVEL;
}

// Cairo rejects negative or all-zero dash lists; such a list strokes solid here.
bool usable_dash(const std::vector<double>& dash) {
    bool positive = false;
    for (double d : dash) {
        if (!std::isfinite(d) || d < 0) return false;
        positive |= d > 0;
    }
    return positive;
}

// Returns false when the stroke cannot be drawn (a width that is not finite).
bool set_stroke(cairo_t* cr, const Stroke& s) {
    if (!std::isfinite(s.width) || s.width < 0) return false;
    cairo_set_line_width(cr, s.width);
    cairo_set_line_join(cr, join_for(s.join));
    // Cairo has one cap for both ends; the scenes built here always use the same cap at both.
    cairo_set_line_cap(cr, cap_for(s.start_cap));
    cairo_set_miter_limit(cr, std::isfinite(s.miter_limit) && s.miter_limit >= 1 ? s.miter_limit : 4);
    if (usable_dash(s.dash))
        cairo_set_dash(cr, s.dash.data(), static_cast<int>(s.dash.size()),
                       std::isfinite(s.dash_offset) ? s.dash_offset : 0);
    else cairo_set_dash(cr, nullptr, 0, 0);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Images and fonts

cairo_extend_t extend_for(Extend e) {
    return e == Extend::Pad ? CAIRO_EXTEND_PAD : e == Extend::Repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_REFLECT;
}
cairo_filter_t filter_for(ImageQuality q) {
    return q == ImageQuality::Low ? CAIRO_FILTER_NEAREST : q == ImageQuality::Medium ? CAIRO_FILTER_BILINEAR
                                                                                     : CAIRO_FILTER_GOOD;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// Premultiplied Cairo copies of images, keyed by image identity. An entry lives while its image does.
class ImageSurfaces {
public:
    cairo_surface_t* get(const ImageRef& image) {
        if (!image || image->width == 0 || image->height == 0 || !image->pixels) return nullptr;
        std::uint64_t need = std::uint64_t(image->width) * image->height * 4;
        if (image->pixels->size() != need) return nullptr;
        auto it = entries_.find(image->id);
        if (it != entries_.end() && !it->second.image.expired()) return it->second.surface.get();
        if (image->width > 32767 || image->height > 32767) return nullptr;  // Cairo's own limit
        sweep();
        SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(image->width), int(image->height)));
        if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
        cairo_surface_flush(s.get());
        unsigned char* dst = cairo_image_surface_get_data(s.get());
        int stride = cairo_image_surface_get_stride(s.get());
        const std::uint8_t* src = image->pixels->data();
        for (std::uint32_t y = 0; y < image->height; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(dst + std::size_t(y) * stride);
            for (std::uint32_t x = 0; x < image->width; ++x, src += 4) {
                std::uint32_t a = src[3];
                auto pm = [a](std::uint32_t c) { return (c * a + 127) / 255; };
                row[x] = (a << 24) | (pm(src[0]) << 16) | (pm(src[1]) << 8) | pm(src[2]);
            }
        }
        cairo_surface_mark_dirty(s.get());
        auto& e = entries_[image->id];
        e.image = image;
        e.surface = std::move(s);
        return e.surface.get();
    }

private:
    void sweep() {
        std::erase_if(entries_, [](const auto& kv) { return kv.second.image.expired(); });
    }
    struct Entry {
        std::weak_ptr<const Image> image;
        SurfacePtr surface;
    };
    std::unordered_map<std::uint64_t, Entry> entries_;
};

// Cairo font faces over FreeType faces, keyed by font identity. Faces are kept for the process: documents
// use a handful of fonts and Cairo caches scaled fonts per face.
struct CairoFace {
    cairo_font_face_t* face = nullptr;
    long glyph_count = 0;
};

struct FaceKeep {
    FT_Face face;
    SharedBytes bytes;
};

CairoFace cairo_face_for(const FontData& font) {
    static std::mutex mutex;
    static auto* faces = new std::unordered_map<std::uint64_t, CairoFace>();  // lives for the process
    static const cairo_user_data_key_t key{};
    std::lock_guard lock(mutex);
    std::uint64_t k = font.id * 1315423911u + font.index;
    if (auto it = faces->find(k); it != faces->end()) return it->second;
    CairoFace result;
    FT_Face ft = detail::open_ft_face(font.bytes, font.index);
    if (ft) {
        cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        auto* keep = new FaceKeep{ft, font.bytes};
        if (cairo_font_face_status(cf) == CAIRO_STATUS_SUCCESS &&
            cairo_font_face_set_user_data(cf, &key, keep, [](void* p) {
                auto* k = static_cast<FaceKeep*>(p);
                detail::close_ft_face(k->face);
                delete k;
            }) == CAIRO_STATUS_SUCCESS) {
            result = {cf, ft->num_glyphs};
        } else {
            cairo_font_face_destroy(cf);
            detail::close_ft_face(ft);
            delete keep;
        }
    }
    (*faces)[k] = result;
    return result;
}

// ---------------------------------------------------------------------------------------------------------
// Bounds of scenes (conservative boxes in a scene's own coordinates)

struct Bounds {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -std::numeric_limits<double>::infinity(), y1 = x1;
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
    void add(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void add(const Bounds& b) {
        if (b.empty()) return;
        add(b.x0, b.y0);
        add(b.x1, b.y1);
    }
    Bounds grown(double by) const { return empty() ? *this : Bounds{x0 - by, y0 - by, x1 + by, y1 + by}; }
    Bounds intersected(const Bounds& b) const {
        Bounds r{std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1)};
        return r.empty() ? Bounds{} : r;
    }
    Bounds mapped(const Affine& m) const {
        if (empty()) return *this;
        Bounds r;
        for (Point p : {Point{x0, y0}, Point{x1, y0}, Point{x0, y1}, Point{x1, y1}}) {
            Point q = m.apply(p);
            r.add(q.x, q.y);
        }
        return r;
    }
};

Bounds path_bounds(const Path& path) {
    Bounds b;
    for (const PathCmd& c : path)
        for (int i = 0; i + 1 < c.arity(); i += 2) b.add(c.v[i], c.v[i + 1]);
    return b;
}

struct LayerContent {
    Bounds bounds;
    bool accumulates = false;  // holds plus layers, which must add up on a transparent layer of their own
};

struct SceneInfo {
    Bounds bounds;
    bool accumulates = false;  // plus layers at the top level of the scene (through appends too)
    std::unordered_map<std::size_t, LayerContent> layer_content;  // op index of a push → what it holds
};

class Analyzer {
public:
    const SceneInfo& info(const RenderScene& scene) {
        // Entered before it is filled, so that a scene appended into itself ends the recursion.
        auto [slot, fresh] = infos_.try_emplace(&scene);
        if (!fresh) return slot->second;
        SceneInfo& info = slot->second;
        struct Open {
            std::size_t index;
            LayerContent content;
            Bounds clip;
        };
        std::vector<Open> stack;
        auto add = [&](const Bounds& b) {
            if (stack.empty()) info.bounds.add(b);
            else stack.back().content.bounds.add(b);
        };
        auto accumulate = [&] {
            if (stack.empty()) info.accumulates = true;
            else stack.back().content.accumulates = true;
        };
        const auto& ops = scene.ops();
        for (std::size_t i = 0; i < ops.size(); ++i) {
            std::visit(
                [&](const auto& op) {
                    using T = std::decay_t<decltype(op)>;
                    if constexpr (std::is_same_v<T, FillOp>) {
                        add(path_bounds(op.path).mapped(op.transform));
                    } else if constexpr (std::is_same_v<T, StrokeOp>) {
                        double w = std::isfinite(op.style.width) ? op.style.width : 0;
                        add(path_bounds(op.path).grown(w * std::max(2.0, op.style.miter_limit) + 1).mapped(op.transform));
                    } else if constexpr (std::is_same_v<T, DrawImageOp>) {
                        if (op.brush.image)
                            add(Bounds{0, 0, double(op.brush.image->width), double(op.brush.image->height)}.mapped(
                                op.transform));
                    } else if constexpr (std::is_same_v<T, DrawGlyphsOp>) {
                        Bounds b;
                        for (const Glyph& g : op.glyphs) b.add(g.x, g.y);
                        add(b.grown(std::abs(double(op.size)) * 2 + 2).mapped(op.transform));
                    } else if constexpr (std::is_same_v<T, AppendOp>) {
                        if (op.scene) {
                            const SceneInfo& sub = this->info(*op.scene);
                            add(op.transform ? sub.bounds.mapped(*op.transform) : sub.bounds);
                            if (sub.accumulates) accumulate();
                        }
                    } else if constexpr (std::is_same_v<T, PushLayerOp>) {
                        if (op.compose == Compose::Plus) accumulate();
                        stack.push_back({i, {}, path_bounds(op.clip).mapped(op.transform)});
                    } else if constexpr (std::is_same_v<T, PopLayerOp>) {
                        if (stack.empty()) return;
                        Open o = stack.back();
                        stack.pop_back();
                        info.layer_content[o.index] = o.content;
                        add(o.content.bounds.intersected(o.clip));
                    }
                },
                ops[i]);
        }
        while (!stack.empty()) {
            Open o = stack.back();
            stack.pop_back();
            info.layer_content[o.index] = o.content;
            add(o.content.bounds.intersected(o.clip));
        }
        return info;
    }

private:
    std::unordered_map<const RenderScene*, SceneInfo> infos_;
};

// ---------------------------------------------------------------------------------------------------------
// Replay

class Replayer {
public:
    Replayer(cairo_t* cr, int width, int height, ImageSurfaces& images)
        : cr_(cr), width_(width), height_(height), images_(images) {}

    void replay(const RenderScene& scene, const Affine& base, int depth) {
        // Appends nest only as deep as scene building nests groups; this bounds hand-made cycles.
        if (depth > 256) return;
        const SceneInfo& info = analyzer_.info(scene);
        std::vector<OpenLayer> open;
        int skipping = 0;  // depth inside a layer that cannot show anything
        const auto& ops = scene.ops();
        for (std::size_t i = 0; i < ops.size(); ++i) {
            const SceneOp& op = ops[i];
            if (skipping) {
                if (std::holds_alternative<PushLayerOp>(op)) ++skipping;
                else if (std::holds_alternative<PopLayerOp>(op)) --skipping;
                continue;
            }
            if (auto* p = std::get_if<PushLayerOp>(&op)) {
                if (!push(*p, base, info, i, open)) skipping = 1;
            } else if (std::holds_alternative<PopLayerOp>(op)) {
                if (!open.empty()) {
                    pop(open.back());
                    open.pop_back();
                }
            } else if (auto* f = std::get_if<FillOp>(&op)) {
                fill(*f, base);
            } else if (auto* s = std::get_if<StrokeOp>(&op)) {
                stroke(*s, base);
            } else if (auto* im = std::get_if<DrawImageOp>(&op)) {
                image(*im, base);
            } else if (auto* g = std::get_if<DrawGlyphsOp>(&op)) {
                glyphs(*g, base);
            } else if (auto* a = std::get_if<AppendOp>(&op)) {
                if (!a->scene) continue;
                Affine m = a->transform ? base * *a->transform : base;
                if (usable(m)) replay(*a->scene, m, depth + 1);
            }
        }
        while (!open.empty()) {
            pop(open.back());
            open.pop_back();
        }
    }

private:
    struct OpenLayer {
        bool group = false;
        cairo_operator_t op = CAIRO_OPERATOR_OVER;
        double alpha = 1;
    };

    bool covers_surface(const Path& clip, const Affine& m) const {
        // An axis-aligned rectangle that holds the whole surface clips nothing.
        if (clip.size() != 5 || m.b != 0 || m.c != 0) return false;
        Bounds b = path_bounds(clip);
        for (const PathCmd& c : clip)
            if (c.verb != PathCmd::Verb::Z && c.v[0] != b.x0 && c.v[0] != b.x1) return false;
        b = b.mapped(m);
        return b.x0 <= 0 && b.y0 <= 0 && b.x1 >= width_ && b.y1 >= height_;
    }

    // Clips to a device-space box rounded out to whole pixels; false when nothing of it is on the surface.
    bool clip_box(const Bounds& b) {
        double x0 = std::floor(std::max(b.x0, -1.0)), y0 = std::floor(std::max(b.y0, -1.0));
        double x1 = std::ceil(std::min(b.x1, width_ + 1.0)), y1 = std::ceil(std::min(b.y1, height_ + 1.0));
        if (!(x0 < x1 && y0 < y1)) return false;
        cairo_identity_matrix(cr_);
        cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
        cairo_clip(cr_);
        return true;
    }

    bool push(const PushLayerOp& p, const Affine& base, const SceneInfo& info, std::size_t index,
              std::vector<OpenLayer>& open) {
        Affine m = base * p.transform;
        if (!usable(m) || !finite_path(p.clip)) return false;
        double alpha = unit(p.alpha);
        if (alpha <= 0 && p.compose == Compose::SrcOver) return false;
        cairo_save(cr_);
        if (!covers_surface(p.clip, m)) {
            cairo_matrix_t cm = to_cairo(m);
            cairo_set_matrix(cr_, &cm);
            add_path(cr_, p.clip);
            cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_WINDING);
            cairo_clip(cr_);
        }
        OpenLayer layer;
        layer.op = operator_for(p.mix, p.compose);
        layer.alpha = alpha;
        auto it = info.layer_content.find(index);
        LayerContent held = it != info.layer_content.end() ? it->second : LayerContent{};
        // A normal, opaque layer only clips, so that blend modes inside it still blend with what lies below.
        layer.group = !(layer.op == CAIRO_OPERATOR_OVER && alpha >= 1) || held.accumulates;
        if (layer.group) {
            Bounds content = held.bounds.mapped(base);
            if (!clip_box(content.grown(1))) {
                cairo_restore(cr_);
                return false;
            }
            cairo_push_group(cr_);
        }
        open.push_back(layer);
        return true;
    }

    void pop(const OpenLayer& layer) {
        if (layer.group) {
            cairo_pop_group_to_source(cr_);
            cairo_set_operator(cr_, layer.op);
            cairo_paint_with_alpha(cr_, layer.alpha);
        }
        cairo_restore(cr_);
    }

    // Sets the brush as source; false when it cannot be drawn.
    bool set_brush(const Brush& brush, const std::optional<Affine>& brush_transform) {
        std::optional<Affine> inverse;
        if (brush_transform) {
            if (!usable(*brush_transform)) return false;
            inverse = brush_transform->inverse();
            if (!inverse || !inverse->is_finite()) return false;
        }
        cairo_pattern_t* pattern = nullptr;
        if (auto* s = std::get_if<SolidBrush>(&brush)) {
            cairo_set_source_rgba(cr_, unit(s->color.r), unit(s->color.g), unit(s->color.b), unit(s->color.a));
            return true;
        } else if (auto* g = std::get_if<GradientBrush>(&brush)) {
            Point a = g->p0, b = g->p1;
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y) ||
                !std::isfinite(g->r0) || !std::isfinite(g->r1))
                return false;
            if (g->kind == GradientBrush::Kind::Linear) pattern = cairo_pattern_create_linear(a.x, a.y, b.x, b.y);
            else
                pattern = cairo_pattern_create_radial(a.x, a.y, std::max(0.0f, g->r0), b.x, b.y,
                                                      std::max(0.0f, g->r1));
            for (const GradientStopF& stop : g->stops)
                cairo_pattern_add_color_stop_rgba(pattern, unit(stop.offset), unit(stop.color.r),
                                                  unit(stop.color.g), unit(stop.color.b), unit(stop.color.a));
            cairo_pattern_set_extend(pattern, extend_for(g->extend));
        } else if (auto* ib = std::get_if<ImageBrush>(&brush)) {
            cairo_surface_t* surface = images_.get(ib->image);
            if (!surface) return false;
            pattern = cairo_pattern_create_for_surface(surface);
            cairo_pattern_set_extend(pattern, extend_for(ib->extend_x));
            cairo_pattern_set_filter(pattern, filter_for(ib->quality));
            current_alpha_ = unit(ib->alpha);
        }
        if (!pattern) return false;
        if (inverse) {
            cairo_matrix_t cm = to_cairo(*inverse);
            cairo_pattern_set_matrix(pattern, &cm);
        }
        bool ok = cairo_pattern_status(pattern) == CAIRO_STATUS_SUCCESS;
        if (ok) cairo_set_source(cr_, pattern);
        cairo_pattern_destroy(pattern);
        return ok;
    }

    // Paints the current path with the source, honouring an image brush's alpha.
    void finish(bool stroke_it) {
        if (current_alpha_ >= 1) {
            stroke_it ? cairo_stroke(cr_) : cairo_fill(cr_);
            return;
        }
        if (current_alpha_ > 0) {
            cairo_save(cr_);
            stroke_it ? cairo_stroke_to_path_clip() : cairo_clip(cr_);
            cairo_paint_with_alpha(cr_, current_alpha_);
            cairo_restore(cr_);
        }
        cairo_new_path(cr_);
    }
    void cairo_stroke_to_path_clip() {
        // Cairo cannot clip to a stroke; draw it into a group and paint that with the alpha instead.
        cairo_push_group(cr_);
        cairo_stroke(cr_);
        cairo_pop_group_to_source(cr_);
    }

    bool begin(const Affine& m, const Path& path) {
        if (!usable(m) || !finite_path(path) || path.empty()) return false;
        cairo_matrix_t cm = to_cairo(m);
        cairo_set_matrix(cr_, &cm);
        add_path(cr_, path);
        return true;
    }

    void fill(const FillOp& op, const Affine& base) {
        current_alpha_ = 1;
        if (!begin(base * op.transform, op.path)) return;
        if (!set_brush(op.brush, op.brush_transform)) {
            cairo_new_path(cr_);
            return;
        }
        cairo_set_fill_rule(cr_, op.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        finish(false);
    }

    void stroke(const StrokeOp& op, const Affine& base) {
        current_alpha_ = 1;
        if (!begin(base * op.transform, op.path)) return;
        if (!set_stroke(cr_, op.style) || !set_brush(op.brush, op.brush_transform)) {
            cairo_new_path(cr_);
            return;
        }
        finish(true);
    }

    void image(const DrawImageOp& op, const Affine& base) {
        Affine m = base * op.transform;
        cairo_surface_t* surface = images_.get(op.brush.image);
        if (!surface || !usable(m)) return;
        double alpha = unit(op.brush.alpha);
        if (alpha <= 0) return;
        cairo_matrix_t cm = to_cairo(m);
        cairo_set_matrix(cr_, &cm);
        cairo_save(cr_);
        cairo_rectangle(cr_, 0, 0, op.brush.image->width, op.brush.image->height);
        cairo_clip(cr_);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
        cairo_pattern_set_extend(pattern, extend_for(op.brush.extend_x));
        cairo_pattern_set_filter(pattern, filter_for(op.brush.quality));
        cairo_set_source(cr_, pattern);
        cairo_pattern_destroy(pattern);
        cairo_paint_with_alpha(cr_, alpha);
        cairo_restore(cr_);
    }

    void glyphs(const DrawGlyphsOp& op, const Affine& base) {
        Affine m = base * op.transform;
        if (op.glyphs.empty() || !usable(m) || !(op.size > 0) || !std::isfinite(op.size)) return;
        Affine g = Affine::scale(op.size, op.size);
        if (op.glyph_transform) {
            Affine gt = *op.glyph_transform;
            gt.e = gt.f = 0;
            g = gt * g;
        }
        if (!usable(g)) return;
        CairoFace face = cairo_face_for(op.font);
        if (!face.face) return;
        cairo_matrix_t font_matrix = to_cairo(g), ctm = to_cairo(m);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_scaled_font_t* scaled = cairo_scaled_font_create(face.face, &font_matrix, &ctm, options);
        cairo_font_options_destroy(options);
        bool ok = cairo_scaled_font_status(scaled) == CAIRO_STATUS_SUCCESS;
        if (ok) {
            std::vector<cairo_glyph_t> list;
            list.reserve(op.glyphs.size());
            for (const Glyph& gl : op.glyphs) {
                if (!std::isfinite(gl.x) || !std::isfinite(gl.y)) continue;
                unsigned long id = gl.id < static_cast<unsigned long>(face.glyph_count) ? gl.id : 0;
                list.push_back({id, gl.x, gl.y});
            }
            current_alpha_ = 1;
            if (auto* stroke_style = std::get_if<Stroke>(&op.style)) {
                ok = set_stroke(cr_, *stroke_style);
            }
            if (ok) ok = set_brush(op.brush, std::nullopt);
            if (ok) {
                cairo_set_matrix(cr_, &ctm);
                cairo_set_scaled_font(cr_, scaled);
                if (std::holds_alternative<Stroke>(op.style)) {
                    cairo_new_path(cr_);
                    cairo_glyph_path(cr_, list.data(), static_cast<int>(list.size()));
                    finish(true);
                } else if (current_alpha_ >= 1) {
                    cairo_show_glyphs(cr_, list.data(), static_cast<int>(list.size()));
                } else {
                    cairo_new_path(cr_);
                    cairo_glyph_path(cr_, list.data(), static_cast<int>(list.size()));
                    finish(false);
                }
            }
        }
        cairo_scaled_font_destroy(scaled);
    }

    cairo_t* cr_;
    int width_, height_;
    ImageSurfaces& images_;
    Analyzer analyzer_;
    double current_alpha_ = 1;
};

ImageSurfaces& image_surfaces() {
    static ImageSurfaces surfaces;  // used from the rendering thread only
    return surfaces;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entry points

Result<void> rasterize(const RenderScene& scene, std::uint32_t width, std::uint32_t height, Color base,
                       Pixmap& out) {
    width = clamp_render_size(width);
    height = clamp_render_size(height);
    std::size_t bytes = std::size_t(width) * height * 4;
    if (out.width != width || out.height != height || out.data.size() != bytes) {
        out.width = width;
        out.height = height;
        out.data.assign(bytes, 0);
    }
    cairo_surface_t* surface = cairo_image_surface_create_for_data(out.data.data(), CAIRO_FORMAT_ARGB32, int(width),
                                                                   int(height), int(width) * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, unit(base.r), unit(base.g), unit(base.b), unit(base.a));
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    Replayer(cr, int(width), int(height), image_surfaces()).replay(scene, Affine::identity(), 0);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) return fail(cairo_status_to_string(status));
    return {};
}

std::vector<std::uint8_t> to_rgba(const Pixmap& pixmap) {
    std::vector<std::uint8_t> rgba(pixmap.data.size());
    const auto* src = reinterpret_cast<const std::uint32_t*>(pixmap.data.data());
    std::size_t n = pixmap.data.size() / 4;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t p = src[i];
        std::uint32_t a = p >> 24;
        std::uint8_t* d = &rgba[i * 4];
        if (a == 0) {
            d[0] = d[1] = d[2] = d[3] = 0;
            continue;
        }
        auto un = [a](std::uint32_t c) { return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (c * 255 + a / 2) / a)); };
        d[0] = un((p >> 16) & 0xff);
        d[1] = un((p >> 8) & 0xff);
        d[2] = un(p & 0xff);
        d[3] = static_cast<std::uint8_t>(a);
    }
    return rgba;
}

}  // namespace qz::render
