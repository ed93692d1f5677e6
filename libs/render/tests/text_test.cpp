/*
 * Tests the way from a text box to placed glyphs: line breaking, alignment, styled spans, the
 * choice of a font face and the caches that keep finished layouts. Expected positions are mostly
 * derived from widths that the layout itself reports for shorter texts, so few font metrics are
 * written down. Cache tests compare pointers, because an equal layout at another address would
 * mean the work was done twice. Several font tests need the DejaVu families installed on the
 * system.
 */
#include "qz/render/text.h"
#include "qz/render/scene_renderer.h"

#include "font_p.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>

using namespace qz;
using namespace qz::render;

namespace {

// All other fields keep their defaults, so a test changes just what it is about. The size of 20
// reappears as a factor in some expected values.
TextBox box(std::string text, double size = 20) {
    TextBox b;
    b.text = std::move(text);
    b.size = size;
    b.color = {0, 0, 0, 255};
    return b;
}

// A style change starts a new run, so glyphs have to be summed over all of them.
std::size_t glyph_count(const TextLayout& l) {
    std::size_t n = 0;
    for (auto& r : l.runs) n += r.glyphs.size();
    return n;
}

}  // namespace

TEST(TextLayout, EmptyTextIsOneEmptyLine) {
    FontSet fonts = FontSet::with_builtin_font();
    TextLayout l = draw_text(fonts, box(""));
    EXPECT_EQ(l.width, 0);
    EXPECT_TRUE(l.runs.empty());
    // An empty line is still at least 1.1 times the font size high. The small allowance is for
    // float rounding.
    EXPECT_GE(l.height, 20 * 1.1f - 1e-4);
}

TEST(TextLayout, TrailingLineFeedAddsEmptyLine) {
    FontSet fonts = FontSet::with_builtin_font();
    float one = draw_text(fonts, box("ab")).height;
    TextLayout two = draw_text(fonts, box("ab\n"));
    // The line behind the line feed counts in full although it is empty, and the line feed itself
    // yields no glyph.
    EXPECT_FLOAT_EQ(two.height, 2 * one);
    EXPECT_EQ(glyph_count(two), 2u);
}

namespace {

struct Placed {
    std::uint32_t glyph;
    float x, y;
};

// Flattens the runs in layout order, so tests can index by character. A space dropped at a break
// has no entry and moves the later indices down by one.
std::vector<Placed> placed(const TextLayout& l) {
    std::vector<Placed> out;
    for (auto& r : l.runs)
        for (auto& g : r.glyphs) out.push_back({g.id, g.x, g.y});
    return out;
}

class Layout : public ::testing::Test {
protected:
    FontSet fonts = FontSet::with_builtin_font();
    // Width of the text on one unwrapped line. Tests build wrap widths from it to place the limit
    // between two chosen characters.
    float advance(const std::string& s, double size = 20) { return draw_text(fonts, box(s, size)).width; }
};

}  // namespace

TEST_F(Layout, WrapsAtTheLastSpaceAndDropsIt) {
    float abc = advance("abc"), abc_space = advance("abc ");
    TextBox b = box("abc def");
    // Halfway between the two widths, so "abc" fits and the space behind it does not.
    b.width = (abc + abc_space) / 2;  // exceeded by the space
    TextLayout l = draw_text(fonts, b);
    auto g = placed(l);
    ASSERT_EQ(g.size(), 6u);
    // Entry 3 is the "d", since the space is gone. It starts the second line at x = 0.
    EXPECT_EQ(g[3].x, 0);
    EXPECT_GT(g[3].y, g[0].y);
    EXPECT_FLOAT_EQ(l.width, std::max(abc, advance("def")));

    // A wrap width that the space does not exceed but "d" does: the break goes back to the space.
    b.width = abc_space + 0.01f;
    g = placed(draw_text(fonts, b));
    ASSERT_EQ(g.size(), 6u);
    EXPECT_EQ(g[3].x, 0);
}

TEST_F(Layout, LongWordsBreakBeforeTheOverflowingCharacter) {
    TextBox b = box("abcdef");
    // The small margin keeps "abc" itself from overflowing through rounding. With no space to go
    // back to, the break falls directly before the "d".
    b.width = advance("abc") + 0.01f;
    auto g = placed(draw_text(fonts, b));
    ASSERT_EQ(g.size(), 6u);
    EXPECT_EQ(g[3].x, 0);
    EXPECT_GT(g[3].y, g[2].y);
    // A character wider than the wrap width stays alone on its line.
    b.text = "WW";
    b.width = 1;
    TextLayout l = draw_text(fonts, b);
    g = placed(l);
    // Each line has to take at least one character even when it does not fit, or the layout would
    // make no progress.
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[1].x, 0);
    EXPECT_GT(g[1].y, g[0].y);
}

TEST_F(Layout, TrailingWrappedSpaceAddsAnEmptyLine) {
    TextBox b = box("abc ");
    float one_line = draw_text(fonts, box("abc")).height;
    // The space overflows and is used up by the break, but the line it opened remains, so the
    // height doubles.
    b.width = advance("abc") + 0.01f;
    EXPECT_FLOAT_EQ(draw_text(fonts, b).height, 2 * one_line);
}

TEST_F(Layout, NoWrapForZeroOrNegativeWidth) {
    for (double w : {0.0, -5.0}) {
        // There are plenty of spaces to break at, so a height of one line shows that wrapping is
        // off.
        TextBox b = box("aaaa aaaa aaaa aaaa aaaa aaaa");
        b.width = w;
        EXPECT_FLOAT_EQ(draw_text(fonts, b).height, draw_text(fonts, box("a")).height);
    }
}

TEST_F(Layout, CarriageReturnIsAnOrdinaryCharacter) {
    TextLayout l = draw_text(fonts, box("a\rb"));
    // Three glyphs and the height of one line: the carriage return neither disappears nor breaks
    // the line.
    EXPECT_EQ(placed(l).size(), 3u);
    EXPECT_FLOAT_EQ(l.height, draw_text(fonts, box("a")).height);
}

TEST_F(Layout, AlignmentPutsTheOriginAtTheLineEnd) {
    TextBox b = box("hello");
    float w = advance("hello");
    b.align = TextAlign::Center;
    // Far wider than the text, to show that the offset depends on the line's own width and not on
    // the wrap width.
    b.width = 1000;
    EXPECT_FLOAT_EQ(placed(draw_text(fonts, b))[0].x, -w * 0.5f);
    b.align = TextAlign::Right;
    EXPECT_FLOAT_EQ(placed(draw_text(fonts, b))[0].x, -w);
}

TEST_F(Layout, SpansIndexCharactersAndTheLaterSpanWins) {
    TextBox b = box("äöüab");
    Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    // Positions count characters, not bytes; each umlaut takes two bytes. Characters 0 and 1 stay
    // black, 2 is red, and 3 and 4 are green. Both spans cover character 3, where the later one
    // wins, and the end of 9 is cut to the text's length.
    b.spans.push_back(TextSpan{2, 4, red, std::nullopt, std::nullopt, std::nullopt});
    b.spans.push_back(TextSpan{3, 9, green, std::nullopt, std::nullopt, std::nullopt});
    TextLayout l = draw_text(fonts, b);
    ASSERT_EQ(l.runs.size(), 3u);
    EXPECT_EQ(l.runs[0].glyphs.size(), 2u);
    EXPECT_EQ(l.runs[1].color, red);
    EXPECT_EQ(l.runs[1].glyphs.size(), 1u);
    EXPECT_EQ(l.runs[2].color, green);
    EXPECT_EQ(l.runs[2].glyphs.size(), 2u);
}

TEST_F(Layout, BiggerSpanRaisesTheLine) {
    TextBox b = box("ab\ncd");
    // Only the "a" is larger, but y grows downwards and the line shares one baseline, so the "b"
    // moves down with it.
    b.spans.push_back(TextSpan{0, 1, std::nullopt, 40.0, std::nullopt, std::nullopt});
    auto g = placed(draw_text(fonts, b));
    auto plain = placed(draw_text(fonts, box("ab\ncd")));
    EXPECT_GT(g[0].y, plain[0].y);
    EXPECT_EQ(g[0].y, g[1].y);  // one baseline per line
}

TEST_F(Layout, SyntheticBoldWidensEachAdvance) {
    TextBox b = box("abcd");
    b.bold = true;
    TextLayout l = draw_text(fonts, b);
    // Each glyph gets 0.04 of the size more: 4 × 20 × 0.04 = 3.2.
    EXPECT_NEAR(l.width, advance("abcd") + 4 * 20 * 0.04, 1e-3);
    EXPECT_TRUE(l.runs[0].synthetic_bold);
}

TEST_F(Layout, BadInputDoesNotFail) {
    // The literal is split because "b" would otherwise be read as another hex digit of the escape
    // before it. Two letters and three invalid bytes make five glyphs.
    TextLayout l = draw_text(fonts, box("a\xff\xfe" "b\xc3"));
    EXPECT_EQ(placed(l).size(), 5u);  // each invalid byte is one replacement character
    // Far beyond the range of float, yet each character still has to yield a glyph.
    l = draw_text(fonts, box("abc", 1e300));
    EXPECT_EQ(placed(l).size(), 3u);
    TextBox b = box("abc", -5);
    // Adds a span with the largest possible end and a NaN size to a box whose own size is
    // negative.
    b.spans.push_back(TextSpan{1, ~std::uint64_t(0), std::nullopt, std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt});
    EXPECT_EQ(placed(draw_text(fonts, b)).size(), 3u);
}

TEST(Fonts, FamilyResolution) {
    FontSet fonts = FontSet::with_builtin_font();
    FontData builtin = fonts.builtin(false, false).font;
    // Unknown families and names that look like fontconfig pattern syntax give the built-in face.
    for (const char* name : {"", "No Such Family", "DejaVu Sans:bold", "DejaVu Sans,Ubuntu", "sans-serif"}) {
        Face f = fonts.resolve_face(name, true, false);
        EXPECT_EQ(f.font, builtin) << name;
        EXPECT_TRUE(f.synthetic_bold) << name;
    }
    // Lower case on purpose: family names are matched without regard to case.
    Face regular = fonts.resolve_face("dejavu sans", false, false);
    EXPECT_FALSE(regular.font == builtin);
    Face bold = fonts.resolve_face("DejaVu Sans", true, false);
    // The family has real bold and oblique faces, so neither style has to be imitated.
    EXPECT_FALSE(bold.synthetic_bold);
    EXPECT_FALSE(bold.font == regular.font);
    Face oblique = fonts.resolve_face("DejaVu Sans", false, true);
    EXPECT_FALSE(oblique.synthetic_italic);
    // A family with only a regular face draws bold and italic synthetically.
    Face math = fonts.resolve_face("DejaVu Math TeX Gyre", true, true);
    EXPECT_TRUE(math.synthetic_bold);
    EXPECT_TRUE(math.synthetic_italic);
    // Cached: the same face again.
    EXPECT_EQ(fonts.resolve_face("DejaVu Sans", true, false).font, bold.font);
}

TEST(Fonts, SystemFamiliesAreSortedAndUnique) {
    auto families = system_font_families();
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    // Looking at neighbours finds every duplicate only because the list is sorted.
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
}

TEST(Fonts, MeasureTextMatchesTheLayout) {
    FontSet fonts = FontSet::with_builtin_font();
    TextBox b = box("Quorizel\nzwei");
    // No font set is passed in, so agreement shows that measuring picks the same faces as a set
    // with the built-in font.
    auto [w, h] = measure_text(b);
    TextLayout l = draw_text(fonts, b);
    EXPECT_FLOAT_EQ(w, l.width);
    EXPECT_FLOAT_EQ(h, l.height);
    EXPECT_GT(w, 0);
}

TEST(Fonts, TheRenderCachesAndMeasuringShareOneLayoutPerText) {
    // A text measured (the selection frame) and drawn (the stage's image) in one frame is laid out once,
    // whichever comes first and whichever cache of the thread draws it.
    TextBox b = box(std::string(5000, 'q') + "\nzwei");
    measure_text(b);
    // Taken after measuring, so the box is already counted. Neither of the two render caches may
    // add another entry for it.
    const std::size_t boxes = thread_texts().layouts.size();
    RenderCache stage, other;
    const std::shared_ptr<const TextLayout> drawn = stage.text_layout(b);
    EXPECT_EQ(other.text_layout(b), drawn);
    EXPECT_EQ(thread_texts().layouts.size(), boxes);
    b.text += "!";
    const std::shared_ptr<const TextLayout> changed = stage.text_layout(b);
    // The old layout is still held by drawn, so a new one cannot happen to get its address.
    EXPECT_NE(changed, drawn);
    EXPECT_EQ(thread_texts().layouts.size(), boxes + 1);
    const auto [w, h] = measure_text(b);
    EXPECT_FLOAT_EQ(w, changed->width);
    EXPECT_FLOAT_EQ(h, changed->height);
    EXPECT_EQ(thread_texts().layouts.size(), boxes + 1);
}

TEST(Fonts, FontFilesThatDoNotParseAreRefused) {
    std::string dir = ::testing::TempDir();
    std::string bad = dir + "/qz_not_a_font.ttf", good = dir + "/qz_font_copy.ttf";
    // The temporary stream is destroyed at the end of the statement, which writes and closes the
    // file before it is loaded.
    std::ofstream(bad, std::ios::binary) << "this is not a font";
    FontSet fonts = FontSet::with_builtin_font();
    const Bytes& builtin = *fonts.builtin(false, false).font.bytes;
    std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(builtin.data()), std::streamsize(builtin.size()));
    EXPECT_FALSE(render::detail::load_font_file(bad, 0));
    EXPECT_FALSE(render::detail::load_font_file(dir + "/qz_missing.ttf", 0));
    EXPECT_FALSE(render::detail::load_font_file(good, 3));  // no such face in the file
    auto font = render::detail::load_font_file(good, 0);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->bytes->size(), builtin.size());
    EXPECT_EQ(render::detail::load_font_file(good, 0)->id, font->id);  // read once per path
    // A font whose bytes do not parse maps no character and falls back to half the size as advance.
    FontData broken{make_bytes(Bytes(100, 7)), 0, 424242};
    // Glyph 0 is the font's glyph for missing characters.
    EXPECT_EQ(fonts.glyph_for(broken, U'a'), 0u);
    EXPECT_FALSE(fonts.advance(broken, 0));
}

TEST(Fonts, NormalWidthPrefersNarrowerFacesBeforeWiderOnes) {
    using render::detail::width_preference;
    EXPECT_LT(width_preference(100), width_preference(87));
    EXPECT_LT(width_preference(87), width_preference(75));   // closest narrower first
    // 113 is just 13 away from normal and 50 is 50 away, so the direction counts before the
    // distance.
    EXPECT_LT(width_preference(50), width_preference(113));  // any narrower before any wider
    EXPECT_LT(width_preference(113), width_preference(125));
}

namespace {

bool same_layout(const TextLayout& a, const TextLayout& b) {
    // The run counts must match before the loop, which uses one index for both lists.
    if (a.width != b.width || a.height != b.height || a.runs.size() != b.runs.size()) return false;
    for (std::size_t i = 0; i < a.runs.size(); ++i) {
        const GlyphRun &x = a.runs[i], &y = b.runs[i];
        // Positions and sizes are compared exactly, without tolerance, since the same input has to
        // give the same numbers.
        if (x.glyphs != y.glyphs || !(x.face.font == y.face.font) || x.size != y.size || !(x.color == y.color) ||
            x.synthetic_bold != y.synthetic_bold || x.synthetic_italic != y.synthetic_italic)
            return false;
    }
    return true;
}

}  // namespace

TEST(TextLayoutCache, EveryLayoutInputMakesANewLayout) {
    TextBox base = box("Zwei Wörter\nund mehr", 20);
    // The base box has a span so that the changes to single span fields have something to act on.
    base.spans = {TextSpan{1, 3, Rgba{200, 0, 0, 255}, 30.0, std::nullopt, std::nullopt}};
    struct Change {
        const char* what;
        std::function<void(TextBox&)> apply;
    };
    // Setting the span's italic from unset to false changes nothing visible in an upright box, yet
    // it must make a new layout: the cache goes by the input and not by the result.
    const Change changes[] = {
        {"text", [](TextBox& b) { b.text += "!"; }},
        {"size", [](TextBox& b) { b.size = 21; }},
        {"size -0", [](TextBox& b) { b.size = -0.0; }},
        {"colour", [](TextBox& b) { b.color.g = 1; }},
        {"alignment", [](TextBox& b) { b.align = TextAlign::Right; }},
        {"wrap width", [](TextBox& b) { b.width = 60; }},
        {"font", [](TextBox& b) { b.font = "DejaVu Sans"; }},
        {"bold", [](TextBox& b) { b.bold = true; }},
        {"italic", [](TextBox& b) { b.italic = true; }},
        {"span start", [](TextBox& b) { b.spans[0].start = 0; }},
        {"span end", [](TextBox& b) { b.spans[0].end = 5; }},
        {"span colour", [](TextBox& b) { b.spans[0].color = Rgba{0, 0, 200, 255}; }},
        {"span colour unset", [](TextBox& b) { b.spans[0].color.reset(); }},
        {"span size", [](TextBox& b) { b.spans[0].size = 12.0; }},
        {"span bold", [](TextBox& b) { b.spans[0].bold = true; }},
        {"span italic", [](TextBox& b) { b.spans[0].italic = false; }},
        {"another span", [](TextBox& b) { b.spans.push_back(TextSpan{4, 6, std::nullopt, 8.0, true, std::nullopt}); }},
        {"no span", [](TextBox& b) { b.spans.clear(); }},
    };
    FontSet fonts = FontSet::with_builtin_font();
    TextLayoutCache cache;
    auto first = cache.layout(fonts, base);
    EXPECT_TRUE(same_layout(*first, draw_text(fonts, base)));
    EXPECT_EQ(cache.layout(fonts, base), first) << "an unchanged box is laid out once";
    TextBox input = base;
    input.input = true;  // not read by the layout
    // A flag the layout ignores must not cause a second entry for the same text.
    EXPECT_EQ(cache.layout(fonts, input), first);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        TextBox changed = base;
        c.apply(changed);
        auto layout = cache.layout(fonts, changed);
        EXPECT_NE(layout, first);
        // Compared with a layout made without the cache, so an entry wrongly taken from another
        // box would show.
        EXPECT_TRUE(same_layout(*layout, draw_text(fonts, changed)));
        EXPECT_EQ(cache.layout(fonts, changed), layout);
    }
    // The base and 18 changed boxes are all within the default bounds, so nothing has been
    // dropped.
    EXPECT_EQ(cache.layout(fonts, base), first) << "the first box is still cached";
}

TEST(TextLayoutCache, DropsTheLeastRecentlyUsedPastItsBounds) {
    FontSet fonts = FontSet::with_builtin_font();
    TextLayoutCache cache(3);
    auto a = cache.layout(fonts, box("a")), b = cache.layout(fonts, box("b"));
    cache.layout(fonts, box("c"));
    // A hit counts as use. Without that, "a" would be the oldest entry and "d" would push it out
    // instead of "b".
    EXPECT_EQ(cache.layout(fonts, box("a")), a);  // now the most recently used
    cache.layout(fonts, box("d"));                // drops b
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.layout(fonts, box("a")), a);
    // The dropped layout is still held here, so a different pointer proves that "b" was laid out
    // again.
    EXPECT_NE(cache.layout(fonts, box("b")), b);

    // An animated text: a new box every frame never holds more than the bytes allowed.
    TextLayoutCache small(1000, 64 << 10);
    for (int frame = 0; frame < 2000; ++frame) small.layout(fonts, box("Bild " + std::to_string(frame)));
    // Fewer than the 1000 entries allowed after 2000 texts, so the limit of 64 KiB was what took
    // effect. More than 10 shows that reaching it does not empty the cache.
    EXPECT_LT(small.size(), 1000u);
    EXPECT_GT(small.size(), 10u);
    // A box bigger than the whole allowance is still laid out (and kept alone).
    EXPECT_GT(small.layout(fonts, box(std::string(100'000, 'x')))->width, 0);
    // Everything else had to go, but the newest entry stays even though it exceeds the limit
    // alone.
    EXPECT_EQ(small.size(), 1u);
}
