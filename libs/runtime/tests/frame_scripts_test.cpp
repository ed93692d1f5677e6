// Keyframe scripts: compiled once, one scope per instance, run order and passes, error lines, limits,
// and the requests of one run applied in the order of the calls.

#include "movie.h"

namespace qz::runtime::test {
namespace {

// Both instances run the same two keyframe scripts on a looping two-frame timeline. Each starts n
// from its own name, and n += 1 in frame 2 finds the value that frame 1 left in that instance's
// scope: 10 becomes 11 for a, 20 becomes 21 for b.
TEST(FrameScripts, EachInstanceHasItsOwnScopeAndTheScriptCompilesOnce) {
    DocBuilder b;
    Symbol& s = b.symbol("Zaehler");
    Layer& l = b.layer(s.timeline, "Ebene 1", {{0, 1}, {1, 1}});
    l.keyframes[0].script = "let n = if me().name == \"a\" { 10 } else { 20 }; trace(`${me().name}: ${n}`);";
    l.keyframes[1].script = "n += 1; trace(`${me().name} zwei: ${n}`);";
    b.main("", {b.instance(s.id, "a"), b.instance(s.id, "b")});
    Runtime rt = create_runtime(b.doc);
    // The scripts of the first frame have already run inside create_runtime, before any tick.
    EXPECT_EQ(take_log((*rt.world)), (std::vector<std::string>{"a: 10", "b: 20"}));
    tick(rt);
    EXPECT_EQ(take_log((*rt.world)), (std::vector<std::string>{"a zwei: 11", "b zwei: 21"}));
    tick(rt);
    // The timeline has wrapped to frame 1, where let sets n afresh, so the result is 10 again and
    // not 11 or 12.
    EXPECT_EQ(take_log((*rt.world)), (std::vector<std::string>{"a: 10", "b: 20"}));
    // Two scripts run by two instances make two cache entries, not four. The root's script is
    // empty and adds neither a cache entry nor a scope.
    EXPECT_EQ(rt.script_cache.size(), 2u);
    EXPECT_EQ(rt.scopes.size(), 2u);
}

// DocBuilder::layer appends at the bottom, so the layer added last is the lowest one and its
// script runs first.
TEST(FrameScripts, LayersRunBottomToTop) {
    DocBuilder b;
    b.layer(b.doc.root, "oben", {{0, 1}}).keyframes[0].script = "trace(\"oben\");";
    b.layer(b.doc.root, "unten", {{0, 1}}).keyframes[0].script = "trace(\"unten\");";
    Runtime rt = create_runtime(b.doc);
    EXPECT_EQ((*rt.world).log_lines, (std::vector<std::string>{"unten", "oben"}));
}

TEST(FrameScripts, SyntaxErrorIsReportedOnceAndRuntimeErrorsPerRun) {
    DocBuilder b;
    b.layer(b.doc.root, "Ebene 1", {{0, 1}, {1, 1}}).keyframes[0].script = "let = ;";
    b.layer(b.doc.root, "Ebene 2", {{0, 2}}).keyframes[0].script = "";
    // Layers are reached through the document here because adding Ebene 2 may have moved the
    // vector, which would leave an earlier Layer reference dangling.
    b.doc.root.layers[0].keyframes[1].script = "throw \"kaputt\";";
    Runtime rt = create_runtime(b.doc);
    auto log = take_log((*rt.world));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("Syntaxfehler (Ebene 1 / Bild 1): ")) << log[0];
    // The four ticks show frames 2, 1, 2, 1. The throw in frame 2 is logged on both visits, while
    // the script that failed to compile in frame 1 stays silent on its return, hence two lines.
    for (int i = 0; i < 4; ++i) tick(rt);
    log = take_log((*rt.world));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].starts_with("Fehler (Ebene 1 / Bild 2): ")) << log[0];
    EXPECT_NE(log[0].find("kaputt"), std::string::npos);
}

// A script cut off by a limit costs only its own run: what it traced before stays in the log, the
// error names its layer and frame, and the timeline moves on at the next tick.
TEST(FrameScripts, EndlessLoopAndDeepRecursionAreStoppedAndTheNextFrameRuns) {
    DocBuilder b;
    Layer& l = b.layer(b.doc.root, "Ebene 1", {{0, 1}, {1, 1}, {2, 1}});
    l.keyframes[0].script = "trace(\"vorher\"); loop { }";
    l.keyframes[1].script = "fn tief(n) { tief(n + 1) } tief(0);";
    l.keyframes[2].script = "let s = 0; for i in 0..1000 { s += i; } trace(s); stop();";
    Runtime rt = create_runtime(b.doc);
    auto log = take_log((*rt.world));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "vorher");
    EXPECT_TRUE(log[1].starts_with("Fehler (Ebene 1 / Bild 1): ")) << log[1];
    tick(rt);
    log = take_log((*rt.world));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].starts_with("Fehler (Ebene 1 / Bild 2): ")) << log[0];
    tick(rt);
    // An ordinary loop stays within the limits: 0..1000 excludes its end, so the sum is 999 * 1000
    // / 2 = 499500.
    EXPECT_EQ(take_log((*rt.world)), std::vector<std::string>{"499500"});
}

// A goto does not cut the running script short, so "eins" is traced although it follows the call.
// The target's script then runs in a further pass, still within create_runtime.
TEST(FrameScripts, GotoInAFrameScriptRunsTheTargetInTheNextPass) {
    DocBuilder b;
    Layer& l = b.layer(b.doc.root, "Ebene 1", {{0, 1}, {1, 1}, {2, 1}});
    l.keyframes[0].script = "goto_and_stop(\"drei\"); trace(\"eins\");";
    l.keyframes[2].label = "drei";
    l.keyframes[2].script = "trace(\"drei\");";
    Runtime rt = create_runtime(b.doc);
    EXPECT_EQ((*rt.world).log_lines, (std::vector<std::string>{"eins", "drei"}));
    // World frames count from 0, so the third keyframe is frame 2, while scripts and log lines
    // count from 1.
    EXPECT_EQ((*rt.world).get(1)->frame, 2u);
}

TEST(FrameScripts, ScriptsThatNeverSettleEndAfterSixteenPasses) {
    DocBuilder b;
    Layer& l = b.layer(b.doc.root, "Ebene 1", {{0, 1}, {1, 1}});
    l.keyframes[0].script = "trace(\"a\"); goto_and_stop(2);";
    l.keyframes[1].script = "trace(\"b\"); goto_and_stop(1);";
    Runtime rt = create_runtime(b.doc);
    // Each pass runs one of the two scripts and each traces one line, so 16 lines stand for 16
    // passes. The jump requested by the last one stays in pending_frames.
    EXPECT_EQ((*rt.world).log_lines.size(), 16u);
    EXPECT_FALSE((*rt.world).pending_frames.empty());
}

// The one keyframe spans two frames, so its script runs at creation and again at ticks 2, 4 and 6.
// If entries piled up, four runs would leave 8 handlers and 4 timers.
TEST(FrameScripts, ALoopingScriptReplacesItsHandlersAndTimers) {
    DocBuilder b;
    b.main("on_click(me(), || {}); every(5.0, || {}); on_enter_frame(|| {});", {}, 2);
    Runtime rt = create_runtime(b.doc);
    for (int i = 0; i < 7; ++i) tick(rt);
    EXPECT_EQ(rt.handlers.size(), 2u);
    EXPECT_EQ(rt.timers.size(), 1u);
}

// Requests are applied in the order the script made them.
struct OrderCase {
    // Becomes the suffix of the test name, so it must be unique and made of letters and digits.
    const char* name;
    const char* script;
    // Entries still installed when create_runtime returns; no tick runs, so none can have expired.
    std::size_t handlers, tweens, timers;
};

class RequestOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RequestOrder, FollowsTheCalls) {
    DocBuilder b;
    Symbol& s = b.symbol("Kiste");
    b.layer(s.timeline, "Ebene 1", {{0, 1}});
    b.main(std::string("let o = get(\"o\");\n") + GetParam().script, {b.instance(s.id, "o")});
    Runtime rt = create_runtime(b.doc);
    // A script error would show up as a log line. The streamed front() is evaluated only when the
    // check fails, so it never touches an empty log.
    EXPECT_TRUE((*rt.world).log_lines.empty()) << (*rt.world).log_lines.front();
    EXPECT_EQ(rt.handlers.size(), GetParam().handlers);
    EXPECT_EQ(rt.tweens.size(), GetParam().tweens);
    EXPECT_EQ(rt.timers.size(), GetParam().timers);
}

// The pairs hold the same calls in both orders, so applying all removals first or last would break
// one of each. In the last case the second tween of x replaces the first while y stays, leaving 2.
INSTANTIATE_TEST_SUITE_P(
    FrameScripts, RequestOrder,
    ::testing::Values(OrderCase{"OffThenOnClick", "o.off(\"click\"); o.on_click(|| {});", 1, 0, 0},
                      OrderCase{"OnClickThenOff", "o.on_click(|| {}); o.off(\"click\");", 0, 0, 0},
                      OrderCase{"TweenThenStopTweens", "tween(o, \"x\", 5, 1.0); o.stop_tweens();", 0, 0, 0},
                      OrderCase{"StopTweensThenTween", "o.stop_tweens(); tween(o, \"x\", 5, 1.0);", 0, 1, 0},
                      OrderCase{"TweenThenCancel", "let t = tween(o, \"x\", 5, 1.0); cancel(t);", 0, 0, 0},
                      OrderCase{"TimerThenCancel", "let t = after(1.0, || {}); cancel(t);", 0, 0, 0},
                      OrderCase{"CancelThenTimer", "cancel(1); after(1.0, || {});", 0, 0, 1},
                      OrderCase{"SecondTweenOfAProperty", "tween(o, \"x\", 5, 1.0); tween(o, \"y\", 5, 1.0); tween(o, \"x\", 9, 1.0);", 0, 2, 0}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

TEST(FrameScripts, TheScopeOfARemovedInstanceIsFreed) {
    DocBuilder b;
    // create("funke") looks up the linkage name, the third argument, and not the symbol's name.
    Symbol& s = b.symbol("Funke", SymbolKind::MovieClip, "funke");
    b.layer(s.timeline, "Ebene 1", {{0, 1}}).keyframes[0].script = "let leben = 3;";
    // f outlives each handler run: the first tick creates a spark, and every later one removes the
    // previous spark before making the next.
    b.main("let f = (); on_enter_frame(|| { if f != () { f.remove(); } f = create(\"funke\"); });");
    Runtime rt = create_runtime(b.doc);
    for (int i = 0; i < 20; ++i) tick(rt);
    // The root's, the living spark's and the one removed in this tick, which goes at the next clean-up.
    EXPECT_EQ(rt.scopes.size(), 3u);
    EXPECT_EQ(rt.script_cache.size(), 2u);
    // Only the root and the newest spark are left; a removed instance leaves this table before its
    // scope is freed.
    EXPECT_EQ((*rt.world).instances.size(), 2u);
    EXPECT_TRUE((*rt.world).log_lines.empty()) << (*rt.world).log_lines.front();
}

}  // namespace
}  // namespace qz::runtime::test
