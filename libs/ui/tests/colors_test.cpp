#include "qz/ui/colors.h"

#include <gtest/gtest.h>
#include <imgui.h>

namespace qz::ui {
namespace {

TEST(Colors, PremultipliedColoursBecomeStraightForThePainter) {
    struct Case {
        std::uint8_t r, g, b, a;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {37, 93, 153, 153, IM_COL32(62, 155, 255, 153)},  // the accent at alpha 0.6
        {61, 155, 255, 255, IM_COL32(61, 155, 255, 255)},  // opaque: unchanged
        {255, 255, 255, 0, 0},                              // alpha 0: transparent, whatever the channels
        {200, 10, 1, 100, IM_COL32(255, 26, 3, 100)},      // a channel above its alpha is held to 255
        {1, 1, 1, 2, IM_COL32(128, 128, 128, 2)},          // halves round up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.r) << " " << int(c.g) << " " << int(c.b) << " " << int(c.a));
        EXPECT_EQ(from_premultiplied(c.r, c.g, c.b, c.a), c.expected);
    }
}

}  // namespace
}  // namespace qz::ui
