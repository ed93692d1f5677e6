#pragma once
// Scene building: turns the render items of one frame into a render scene. This is where paints, colour
// transforms, blend modes, filters and mask clips become drawing operations.

#include "qz/core/model.h"
#include "qz/core/render_item.h"
#include "qz/render/render_scene.h"
#include "qz/render/text.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qz::render {

// Most dash segments the dashed strokes of one frame draw together; a dashed stroke past it is drawn solid.
// A pattern of 0.01 of the stroke width would otherwise cut a long stroke into a hundred million dashes.
inline constexpr double kMaxFrameDashes = 1'000'000;

// The colour treatment of one walk: the item's colour effect and alpha, or a flat colour (shadow passes).
struct ColorStyle {
    std::array<float, 3> mul{1, 1, 1};
    std::array<float, 3> add{0, 0, 0};  // in 0..255 units
    float alpha = 1;
    std::optional<Rgba> flat;
};

// The colour rule: channels through the multipliers and offsets (or the flat colour), alpha through the
// alpha factor; each rounded half away from zero and clamped to 0..255.
Rgba apply_color_rule(Rgba color, const ColorStyle& style);

// Images of one host (a view, an export run), used on its thread only; the fonts and laid-out texts are
// the thread's (`thread_texts`), which text bounds measure with too.
class RenderCache {
public:
    RenderCache();
    FontSet& fonts() { return thread_texts().fonts; }
    // The layout of a text box, kept across frames while the box does not change.
    std::shared_ptr<const TextLayout> text_layout(const TextBox& box) {
        ThreadTexts& t = thread_texts();
        return t.layouts.layout(t.fonts, box);
    }
    // The image of an image asset, built once per pixel buffer; none for a missing asset, a sound, or an
    // image whose buffer does not hold exactly width × height × 4 bytes.
    ImageRef image_for_asset(const Document& document, std::uint64_t asset);

private:
    struct Entry {
        SharedBytes pixels;
        ImageRef image;
    };
    std::unordered_map<std::uint64_t, Entry> images_;
};

struct BrushAndTransform {
    Brush brush;
    std::optional<Affine> transform;
};

struct SceneRenderer {
    // The whole frame: the stage background, an optional clip to the stage, then the items.
    static void render_frame(RenderScene& scene, const Document& document, const std::vector<RenderItem>& items,
                             const Affine& view, RenderCache& cache, bool clip_to_stage);
    // Walks items from `cursor` until it takes a GroupEnd (the cursor then stands behind it) or reaches `count`.
    static void render_items(RenderScene& scene, const Document& document, const std::vector<RenderItem>& items,
                             std::size_t count, std::size_t& cursor, const Affine& parent, RenderCache& cache,
                             const std::optional<Rgba>& flat_color);
    static BrushAndTransform paint_brush(const Paint& paint, const ColorStyle& style, RenderCache& cache,
                                         const Document& document);
    // Draws `content` moved by (dx, dy) and blurred by radius r as the average of 1, 5, 13 or 29 copies.
    static void draw_blurred(RenderScene& scene, const std::shared_ptr<const RenderScene>& content, double dx,
                             double dy, double r, float alpha);
};

// The layer mix and compositing operator of a blend mode.
std::pair<Mix, Compose> blend_layer(BlendMode mode);

// A clip rectangle large enough to clip nothing: ±1,000,000 on both axes.
Path unbounded_clip();

// The warnings (one per document) of a frame whose dashes (`kMaxFrameDashes`) or text spans
// (`kMaxTextSpans`) reached their limit; the SVG writer gives the same.
std::string dashes_cut_warning();
std::string spans_cut_warning();

}  // namespace qz::render
