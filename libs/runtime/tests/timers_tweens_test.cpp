// Timers in movie time, tweens of named properties and the easing curves.

#include "movie.h"

#include <cmath>

namespace qz::runtime::test {
namespace {

// One sample of a curve: its name, the progress `t` put in, and the eased value expected.
struct EaseCase {
    const char* name;
    double t, want;
};

// The samples also fix the edges. Progress is clamped to 0 to 1, so 2.0 gives 1 and -1.0 gives 0.
// Names are case-sensitive, and an unknown one such as "Bounce" falls back to linear. "in" is
// cubic (0.5 gives 0.125), and "in_out" at 0.75 gives 1 - 4 * 0.25^3 = 0.9375.
TEST(Easing, CurvesByName) {
    const EaseCase cases[] = {
        {"in", 0.5, 0.125},       {"ease_in", 2.0, 1.0},   {"out", 0.5, 0.875},     {"ease_out", -1.0, 0.0},
        {"ease", 0.25, 0.0625},   {"in_out", 0.75, 0.9375}, {"sine", 0.5, 0.5},     {"back", 1.0, 1.0},
        {"back_in", 1.0, 1.0},    {"elastic", 1.0, 1.0},   {"elastic_out", 0.0, 0.0}, {"bounce", 1.0, 1.0},
        {"bounce_in", 0.0, 0.0},  {"linear", 0.3, 0.3},    {"Bounce", 0.3, 0.3},    {"bounce", 0.2, 7.5625 * 0.04},
    };
    for (const auto& c : cases) EXPECT_NEAR(ease_curve(c.name, c.t), c.want, 1e-12) << c.name << " " << c.t;
    // Exact, without the tolerance used above, so that a finished tween can land precisely on its
    // target.
    EXPECT_EQ(ease_curve("bounce", 1.0), 1.0);
    EXPECT_EQ(ease_curve("back", 1.0), 1.0);
}

// Runs the script and returns the numbers of the ticks that logged something, counted from 1. A
// tick appears once even if a timer fired several times in it, and a logged error counts like a
// trace.
std::vector<std::uint64_t> firing_ticks(double fps, std::string script, int ticks) {
    DocBuilder b;
    b.doc.fps = fps;
    b.main(std::move(script));
    Runtime rt = create_runtime(b.doc);
    std::vector<std::uint64_t> fired;
    for (int i = 0; i < ticks; ++i) {
        tick(rt);
        // take_log also empties the log, so each tick is judged by its own output.
        if (!take_log(*rt.world).empty()) fired.push_back(rt.tick_count);
    }
    return fired;
}

// Due times are counted from the schedule, not from the tick that served the last one. At 10 fps,
// 0.25 s is 2.5 ticks: due at 2.5, 5, 7.5, 10 and 12.5, fired at 3, 5, 8, 10 and 13. Intervals
// shorter than a tick, or zero, fire in each tick, and a negative delay fires in the first.
TEST(Timers, RepeatingTimersKeepTheirSchedule) {
    auto half = firing_ticks(24, "every(0.5, || trace(\"x\"));", 600);
    ASSERT_EQ(half.size(), 50u);
    for (std::size_t i = 0; i < half.size(); ++i) EXPECT_EQ(half[i], 12 * (i + 1));
    EXPECT_EQ(firing_ticks(10, "every(0.25, || trace(\"x\"));", 13), (std::vector<std::uint64_t>{3, 5, 8, 10, 13}));
    EXPECT_EQ(firing_ticks(24, "every(0.01, || trace(\"x\"));", 4), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(firing_ticks(24, "every(0, || trace(\"x\"));", 3), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(firing_ticks(24, "after(-1, || trace(\"x\"));", 3), (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(firing_ticks(24, "let t = after(0.1, || trace(\"x\")); cancel(t);", 5), std::vector<std::uint64_t>{});
}

// Timers and tweens draw ids from one counter, hence 1 and 2. The one-second timer fails at ticks
// 24 and 48, and two log entries show that an error does not cancel it.
TEST(Timers, IdsAreSharedWithTweensAndFailingTimersKeepFiring) {
    DocBuilder b;
    b.main("let a = every(1, || { undefined_fn(); }); let b = tween(me(), \"x\", 5, 1.0); trace(`${a} ${b}`);");
    Runtime rt = create_runtime(b.doc);
    EXPECT_EQ(take_log(*rt.world), std::vector<std::string>{"1 2"});
    for (int i = 0; i < 48; ++i) tick(rt);
    auto log = take_log(*rt.world);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("Fehler im Handler: "));
}

// The script sits in the clip's own timeline, which makes the clip the owner of the timer. With
// the clip gone, 24 ticks pass the due time at tick 12 without a trace, and the entry is dropped.
TEST(Timers, ATimerWhoseOwnerIsRemovedNeverFires) {
    DocBuilder b;
    Symbol& s = b.symbol("Kiste");
    b.layer(s.timeline, "Ebene 1", {{0, 1}}).keyframes[0].script = "after(0.5, || trace(\"nie\"));";
    b.main("", {b.instance(s.id, "o")});
    Runtime rt = create_runtime(b.doc);
    ASSERT_EQ(rt.timers.size(), 1u);
    rt.world->remove(find(*rt.world, "o"));
    for (int i = 0; i < 24; ++i) tick(rt);
    EXPECT_TRUE(rt.world->log_lines.empty());
    EXPECT_TRUE(rt.timers.empty());
}

// A movie with one clip "o" at x = 100, playing at 10 fps so that each tick lasts 0.1 s. The given
// script runs on the root and finds the clip in the variable `o`.
struct TweenMovie {
    DocBuilder b;
    Runtime rt;
    std::uint64_t o = 0;
    explicit TweenMovie(std::string script) {
        Symbol& s = b.symbol("Kiste");
        b.layer(s.timeline, "Ebene 1", {{0, 1}});
        b.doc.fps = 10;
        b.main("let o = get(\"o\");\n" + script, {b.instance(s.id, "o", 100, 0)});
        rt = create_runtime(b.doc);
        o = find(*rt.world, "o");
    }
};

// After five ticks x is halfway from 100 to 200. The handler then starts a new tween of x, which
// begins at 150 and discards the first along with its callback; the alpha tween is a different
// property and stands beside it.
TEST(Tweens, ASecondTweenOfThePropertyReplacesTheFirst) {
    TweenMovie m("tween(o, \"x\", 200, 1.0, \"linear\", || trace(\"erster\"));"
                 "on_enter_frame(|| if current_frame() == 1 && time() > 0.45 && time() < 0.55 {"
                 "  tween(o, \"x\", 0, 0.5, \"linear\", || trace(\"zweiter\")); tween(o, \"alpha\", 0, 0.5); });");
    for (int i = 0; i < 5; ++i) tick(m.rt);
    EXPECT_NEAR(*m.rt.world->get_prop(m.o, "x"), 150.0, 1e-9);
    ASSERT_EQ(m.rt.tweens.size(), 2u);
    EXPECT_NEAR(m.rt.tweens[0].from, 150.0, 1e-9);
    // Half a second is five steps; the sixth leaves room for rounding in the summed time.
    for (int i = 0; i < 6; ++i) tick(m.rt);
    EXPECT_EQ(m.rt.world->get_prop(m.o, "x"), 0.0);
    EXPECT_EQ(m.rt.world->get_prop(m.o, "alpha"), 0.0);
    EXPECT_EQ(m.rt.world->log_lines, std::vector<std::string>{"zweiter"});
}

// The timer removes the clip in the fifth tick, and the tween is gone by the end of that same
// tick. Ten more ticks pass its planned end, and the callback must stay silent.
TEST(Tweens, ATweenWhoseTargetIsRemovedMidwayEndsSilently) {
    TweenMovie m("tween(o, \"x\", 200, 1.0, \"linear\", || trace(\"fertig\"));"
                 "after(0.5, || o.remove());");
    for (int i = 0; i < 5; ++i) tick(m.rt);
    EXPECT_EQ(m.rt.world->get(m.o), nullptr);
    EXPECT_TRUE(m.rt.tweens.empty());
    for (int i = 0; i < 10; ++i) tick(m.rt);
    EXPECT_TRUE(m.rt.world->log_lines.empty());
}

// The closure still holds `o` after its removal, so a script can add a tween and a handler for an
// instance that no longer exists. Both must be dropped in the same tick, without the callback
// running.
TEST(Tweens, EntriesForAnInstanceRemovedTicksAgoGoAtTheNextCleanUp) {
    // The timer fires in the second tick, long after the clean-up that dropped what `o` had.
    TweenMovie m("o.remove(); after(0.2, || { tween(o, \"x\", 200, 1.0, \"linear\", || trace(\"fertig\"));"
                 " o.on_click(|| {}); });");
    tick(m.rt);
    EXPECT_TRUE(m.rt.tweens.empty() && m.rt.handlers.empty());
    tick(m.rt);
    EXPECT_TRUE(m.rt.tweens.empty());
    EXPECT_TRUE(m.rt.handlers.empty());
    for (int i = 0; i < 20; ++i) tick(m.rt);
    EXPECT_TRUE(m.rt.world->log_lines.empty());
}

// A target that is not a number becomes 0, and such a duration becomes one second. A duration of 0
// is raised to 0.000001, so that tween ends in the first tick and runs its callback although the
// property does not exist.
TEST(Tweens, ValuesOfOtherKindsAndUnknownProperties) {
    TweenMovie m("tween(o, \"x\", \"weit\", \"lang\", \"linear\"); tween(o, \"gibt_es_nicht\", 5, 0, \"in\", || trace(\"sofort\"));");
    ASSERT_EQ(m.rt.tweens.size(), 2u);
    EXPECT_EQ(m.rt.tweens[0].to, 0.0);
    EXPECT_EQ(m.rt.tweens[0].duration, 1.0);
    EXPECT_EQ(m.rt.tweens[1].duration, 0.000001);
    tick(m.rt);
    EXPECT_EQ(m.rt.world->log_lines, std::vector<std::string>{"sofort"});
    for (int i = 0; i < 10; ++i) tick(m.rt);
    EXPECT_EQ(m.rt.world->get_prop(m.o, "x"), 0.0);
}

}  // namespace
}  // namespace qz::runtime::test
