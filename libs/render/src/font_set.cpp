// Face resolution: the built-in font, the system font database (read through fontconfig once per process)
// and the font files it names.
//
// The database is read as a plain list of faces and matched here, by family name and then by the usual
// style and weight preferences; a family name from a document therefore never reaches fontconfig at all,
// neither as pattern syntax nor as a best-match request (which would hand back some other family).

#include "qz/render/text.h"

#include "font_p.h"

#include "qz/core/text.h"

#include <fontconfig/fontconfig.h>
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>

namespace qz::render {

namespace detail {

namespace {
// A function-local static is built on first use, so the lock is ready even for a call made while
// other globals are still being constructed. It covers creating the library and opening or closing
// faces, not later reads of an open face; those stay with the thread that owns the `FontSet`.
std::mutex& ft_mutex() {
    static std::mutex m;
    return m;
}
FT_Library ft_library() {
    // Lives for the process: Cairo may keep faces of it in its caches until exit.
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        // A failed start is kept for the process: every later `open_ft_face` then returns null,
        // and `builtin_font` aborts.
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}
}  // namespace

FT_Face open_ft_face(const SharedBytes& bytes, std::uint32_t index) {
    // FreeType reads the bits of a face index above the low 16 as a named instance of a variable
    // font, so 0x10000 and up is refused here. The limit also keeps the keys in `FontSet::parsed`
    // distinct.
    if (!bytes || bytes->empty() || index > 0xffff) return nullptr;
    std::lock_guard lock(ft_mutex());
    FT_Library lib = ft_library();
    if (!lib) return nullptr;
    FT_Face face = nullptr;
    // FreeType reads the buffer in place and makes no copy, which is why the bytes must outlive
    // the face.
    if (FT_New_Memory_Face(lib, bytes->data(), static_cast<FT_Long>(bytes->size()), FT_Long(index), &face) != 0)
        return nullptr;
    return face;
}

void close_ft_face(FT_Face face) {
    // Null is accepted so that a `Parsed` whose font did not open can be destroyed like any other.
    if (!face) return;
    std::lock_guard lock(ft_mutex());
    FT_Done_Face(face);
}

}  // namespace detail

namespace {

std::uint64_t next_font_id() {
    // The first id is 1, so the default 0 of `FontData` never equals the id of a loaded font.
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

// ---------------------------------------------------------------------------------------------------------
// The system font database

struct SystemFace {
    // One face may carry several names. `query` matches any of them, `system_font_families` lists
    // the first; `system_faces` drops faces without a name, so the list is never empty.
    std::vector<std::string> families;
    std::string path;
    std::uint32_t index = 0;
    int weight = 400;  // 100..900
    enum class Style { Normal, Italic, Oblique } style = Style::Normal;
    int width = 100;  // fontconfig's scale, 100 normal
};

const std::vector<SystemFace>& system_faces() {
    // Built once, on the first call; fonts installed later are not seen until the process
    // restarts. If fontconfig does not start, the list stays empty and every family name resolves
    // to the built-in face.
    static const std::vector<SystemFace> faces = [] {
        std::vector<SystemFace> out;
        if (!FcInit()) return out;
        FcPattern* all = FcPatternCreate();
        // The listed patterns carry only the properties named here, so one that is read in the
        // loop below must also be added to this call.
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
        FcFontSet* set = FcFontList(nullptr, all, os);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcPattern* p = set->fonts[i];
                SystemFace f;
                FcChar8* s = nullptr;
                // The strings belong to the pattern and die with the font set, hence the copies.
                for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &s) == FcResultMatch; ++k)
                    f.families.emplace_back(reinterpret_cast<const char*>(s));
                if (FcPatternGetString(p, FC_FILE, 0, &s) != FcResultMatch || f.families.empty()) continue;
                f.path = reinterpret_cast<const char*>(s);
                int v = 0;
                if (FcPatternGetInteger(p, FC_INDEX, 0, &v) == FcResultMatch && v >= 0) f.index = std::uint32_t(v);
                // Fontconfig has its own weight scale (80 regular, 200 bold), converted here to
                // 400 and 700. When no integer can be read, the field keeps its default, as do
                // index, slant and width.
                if (FcPatternGetInteger(p, FC_WEIGHT, 0, &v) == FcResultMatch)
                    f.weight = std::clamp(FcWeightToOpenType(v), 1, 1000);
                if (FcPatternGetInteger(p, FC_SLANT, 0, &v) == FcResultMatch)
                    f.style = v == FC_SLANT_ITALIC    ? SystemFace::Style::Italic
                              : v == FC_SLANT_OBLIQUE ? SystemFace::Style::Oblique
                                                      : SystemFace::Style::Normal;
                if (FcPatternGetInteger(p, FC_WIDTH, 0, &v) == FcResultMatch) f.width = v;
                out.push_back(std::move(f));
            }
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(os);
        FcPatternDestroy(all);
        // A stable order, so that equal candidates resolve the same way on every run.
        std::sort(out.begin(), out.end(), [](const SystemFace& a, const SystemFace& b) {
            return std::tie(a.path, a.index) < std::tie(b.path, b.index);
        });
        return out;
    }();
    return faces;
}

// Among faces of one family: the closest width to normal, then the style, then the weight, as style sheets
// choose them.
const SystemFace* query(std::string_view family, int weight, bool italic) {
    std::string want = ascii_lower(family);
    // The pointers lead into the process-wide list, which never changes once built, so the result
    // stays valid after return.
    std::vector<const SystemFace*> c;
    for (const SystemFace& f : system_faces())
        for (const std::string& name : f.families)
            if (ascii_lower(name) == want) {
                c.push_back(&f);
                break;
            }
    if (c.empty()) return nullptr;
    auto width_rank = detail::width_preference;
    int best_width = width_rank(c[0]->width);
    // Each filter first finds the best rank and then erases the rest, so at least one candidate
    // remains. Widths 75, 100 and 125 rank 25, 0 and 1025, which leaves only the 100.
    for (auto* f : c) best_width = std::min(best_width, width_rank(f->width));
    std::erase_if(c, [&](auto* f) { return width_rank(f->width) != best_width; });
    using S = SystemFace::Style;
    auto style_rank = [italic](S s) {
        if (italic) return s == S::Italic ? 0 : s == S::Oblique ? 1 : 2;
        return s == S::Normal ? 0 : s == S::Oblique ? 1 : 2;
    };
    // Starts above the worst rank, 2. A family with no italic still yields its upright face, which
    // `resolve_face` then marks for slanting.
    int best_style = 3;
    for (auto* f : c) best_style = std::min(best_style, style_rank(f->style));
    std::erase_if(c, [&](auto* f) { return style_rank(f->style) != best_style; });
    // Weight: for 400, 400 then 500, then lighter (descending), then heavier; above 500, heavier (ascending)
    // then lighter (descending); below 400, lighter then heavier.
    auto weight_rank = [weight](int w) {
        // The steps of 1000 keep the groups apart, as weights lie in 1..1000. For 400, faces of
        // 300, 500 and 700 rank 1100, 100 and 2300, so 500 wins; for 700, faces of 400, 600 and
        // 900 rank 1300, 1100 and 200, so 900 wins.
        if (w == weight) return 0;
        if (weight >= 400 && weight <= 500) {
            if (w > weight && w <= 500) return w - weight;
            if (w < weight) return 1000 + (weight - w);
            return 2000 + (w - weight);
        }
        if (weight > 500) return w > weight ? w - weight : 1000 + (weight - w);
        return w < weight ? weight - w : 1000 + (w - weight);
    };
    // The first of equal candidates wins, and the filters keep the list's order, so ties go to the
    // lowest path and index.
    return *std::min_element(c.begin(), c.end(), [&](auto* a, auto* b) {
        return weight_rank(a->weight) < weight_rank(b->weight);
    });
}

// Font files read once per path for the process, so that every font set shares them and their identity.
std::optional<FontData> read_font_file(const std::string& path) {
    static std::mutex mutex;
    static std::map<std::string, std::optional<FontData>> files;
    // Held during the read as well, so two threads asking for one path get the same bytes and the
    // same id.
    std::lock_guard lock(mutex);
    if (auto it = files.find(path); it != files.end()) return it->second;
    std::optional<FontData> result;
    std::ifstream in(path, std::ios::binary);
    if (in) {
        in.seekg(0, std::ios::end);
        std::streamoff size = in.tellg();
        // Font collections run to a few tens of megabytes; anything beyond this is no font.
        if (size > 0 && size < (std::streamoff(256) << 20)) {
            Bytes bytes(static_cast<std::size_t>(size));
            in.seekg(0);
            if (in.read(reinterpret_cast<char*>(bytes.data()), size))
                result = FontData{make_bytes(std::move(bytes)), 0, next_font_id()};
        }
    }
    // Failures are stored too; an unreadable file is not tried again.
    files[path] = result;
    return result;
}

}  // namespace

int detail::width_preference(int width) {
    // As style sheets choose for a normal width: every narrower width (closest first) before any wider one.
    return width <= 100 ? 100 - width : 1000 + (width - 100);
}

std::optional<FontData> detail::load_font_file(const std::string& path, std::uint32_t index) {
    std::optional<FontData> font = read_font_file(path);
    if (!font) return std::nullopt;
    // Changes only this copy, not the stored entry. Faces of one collection therefore share an id
    // and differ by index.
    font->index = index;
    // Opened only to prove that the bytes parse at this index; `FontSet::parsed` opens its own
    // face later.
    FT_Face face = open_ft_face(font->bytes, index);
    if (!face) return std::nullopt;
    close_ft_face(face);
    return font;
}

namespace {

const FontData& builtin_font() {
    // One id for the whole process, so every `FontSet` names the built-in font alike.
    static const FontData font = [] {
        FontData f{make_bytes(Bytes(detail::builtin_font, detail::builtin_font + detail::builtin_font_size)), 0,
                   next_font_id()};
        FT_Face face = detail::open_ft_face(f.bytes, 0);
        if (!face) {
            std::fputs("embedded font\n", stderr);
            std::abort();
        }
        detail::close_ft_face(face);
        return f;
    }();
    return font;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// FontSet

struct FontSet::Parsed {
    SharedBytes keep;
    FT_Face face = nullptr;
    FaceMetrics metrics;
    bool has_hmtx = true;
    std::unordered_map<std::uint32_t, std::optional<int>> advances;
    // The body runs before the members are destroyed, so the face is closed while `keep` still
    // holds its bytes.
    ~Parsed() { detail::close_ft_face(face); }
};

// These are defaulted here rather than in the header because destroying the map of
// `unique_ptr<Parsed>` needs the complete `Parsed`.
FontSet::FontSet() = default;
FontSet::FontSet(FontSet&&) noexcept = default;
FontSet& FontSet::operator=(FontSet&&) noexcept = default;
FontSet::~FontSet() = default;

FontSet FontSet::with_builtin_font() {
    FontSet set;
    set.builtin_ = builtin_font();
    return set;
}

// The built-in font is a single face, so any requested bold or italic is synthetic.
Face FontSet::builtin(bool bold, bool italic) const { return {builtin_, bold, italic}; }

Face FontSet::resolve_face(std::string_view name, bool bold, bool italic) {
    auto key = std::make_tuple(std::string(name), bold, italic);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    Face face = builtin(bold, italic);
    if (!name.empty()) {
        const SystemFace* found = query(name, bold ? 700 : 400, italic);
        if (!found) found = query(name, 400, false);
        if (found) {
            if (std::optional<FontData> font = detail::load_font_file(found->path, found->index); font && parsed(*font)) {
                face.font = *font;
                // With only 400 and 500 installed, a bold request picks 500 and is emboldened; a
                // 600 face is drawn as it is. Likewise an oblique face counts as slanted already.
                face.synthetic_bold = bold && found->weight < 600;
                face.synthetic_italic = italic && found->style == SystemFace::Style::Normal;
            }
        }
    }
    // Fallbacks to the built-in face are remembered as well, so an unknown name searches the
    // system list once per style.
    faces_.emplace(std::move(key), face);
    return face;
}

FontSet::Parsed* FontSet::parsed(const FontData& font) {
    // An index that opens is at most 65535, so each pair gets its own key: id 2 with index 3 gives
    // 131077.
    std::uint64_t key = font.id * 65537 + font.index;
    if (auto it = parsed_.find(key); it != parsed_.end()) return it->second.get();
    auto p = std::make_unique<Parsed>();
    p->keep = font.bytes;
    p->face = detail::open_ft_face(font.bytes, font.index);
    if (!p->face) {
        // The null entry keeps a font that does not open from being tried on every call.
        parsed_.emplace(key, nullptr);
        return nullptr;
    }
    FT_Face f = p->face;
    p->metrics.units_per_em = f->units_per_EM > 0 ? f->units_per_EM : 1000;
    p->metrics.ascent = f->ascender;
    p->metrics.descent = f->descender;
    // FreeType's height is the distance between baselines. Ascender 800, descender -200 and height
    // 1090 leave a gap of 90; a height of 950 would give -50 and becomes 0.
    p->metrics.line_gap = std::max(0, f->height - (f->ascender - f->descender));
    p->has_hmtx = FT_Get_Sfnt_Table(f, FT_SFNT_HHEA) != nullptr || !FT_IS_SFNT(f);
    // The map owns the object through a pointer, so the returned address survives later insertions
    // and rehashing.
    return parsed_.emplace(key, std::move(p)).first->second.get();
}

std::uint32_t FontSet::glyph_for(const FontData& font, char32_t c) {
    Parsed* p = parsed(font);
    // Glyph 0 is the font's missing-glyph shape, which FreeType also returns for a character the
    // map lacks.
    if (!p || !p->face->charmap) return 0;
    return FT_Get_Char_Index(p->face, c);
}

std::optional<int> FontSet::advance(const FontData& font, std::uint32_t glyph) {
    Parsed* p = parsed(font);
    if (!p || !p->has_hmtx) return std::nullopt;
    if (auto it = p->advances.find(glyph); it != p->advances.end()) return it->second;
    std::optional<int> result;
    FT_Fixed adv = 0;
    // Without scaling the advance comes back in plain font units, so no size has to be set on the
    // face. Ids past the last glyph give none.
    if (glyph < static_cast<std::uint32_t>(p->face->num_glyphs) &&
        FT_Get_Advance(p->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING, &adv) == 0)
        result = static_cast<int>(adv);
    p->advances.emplace(glyph, result);
    return result;
}

FaceMetrics FontSet::metrics(const FontData& font) {
    Parsed* p = parsed(font);
    return p ? p->metrics : FaceMetrics{};
}

std::vector<std::string> system_font_families() {
    std::vector<std::string> names;
    // Safe to take the front, as faces without a name were never added. Sorting must come before
    // `unique`, which removes only neighbouring duplicates.
    for (const SystemFace& f : system_faces()) names.push_back(f.families.front());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace qz::render
