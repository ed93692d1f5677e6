/*
 * Checks the order in which affine transforms compose and when they invert, and that a render item
 * reports the variant it was built from.
 */
#include "qz/core/render_item.h"

#include <gtest/gtest.h>

namespace {

TEST(Affine, ComposesRightToLeftAndInverts) {
    qz::Affine t = qz::Affine::translate(10, 5);
    qz::Affine s = qz::Affine::scale(2, 3);
    // The right factor runs first: (1, 1) scales to (2, 3), then moves to (12, 8).
    qz::Point p = (t * s).apply({1, 1});
    EXPECT_DOUBLE_EQ(p.x, 12);
    EXPECT_DOUBLE_EQ(p.y, 8);
    auto inv = (t * s).inverse();
    ASSERT_TRUE(inv);
    qz::Point back = inv->apply(p);
    EXPECT_NEAR(back.x, 1, 1e-12);
    EXPECT_NEAR(back.y, 1, 1e-12);
    EXPECT_FALSE(qz::Affine::scale(0, 1).inverse());
}

TEST(RenderItem, HoldsEachVariant) {
    std::vector<qz::RenderItem> items{qz::RenderItem::GroupBegin{}, qz::RenderItem::ClipBegin{},
                                      qz::RenderItem::ClipEnd{}, qz::RenderItem::GroupEnd{}};
    EXPECT_TRUE(items[0].is<qz::RenderItem::GroupBegin>());
    EXPECT_TRUE(items[3].is<qz::RenderItem::GroupEnd>());
}

}  // namespace
