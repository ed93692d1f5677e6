#pragma once
// Fonts and text layout: choosing faces (the built-in font or installed system fonts), laying a `TextBox`
// out into positioned glyph runs, and measuring it. Layout maps characters to glyphs one by one and adds
// their advances; there is no shaping, so measurements do not depend on a shaping engine.

#include "qz/core/model.h"
#include "qz/render/render_scene.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qz::render {

struct Face {
    FontData font;
    bool synthetic_bold = false;    // draw emboldened
    bool synthetic_italic = false;  // draw slanted
};

struct GlyphRun {
    std::vector<Glyph> glyphs;  // x, y in the text's local coordinates; y is the baseline
    Face face;
    bool synthetic_bold = false, synthetic_italic = false;
    float size = 0;
    Rgba color;  // before any colour transform
};

struct TextLayout {
    std::vector<GlyphRun> runs;
    float width = 0;   // the widest line's advance sum
    float height = 0;  // the sum of the line heights
};

// Global metrics of a face, in font units.
struct FaceMetrics {
    int units_per_em = 1000;
    int ascent = 0, descent = 0, line_gap = 0;  // descent is negative below the baseline
};

// Faces for text items. Owned by one thread; faces are resolved once per (name, bold, italic).
class FontSet {
public:
    // Fails hard ("embedded font") only if the built-in font does not parse, which the build rules out.
    static FontSet with_builtin_font();
    FontSet(FontSet&&) noexcept;
    FontSet& operator=(FontSet&&) noexcept;
    ~FontSet();

    // The face for a family name; an empty name, a family that is not installed or a font file that cannot
    // be read or parsed gives the built-in face. Bold and italic become synthetic where the face lacks them.
    Face resolve_face(std::string_view name, bool bold, bool italic);
    Face builtin(bool bold, bool italic) const;

    // Character map and metrics of a face's font (parsed once per font).
    std::uint32_t glyph_for(const FontData& font, char32_t c);
    // Horizontal advance in font units, or none when the font has no metrics for the glyph.
    std::optional<int> advance(const FontData& font, std::uint32_t glyph);
    FaceMetrics metrics(const FontData& font);

private:
    FontSet();
    struct Parsed;
    Parsed* parsed(const FontData& font);

    FontData builtin_;
    std::map<std::tuple<std::string, bool, bool>, Face> faces_;
    std::unordered_map<std::uint64_t, std::unique_ptr<Parsed>> parsed_;
};

// Most spans of one text box that style its characters; the spans past it are left out (the scene builder
// warns once per document).
inline constexpr std::size_t kMaxTextSpans = 65'536;

// Lays the text box out with the faces of `fonts`, in time linear in its characters and spans.
TextLayout draw_text(FontSet& fonts, const TextBox& box);

// Laid-out text boxes of one `FontSet`, reused while everything the layout reads (text, spans, font, size,
// colour, wrap width, alignment, bold, italic) stays the same. Holds at most `max_boxes` layouts and about
// `max_bytes` of texts and glyphs, dropping the least recently used first.
class TextLayoutCache {
public:
    explicit TextLayoutCache(std::size_t max_boxes = 10000, std::size_t max_bytes = std::size_t(16) << 20);
    TextLayoutCache(TextLayoutCache&&) noexcept;
    TextLayoutCache& operator=(TextLayoutCache&&) noexcept;
    ~TextLayoutCache();

    // `draw_text` (fonts, box), laid out once for as long as the box stays in the cache.
    std::shared_ptr<const TextLayout> layout(FontSet& fonts, const TextBox& box);
    std::size_t size() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The fonts and laid-out texts of the calling thread, shared by `measure_text` and every `RenderCache` used
// on it: a text that a frame both draws and measures (the stage's image, the selection frame, hit tests) is
// laid out once for as long as it stays unchanged.
struct ThreadTexts {
    FontSet fonts = FontSet::with_builtin_font();
    TextLayoutCache layouts{10000, std::size_t(16) << 20};
};
ThreadTexts& thread_texts();

// Width and height of the laid-out text box, with the calling thread's fonts and layouts. Not re-entrant.
std::pair<double, double> measure_text(const TextBox& box);

// The first family name of every installed face, sorted by bytes, without duplicates.
std::vector<std::string> system_font_families();

}  // namespace qz::render
