#pragma once
// The render scene: a recording of fills, strokes, layers, images, glyph runs and appended sub-scenes that
// a back end rasterises later. Scene building writes only this recording, so a frame can be checked op by op
// (dash patterns, blur copies, layer modes) and a new back end needs no change to scene building.

#include "qz/core/affine.h"
#include "qz/core/model.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace qz::render {

// Colour components 0..1, straight alpha.
struct Color {
    float r = 0, g = 0, b = 0, a = 0;
    static Color from_rgba(Rgba c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }
    bool operator==(const Color&) const = default;
};

// An RGBA image, 8 bits per channel, not premultiplied, rows top to bottom. `pixels` holds exactly
// width × height × 4 bytes (the cache that makes images checks this). `id` is unique per image in the process.
struct Image {
    SharedBytes pixels;
    std::uint32_t width = 0, height = 0;
    std::uint64_t id = 0;
};
using ImageRef = std::shared_ptr<const Image>;

// A font for glyph runs: the whole font file and the face inside it. `id` names these bytes for back-end caches.
struct FontData {
    SharedBytes bytes;
    std::uint32_t index = 0;
    std::uint64_t id = 0;
    bool operator==(const FontData& o) const { return id == o.id && index == o.index; }
};

enum class Extend : std::uint8_t { Pad, Repeat, Reflect };
enum class ImageQuality : std::uint8_t { Low, Medium, High };

struct SolidBrush {
    Color color;
    bool operator==(const SolidBrush&) const = default;
};

struct GradientStopF {
    float offset = 0;
    Color color;
    bool operator==(const GradientStopF&) const = default;
};

// Linear from `p0` to `p1`, or radial from the circle (p0, r0) to the circle (p1, r1). Extend is pad.
struct GradientBrush {
    enum class Kind : std::uint8_t { Linear, Radial };
    Kind kind = Kind::Linear;
    Point p0, p1;
    float r0 = 0, r1 = 0;
    std::vector<GradientStopF> stops;
    Extend extend = Extend::Pad;
    bool operator==(const GradientBrush&) const = default;
};

struct ImageBrush {
    ImageRef image;
    float alpha = 1;
    Extend extend_x = Extend::Pad, extend_y = Extend::Pad;
    ImageQuality quality = ImageQuality::Medium;
    bool operator==(const ImageBrush& o) const {
        return image == o.image && alpha == o.alpha && extend_x == o.extend_x && extend_y == o.extend_y &&
               quality == o.quality;
    }
};

using Brush = std::variant<SolidBrush, GradientBrush, ImageBrush>;

struct Stroke {
    double width = 1;
    LineJoin join = LineJoin::Round;
    LineCap start_cap = LineCap::Round, end_cap = LineCap::Round;
    double miter_limit = 4;
    std::vector<double> dash;  // empty: solid
    double dash_offset = 0;
    bool operator==(const Stroke&) const = default;
};

// The layer's mix (separable blend modes) and compositing operator.
enum class Mix : std::uint8_t {
    Normal, Multiply, Screen, Overlay, Darken, Lighten, ColorDodge, ColorBurn, HardLight, SoftLight, Difference
};
enum class Compose : std::uint8_t { SrcOver, Plus, PlusLighter };

struct Glyph {
    std::uint32_t id = 0;
    float x = 0, y = 0;
    bool operator==(const Glyph&) const = default;
};
// The glyphs of a run, shared (with the text layout that placed them) rather than copied into every frame.
using GlyphList = std::shared_ptr<const std::vector<Glyph>>;
inline GlyphList glyph_list(std::vector<Glyph> glyphs) {
    return std::make_shared<const std::vector<Glyph>>(std::move(glyphs));
}

// The operations, in recording order.
struct FillOp {
    FillRule rule = FillRule::NonZero;
    Affine transform;
    Brush brush;
    std::optional<Affine> brush_transform;
    Path path;
    bool operator==(const FillOp&) const = default;
};
struct StrokeOp {
    Stroke style;
    Affine transform;
    Brush brush;
    std::optional<Affine> brush_transform;
    Path path;
    bool operator==(const StrokeOp&) const = default;
};
struct PushLayerOp {
    Mix mix = Mix::Normal;
    Compose compose = Compose::SrcOver;
    float alpha = 1;
    Affine transform;
    Path clip;
    bool operator==(const PushLayerOp&) const = default;
};
struct PopLayerOp {
    bool operator==(const PopLayerOp&) const = default;
};
struct DrawImageOp {
    ImageBrush brush;
    Affine transform;
    bool operator==(const DrawImageOp&) const = default;
};
struct DrawGlyphsOp {
    FontData font;
    float size = 0;
    Affine transform;
    std::optional<Affine> glyph_transform;
    std::variant<FillRule, Stroke> style;
    Brush brush;
    GlyphList glyphs;  // null: none
    // Glyph lists compare by their glyphs.
    bool operator==(const DrawGlyphsOp&) const;
};
class RenderScene;
struct AppendOp {
    std::shared_ptr<const RenderScene> scene;
    std::optional<Affine> transform;
    // Appended scenes compare by their contents.
    bool operator==(const AppendOp&) const;
};

using SceneOp = std::variant<FillOp, StrokeOp, PushLayerOp, PopLayerOp, DrawImageOp, DrawGlyphsOp, AppendOp>;

// A closed axis-aligned rectangle path (x0, y0) – (x1, y1).
Path rect_path(double x0, double y0, double x1, double y1);

class RenderScene {
public:
    void fill(FillRule rule, const Affine& transform, Brush brush, std::optional<Affine> brush_transform,
              Path path);
    void stroke(Stroke style, const Affine& transform, Brush brush, std::optional<Affine> brush_transform,
                Path path);
    void push_layer(Mix mix, Compose compose, float alpha, const Affine& transform, Path clip);
    // Ignored when no layer is open.
    void pop_layer();
    void draw_image(ImageBrush brush, const Affine& transform);
    void draw_glyphs(DrawGlyphsOp op);
    // Records `scene` to be drawn here; the pointer is shared, so blurred copies cost no copy of the content.
    void append(std::shared_ptr<const RenderScene> scene, std::optional<Affine> transform = std::nullopt);

    void reset();
    const std::vector<SceneOp>& ops() const { return ops_; }
    bool empty() const { return ops_.empty(); }
    // Layers pushed and not yet popped.
    int open_layers() const { return open_; }
    // The same recording, op by op, through appended scenes (a scene shared by both counts as equal
    // without a walk).
    bool operator==(const RenderScene& o) const { return open_ == o.open_ && ops_ == o.ops_; }

private:
    std::vector<SceneOp> ops_;
    int open_ = 0;
};

}  // namespace qz::render
