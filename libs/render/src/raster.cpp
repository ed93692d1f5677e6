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
// A large frame is replayed as horizontal bands on the worker pool. Each band is a context over the whole
// frame clipped to its rows, so that every band works in the same device coordinates as a single one; it
// leaves out the ops and layers whose bounds miss its rows. Blurs, shadows and glows are appended copies of
// vector content, which every band draws for itself, so no band needs pixels of its neighbours. The bounds
// are analysed once per frame, before the bands start, and only read by them.
//
// Sections: checks and conversions · images and fonts · bounds of scenes · replay · entry points.

#include "qz/render/raster.h"

#include "font_p.h"
#include "lru_cache_p.h"
#include "qz/core/worker_pool.h"

#include <cairo-ft.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <bit>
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

// Premultiplied Cairo copies of images, keyed by image identity. An entry lives while its image does. The
// bands of a frame share the surfaces; Cairo only reads them.
class ImageSurfaces {
public:
    cairo_surface_t* get(const ImageRef& image) {
        if (!image || image->width == 0 || image->height == 0 || !image->pixels) return nullptr;
        std::uint64_t need = std::uint64_t(image->width) * image->height * 4;
        if (image->pixels->size() != need) return nullptr;
        std::lock_guard lock(mutex_);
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
    std::mutex mutex_;
    std::unordered_map<std::uint64_t, Entry> entries_;
};

// Cairo font faces over FreeType faces, and their scaled fonts. Glyphs are drawn by one band at a time (see
// `Replayer::glyph_turn_`), and these caches are used only then. Both are bounded, least recently used first,
// so that hosts that come and go (each wraps its fonts anew) and text animated through many sizes or angles do
// not keep every face and scaled font alive.
class Fonts {
public:
    struct Face {
        cairo_font_face_t* face = nullptr;
        long glyph_count = 0;
        // What any glyph of the face covers around its origin, in ems with y downwards: the font's own
        // bounding box joined with the em square.
        std::array<double, 4> ink{0, -1, 1, 0.25};
    };

    // Every use, the analysis of a frame included, holds this lock.
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static Fonts& get() {
        static Fonts fonts;
        return fonts;
    }

    // The face over the font's bytes; a null face when FreeType cannot read them.
    Face face(const FontData& font) {
        FaceKey key{font.id, font.index};
        // Runs of one font tend to follow each other; the last one looked up is the most recently used, which
        // stays in the cache until the next insertion.
        if (last_face_ && last_face_->first == key) return last_face_->second;
        OwnedFace* hit = faces_.find(key);
        Face found = hit ? hit->face() : faces_.insert(key, OwnedFace::open(font), 1).face();
        last_face_.emplace(key, found);
        return found;
    }

    // The scaled font of the font's face under the font matrix and the device transform (Cairo ignores the
    // translation), all with the same options; null when Cairo cannot make it. Keyed by the font rather than
    // by the face, whose address a later face may take once it is dropped.
    cairo_scaled_font_t* scaled(const FontData& font, cairo_font_face_t* face, const cairo_matrix_t& font_matrix,
                                const cairo_matrix_t& ctm) {
        ScaledKey key{{font.id, font.index},
                      {font_matrix.xx, font_matrix.yx, font_matrix.xy, font_matrix.yy, ctm.xx, ctm.yx, ctm.xy, ctm.yy}};
        cairo_scaled_font_t* found = nullptr;
        if (last_scaled_ && last_scaled_->first == key) found = last_scaled_->second;
        else if (ScaledFontPtr* hit = scaled_.find(key)) found = hit->get();
        // A scaled font that failed since (a glyph FreeType could not load) is made anew.
        if (!found || cairo_scaled_font_status(found) != CAIRO_STATUS_SUCCESS) {
            ScaledFontPtr made(cairo_scaled_font_create(face, &font_matrix, &ctm, options_.get()));
            if (cairo_scaled_font_status(made.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
            found = scaled_.insert(key, std::move(made), 1).get();
        }
        last_scaled_.emplace(key, found);
        return found;
    }

private:
    Fonts() : options_(cairo_font_options_create()) {
        cairo_font_options_set_hint_style(options_.get(), CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options_.get(), CAIRO_HINT_METRICS_OFF);
    }

    // A Cairo face that owns its FreeType face and keeps the font bytes alive until Cairo lets go of it.
    class OwnedFace {
    public:
        static OwnedFace open(const FontData& font) {
            static const cairo_user_data_key_t key{};
            OwnedFace result;
            FT_Face ft = detail::open_ft_face(font.bytes, font.index);
            if (!ft) return result;
            cairo_font_face_t* cf = cairo_ft_font_face_create_for_ft_face(ft, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
            auto* keep = new Keep{ft, font.bytes};
            if (cairo_font_face_status(cf) == CAIRO_STATUS_SUCCESS &&
                cairo_font_face_set_user_data(cf, &key, keep, [](void* p) {
                    auto* k = static_cast<Keep*>(p);
                    detail::close_ft_face(k->face);
                    delete k;
                }) == CAIRO_STATUS_SUCCESS) {
                result.face_ = {cf, ft->num_glyphs};
                if (ft->units_per_EM > 0) {
                    double em = ft->units_per_EM;
                    auto& ink = result.face_.ink;
                    ink = {std::min(ink[0], ft->bbox.xMin / em), std::min(ink[1], -ft->bbox.yMax / em),
                           std::max(ink[2], ft->bbox.xMax / em), std::max(ink[3], -ft->bbox.yMin / em)};
                }
            } else {
                cairo_font_face_destroy(cf);
                detail::close_ft_face(ft);
                delete keep;
            }
            return result;
        }
        OwnedFace() = default;
        OwnedFace(OwnedFace&& o) noexcept : face_(std::exchange(o.face_, {})) {}
        OwnedFace& operator=(OwnedFace&& o) noexcept {
            std::swap(face_, o.face_);
            return *this;
        }
        ~OwnedFace() {
            if (face_.face) cairo_font_face_destroy(face_.face);
        }
        Face face() const { return face_; }

    private:
        struct Keep {
            FT_Face face;
            SharedBytes bytes;
        };
        Face face_;
    };

    using FaceKey = std::pair<std::uint64_t, std::uint32_t>;
    struct FaceKeyHash {
        std::size_t operator()(const FaceKey& k) const { return std::hash<std::uint64_t>()(k.first * 65537 + k.second); }
    };
    struct ScaledKey {
        FaceKey font;
        std::array<double, 8> matrices;
        bool operator==(const ScaledKey& o) const {
            // Bit for bit, so that a key is always equal to itself.
            return font == o.font && std::memcmp(matrices.data(), o.matrices.data(), sizeof(matrices)) == 0;
        }
    };
    struct ScaledKeyHash {
        std::size_t operator()(const ScaledKey& k) const {
            std::size_t h = FaceKeyHash()(k.font);
            for (double v : k.matrices) h = (h ^ std::hash<std::uint64_t>()(std::bit_cast<std::uint64_t>(v))) * 1099511628211u;
            return h;
        }
    };
    struct ScaledFontDeleter {
        void operator()(cairo_scaled_font_t* f) const { cairo_scaled_font_destroy(f); }
    };
    struct OptionsDeleter {
        void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
    };
    using ScaledFontPtr = std::unique_ptr<cairo_scaled_font_t, ScaledFontDeleter>;

    std::unique_ptr<cairo_font_options_t, OptionsDeleter> options_;
    detail::LruCache<FaceKey, OwnedFace, FaceKeyHash> faces_{32, 32};
    detail::LruCache<ScaledKey, ScaledFontPtr, ScaledKeyHash> scaled_{64, 64};
    std::optional<std::pair<FaceKey, Face>> last_face_;
    std::optional<std::pair<ScaledKey, cairo_scaled_font_t*>> last_scaled_;
};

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

// Glyph space to the op's space: the size, and the slant of synthetic italics.
Affine font_matrix(const DrawGlyphsOp& op) {
    Affine g = Affine::scale(op.size, op.size);
    if (op.glyph_transform) {
        Affine gt = *op.glyph_transform;
        gt.e = gt.f = 0;
        g = gt * g;
    }
    return g;
}

// Under the lock of `Fonts`.
Bounds glyph_bounds(const DrawGlyphsOp& op) {
    Bounds origins;
    if (op.glyphs)
        for (const Glyph& g : *op.glyphs) origins.add(g.x, g.y);
    if (origins.empty()) return origins;
    std::array<double, 4> ink = Fonts::get().face(op.font).ink;
    Bounds around = Bounds{ink[0], ink[1], ink[2], ink[3]}.grown(0.05).mapped(font_matrix(op));
    Bounds b{origins.x0 + around.x0, origins.y0 + around.y0, origins.x1 + around.x1, origins.y1 + around.y1};
    if (auto* s = std::get_if<Stroke>(&op.style); s && std::isfinite(s->width))
        b = b.grown(s->width * std::max(2.0, s->miter_limit) + 1);
    return b.mapped(op.transform);
}

struct LayerContent {
    Bounds bounds;
    bool accumulates = false;  // holds plus layers, which must add up on a transparent layer of their own
};

struct SceneInfo {
    Bounds bounds;
    bool accumulates = false;  // plus layers at the top level of the scene (through appends too)
    std::unordered_map<std::size_t, LayerContent> layer_content;  // op index of a push → what it holds
    // Per op, what it can touch: the drawing of a drawing op or an append, the clipped content of a push.
    std::vector<Bounds> op_bounds;
    // Drawing ops, and glyph runs among them, appended scenes counted once per append.
    std::uint64_t draws = 0, glyph_runs = 0;
};

// Analyses a scene and every scene appended into it, once per frame before any band is replayed; the bands
// then only read what it found.
class Analyzer {
public:
    explicit Analyzer(const RenderScene& root) {
        std::lock_guard lock(Fonts::mutex());  // for the bounds of glyph runs
        root_ = &info(root);
    }

    const SceneInfo& find(const RenderScene& scene) const {
        static const SceneInfo none;
        auto it = infos_.find(&scene);
        return it != infos_.end() ? it->second : none;
    }

    // Cairo draws glyphs on one thread at a time, so bands gain nothing on a frame that is mostly text and
    // lose the runs they draw twice where they meet.
    bool mostly_text() const {
        const SceneInfo& root = *root_;
        return root.glyph_runs * 2 > root.draws;
    }

private:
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
        const auto& ops = scene.ops();
        info.op_bounds.resize(ops.size());
        std::size_t i = 0;
        auto add = [&](const Bounds& b) {
            info.op_bounds[i] = b;
            if (stack.empty()) info.bounds.add(b);
            else stack.back().content.bounds.add(b);
        };
        auto close = [&](const Open& o) {
            info.layer_content[o.index] = o.content;
            Bounds shown = o.content.bounds.intersected(o.clip);
            info.op_bounds[o.index] = shown;
            if (stack.empty()) info.bounds.add(shown);
            else stack.back().content.bounds.add(shown);
        };
        auto accumulate = [&] {
            if (stack.empty()) info.accumulates = true;
            else stack.back().content.accumulates = true;
        };
        for (; i < ops.size(); ++i) {
            std::visit(
                [&](const auto& op) {
                    using T = std::decay_t<decltype(op)>;
                    if constexpr (std::is_same_v<T, FillOp> || std::is_same_v<T, StrokeOp> ||
                                  std::is_same_v<T, DrawImageOp> || std::is_same_v<T, DrawGlyphsOp>)
                        ++info.draws;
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
                        add(glyph_bounds(op));
                        ++info.glyph_runs;
                    } else if constexpr (std::is_same_v<T, AppendOp>) {
                        if (op.scene) {
                            const SceneInfo& sub = this->info(*op.scene);
                            add(op.transform ? sub.bounds.mapped(*op.transform) : sub.bounds);
                            info.draws += sub.draws;
                            info.glyph_runs += sub.glyph_runs;
                            if (sub.accumulates) accumulate();
                        }
                    } else if constexpr (std::is_same_v<T, PushLayerOp>) {
                        if (op.compose == Compose::Plus) accumulate();
                        stack.push_back({i, {}, path_bounds(op.clip).mapped(op.transform)});
                    } else if constexpr (std::is_same_v<T, PopLayerOp>) {
                        if (stack.empty()) return;
                        Open o = stack.back();
                        stack.pop_back();
                        close(o);
                    }
                },
                ops[i]);
        }
        while (!stack.empty()) {
            Open o = stack.back();
            stack.pop_back();
            close(o);
        }
        return info;
    }

    std::unordered_map<const RenderScene*, SceneInfo> infos_;
    const SceneInfo* root_ = nullptr;
};

// ---------------------------------------------------------------------------------------------------------
// Replay

// Replays into the rows [top, bottom) of a surface; the context is clipped to them.
class Replayer {
public:
    Replayer(cairo_t* cr, int width, int top, int bottom, const Analyzer& analyzer, ImageSurfaces& images)
        : cr_(cr), width_(width), top_(top), bottom_(bottom), analyzer_(analyzer), images_(images) {}

    void replay(const RenderScene& scene, const Affine& base, int depth) {
        // Appends nest only as deep as scene building nests groups; this bounds hand-made cycles.
        if (depth > 256) return;
        const SceneInfo& info = analyzer_.find(scene);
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
            if (!std::holds_alternative<DrawGlyphsOp>(op) && glyph_turn_.owns_lock()) glyph_turn_.unlock();
            if (std::holds_alternative<PopLayerOp>(op)) {
                if (!open.empty()) {
                    pop(open.back());
                    open.pop_back();
                }
                continue;
            }
            // What cannot touch the rows drawn here is left out, a layer with all it holds.
            bool shown = i >= info.op_bounds.size() || touches(info.op_bounds[i].mapped(base));
            if (auto* p = std::get_if<PushLayerOp>(&op)) {
                if (!shown || !push(*p, base, info, i, open)) skipping = 1;
            } else if (!shown) {
                continue;
            } else if (auto* f = std::get_if<FillOp>(&op)) {
                fill(*f, base);
            } else if (auto* s = std::get_if<StrokeOp>(&op)) {
                stroke(*s, base);
            } else if (auto* im = std::get_if<DrawImageOp>(&op)) {
                image(*im, base);
            } else if (auto* g = std::get_if<DrawGlyphsOp>(&op)) {
                if (!glyph_turn_.owns_lock()) glyph_turn_.lock();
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

    bool touches(const Bounds& b) const {
        return b.x1 >= -1 && b.x0 <= width_ + 1 && b.y1 >= top_ - 1 && b.y0 <= bottom_ + 1;
    }

    bool covers_surface(const Path& clip, const Affine& m) const {
        // An axis-aligned rectangle that holds all the rows drawn clips nothing.
        if (clip.size() != 5 || m.b != 0 || m.c != 0) return false;
        Bounds b = path_bounds(clip);
        for (const PathCmd& c : clip)
            if (c.verb != PathCmd::Verb::Z && c.v[0] != b.x0 && c.v[0] != b.x1) return false;
        b = b.mapped(m);
        return b.x0 <= 0 && b.y0 <= top_ && b.x1 >= width_ && b.y1 >= bottom_;
    }

    // Clips to a device-space box rounded out to whole pixels; false when nothing of it is in the rows drawn.
    bool clip_box(const Bounds& b) {
        double x0 = std::floor(std::max(b.x0, -1.0)), y0 = std::floor(std::max(b.y0, top_ - 1.0));
        double x1 = std::ceil(std::min(b.x1, width_ + 1.0)), y1 = std::ceil(std::min(b.y1, bottom_ + 1.0));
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
        if (!op.glyphs || op.glyphs->empty() || !usable(m) || !(op.size > 0) || !std::isfinite(op.size)) return;
        Affine g = font_matrix(op);
        if (!usable(g)) return;
        Fonts& fonts = Fonts::get();
        Fonts::Face face = fonts.face(op.font);
        if (!face.face) return;
        // The device transform without its translation, which moves the glyphs instead: runs that differ only
        // in where they stand then leave Cairo's font state as it is, and Cairo looks no scaled font up.
        Affine linear{m.a, m.b, m.c, m.d, 0, 0};
        std::optional<Affine> back = linear.inverse();
        if (!back) return;
        Point shift = back->apply({m.e, m.f});
        cairo_matrix_t font_matrix = to_cairo(g), ctm = to_cairo(linear);
        cairo_scaled_font_t* scaled = fonts.scaled(op.font, face.face, font_matrix, ctm);
        if (!scaled) return;
        std::vector<cairo_glyph_t>& list = glyph_buffer_;
        list.clear();
        for (const Glyph& gl : *op.glyphs) {
            double x = gl.x + shift.x, y = gl.y + shift.y;
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            unsigned long id = gl.id < static_cast<unsigned long>(face.glyph_count) ? gl.id : 0;
            list.push_back({id, x, y});
        }
        current_alpha_ = 1;
        auto* stroke_style = std::get_if<Stroke>(&op.style);
        if (stroke_style && !set_stroke(cr_, *stroke_style)) return;
        if (!set_brush(op.brush, std::nullopt)) return;
        cairo_set_matrix(cr_, &ctm);
        cairo_set_scaled_font(cr_, scaled);
        if (stroke_style) {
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

    // Cairo draws the glyphs of every image surface under one process-wide lock. Bands that took turns on it
    // for each glyph run would spend more time handing it over than drawing, so a band takes its turn for a
    // whole stretch of glyph runs instead.
    std::unique_lock<std::mutex> glyph_turn_{Fonts::mutex(), std::defer_lock};
    std::vector<cairo_glyph_t> glyph_buffer_;

    cairo_t* cr_;
    int width_, top_, bottom_;
    const Analyzer& analyzer_;
    ImageSurfaces& images_;
    double current_alpha_ = 1;
};

ImageSurfaces& image_surfaces() {
    static ImageSurfaces surfaces;
    return surfaces;
}

// Replays the scene into the rows [top, bottom) of the pixels, which it first clears to `base`. The surface
// spans the whole frame, so that every band sees the same device coordinates as one band would, and Cairo
// writes only inside the band's clip.
cairo_status_t replay_band(const RenderScene& scene, const Analyzer& analyzer, Pixmap& out, int top, int bottom,
                           Color base) {
    int width = int(out.width);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(out.data.data(), CAIRO_FORMAT_ARGB32, width,
                                                                   int(out.height), width * 4);
    cairo_t* cr = cairo_create(surface);
    if (top > 0 || bottom < int(out.height)) {
        cairo_rectangle(cr, 0, top, width, bottom - top);
        cairo_clip(cr);
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, unit(base.r), unit(base.g), unit(base.b), unit(base.a));
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    Replayer(cr, width, top, bottom, analyzer, image_surfaces()).replay(scene, Affine::identity(), 0);
    cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return status;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Entry points

std::uint32_t raster_bands(std::uint32_t width, std::uint32_t height) {
    // Below this many pixels a frame is drawn faster than threads are woken. Up to kMostBands bands leave
    // the threads of most machines several each, so that rows busier than others even out; bands thinner
    // than kMinBandRows would repeat the per-op set-up for too little work.
    constexpr std::uint64_t kMinPixels = 256 * 256;
    constexpr std::uint32_t kMostBands = 64, kMinBandRows = 16;
    if (std::uint64_t(width) * height < kMinPixels) return 1;
    return std::clamp<std::uint32_t>(height / kMinBandRows, 1, kMostBands);
}

Result<void> rasterize(const RenderScene& scene, std::uint32_t width, std::uint32_t height, Color base,
                       Pixmap& out) {
    return rasterize(scene, width, height, base, out, 0, WorkerPool::shared());
}

Result<void> rasterize(const RenderScene& scene, std::uint32_t width, std::uint32_t height, Color base,
                       Pixmap& out, std::uint32_t bands, WorkerPool& pool) {
    width = clamp_render_size(width);
    height = clamp_render_size(height);
    std::size_t bytes = std::size_t(width) * height * 4;
    if (out.width != width || out.height != height || out.data.size() != bytes) {
        out.width = width;
        out.height = height;
        out.data.assign(bytes, 0);
    }
    Analyzer analyzer(scene);
    if (bands == 0) bands = analyzer.mostly_text() ? 1 : raster_bands(width, height);
    bands = std::clamp<std::uint32_t>(bands, 1, height);
    std::vector<cairo_status_t> status(bands, CAIRO_STATUS_SUCCESS);
    auto band = [&](std::size_t i) {
        int top = int(std::uint64_t(height) * i / bands), bottom = int(std::uint64_t(height) * (i + 1) / bands);
        status[i] = replay_band(scene, analyzer, out, top, bottom, base);
    };
    if (bands == 1) band(0);
    else pool.for_each(bands, band);
    for (cairo_status_t s : status)
        if (s != CAIRO_STATUS_SUCCESS) return fail(cairo_status_to_string(s));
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
