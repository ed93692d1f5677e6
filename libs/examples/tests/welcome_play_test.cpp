// The welcome movie played headless: the player figure under the arrow keys, balls made by clicks and the
// flying ball that fades the player when they touch.

#include "example_movie.h"

#include <qz/examples/examples.h>

namespace qz::examples::test {
namespace {

std::size_t count_balls(runtime::World& w) {
    std::size_t n = 0;
    for (const auto& [id, o] : w.instances)
        if (o.symbol == 3u && o.key.layer == 0) ++n;  // script-made instances of "Ball"
    return n;
}

TEST(WelcomePlay, ArrowKeysMoveThePlayerWithinTheStage) {
    Movie m(build_welcome_example());
    m.tick();
    EXPECT_EQ(m.prop("spieler", "x"), 400);
    EXPECT_EQ(m.prop("spieler", "y"), 260);

    const struct {
        const char* key;
        double x, y, scale_x;  // after one tick, and where the edge stops it
        double edge_x, edge_y;
    } moves[] = {
        {"left", 394, 260, -1, 32, 260},
        {"up", 32, 254, -1, 32, 22},
        {"right", 38, 22, 1, 768, 22},
        {"down", 768, 28, 1, 768, 458},
    };
    for (const auto& mv : moves) {
        SCOPED_TRACE(mv.key);
        m.world().set_key(mv.key, true);
        m.tick();
        EXPECT_EQ(m.prop("spieler", "x"), mv.x);
        EXPECT_EQ(m.prop("spieler", "y"), mv.y);
        EXPECT_EQ(m.prop("spieler", "scale_x"), mv.scale_x);
        m.tick(150);
        EXPECT_EQ(m.prop("spieler", "x"), mv.edge_x);
        EXPECT_EQ(m.prop("spieler", "y"), mv.edge_y);
        m.world().set_key(mv.key, false);
    }
    EXPECT_TRUE(m.log.empty()) << m.log.front();
}

TEST(WelcomePlay, ClicksMakeBallsCountThemAndPop) {
    Movie m(build_welcome_example());
    m.tick();
    m.take_played();
    for (int n = 1; n <= 3; ++n) {
        m.pointer(100.0 * n, 150);
        m.button(true);
        m.tick();
        m.button(false);
        m.tick();
        EXPECT_EQ(count_balls(m.world()), std::size_t(n));
        EXPECT_EQ(m.text("punkte"), "Bälle: " + std::to_string(n));
        EXPECT_EQ(m.take_played(), std::vector<std::uint64_t>{27});  // "plopp.wav"
    }
    // The newest ball sits at the pointer, at half size.
    std::uint64_t newest = 0;
    for (const auto& [id, o] : m.world().instances)
        if (o.symbol == 3u && o.key.layer == 0) newest = std::max(newest, id);
    EXPECT_EQ(m.world().get_prop(newest, "x"), 300);
    EXPECT_EQ(m.world().get_prop(newest, "y"), 150);
    EXPECT_EQ(m.world().get_prop(newest, "scale_x"), 0.5);
    EXPECT_EQ(m.world().get_prop(newest, "scale_y"), 0.5);
    // Holding the button makes no further balls.
    m.button(true);
    m.tick(5);
    EXPECT_EQ(count_balls(m.world()), 4u);
    EXPECT_TRUE(m.log.empty()) << m.log.front();
}

TEST(WelcomePlay, FlyingBallFadesThePlayerItTouches) {
    Movie m(build_welcome_example());
    m.world().set_key("down", true);
    m.tick(17);  // down to the ball's height: 260 + 17 × 6 = 362
    m.world().set_key("down", false);
    bool faded = false, clear_again = false;
    for (int i = 0; i < 400; ++i) {
        m.tick();
        float alpha = float(m.prop("spieler", "alpha"));
        if (alpha == 0.4f) faded = true;
        if (faded && alpha == 1.0f) clear_again = true;
    }
    EXPECT_TRUE(faded);
    EXPECT_TRUE(clear_again);
    EXPECT_TRUE(m.log.empty()) << m.log.front();
}

}  // namespace
}  // namespace qz::examples::test
