// Events of the tick: pointer buttons with bubbling, release, hover, keys and typed text into a focused
// input field, enter-frame handlers, and handlers that change the lists they are called from.

#include "movie.h"

namespace qz::runtime::test {
namespace {

// A movie with a clip "aussen" holding a clip "innen"; both log their pointer events.
struct Nested {
    // Must stay declared before `rt`: members are initialised in this order, and `rt` is made from
    // the document built in here.
    DocBuilder b;
    Runtime rt;
    std::uint64_t outer = 0, inner = 0;

    // Static because it runs while the members are still being initialised.
    static Runtime build(DocBuilder& b) {
        Symbol& in = b.symbol("Innen");
        b.layer(in.timeline, "Ebene 1", {{0, 1}});
        Symbol& out = b.symbol("Aussen");
        std::uint64_t in_id = in.id;
        b.layer(out.timeline, "Ebene 1", {{0, 1}}).keyframes[0].elements = {b.instance(in_id, "innen")};
        b.main(R"(
            on_mouse_down(|| trace("stage down"));
            on_mouse_up(|| trace("stage up"));
            for n in ["aussen", "aussen.innen"] {
                let o = get(n);
                o.on_click(|| trace(`${me().name} click`));
                o.on_mouse_down(|| trace(`${me().name} down`));
                o.on_mouse_up(|| trace(`${me().name} up`));
                o.on_release(|| trace(`${me().name} release`));
            }
        )", {b.instance(out.id, "aussen")});
        return create_runtime(b.doc);
    }
    Nested() : rt(build(b)) {
        outer = find((*rt.world), "aussen");
        inner = find((*rt.world), "innen");
        // The areas are nested: (20, 20) lies in both clips, (80, 80) only in the outer one.
        draw_at((*rt.world), outer, {0, 0, 100, 100}, 1);
        draw_at((*rt.world), inner, {10, 10, 50, 50}, 2);
        // Fails early if the main script logged anything. The message after << is evaluated only
        // on failure, so front() is not called on an empty log.
        EXPECT_TRUE((*rt.world).log_lines.empty()) << (*rt.world).log_lines.front();
    }
};

// The stage hears both events first, then click, down and up run on the inner clip before they
// bubble to the outer one. Release comes last and goes to the pressed clip alone.
TEST(Events, PressAndReleaseInOneTickBubbleInOrder) {
    Nested m;
    World& w = (*m.rt.world);
    press(w, 20, 20);
    release(w);
    tick(m.rt);
    EXPECT_EQ(w.log_lines, (std::vector<std::string>{"stage down", "stage up", "innen click", "innen down", "innen up",
                                                     "aussen click", "aussen down", "aussen up", "innen release"}));
}

TEST(Events, ReleaseReachesThePressedObjectOnlyOverItOrADescendant) {
    Nested m;
    World& w = (*m.rt.world);
    press(w, 80, 80);  // over the outer clip only
    tick(m.rt);
    w.input.mouse_x = 20;  // over the inner clip, a descendant
    w.input.mouse_y = 20;
    release(w);
    // Empties the log of the press, so that the comparison sees only what the release caused.
    take_log(w);
    tick(m.rt);
    // The up events start at the inner clip under the pointer, while the release goes to the outer
    // one that was pressed.
    EXPECT_EQ(w.log_lines, (std::vector<std::string>{"stage up", "innen up", "aussen up", "aussen release"}));
    press(w, 20, 20);
    tick(m.rt);
    // Outside both clips: the pressed inner clip gets neither up nor release, only the stage hears
    // it.
    w.input.mouse_x = 300;
    release(w);
    take_log(w);
    tick(m.rt);
    EXPECT_EQ(w.log_lines, (std::vector<std::string>{"stage up"}));
}

TEST(Events, HoverFollowsThePointerAndWhatWasDrawn) {
    DocBuilder b;
    Symbol& s = b.symbol("Kiste");
    b.layer(s.timeline, "Ebene 1", {{0, 1}});
    b.main("let o = get(\"o\"); o.on_mouse_over(|| trace(\"over\")); o.on_mouse_out(|| trace(\"out\"));",
           {b.instance(s.id, "o")});
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    std::uint64_t o = find(w, "o");
    draw_at(w, o, {0, 0, 10, 10});
    // The area spans 0 to 10, so 10 misses and 0 below hits.
    w.input.mouse_x = 10;  // the right edge is outside
    tick(rt);
    w.input.mouse_x = 0;
    tick(rt);
    // A second tick at the same place must not log "over" again.
    tick(rt);
    // The pointer stays where it is; the object counts as left because it is no longer drawn.
    w.get(o)->rendered = false;
    tick(rt);
    EXPECT_EQ(w.log_lines, (std::vector<std::string>{"over", "out"}));
}

// Key names are compared without regard to case, so handlers get "space" for "Space". Each of the
// two downs within one tick runs both handlers in the order they were installed, and one without a
// parameter is called all the same.
TEST(Events, KeysGoToStageHandlersWithTheirNames) {
    DocBuilder b;
    b.main("on_key_down(|taste| trace(`down ${taste}`)); on_key_up(|| trace(\"up\")); on_key_down(|| trace(\"ohne\"));");
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    w.set_key("Space", true);
    w.set_key("space", true);  // key repeat
    tick(rt);
    w.set_key("space", false);
    tick(rt);
    EXPECT_EQ(w.log_lines, (std::vector<std::string>{"down space", "ohne", "down space", "ohne", "up"}));
}

TEST(Events, TypingIntoAFocusedFieldChangesAndSubmits) {
    DocBuilder b;
    b.main(R"(let f = get("feld");
        f.on_change(|t| trace(`change ${t}`));
        f.on_submit(|t| trace(`submit ${t}`));
        on_key_down(|k| trace(`key ${k}`));)",
           {b.input_text("feld", "ab")});
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    std::uint64_t f = find(w, "feld");
    draw_at(w, f, {0, 0, 100, 20});
    press(w, 5, 5);
    tick(rt);
    EXPECT_EQ(w.focus, f);
    release(w);
    // Text goes in before the key acts: "ab" becomes "abcä" with the control character dropped,
    // then backspace takes off the whole two-byte "ä". The field reports one change, to "abc".
    w.input.typed_text = "cä\x01";
    w.set_key("backspace", true);
    tick(rt);
    w.set_key("backspace", false);
    w.input.typed_text = "x";
    // Enter in the same tick submits the text that already includes the "x".
    w.set_key("enter", true);
    tick(rt);
    w.set_key("enter", false);
    // No "key" lines here: a focused field keeps backspace and enter from the stage handler.
    EXPECT_EQ(w.log_lines, (std::vector<std::string>{"change abc", "change abcx", "submit abcx"}));
    EXPECT_EQ(w.get(f)->text, "abcx");
    take_log(w);
    // Press and key fall into one tick, so the test also needs the focus to go before keys are
    // handed out.
    press(w, 300, 300);  // outside every field: the focus goes, keys reach the stage again
    w.set_key("a", true);
    tick(rt);
    EXPECT_FALSE(w.focus);
    EXPECT_EQ(w.log_lines, std::vector<std::string>{"key a"});
}

TEST(Events, AHandlerThatRemovesItsOwnObject) {
    DocBuilder b;
    Symbol& s = b.symbol("Kiste");
    b.layer(s.timeline, "Ebene 1", {{0, 1}});
    // After the removal the handler runs on: `exists` is false, current_frame() gives 0 and stop()
    // logs no error.
    b.main(R"(let o = get("o");
        o.on_click(|| { me().remove(); trace(me().exists); trace(current_frame()); stop(); });
        o.on_click(|| trace("zweiter"));
        o.on_enter_frame(|| trace("frame"));)",
           {b.instance(s.id, "o")});
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    std::uint64_t o = find(w, "o");
    draw_at(w, o, {0, 0, 10, 10});
    press(w, 5, 5);
    tick(rt);
    // The second handler is skipped because its object is gone; all three are dropped at the clean-up.
    EXPECT_EQ(w.log_lines, (std::vector<std::string>{"false", "0"}));
    EXPECT_TRUE(rt.handlers.empty());
    EXPECT_EQ(w.get(o), nullptr);
    // A further tick shows that the enter-frame handler is gone as well.
    tick(rt);
    EXPECT_EQ(w.log_lines.size(), 2u);
}

TEST(Events, AGotoFromAHandlerShowsItsTargetAndRunsItsScript) {
    // A stopped main timeline of six frames with a labelled keyframe at frame 3, and a second scene; a key
    // handler jumps. The tick's own advance must not move the playhead past the target.
    struct Case {
        // The script call to run, then the scene index and frame expected after it. Frames count
        // from 0 in the world but from 1 in scripts, so goto_and_play(3) lands on frame 2.
        const char* jump;
        std::size_t scene;
        std::uint32_t frame;
        const char* trace;
    };
    for (const Case& c : {Case{"goto_and_play(\"ziel\")", 0, 2, "ziel"}, Case{"goto_and_stop(\"ziel\")", 0, 2, "ziel"},
                          Case{"goto_and_play(3)", 0, 2, "ziel"}, Case{"goto_scene(\"Zwei\")", 1, 0, "zwei"}}) {
        DocBuilder b;
        // Keyframes are given as start and length: frames 0 to 1, then 2 to 5.
        Layer& l = b.layer(b.doc.root, "Ebene 1", {{0, 2}, {2, 4}});
        l.keyframes[0].script = std::string("stop(); on_key_down(|k| ") + c.jump + ");";
        l.keyframes[1].label = "ziel";
        l.keyframes[1].script = "trace(\"ziel\");";
        Scene two;
        two.id = b.next();
        two.name = "Zwei";
        b.layer(two.timeline, "Ebene 1", {{0, 3}}).keyframes[0].script = "trace(\"zwei\");";
        b.doc.scenes.push_back(std::move(two));
        Runtime rt = create_runtime(b.doc);
        World& w = *rt.world;
        w.set_key("a", true);
        tick(rt);
        EXPECT_EQ(w.scene_index, c.scene) << c.jump;
        EXPECT_EQ(w.get(w.root)->frame, c.frame) << c.jump;
        // Exactly one line, so the script of the target frame ran once and in the same tick as the
        // jump.
        EXPECT_EQ(take_log(w), std::vector<std::string>{c.trace}) << c.jump;
        // From the next tick on, a playing timeline advances as before.
        bool playing = w.get(w.root)->playing;
        tick(rt);
        // From frame 2 a playing timeline moves on to 3, a stopped one stays at 2.
        EXPECT_EQ(w.get(w.root)->frame, c.frame + (playing ? 1 : 0)) << c.jump;
    }
}

TEST(Events, HandlersRegisteredByAHandlerWaitForTheNextEvent) {
    DocBuilder b;
    b.main("let r = root(); r.on_click(|| { trace(\"eins\"); r.on_click(|| trace(\"zwei\")); });");
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    // Id 1 is the root, which gets an area here so that the press can hit it.
    draw_at(w, 1, {0, 0, 100, 100});
    press(w, 1, 1);
    tick(rt);
    EXPECT_EQ(take_log(w), std::vector<std::string>{"eins"});
    // The release gets a tick of its own, so that what follows counts as a new press.
    release(w);
    tick(rt);
    press(w, 1, 1);
    tick(rt);
    // The second click runs both handlers and installs a third, which again has to wait.
    EXPECT_EQ(take_log(w), (std::vector<std::string>{"eins", "zwei"}));
}

TEST(Events, AFailingHandlerLogsEveryCallAndStaysInstalled) {
    DocBuilder b;
    b.main("on_enter_frame(|| { trace(\"vorher\"); undefined_fn(); });");
    Runtime rt = create_runtime(b.doc);
    tick(rt);
    tick(rt);
    auto log = (*rt.world).log_lines;
    // Two ticks with two lines each, the trace and then the error. An assertion, since the lines
    // below index into the log.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[1].starts_with("Fehler im Handler: ")) << log[1];
    EXPECT_EQ(log[2], "vorher");
    EXPECT_EQ(rt.handlers.size(), 1u);
}

TEST(Events, ButtonStatesFollowThePointer) {
    DocBuilder b;
    Symbol& s = b.symbol("Knopf", SymbolKind::Button);
    // One keyframe for each state the test goes through: 0 up, 1 over, 2 pressed.
    b.layer(s.timeline, "Ebene 1", {{0, 1}, {1, 1}, {2, 1}});
    b.main("", {b.instance(s.id, "k")});
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    std::uint64_t k = find(w, "k");
    draw_at(w, k, {0, 0, 10, 10});
    w.input.mouse_x = 5;
    tick(rt);
    EXPECT_EQ(w.get(k)->button_state, 1u);
    press(w, 5, 5);
    tick(rt);
    EXPECT_EQ(w.get(k)->button_state, 2u);
    // Leaving the button resets it to 0 although the pointer is still held down.
    w.input.mouse_x = 50;
    tick(rt);
    EXPECT_EQ(w.get(k)->button_state, 0u);
}

// Here the areas come from the render list instead of draw_at, so placement and shapes are tested
// along with the events.
TEST(Events, AClickOnAChildShapeReachesTheClipAsTheRenderListDrewIt) {
    DocBuilder b;
    Symbol& s = b.symbol("Kiste");
    Element square;
    square.id = b.next();
    square.kind = Shape{{PathCmd::move_to(0, 0), PathCmd::line_to(40, 0), PathCmd::line_to(40, 40), PathCmd::line_to(0, 40),
                         PathCmd::close()},
                        Paint::solid({255, 0, 0, 255}), std::nullopt, FillRule::NonZero};
    b.layer(s.timeline, "Ebene 1", {{0, 1}}).keyframes[0].elements = {square};
    b.main("get(\"kiste\").on_click(|| trace(`click ${me().name}`)); let g = create_empty(); g.fill_style(0x00FF00);"
           "g.draw_rect(300, 300, 10, 10); g.on_click(|| trace(\"gezeichnet\"));",
           {b.instance(s.id, "kiste", 100, 50)});
    // The instance stands at (100, 50), so its square covers 100 to 140 by 50 to 90, and the press
    // at (120, 70) falls on (20, 20) within it. The shape has no handler of its own; the click
    // reaches the clip that holds it.
    Runtime rt = create_runtime(b.doc);
    World& w = *rt.world;
    w.render_list();
    press(w, 120, 70);
    tick(rt);
    release(w);
    tick(rt);
    w.render_list();
    // Inside the rectangle that the script drew from 300 to 310 on an object without a symbol.
    press(w, 305, 305);
    tick(rt);
    EXPECT_EQ(w.log_lines, (std::vector<std::string>{"click kiste", "gezeichnet"}));
}

}  // namespace
}  // namespace qz::runtime::test
