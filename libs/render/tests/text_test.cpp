#include "qz/render/text.h"

#include <gtest/gtest.h>

using namespace qz;
using namespace qz::render;

namespace {

TextBox box(std::string text, double size = 20) {
    TextBox b;
    b.text = std::move(text);
    b.size = size;
    b.color = {0, 0, 0, 255};
    return b;
}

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
    EXPECT_GE(l.height, 20 * 1.1f - 1e-4);
}

TEST(TextLayout, TrailingLineFeedAddsEmptyLine) {
    FontSet fonts = FontSet::with_builtin_font();
    float one = draw_text(fonts, box("ab")).height;
    TextLayout two = draw_text(fonts, box("ab\n"));
    EXPECT_FLOAT_EQ(two.height, 2 * one);
    EXPECT_EQ(glyph_count(two), 2u);
}
