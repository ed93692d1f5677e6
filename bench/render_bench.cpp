// One busy 1920 × 1080 frame: 5,000 gradient-filled, stroked shapes (radius 5–30 px) and 50 groups with a drop
// shadow. Measures scene building, rasterising on one band and on every core, and the whole path against the
// same drawing issued as direct Cairo calls. Then a frame of 5,000 static text boxes, drawn again and again,
// against cairo_show_text of the same strings, and the layout of 1,000 text boxes of 40 characters.

#include "qz/core/worker_pool.h"
#include "qz/render/raster.h"
#include "qz/render/scene_renderer.h"
#include "qz/render/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cairo-ft.h>
#include <cairo.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <random>
#include <string_view>
#include <vector>

using namespace qz;
using namespace qz::render;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
// One shape in every kShapes / kGroups = 100 is wrapped in a group: indices 0, 100, up to 4900.
// The division should stay exact, or the number of groups no longer equals kGroups.
constexpr int kShapes = 5000, kGroups = 50;
constexpr double kShadowBlur = 4;  // 13 copies per shadow

// The input of one shape, from which both the renderer's items and the direct Cairo calls are
// made: a is the gradient's left colour, b its right one, line the stroke's.
struct Blob {
    double cx, cy, r;
    Rgba a, b, line;
};

Path blob_path(const Blob& s) {
    // A closed shape of five cubic segments around the centre.
    Path p;
    constexpr int n = 5;
    constexpr double k = 0.36;
    for (int i = 0; i <= n; ++i) {
        // Even points lie on the full radius and odd ones at 0.85 of it, so s.r = 20 gives 20 and
        // 17. The previous point below must use the same rule, or the segments would not join up.
        double t = 2 * M_PI * i / n, r = s.r * (i % 2 ? 0.85 : 1.0);
        double x = s.cx + r * std::cos(t), y = s.cy + r * std::sin(t);
        if (i == 0) {
            p.push_back(PathCmd::move_to(x, y));
            continue;
        }
        double t0 = 2 * M_PI * (i - 1) / n, r0 = s.r * ((i - 1) % 2 ? 0.85 : 1.0);
        double x0 = s.cx + r0 * std::cos(t0), y0 = s.cy + r0 * std::sin(t0);
        // The control points lie along the tangents of the circles through each end: forwards from
        // the previous point, backwards from the new one, at k times the radius. From angle 0 with
        // radius 20 the first control point is 7.2 straight along y from the start.
        p.push_back(PathCmd::cubic_to(x0 - k * r0 * std::sin(t0), y0 + k * r0 * std::cos(t0),
                                      x + k * r * std::sin(t), y - k * r * std::cos(t), x, y));
    }
    p.push_back(PathCmd::close());
    return p;
}

// The path holds absolute frame coordinates, so the gradient does too, running from the left to
// the right edge of the radius. The width of 1.5 and these gradient ends are repeated in
// cairo_blob and have to change with it.
RenderItem::Shape item_for(const Blob& s) {
    StrokeStyle st;
    st.paint = Paint::solid(s.line);
    st.width = 1.5;
    RenderItem::Shape item;
    const Paint gradient(Paint::Linear{{s.cx - s.r, s.cy}, {s.cx + s.r, s.cy}, {{0, s.a}, {1, s.b}}});
    item.shape = Shape{blob_path(s), gradient, st};
    return item;
}

// Wall time in milliseconds, the smallest of the runs, as disturbances only ever add time. Callers
// that compare several things pass 1 and keep the minimum themselves, so that they can alternate
// between them.
template <class F> double best_ms(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// The same in CPU time of the calling thread: on a shared machine a single-threaded run is not charged for the
// time others hold its core.
template <class F> double best_cpu_ms(int runs, F&& f) {
    // This clock does not see work done on other threads, so it suits one-band runs only; a banded
    // run would look cheaper than it is.
    auto now = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    };
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        double t0 = now();
        f();
        best = std::min(best, now() - t0);
    }
    return best;
}

// ---------------------------------------------------------------------------------------------------------
// The baseline: the same fills, strokes, groups and translated blur copies as direct Cairo calls.

void cairo_path(cairo_t* cr, const Path& p) {
    // Drops a path still held by the context, which would otherwise be drawn again with this one.
    cairo_new_path(cr);
    for (const PathCmd& c : p) {
        // Only the three verbs that blob_path emits are translated; another verb would be skipped
        // without a word, so a new one there needs a branch here.
        if (c.verb == PathCmd::Verb::M) cairo_move_to(cr, c.v[0], c.v[1]);
        else if (c.verb == PathCmd::Verb::C) cairo_curve_to(cr, c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
        else if (c.verb == PathCmd::Verb::Z) cairo_close_path(cr);
    }
}

// With `flat` null the blob gets its gradient and its own line colour. With `flat` set, fill and
// stroke share that one colour at full opacity, as a silhouette for the shadow; its alpha is left
// out here because baseline applies it once to the finished shadow.
void cairo_blob(cairo_t* cr, const Blob& s, const Path& path, const Rgba* flat) {
    cairo_path(cr, path);
    if (flat) {
        cairo_set_source_rgba(cr, flat->r / 255.0, flat->g / 255.0, flat->b / 255.0, 1);
        // The preserving fill keeps the path for the stroke below.
        cairo_fill_preserve(cr);
    } else {
        cairo_pattern_t* g = cairo_pattern_create_linear(s.cx - s.r, s.cy, s.cx + s.r, s.cy);
        cairo_pattern_add_color_stop_rgba(g, 0, s.a.r / 255.0, s.a.g / 255.0, s.a.b / 255.0, s.a.a / 255.0);
        cairo_pattern_add_color_stop_rgba(g, 1, s.b.r / 255.0, s.b.g / 255.0, s.b.b / 255.0, s.b.a / 255.0);
        cairo_pattern_set_extend(g, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, g);
        cairo_fill_preserve(cr);
        // Releases only this function's reference; the context keeps its own while the pattern is
        // its source.
        cairo_pattern_destroy(g);
    }
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_miter_limit(cr, 4);
    const Rgba& l = flat ? *flat : s.line;
    cairo_set_source_rgba(cr, l.r / 255.0, l.g / 255.0, l.b / 255.0, 1);
    cairo_stroke(cr);
}

// A context over the pixels, cleared to white and clipped to the frame, as a frame starts; `draw` fills it.
template <class F> void direct_frame(std::vector<std::uint8_t>& pixels, F&& draw) {
    // The surface draws straight into `pixels` without a copy, so the vector must hold kWidth ×
    // kHeight × 4 bytes and outlive the surface.
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_clip(cr);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Draws in the order of busy_frame's items. The paths come ready made, as the items' shapes do on
// the other side, so neither is charged for computing them.
void baseline(cairo_t* cr, const std::vector<Blob>& blobs, const std::vector<Path>& paths) {
    Rgba shadow{0, 0, 0, 160};
    for (std::size_t i = 0; i < blobs.size(); ++i) {
        // The same test as `grouped` in busy_frame; if they differed, the two sides would no
        // longer draw the same picture.
        if (i % (kShapes / kGroups) != 0) {
            cairo_blob(cr, blobs[i], paths[i], nullptr);
            continue;
        }
        // A group with a drop shadow: 13 translated copies averaged on a layer, then the content.
        const Blob& s = blobs[i];
        // Room for the shadow on every side: with r = 30 the pad is 42, while the farthest copy
        // reaches 4 offset + 4 blur + 30 radius + 0.75 half line = 38.75. The clip set from it
        // also keeps the group layers small.
        double pad = s.r + kShadowBlur + 8;
        cairo_save(cr);
        cairo_rectangle(cr, std::floor(s.cx - pad), std::floor(s.cy - pad), std::ceil(2 * pad) + 4, std::ceil(2 * pad) + 4);
        cairo_clip(cr);
        cairo_push_group(cr);
        // Of the 5 × 5 grid of offsets those within a circle of radius n count: rows of 1, 3, 5, 3
        // and 1 make 13. The slight excess over 1 keeps points on the rim, such as (2, 0), despite
        // rounding. They are counted beforehand because each copy's weight is 1 / copies.
        int n = 2, copies = 0;
        for (int j = -n; j <= n; ++j)
            for (int k = -n; k <= n; ++k)
                if (double(k * k + j * j) / (n * n) <= 1.000000001) ++copies;
        for (int j = -n; j <= n; ++j)
            for (int k = -n; k <= n; ++k) {
                if (double(k * k + j * j) / (n * n) > 1.000000001) continue;
                // Each copy gets its own layer, so that where its stroke overlaps its fill it
                // still counts once when weighted.
                cairo_push_group(cr);
                cairo_save(cr);
                // The offsets are 0, 2, 4, 6 and 8 on each axis: the shadow's displacement of 4
                // with the blur of 4 to either side.
                cairo_translate(cr, 4 + k * kShadowBlur / n, 4 + j * kShadowBlur / n);
                cairo_blob(cr, s, paths[i], &shadow);
                cairo_restore(cr);
                cairo_pop_group_to_source(cr);
                // Adding makes 13 copies of weight 1/13 come to full coverage where all overlap;
                // painting them with OVER would reach only about 0.65.
                cairo_set_operator(cr, CAIRO_OPERATOR_ADD);
                cairo_paint_with_alpha(cr, 1.0 / copies);
                cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
            }
        cairo_pop_group_to_source(cr);
        // The shadow's alpha is applied once, to the averaged layer.
        cairo_paint_with_alpha(cr, shadow.a / 255.0);
        // Lifts the shadow's clip before the content is drawn over it.
        cairo_restore(cr);
        cairo_blob(cr, s, paths[i], nullptr);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Static text: the same boxes frame after frame, against cairo_show_text of the same strings and faces.

constexpr int kTexts = 5000;

void text_frame() {
    // A fixed seed, so repeated runs of the program draw the same boxes.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0, kWidth - 200), y(0, kHeight - 30);
    const std::string words[] = {"Quorizel", "spielt", "mit", "Spänen", "und", "Wurst", "0123456789", "Bild"};
    Document doc = Document::make(kWidth, kHeight, 24);
    std::vector<RenderItem> items;
    for (int i = 0; i < kTexts; ++i) {
        TextBox box;
        // The trailing number makes every string different, though the words repeat: box 10 reads
        // "mit spielt 10".
        box.text = words[i % 8] + " " + words[(i / 8) % 8] + " " + std::to_string(i);
        box.size = 10 + i % 11;
        box.color = {std::uint8_t(i % 200), 40, 90, 255};
        RenderItem::Text t;
        t.text = box;
        t.matrix = Affine::translate(std::round(x(rng)), std::round(y(rng)));
        items.push_back(std::move(t));
    }

    RenderCache cache;
    RenderScene scene;
    Pixmap pixmap;
    // A band count of 1 keeps the work on this thread, which the CPU clock needs; 0 leaves the
    // choice to rasterize.
    auto frame = [&](std::uint32_t bands) {
        scene.reset();
        SceneRenderer::render_frame(scene, doc, items, Affine::identity(), cache, true);
        (void)rasterize(scene, kWidth, kHeight, {0, 0, 0, 0}, pixmap, bands, WorkerPool::shared());
    };
    // Timed apart, since it starts with an empty cache; the later frames use the same cache again.
    auto t0 = std::chrono::steady_clock::now();
    frame(1);
    double first = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const int runs = 15;

    // The baseline: one Cairo face over the same font bytes, the same options, a size and a colour per box.
    FontSet fonts = FontSet::with_builtin_font();
    FontData font = fonts.builtin(false, false).font;
    FT_Library ft;
    FT_Init_FreeType(&ft);
    FT_Face ft_face;
    FT_New_Memory_Face(ft, font.bytes->data(), FT_Long(font.bytes->size()), 0, &ft_face);
    // Unhinted outlines here and no hinting of style or metrics below: rounded advances would
    // place the glyphs differently from the unrounded ones.
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft_face, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    std::vector<double> ascent;
    // Cairo places text by its baseline, while the item's matrix gives the box's origin, so the
    // first glyph's y is taken as the distance between them. It is worked out before timing. Each
    // string ends in a number, so there is a first glyph to ask for.
    for (const RenderItem& item : items) {
        const auto& t = *item.get<RenderItem::Text>();
        ascent.push_back(draw_text(fonts, *t.text).runs.front().glyphs.front().y);
    }
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    auto direct = [&] {
        direct_frame(pixels, [&](cairo_t* cr) {
            cairo_set_font_face(cr, face);
            cairo_set_font_options(cr, options);
            for (std::size_t i = 0; i < items.size(); ++i) {
                const auto& t = *items[i].get<RenderItem::Text>();
                cairo_set_font_size(cr, t.text->size);
                const Rgba c = t.text->color;
                cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, 1);
                cairo_move_to(cr, t.matrix.e, t.matrix.f + ascent[i]);
                cairo_show_text(cr, t.text->text.c_str());
            }
        });
    };
    // An untimed pass fills Cairo's glyph caches, as the first frame did for the renderer, so the
    // loop compares both sides warm.
    direct();
    // Taken in turns, so that a busy machine slows both alike; in CPU time, as both run on this thread.
    double later = 1e300, build = 1e300, later_banded = 1e300, cairo_alone = 1e300;
    for (int i = 0; i < runs; ++i) {
        later = std::min(later, best_cpu_ms(1, [&] { frame(1); }));
        cairo_alone = std::min(cairo_alone, best_cpu_ms(1, direct));
        build = std::min(build, best_cpu_ms(1, [&] {
                             scene.reset();
                             SceneRenderer::render_frame(scene, doc, items, Affine::identity(), cache, true);
                         }));
        // Wall time, because rasterize may use other threads here, whose work the thread's CPU
        // clock would miss.
        later_banded = std::min(later_banded, best_ms(1, [&] { frame(0); }));
    }
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);  // the FreeType face stays: Cairo may still hold it in its caches

    fmt::print("text frame 1920x1080, {} static boxes (best of {}, CPU time of this thread)\n", kTexts, runs);
    fmt::print("  first frame      {:8.2f} ms\n", first);
    fmt::print("  later frames     {:8.2f} ms (one band; scene build {:.2f} ms)\n", later, build);
    fmt::print("  later frames     {:8.2f} ms (wall time, as rasterize chooses: mostly text, so one band)\n",
               later_banded);
    fmt::print("  cairo_show_text  {:8.2f} ms\n", cairo_alone);
    fmt::print("  ratio            {:8.3f} (goal <= 1.05)\n", later / cairo_alone);
}

// One list of random blobs feeds both the render items and the direct calls, so the ratios compare
// the same drawing. At the end the banded picture is compared byte by byte with the one-band
// picture.
void busy_frame() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, kWidth), y(0, kHeight), r(5, 30);
    std::uniform_int_distribution<int> c(0, 255);
    // The braces fix the order of the draws from the generator, left to right; as arguments of a
    // plain function call they could be drawn in any order.
    auto color = [&](int a) { return Rgba{std::uint8_t(c(rng)), std::uint8_t(c(rng)), std::uint8_t(c(rng)), std::uint8_t(a)}; };
    std::vector<Blob> blobs;
    std::vector<Path> paths;
    for (int i = 0; i < kShapes; ++i) {
        // The line colour must stay opaque, since cairo_blob strokes with alpha 1 whatever the
        // colour says. The gradient's right end, at 200, is partly transparent, and both sides
        // respect that.
        blobs.push_back({x(rng), y(rng), r(rng), color(255), color(200), color(255)});
        paths.push_back(blob_path(blobs.back()));
    }

    Document doc = Document::make(kWidth, kHeight, 24);
    std::vector<RenderItem> items;
    for (int i = 0; i < kShapes; ++i) {
        bool grouped = i % (kShapes / kGroups) == 0;
        if (grouped) {
            RenderItem::GroupBegin g;
            // Colour, offset and blur are repeated by hand in baseline and have to change there
            // too.
            g.filters.push_back(Filter::DropShadow{{0, 0, 0, 160}, 4, 4, kShadowBlur, 1});
            items.push_back(g);
        }
        items.push_back(item_for(blobs[i]));
        if (grouped) items.push_back(RenderItem::GroupEnd{});
    }

    RenderCache cache;
    RenderScene scene;
    Pixmap pixmap;
    const int runs = 7;
    WorkerPool& pool = WorkerPool::shared();
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    auto build_scene = [&] {
        scene.reset();
        SceneRenderer::render_frame(scene, doc, items, Affine::identity(), cache, true);
    };
    // Fills the cache before timing, so the measured builds are all of a scene seen before, and
    // provides the scene for the reference picture in `single`.
    build_scene();
    Pixmap single;
    (void)rasterize(scene, kWidth, kHeight, {0, 0, 0, 0}, single, 1, pool);
    // Taken in turns, so that a busy machine slows all alike. The single-threaded parts are timed in CPU time
    // of this thread as well, which others holding the core do not inflate.
    double build = 1e300, raster = 1e300, banded = 1e300, whole = 1e300, cairo_alone = 1e300;
    double whole_cpu = 1e300, cairo_cpu = 1e300;
    for (int i = 0; i < runs; ++i) {
        build = std::min(build, best_ms(1, build_scene));
        raster = std::min(raster, best_ms(1, [&] { (void)rasterize(scene, kWidth, kHeight, {0, 0, 0, 0}, pixmap, 1, pool); }));
        banded = std::min(banded, best_ms(1, [&] { (void)rasterize(scene, kWidth, kHeight, {0, 0, 0, 0}, pixmap); }));
        // Build and rasterising together are what is set against direct Cairo, which has no scene
        // to build. The wall and CPU figures come from separate runs of it.
        auto one_band_frame = [&] {
            build_scene();
            (void)rasterize(scene, kWidth, kHeight, {0, 0, 0, 0}, pixmap, 1, pool);
        };
        whole = std::min(whole, best_ms(1, one_band_frame));
        whole_cpu = std::min(whole_cpu, best_cpu_ms(1, one_band_frame));
        auto direct = [&] { direct_frame(pixels, [&](cairo_t* cr) { baseline(cr, blobs, paths); }); };
        cairo_alone = std::min(cairo_alone, best_ms(1, direct));
        cairo_cpu = std::min(cairo_cpu, best_cpu_ms(1, direct));
    }
    (void)rasterize(scene, kWidth, kHeight, {0, 0, 0, 0}, pixmap);
    // The pixmap was just drawn again with the default bands, because the loop's last write to it
    // was a one-band frame and would have been compared with its like. Both pictures have the same
    // size, so one index serves both.
    std::size_t differ = 0;
    int worst = 0;
    for (std::size_t i = 0; i < single.data.size(); ++i) {
        int d = std::abs(int(single.data[i]) - int(pixmap.data[i]));
        differ += d != 0;
        worst = std::max(worst, d);
    }

    fmt::print("frame 1920x1080, {} shapes, {} shadowed groups (best of {})\n", kShapes, kGroups, runs);
    fmt::print("  scene build      {:8.2f} ms\n", build);
    fmt::print("  rasterise        {:8.2f} ms (one band)\n", raster);
    fmt::print("  rasterise        {:8.2f} ms ({} bands on {} threads), ratio {:.3f} (goal <= 0.2 on 15 cores, "
               "<= 0.3 on 8)\n",
               banded, raster_bands(kWidth, kHeight), pool.concurrency(), banded / raster);
    fmt::print("  banded against one band: {} channel values differ, by at most {}\n", differ, worst);
    fmt::print("  build + replay   {:8.2f} ms, {:.2f} ms CPU (one band)\n", whole, whole_cpu);
    fmt::print("  direct Cairo     {:8.2f} ms, {:.2f} ms CPU\n", cairo_alone, cairo_cpu);
    fmt::print("  ratio            {:8.3f}, {:.3f} in CPU time (goal <= 1.15)\n", whole / cairo_alone, whole_cpu / cairo_cpu);
}

void text_layout() {
    const int runs = 5;
    // Text layout: 1,000 boxes of 40 characters.
    FontSet fonts = FontSet::with_builtin_font();
    std::vector<TextBox> boxes(1000);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz ÄÖÜäöüß0123456789";
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        TextBox& b = boxes[i];
        // The index counts bytes and stays within the 26 ASCII letters, so 40 bytes are 40
        // characters; a larger modulus could cut a multi-byte letter in two. As 13k mod 26 is 0 or
        // 13, two letters alternate: box 1 reads "huhu…".
        for (int k = 0; k < 40; ++k) b.text += alphabet[(i * 7 + k * 13) % 26];
        b.size = 12 + i % 20;
        // Half the boxes have a width of 150 and half have 0, so the one figure covers both
        // settings.
        b.width = i % 2 ? 150 : 0;
        b.color = {0, 0, 0, 255};
    }
    std::size_t glyphs = 0;
    double layout = best_ms(runs, [&] {
        // Reset in each run, so the printed count is that of one pass, not of all five.
        glyphs = 0;
        for (const TextBox& b : boxes)
            for (const GlyphRun& run : draw_text(fonts, b).runs) glyphs += run.glyphs.size();
    });
    fmt::print("text layout, 1000 boxes x 40 characters: {:.2f} ms ({} glyphs)\n", layout, glyphs);
}
}  // namespace

// The chosen parts run in a fixed order, whatever the order of the arguments. An unknown name
// matches nothing and is ignored, and the goals are only printed: the exit code is 0 even when one
// is missed.
int main(int argc, char** argv) {
    // Parts by name ("busy", "text", "layout"), or all of them.
    auto wanted = [&](std::string_view part) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (part == argv[i]) return true;
        return false;
    };
    if (wanted("busy")) busy_frame();
    if (wanted("text")) text_frame();
    if (wanted("layout")) text_layout();
    return 0;
}
