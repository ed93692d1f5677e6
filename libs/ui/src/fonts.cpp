// The font atlas: the Ubuntu faces by role and size, Symbola merged for the BMP symbols, and the symbols
// above U+FFFF rendered by FreeType into custom glyphs after the atlas is built.

#include "qz/ui/fonts.h"

#include <qz/core/files.h>
#include "qz/ui/ui_text.h"

#include <qz/log/log.h>
#include <qz/render/text.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_freetype.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace qz::ui {

namespace detail {
// Builds the ImGui font atlas from built-in faces and, if it is installed, Symbola.
// build_ui_fonts() adds each face with Symbola merged into it, renders the astral symbols with
// SymbolRenderer and reserves a rectangle for each bitmap. atlas.Build() then packs everything,
// after which the bitmaps are copied into the texture and set on the baseline. That order is
// fixed: rectangles must be reserved before the build, while pixels and font metrics exist only
// after it. The atlas owns none of the font bytes, so they are held in static storage.
extern const std::uint8_t ubuntu_bold[];
extern const std::size_t ubuntu_bold_size;
extern const std::uint8_t ubuntu_light_italic[];
extern const std::size_t ubuntu_light_italic_size;
extern const std::uint8_t ubuntu_mono[];
extern const std::size_t ubuntu_mono_size;
}  // namespace detail

namespace {

// Latin, Greek and Cyrillic with their punctuation, for the faces of running text.
const ImWchar kTextRanges[] = {0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x052F, 0x1E00, 0x1EFF, 0x2000, 0x206F,
                               0x20A0, 0x20CF, 0x2100, 0x214F, 0xFFFD, 0xFFFD, 0};
// Code and numbers: Latin and punctuation.
const ImWchar kMonoRanges[] = {0x0020, 0x024F, 0x2000, 0x206F, 0x2500, 0x257F, 0xFFFD, 0xFFFD, 0};

// The BMP symbols of the interface's texts. Symbola supplies those a face lacks: the atlas builder takes a
// merged glyph only where the face before it has none.
constexpr ImWchar kBmpSymbols[] = {
    0x2013, 0x2014, 0x2022, 0x2026, 0x2032, 0x203A, 0x207B, 0x2190, 0x2191, 0x2192, 0x2193, 0x2194, 0x219D,
    0x21B3, 0x21C4, 0x2212, 0x221A, 0x222A, 0x2248, 0x2260, 0x2264, 0x2265, 0x22EF, 0x23ED, 0x23EE, 0x23F8,
    0x23F9, 0x2500, 0x25A0, 0x25B2, 0x25B6, 0x25B8, 0x25BC, 0x25BE, 0x25C0, 0x25C6, 0x25C7, 0x25CB, 0x25CE,
    0x25CF, 0x2605, 0x266A, 0x26A0, 0x26F6, 0x270B, 0x270F, 0x2713, 0x2714, 0x2715, 0x2716, 0x2795, 0x2796,
    0x27A1, 0x27F2, 0x2B05, 0x2B06, 0x2B07, 0x2B1C, 0xFFFD};

// ImGui wants pairs of first and last code ended by a zero, so a single symbol becomes a range of
// one: 0x2013 gives 0x2013, 0x2013. The vector is static because the atlas keeps the pointer and
// reads it when it is built.
const std::vector<ImWchar>& symbol_ranges() {
    static const std::vector<ImWchar> ranges = [] {
        std::vector<ImWchar> r;
        for (ImWchar c : kBmpSymbols) r.insert(r.end(), {c, c});
        r.push_back(0);
        return r;
    }();
    return ranges;
}

struct FaceBytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// The static SharedBytes keeps the font data alive; FaceBytes is just a pointer and a size and
// owns nothing.
FaceBytes ubuntu_light() {
    static const SharedBytes bytes = render::FontSet::with_builtin_font().builtin(false, false).font.bytes;
    return {bytes->data(), bytes->size()};
}

// The Symbola files read so far; the atlas refers to their bytes for the whole run.
const Bytes* symbol_font_bytes(const std::filesystem::path& path) {
    // The bytes sit behind unique_ptr so that pointers handed out earlier stay valid when the
    // vector grows.
    static std::vector<std::pair<std::filesystem::path, std::unique_ptr<Bytes>>> loaded;
    for (auto& [p, b] : loaded)
        if (p == path) return b.get();
    auto bytes = read_regular_file(path);
    // A file that is unreadable, empty or over 64 MiB gives null. Failures are not remembered, so
    // a later call tries the file again.
    if (!bytes || bytes->empty() || bytes->size() > (std::uint64_t(64) << 20)) return nullptr;
    loaded.emplace_back(path, std::make_unique<Bytes>(std::move(*bytes)));
    return loaded.back().second.get();
}

// One astral symbol rendered for one font: an 8-bit coverage bitmap and where it sits.
struct Rendered {
    ImFont* font = nullptr;
    ImWchar code = 0;
    // Index of the rectangle reserved in the atlas, -1 until there is one.
    int rect = -1;
    int width = 0, height = 0, left = 0, top = 0;
    std::vector<std::uint8_t> coverage;
};

class SymbolRenderer {
public:
    // FreeType reads from these bytes without copying them, so they must outlive the renderer. A
    // failure leaves face_ null; check ok() before calling render().
    explicit SymbolRenderer(const Bytes& font) {
        if (FT_Init_FreeType(&library_) != 0) return;
        if (FT_New_Memory_Face(library_, font.data(), FT_Long(font.size()), 0, &face_) != 0) face_ = nullptr;
    }
    ~SymbolRenderer() {
        // The face belongs to the library and has to go first.
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    bool ok() const { return face_ != nullptr; }

    // At the atlas builder's size convention: `pixels` is the height from the highest to the lowest point.
    std::optional<Rendered> render(char32_t c, float pixels, float& advance) {
        // REAL_DIM scales the face's ascender-to-descender height to the requested one. The height
        // is in 1/64 pixel, so 16 pixels become 1024; a fraction of a pixel is dropped by the
        // cast.
        FT_Size_RequestRec req{};
        req.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        req.height = FT_Long(pixels) * 64;
        if (FT_Request_Size(face_, &req) != 0) return std::nullopt;
        if (FT_Load_Char(face_, FT_ULong(c), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return std::nullopt;
        const FT_GlyphSlot g = face_->glyph;
        const FT_Bitmap& b = g->bitmap;
        // The copy below takes one byte per pixel, which fits only the 8-bit grey format.
        if (b.pixel_mode != FT_PIXEL_MODE_GRAY) return std::nullopt;
        Rendered r;
        r.width = int(b.width);
        r.height = int(b.rows);
        r.left = g->bitmap_left;
        r.top = g->bitmap_top;
        r.coverage.resize(std::size_t(r.width) * std::size_t(r.height));
        // Copied row by row because FreeType's rows lie `pitch` bytes apart, which may be more
        // than the width, while coverage is packed without gaps.
        for (int y = 0; y < r.height; ++y)
            std::memcpy(&r.coverage[std::size_t(y) * std::size_t(r.width)], b.buffer + std::ptrdiff_t(y) * b.pitch,
                        std::size_t(r.width));
        // The advance is in 1/64 pixel too: 640 means 10 pixels.
        advance = float(g->advance.x) / 64.0f;
        return r;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace

// Only sizes 10 and 18 have a font of their own; another size, or one whose font is null, falls
// back to body.
ImFont* UiFonts::proportional(int size) const {
    if (size == 10 && small) return small;
    if (size == 18 && large) return large;
    return body;
}

ImFont* UiFonts::mono(int size) const {
    if (size == 9 && mono9) return mono9;
    if (size == 11 && mono11) return mono11;
    return mono10;
}

std::optional<std::filesystem::path> find_symbol_font() {
    if (!FcInit()) return std::nullopt;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Symbola"));
    if (!pattern) return std::nullopt;
    // fontconfig requires both substitutions before FcFontMatch().
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::optional<std::filesystem::path> out;
    FcChar8* family = nullptr;
    FcChar8* file = nullptr;
    // fontconfig always answers with some face; only Symbola itself counts.
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch &&
        std::strcmp(reinterpret_cast<const char*>(family), "Symbola") == 0 &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        out = std::filesystem::path(reinterpret_cast<const char*>(file));
    // The family and file strings belong to the match, so the path had to be copied out before
    // this.
    if (match) FcPatternDestroy(match);
    return out;
}

UiFonts build_ui_fonts(ImFontAtlas& atlas) { return build_ui_fonts(atlas, find_symbol_font()); }

UiFonts build_ui_fonts(ImFontAtlas& atlas, const std::optional<std::filesystem::path>& symbol_font) {
    auto log = qz::log::get("qz_ui");
    const Bytes* symbols = symbol_font ? symbol_font_bytes(*symbol_font) : nullptr;
    if (!symbols)
        log->warn("Symbola wurde nicht gefunden{}: Symbole werden als fehlend gezeichnet",
                  symbol_font ? " (" + symbol_font->string() + ")" : std::string());

    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    // The same light hinting as SymbolRenderer uses, so that both kinds of glyph look alike.
    atlas.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    atlas.TexDesiredWidth = 2048;

    FaceBytes light = ubuntu_light();
    FaceBytes bold{detail::ubuntu_bold, detail::ubuntu_bold_size};
    FaceBytes italic{detail::ubuntu_light_italic, detail::ubuntu_light_italic_size};
    FaceBytes mono{detail::ubuntu_mono, detail::ubuntu_mono_size};

    auto add = [&](FaceBytes face, float size, const ImWchar* ranges) {
        ImFontConfig cfg;
        // The bytes are static data or held for the whole run; the atlas must not free them.
        cfg.FontDataOwnedByAtlas = false;
        ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(face.data), int(face.size), size, &cfg,
                                                  ranges);
        if (symbols) {
            ImFontConfig merge;
            merge.FontDataOwnedByAtlas = false;
            // A merged font goes into the font added just before it, so this call has to follow
            // its base face directly, at the same size.
            merge.MergeMode = true;
            atlas.AddFontFromMemoryTTF(const_cast<std::uint8_t*>(symbols->data()), int(symbols->size()), size, &merge,
                                       symbol_ranges().data());
        }
        return font;
    };
    UiFonts fonts;
    fonts.body = add(light, 16, kTextRanges);  // first: the atlas's default font
    fonts.small = add(light, 10, kTextRanges);
    fonts.large = add(light, 18, kTextRanges);
    fonts.heading = add(bold, 18, kTextRanges);
    fonts.bold = add(bold, 16, kTextRanges);
    fonts.italic = add(italic, 16, kTextRanges);
    fonts.mono9 = add(mono, 9, kMonoRanges);
    fonts.mono10 = add(mono, 10, kMonoRanges);
    fonts.mono11 = add(mono, 11, kMonoRanges);
    fonts.stage_text = add(light, 36, kTextRanges);
    {
        render::FontSet set = render::FontSet::with_builtin_font();
        const render::FaceMetrics m = set.metrics(set.builtin(false, false).font);
        // Font sizes here span ascent to descent, not the em. The ratio converts between the two:
        // with ascent 900, descent -200 and 1000 units per em it is 1.1, so text of 20 pixels per
        // em needs a font size of 22. Unusable metrics leave the field's default.
        if (m.units_per_em > 0 && m.ascent > m.descent)
            fonts.stage_text_per_em = float(m.ascent - m.descent) / float(m.units_per_em);
    }

    std::vector<Rendered> glyphs;
    if (symbols) {
        SymbolRenderer renderer(*symbols);
        if (renderer.ok()) {
            // The sizes must repeat those passed to add() above, or the symbols would not match
            // the text around them.
            const std::pair<ImFont*, float> sized[] = {{fonts.body, 16},  {fonts.small, 10},  {fonts.large, 18},
                                                       {fonts.heading, 18}, {fonts.bold, 16},  {fonts.italic, 16},
                                                       {fonts.mono9, 9},    {fonts.mono10, 10}, {fonts.mono11, 11},
                                                       {fonts.stage_text, 36}};
            for (auto [font, size] : sized) {
                for (std::size_t i = 0; i < kAstralSymbols.size(); ++i) {
                    float advance = 0;
                    auto r = renderer.render(kAstralSymbols[i], size, advance);
                    if (!r) continue;
                    r->font = font;
                    // The code comes from the position in kAstralSymbols, not from the number of
                    // glyphs rendered, so a symbol that fails leaves a gap and the later ones keep
                    // their codes.
                    r->code = ImWchar(kAstralSymbolBase + i);
                    // A blank glyph still reserves one pixel, as a rectangle must not be empty.
                    // The vertical offset stays 0 for now, because the font's Ascent is known only
                    // after the build.
                    r->rect = atlas.AddCustomRectFontGlyph(font, r->code, std::max(1, r->width), std::max(1, r->height),
                                                           std::round(advance), ImVec2(float(r->left), 0));
                    glyphs.push_back(std::move(*r));
                }
            }
            // Set once the renderer has opened the font, even if single symbols could not be
            // rendered.
            fonts.symbols = true;
        }
    }
    atlas.Build();

    // The custom glyphs' pixels and their height on the line: the baseline lies `Ascent` below its top.
    for (const Rendered& r : glyphs) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(r.rect);
        // A rectangle that found no room has no valid position to write to.
        if (!rect->IsPacked()) continue;
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
                std::uint8_t a = r.coverage[std::size_t(y) * std::size_t(r.width) + std::size_t(x)];
                // Row-major position in the whole texture: with a width of 2048 and the rectangle
                // at (100, 50), pixel x 3, y 2 lands at 52 * 2048 + 103 = 106599.
                std::size_t at = std::size_t(rect->Y + y) * std::size_t(atlas.TexWidth) + std::size_t(rect->X + x);
                if (atlas.TexPixelsAlpha8) atlas.TexPixelsAlpha8[at] = a;
                // White with the coverage as alpha, so the text colour can tint it at drawing
                // time.
                if (atlas.TexPixelsRGBA32) atlas.TexPixelsRGBA32[at] = IM_COL32(255, 255, 255, a);
            }
        // The lookup without fallback returns null for a missing code; the ordinary one would
        // return the shared fallback glyph, and that would then be moved.
        if (ImFontGlyph* g = const_cast<ImFontGlyph*>(r.font->FindGlyphNoFallback(r.code))) {
            // r.top counts upwards from the baseline to the bitmap's first row, while Y grows
            // downwards. With an ascent of 15, a top of 12 and a height of 14, the glyph runs from
            // 3 to 17, two pixels below the baseline.
            float top = std::round(r.font->Ascent) - float(r.top);
            g->Y0 = top;
            g->Y1 = top + float(r.height);
        }
    }
    return fonts;
}

}  // namespace qz::ui
