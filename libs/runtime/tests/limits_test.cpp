// A movie cannot take its host down: what it installs, draws and logs stays bounded, a tick's scripts share
// one budget, script values have size limits, and the movie keeps ticking past each of them.

#include "movie.h"

#include <qz/core/text.h>

#include <algorithm>

namespace qz::runtime::test {
namespace {

std::size_t count_lines(const std::vector<std::string>& log, std::string_view line) {
    return std::size_t(std::count(log.begin(), log.end(), line));
}

std::vector<std::string> lines_starting(const std::vector<std::string>& log, std::string_view prefix) {
    std::vector<std::string> out;
    for (const std::string& l : log)
        if (l.starts_with(prefix)) out.push_back(l);
    return out;
}

std::size_t installed(const Runtime& rt, EntryKind kind) {
    return kind == EntryKind::Handler ? rt.handlers.size()
           : kind == EntryKind::Timer ? rt.timers.size()
                                      : rt.tweens.size();
}

// Entries that never run, standing in for what a movie installed earlier.
void fill(Runtime& rt, EntryKind kind, std::size_t n) {
    const script::FnPtr never("nie");
    for (std::size_t i = 0; i < n; ++i) {
        if (kind == EntryKind::Handler) rt.handlers.push_back({never, std::nullopt, "nie", nullptr, 1});
        if (kind == EntryKind::Timer) rt.timers.push_back({std::nullopt, never, std::nullopt, nullptr, 0, 1, 1e12});
        if (kind == EntryKind::Tween)
            rt.tweens.push_back({std::nullopt, nullptr, std::nullopt, "", "linear", 0, 1, 0, 0, 0, 1e12});
    }
}

// Movies that ask for more and more entries every tick, from a little below the caps.
TEST(MovieLimits, InstalledEntriesStopAtTheirCaps) {
    struct Case {
        EntryKind kind;
        const char* script;
        const char* warning;
    };
    const Case cases[] = {
        {EntryKind::Timer, "fn s() { every(0.0, Fn(\"s\")); } s();",
         "Fehler: Zu viele Timer (höchstens 100000), weitere werden ignoriert"},
        {EntryKind::Handler, "fn h() { on_enter_frame(Fn(\"h\")); } h();",
         "Fehler: Zu viele Handler (höchstens 100000), weitere werden ignoriert"},
        {EntryKind::Tween, "on_enter_frame(|| { for i in 0..10 { tween(create_empty(), \"x\", 1.0, 100.0); } });",
         "Fehler: Zu viele Tweens (höchstens 100000), weitere werden ignoriert"},
    };
    static_assert(kMaxHandlers == kMaxTimers && kMaxTimers == kMaxTweens);
    for (const Case& c : cases) {
        DocBuilder b;
        b.main(c.script);
        Runtime rt = create_runtime(b.doc);
        fill(rt, c.kind, kMaxTimers - 25);
        std::vector<std::string> log;
        for (int i = 0; i < 5; ++i) {
            tick(rt);
            auto lines = take_log(*rt.world);
            log.insert(log.end(), lines.begin(), lines.end());
        }
        EXPECT_EQ(installed(rt, c.kind), kMaxTimers) << c.script;
        EXPECT_EQ(count_lines(log, c.warning), 1u) << c.script;
        EXPECT_EQ(rt.script_state->timer_requests.size() + rt.script_state->handler_requests.size() +
                      rt.script_state->tween_requests.size(), 0u);
        // Further ticks run and stay at the cap, without saying so again.
        tick(rt);
        EXPECT_EQ(rt.tick_count, 6u);
        EXPECT_EQ(installed(rt, c.kind), kMaxTimers) << c.script;
        EXPECT_EQ(count_lines(take_log(*rt.world), c.warning), 0u) << c.script;
    }
}

TEST(MovieLimits, ATickSharesOneScriptBudget) {
    // Frame 2 of the main timeline holds 15 clips whose only script never ends, and registers 20 timers and
    // 30 enter-frame handlers that never end either.
    DocBuilder b;
    Symbol& s = b.symbol("Endlos");
    b.layer(s.timeline, "Ebene 1", {{0, 1}}).keyframes[0].script = "loop {}";
    Layer& l = b.layer(b.doc.root, "Ebene 1", {{0, 1}, {1, 1}});
    l.keyframes[0].script = "stop();";
    l.keyframes[1].script =
        "for i in 0..20 { after(0.0, || { loop {} }); } for i in 0..30 { on_enter_frame(|| { loop {} }); }";
    for (int i = 0; i < 15; ++i) l.keyframes[1].elements.push_back(b.instance(s.id, "e" + std::to_string(i)));
    Runtime rt = create_runtime(b.doc);
    rt.max_run_operations = 1000;
    rt.max_tick_operations = 10'000;  // ten runs of a script that never ends
    rt.world->goto_frame(rt.world->root, std::uint32_t{1}, false);

    // What each tick skipped, as "kind count", from its log lines.
    auto skipped = [&] {
        std::vector<std::string> out;
        const std::string_view lead = "Rechenzeit des Bildes aufgebraucht, ";
        for (const std::string& l : lines_starting(take_log(*rt.world), lead)) {
            const std::string_view gap = " übersprungen:";
            std::string rest = l.substr(lead.size());
            out.push_back(rest.replace(rest.find(gap), gap.size(), ""));
        }
        return out;
    };
    using Lines = std::vector<std::string>;
    tick(rt);
    // Nine clips use their full allowance, the tenth what the root's script left; the rest is skipped.
    EXPECT_EQ(skipped(), (Lines{"Handler 30", "Timer 20", "Bildskripte 5"}));
    EXPECT_EQ(rt.timers.size(), 20u);  // one-shot timers that could not fire stay for a later tick
    tick(rt);
    EXPECT_EQ(skipped(), (Lines{"Handler 30", "Timer 10"}));
    EXPECT_EQ(rt.timers.size(), 10u);
    tick(rt);
    EXPECT_EQ(rt.timers.size(), 0u);
    EXPECT_EQ(skipped(), Lines{"Handler 30"});
    tick(rt);
    EXPECT_EQ(skipped(), Lines{"Handler 20"});
    EXPECT_EQ(rt.handlers.size(), 30u);
}

TEST(MovieLimits, ATweenCompletionTheBudgetSkipsRunsInALaterTick) {
    DocBuilder b;
    b.main("on_key_down(|k| { loop {} }); tween(me(), \"x\", 10.0, 0.0, \"linear\", || trace(\"fertig\"));");
    Runtime rt = create_runtime(b.doc);
    rt.max_run_operations = rt.max_tick_operations = 1000;
    rt.world->set_key("a", true);  // the key handler uses up the first tick
    tick(rt);
    EXPECT_EQ(take_log(*rt.world).back(), "Rechenzeit des Bildes aufgebraucht, Handler übersprungen: 1");
    EXPECT_EQ(rt.world->get_prop(rt.world->root, "x"), 10.0);
    EXPECT_EQ(rt.tweens.size(), 1u);
    tick(rt);
    EXPECT_EQ(take_log(*rt.world), std::vector<std::string>{"fertig"});
    EXPECT_TRUE(rt.tweens.empty());
}

TEST(MovieLimits, ScriptValuesHaveSizeLimits) {
    for (const char* script : {"let s = \"x\"; loop { s += s; }", "let a = [1]; loop { a += a; }",
                               "let s = \"x\"; for i in 0..21 { s += s; } let parts = s.split(\"\");"}) {
        DocBuilder b;
        b.main(script, {}, 2);
        Runtime rt = create_runtime(b.doc);
        auto log = take_log(*rt.world);
        ASSERT_EQ(log.size(), 1u) << script;
        EXPECT_TRUE(log[0].starts_with("Fehler (Ebene 1 / Bild 1): ")) << log[0];
        EXPECT_NE(log[0].find("too large"), std::string::npos) << log[0];
        tick(rt);
        EXPECT_EQ(rt.tick_count, 1u);
    }
}

TEST(MovieLimits, SaveDataStaysWithinWhatASaveFileHolds) {
    DocBuilder b;
    b.main("let s = \"x\"; for i in 0..23 { s += s; }"  // 8 MiB
           "save_data(\"a\", s); save_data(\"b\", s); trace(has_data(\"b\"));"
           "save_data(\"a\", 1); save_data(\"b\", s); trace(has_data(\"b\"));");
    Runtime rt = create_runtime(b.doc);
    const std::string refused = "Fehler: save_data(\"b\"): Spielstand zu groß (höchstens 16777216 Bytes)";
    EXPECT_EQ(take_log(*rt.world), (std::vector<std::string>{refused, "false", "true"}));
    EXPECT_EQ(rt.world->save_bytes, save_map_bytes(rt.world->save_data));
}

TEST(MovieLimits, SymbolsThatMultiplyEachOtherStopAtTheInstanceCap) {
    // Four levels of 23 placements of the level below: 292,560 instances asked for.
    DocBuilder b;
    std::uint64_t below = b.symbol("leer").id;
    for (int level = 0; level < 4; ++level) {
        std::vector<Element> copies;
        for (int i = 0; i < 23; ++i) copies.push_back(b.instance(below, ""));
        if (level == 3) {
            b.main("", std::move(copies));
            break;
        }
        Symbol& s = b.symbol("Stufe " + std::to_string(level));
        b.layer(s.timeline, "Ebene 1", {{0, 1}}).keyframes[0].elements = std::move(copies);
        below = s.id;
    }
    Runtime rt = create_runtime(b.doc);
    EXPECT_EQ(rt.world->instances.size(), kMaxWorldInstances);
    EXPECT_EQ(lines_starting(rt.world->log_lines, "Fehler: Zu viele Instanzen"),
              std::vector<std::string>{"Fehler: Zu viele Instanzen (höchstens 262144), weitere werden nicht erzeugt"});
}

TEST(MovieLimits, ADrawingIsFullUntilCleared) {
    DocBuilder b;
    b.main("let g = create_empty(); g.line_style(1, 0); on_enter_frame(|| { for i in 0..10 { g.line_to(i, i); } });"
           "on_key_down(|k| g.clear());");
    Runtime rt = create_runtime(b.doc);
    const std::uint64_t g = rt.world->get(rt.world->root)->children.back();
    ScriptGraphics& gr = rt.world->get(g)->graphics;
    gr.commands = kMaxGraphicsCommands - 25;  // as if the movie had drawn that much already
    const std::string full = "Fehler: Zeichnung von Obj#" + std::to_string(g) +
                             " ist voll (1048576 Befehle), weiteres Zeichnen wird bis clear() ignoriert";
    tick(rt);  // a move to (0, 0) and ten lines
    tick(rt);
    EXPECT_TRUE(take_log(*rt.world).empty());
    EXPECT_EQ(gr.path.size(), 21u);
    tick(rt);  // four more fit
    EXPECT_EQ(take_log(*rt.world), std::vector<std::string>{full});
    EXPECT_EQ(gr.path.size(), 25u);
    EXPECT_EQ(gr.commands, kMaxGraphicsCommands);
    tick(rt);
    EXPECT_TRUE(take_log(*rt.world).empty());
    EXPECT_EQ(gr.path.size(), 25u);
    rt.world->set_key("c", true);
    tick(rt);  // cleared by the key handler, then drawn again
    EXPECT_EQ(gr.path.size(), 11u);
    EXPECT_EQ(gr.commands, 11u);
}

TEST(MovieLimits, ScriptShapesAreClosed) {
    DocBuilder b;
    b.main("let g = create_empty(); g.fill_style(0xFF0000); g.draw_circle(5, 5, 5); g.draw_ellipse(0, 0, 20, 10);"
           "g.draw_round_rect(0, 0, 20, 10, 3); g.draw_rect(0, 0, 4, 4); g.line_to(3, 3); g.end_fill();");
    Runtime rt = create_runtime(b.doc);
    const ScriptGraphics& g = rt.world->get(rt.world->get(rt.world->root)->children.back())->graphics;
    ASSERT_EQ(g.shapes.size(), 5u);
    std::size_t commands = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(g.shapes[i].path.back().verb, PathCmd::Verb::Z) << i;
        commands += g.shapes[i].path.size();
    }
    commands += g.shapes[4].path.size();
    EXPECT_EQ(g.commands, commands);
}

TEST(MovieLimits, LogLinesAreCutAtACharacterBoundary) {
    DocBuilder b;
    b.main("let s = \"ä\"; for i in 0..20 { s += s; } for i in 0..3 { trace(s); } trace(\"kurz\");");
    Runtime rt = create_runtime(b.doc);
    auto log = take_log(*rt.world);
    ASSERT_EQ(log.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(log[i].size(), kMaxLogLineBytes);
        EXPECT_GE(log[i].size(), kMaxLogLineBytes - 4);
        EXPECT_TRUE(log[i].ends_with("…"));
        EXPECT_TRUE(is_valid_utf8(log[i]));
    }
    EXPECT_EQ(log[3], "kurz");
    World& w = *rt.world;
    for (std::size_t n : {kMaxLogLineBytes - 1, kMaxLogLineBytes}) {
        w.warn(std::string(n, 'x'));
        EXPECT_EQ(w.log_lines.back(), std::string(n, 'x'));  // up to the limit a line stays whole
    }
    w.warn(std::string(kMaxLogLineBytes + 1, 'x'));
    EXPECT_EQ(w.log_lines.back(), std::string(kMaxLogLineBytes - 3, 'x') + "…");
}

}  // namespace
}  // namespace qz::runtime::test
