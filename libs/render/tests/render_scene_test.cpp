// Scene equality: what the stage compares to skip rendering an unchanged frame.

#include "qz/render/render_scene.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qz;
using namespace qz::render;

namespace {

// Changing c alters just the brush and changing x1 just the path, so an unequal pair differs in
// one known part of its single op.
RenderScene with_fill(Color c, double x1 = 10) {
    RenderScene s;
    s.fill(FillRule::NonZero, Affine::identity(), SolidBrush{c}, std::nullopt, rect_path(0, 0, x1, 10));
    return s;
}

std::shared_ptr<const RenderScene> shared(RenderScene s) { return std::make_shared<const RenderScene>(std::move(s)); }

TEST(RenderSceneEquality, ComparesOpsByValue) {
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    EXPECT_EQ(RenderScene{}, RenderScene{});
    EXPECT_EQ(with_fill(red), with_fill(red));
    EXPECT_NE(with_fill(red), with_fill(blue));
    EXPECT_NE(with_fill(red), with_fill(red, 11));
    EXPECT_NE(with_fill(red), RenderScene{});

    // Both scenes are compared while their layer is still open, so equality needs no balanced
    // layers. The pop then counts as one more op and tells the two apart.
    RenderScene open = with_fill(red), closed = with_fill(red);
    open.push_layer(Mix::Normal, Compose::SrcOver, 1, Affine::identity(), rect_path(0, 0, 1, 1));
    closed.push_layer(Mix::Normal, Compose::SrcOver, 1, Affine::identity(), rect_path(0, 0, 1, 1));
    EXPECT_EQ(open, closed);
    closed.pop_layer();
    EXPECT_NE(open, closed);

    // A reset scene equals an empty one whatever it held.
    open.reset();
    EXPECT_EQ(open, RenderScene{});
}

TEST(RenderSceneEquality, LooksThroughAppendedScenesAndGlyphLists) {
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    RenderScene a, b, c;
    a.append(shared(with_fill(red)));
    b.append(shared(with_fill(red)));  // another pointer, the same content
    c.append(shared(with_fill(blue)));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    // Two levels deep, and a differing transform of the append.
    RenderScene outer_a, outer_b, outer_c;
    // a and b hold different pointers inside, and each is now wrapped in a new pointer, so
    // equality has to follow both levels down to the fills.
    outer_a.append(shared(std::move(a)));
    outer_b.append(shared(std::move(b)));
    outer_c.append(shared(with_fill(red)), Affine::translate(1, 0));
    EXPECT_EQ(outer_a, outer_b);
    EXPECT_NE(outer_a, outer_c);

    // The two glyph lists are built separately and the other fields keep their defaults, so just
    // the list contents can decide.
    DrawGlyphsOp g1, g2;
    g1.glyphs = glyph_list({{1, 0, 0}, {2, 5, 0}});
    g2.glyphs = glyph_list({{1, 0, 0}, {2, 5, 0}});
    RenderScene t1, t2;
    t1.draw_glyphs(g1);
    t2.draw_glyphs(g2);
    EXPECT_EQ(t1, t2);
    // One number in the second entry goes from 2 to 3, which is enough to make the frames differ.
    g2.glyphs = glyph_list({{1, 0, 0}, {3, 5, 0}});
    RenderScene t3;
    t3.draw_glyphs(g2);
    EXPECT_NE(t1, t3);
}

}  // namespace
