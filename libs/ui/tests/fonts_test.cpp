// The interface fonts: every symbol baked into every face, the astral ones as pixels of their own, and a
// warning and missing symbols without Symbola.

#include <qz/log/log.h>
#include <qz/ui/fonts.h>
#include <qz/ui/testing/harness.h>
#include <qz/ui/ui_text.h>

#include <gtest/gtest.h>
#include <imgui.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>

using namespace qz::ui;
using qz::ui::testing::UiHarness;

namespace {

std::vector<ImFont*> all_fonts(const UiFonts& f) {
    return {f.body, f.small, f.large, f.heading, f.bold, f.italic, f.mono9, f.mono10, f.mono11, f.stage_text};
}

// Coverage of a glyph's cell in the atlas (the alpha channel of its texture rectangle).
int ink(const ImFontGlyph& g) {
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    atlas->GetTexDataAsRGBA32(&px, &w, &h);
    int sum = 0;
    for (int y = int(g.V0 * float(h)); y < int(g.V1 * float(h)); ++y)
        for (int x = int(g.U0 * float(w)); x < int(g.U1 * float(w)); ++x) sum += px[(y * w + x) * 4 + 3];
    return sum;
}

TEST(Fonts, EverySymbolIsBakedIntoEveryFace) {
    auto symbol = find_symbol_font();
    ASSERT_TRUE(symbol) << "fonts-symbola is installed by scripts/install-deps";
    UiHarness h({}, {800, 600}, symbol);
    const UiFonts& fonts = h.ui().fonts;
    EXPECT_TRUE(fonts.symbols);
    const char32_t bmp[] = {U'▶', U'⚠', U'✏', U'✖', U'➕', U'⏸', U'⛶', U'⬜', U'↑', U'↔', U'♪', U'◆', U'�'};
    for (ImFont* font : all_fonts(fonts)) {
        ASSERT_TRUE(font);
        for (std::size_t i = 0; i < kAstralSymbols.size(); ++i) {
            const ImFontGlyph* g = font->FindGlyphNoFallback(ImWchar(kAstralSymbolBase + i));
            ASSERT_TRUE(g) << font->FontSize << " U+" << std::hex << unsigned(kAstralSymbols[i]);
            EXPECT_GT(ink(*g), 0) << font->FontSize << " U+" << std::hex << unsigned(kAstralSymbols[i]);
            EXPECT_GT(g->Y1, g->Y0);
            EXPECT_GE(g->Y0, -1.0f);  // within the line, not above it
            EXPECT_LE(g->Y1, font->FontSize + 2);
        }
        for (char32_t c : bmp) {
            const ImFontGlyph* g = font->FindGlyphNoFallback(ImWchar(c));
            ASSERT_TRUE(g) << font->FontSize << " U+" << std::hex << unsigned(c);
            EXPECT_GT(ink(*g), 0);
        }
    }
    // The text faces hold Greek and Cyrillic.
    for (ImFont* f : {fonts.body, fonts.heading, fonts.italic}) {
        EXPECT_TRUE(f->FindGlyphNoFallback(u'Ж'));
        EXPECT_TRUE(f->FindGlyphNoFallback(u'λ'));
    }
}

class Records : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> texts;

protected:
    void sink_it_(const spdlog::details::log_msg& m) override { texts.emplace_back(m.payload.begin(), m.payload.end()); }
    void flush_() override {}
};

TEST(Fonts, WithoutSymbolaTheSymbolsAreMissingAndAWarningIsLogged) {
    auto sink = std::make_shared<Records>();
    qz::log::add_sink(sink);
    UiHarness h({}, {800, 600}, std::nullopt);
    qz::log::remove_sink(sink);
    EXPECT_FALSE(h.ui().fonts.symbols);
    EXPECT_FALSE(h.ui().fonts.body->FindGlyphNoFallback(ImWchar(kAstralSymbolBase)));
    EXPECT_FALSE(h.ui().fonts.body->FindGlyphNoFallback(u'▶'));
    EXPECT_TRUE(h.ui().fonts.body->FindGlyphNoFallback(u'A'));
    ASSERT_EQ(sink->texts.size(), 1u);
    EXPECT_NE(sink->texts[0].find("Symbola"), std::string::npos);
}

TEST(UiText, SymbolsAndOtherAstralCharactersMapAndComeBack) {
    struct Case {
        std::string in;
        bool mapped;
    } cases[] = {
        {"Datei", false},
        {"Größe – „Text“ ▶", false},
        {"🎬 Film", true},                 // one of the sixteen: U+E000
        {"𝄞 Noten", true},                 // another: a point of its own
        {"\xEE\x80\x80 privat", true},     // a real U+E000 of the text moves out of the way
        {"\xF0\x9F\x8E\xAC\xF0\x9D\x84\x9E", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(needs_ui_mapping(c.in), c.mapped) << c.in;
        std::string ui = to_ui_string(c.in);
        for (unsigned char b : ui) EXPECT_LT(b, 0xF0) << c.in;  // nothing above U+FFFF reaches the toolkit
        EXPECT_EQ(from_ui(ui), c.in);
    }
    EXPECT_EQ(to_ui_string("🎬"), "\xEE\x80\x80");
    EXPECT_EQ(to_ui_string("\xEE\x80\x80"), to_ui_string("\xEE\x80\x80"));  // the same point every time
    EXPECT_NE(to_ui_string("\xEE\x80\x80"), "\xEE\x80\x80");
    // Ill-formed bytes become U+FFFD, one per byte.
    EXPECT_EQ(to_ui_string("a\xFF\xC3"), "a\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(to_ui_string("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
    for (const char* ill : {"\xC3", "\xC3(", "\xE0\x80\x80", "\xC0\xAF", "\xF5\x80\x80\x80", "\xEF\xA3\xBF"})
        EXPECT_TRUE(needs_ui_mapping(ill)) << ill;  // cut, overlong, beyond Unicode; the last is U+F8FF
    EXPECT_FALSE(needs_ui_mapping("\xEF\xA4\x80 and plain ASCII beyond eight bytes"));  // U+F900
    const char* clean = "Datei";
    EXPECT_EQ(to_ui(clean), clean);  // no copy
}

}  // namespace
