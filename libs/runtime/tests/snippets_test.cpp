// The ready-made script snippets of the actions window, each run against a document it fits.

#include "movie.h"

#include <algorithm>

namespace qz::runtime::test {
namespace {

// Compares whole lines, so an entry that only contains the text does not count.
bool logged(const World& w, std::string_view line) {
    return std::find(w.log_lines.begin(), w.log_lines.end(), line) != w.log_lines.end();
}

// The root is instance 1. Its timeline could run on, so frame 0 after three ticks shows that
// stop() took effect.
TEST(Snippets, Stop) {
    DocBuilder b;
    b.main("stop();\n", {}, 5);
    Runtime rt = create_runtime(b.doc);
    for (int i = 0; i < 3; ++i) tick(rt);
    EXPECT_EQ((*rt.world).get(1)->frame, 0u);
    EXPECT_FALSE((*rt.world).get(1)->playing);
}

// Each held key moves the player by `tempo` once per tick: two ticks with right and down held take
// both coordinates from 100 to 110, and a third with only down held takes y to 115.
TEST(Snippets, ArrowKeyControl) {
    DocBuilder b;
    Symbol& s = b.symbol("Figur");
    b.layer(s.timeline, "Ebene 1", {{0, 1}});
    b.main(R"(let p = get("spieler");
let tempo = 5;
on_enter_frame(|| {
    if key_down("left")  { p.x -= tempo; }
    if key_down("right") { p.x += tempo; }
    if key_down("up")    { p.y -= tempo; }
    if key_down("down")  { p.y += tempo; }
});
)", {b.instance(s.id, "spieler", 100, 100)});
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    std::uint64_t p = find(w, "spieler");
    // Pressed as "Right" but released below as "right": key names must match whatever their case,
    // or x would go on growing after the release.
    w.set_key("Right", true);
    w.set_key("down", true);
    tick(rt);
    tick(rt);
    EXPECT_EQ(w.get_prop(p, "x"), 110.0);
    EXPECT_EQ(w.get_prop(p, "y"), 110.0);
    w.set_key("right", false);
    tick(rt);
    EXPECT_EQ(w.get_prop(p, "x"), 110.0);
    EXPECT_EQ(w.get_prop(p, "y"), 115.0);
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty log.
    EXPECT_TRUE(w.log_lines.empty()) << w.log_lines.front();
}

// Presses once beside the button and once on it. Only the second may run the handler, which sends
// the button to its second frame and halts it there.
TEST(Snippets, ClickToFrame) {
    DocBuilder b;
    Symbol& s = b.symbol("Knopf");
    Layer& l = b.layer(s.timeline, "Ebene 1", {{0, 1}, {1, 1}});
    l.keyframes[1].label = "weiter";
    b.main("get(\"knopf\").on_click(|| {\n    goto_and_stop(\"weiter\");\n});\n", {b.instance(s.id, "knopf")});
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    std::uint64_t k = find(w, "knopf");
    // Sets the drawn bounds by hand, as corner coordinates: x from 10 to 60, y from 10 to 40. The
    // press at (5, 5) misses them and the one at (20, 20) hits.
    draw_at(w, k, {10, 10, 60, 40});
    press(w, 5, 5);  // beside the button
    tick(rt);
    release(w);
    tick(rt);
    press(w, 20, 20);
    tick(rt);
    // The handler runs with the button as current object, so the label is one of the button's frames.
    EXPECT_EQ(w.get(k)->frame, 1u);
    EXPECT_FALSE(w.get(k)->playing);
    // A handler error would be logged, so an empty log shows that the label was found.
    EXPECT_TRUE(w.log_lines.empty());
}

// key_pressed reports a press in one tick only, however long the key stays down. Two presses
// spread over four ticks therefore give a score of 2, not 3.
TEST(Snippets, ScoreCounter) {
    DocBuilder b;
    b.main(R"(let punkte = 0;
let anzeige = get("punkte");
on_enter_frame(|| {
    if key_pressed("space") {
        punkte += 1;
        anzeige.text = `Punkte: ${punkte}`;
    }
});
)", {b.text("punkte", "Punkte: 0")});
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    std::uint64_t t = find(w, "punkte");
    w.set_key("space", true);
    tick(rt);
    tick(rt);  // still held: no new press
    w.set_key("space", false);
    tick(rt);
    w.set_key("space", true);
    tick(rt);
    EXPECT_EQ(w.get(t)->text, "Punkte: 2");
}

// The symbol is named "Ball" but has the linkage "Kugel", and the script creates it by the
// linkage. Each press adds one instance at the mouse position.
TEST(Snippets, SpawnObjects) {
    DocBuilder b;
    Symbol& s = b.symbol("Ball", SymbolKind::MovieClip, "Kugel");
    b.layer(s.timeline, "Ebene 1", {{0, 1}});
    b.main(R"(on_enter_frame(|| {
    if mouse_pressed() {
        let k = create("Kugel");
        k.x = mouse_x();
        k.y = mouse_y();
    }
});
)");
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    press(w, 30, 40);
    tick(rt);
    // Ticking with the button up separates the two presses, so the script sees the second as a new
    // one.
    release(w);
    tick(rt);
    press(w, 50, 60);
    tick(rt);
    const WorldObject* root = w.get(1);
    // The script runs on the root, so its instances become children of the root, in creation
    // order. The ASSERT stops the test before the indexing below could run past the end.
    ASSERT_EQ(root->children.size(), 2u);
    EXPECT_EQ(w.get_prop(root->children[0], "x"), 30.0);
    EXPECT_EQ(w.get_prop(root->children[1], "y"), 60.0);
    EXPECT_EQ(w.get(root->children[1])->symbol, s.id);
}

// The drag keeps the distance between mouse and object. Grabbed at (110, 120), the object at (100,
// 100) lies 10 left of and 20 above the mouse, so a mouse at (210, 220) puts it at (200, 200).
TEST(Snippets, DragAndDrop) {
    DocBuilder b;
    Symbol& s = b.symbol("Kiste");
    b.layer(s.timeline, "Ebene 1", {{0, 1}});
    b.main("let o = get(\"objekt\");\no.on_mouse_down(|| o.start_drag());\no.on_mouse_up(|| o.stop_drag());\n",
           {b.instance(s.id, "objekt", 100, 100)});
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    std::uint64_t o = find(w, "objekt");
    draw_at(w, o, {100, 100, 150, 150});
    press(w, 110, 120);
    tick(rt);
    ASSERT_TRUE(w.get(o)->drag);
    w.input.mouse_x = 210;
    w.input.mouse_y = 220;
    tick(rt);
    EXPECT_EQ(w.get_prop(o, "x"), 200.0);
    EXPECT_EQ(w.get_prop(o, "y"), 200.0);
    // The bounds set by draw_at are moved by hand to where the object now is, so that the release
    // at (210, 220) falls on it and reaches its on_mouse_up handler.
    draw_at(w, o, {200, 200, 250, 250});
    release(w);
    tick(rt);
    EXPECT_FALSE(w.get(o)->drag);
    // With the drag ended, moving the mouse must leave the object where it was dropped.
    w.input.mouse_x = 400;
    tick(rt);
    EXPECT_EQ(w.get_prop(o, "x"), 200.0);
}

// Moves x from 100 to 400 within one second. The callback must run once, on arrival, and the
// finished tween must leave the list.
TEST(Snippets, AnimationByCode) {
    DocBuilder b;
    Symbol& s = b.symbol("Kiste");
    b.layer(s.timeline, "Ebene 1", {{0, 1}});
    b.main("let o = get(\"objekt\");\ntween(o, \"x\", 400, 1.0, \"bounce\", || trace(\"angekommen\"));\n",
           {b.instance(s.id, "objekt", 100, 0)});
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    std::uint64_t o = find(w, "objekt");
    // 24 steps of 1/24 s sum to just under one second, so the tween ends on the 25th tick.
    for (int i = 0; i < 24; ++i) tick(rt);
    EXPECT_LT(*w.get_prop(o, "x"), 400.0);
    EXPECT_FALSE(logged(w, "angekommen"));
    tick(rt);
    // An exact comparison: the last step has to land on the target itself, not merely close to it.
    EXPECT_EQ(w.get_prop(o, "x"), 400.0);
    EXPECT_EQ(w.log_lines, std::vector<std::string>{"angekommen"});
    EXPECT_TRUE(rt.tweens.empty());
}

// The countdown as the template menu inserts it: `t` exists before the closure that cancels it captures it.
constexpr const char* kCountdown = R"(let rest = 10;
let anzeige = get("zeit");
let t = ();
t = every(1.0, || {
    rest -= 1;
    anzeige.text = `${rest}`;
    if rest <= 0 { cancel(t); goto_and_stop("ende"); }
});
)";

// Builds a two-frame movie around the given script. At 10 fps the one-second timer fires every ten
// ticks, so counting from 10 down to 0 takes 100 ticks.
Document countdown_doc(std::string script) {
    DocBuilder b;
    b.doc.fps = 10;
    Layer& l = b.layer(b.doc.root, "Ebene 1", {{0, 1}, {1, 1}});
    l.keyframes[0].script = std::move(script);
    l.keyframes[0].elements = {b.text("zeit", "10")};
    l.keyframes[1].label = "ende";
    l.keyframes[1].script = "stop();";
    // Both keyframes hold the same text element with the same id, so the display is still on stage
    // after the jump to "ende".
    l.keyframes[1].elements = l.keyframes[0].elements;
    return b.doc;
}

TEST(Snippets, CountdownWithoutItsTimerDeclaredFirstCannotCaptureIt) {
    std::string first_form = kCountdown;
    // The 21 characters cover the empty declaration, the line break and "t = every", which leaves
    // a single `let t = every`. Should the snippet's wording change so that the search fails,
    // replace throws std::out_of_range.
    first_form.replace(first_form.find("let t = ();\nt = every"), 21, "let t = every");
    // stop() comes first, so it has already taken effect when the script fails, and the root stays
    // on its first frame for all the ticks below.
    Runtime rt = create_runtime(countdown_doc("stop();\n" + first_form));
    World& w = (*rt.world);
    // `t` does not exist yet when the closure captures its variables: the frame script fails there,
    // before `every` is called.
    ASSERT_EQ(w.log_lines.size(), 1u);
    EXPECT_TRUE(w.log_lines[0].starts_with("Fehler (Ebene 1 / Bild 1): Variable not found: t")) << w.log_lines[0];
    for (int i = 0; i < 100; ++i) tick(rt);
    // Still the single entry from the start: the failed frame script is not run again, and no
    // timer exists that could log anything.
    EXPECT_EQ(w.log_lines.size(), 1u);
    EXPECT_EQ(w.get(1)->frame, 0u);
    EXPECT_TRUE(rt.timers.empty());
}

// The leading stop() holds the root on the first frame while the timer counts. After 50 ticks the
// timer has fired five times and shows 5; after 100 it cancels itself from within its own callback
// and jumps to "ende".
TEST(Snippets, CountdownReachesTheEnd) {
    // Any change to the snippet's length fails here.
    EXPECT_EQ(std::string_view(kCountdown).size(), 178u);
    Runtime rt = create_runtime(countdown_doc(std::string("stop();\n") + kCountdown));
    World& w = (*rt.world);
    std::uint64_t z = find(w, "zeit");
    for (int i = 0; i < 50; ++i) tick(rt);
    EXPECT_EQ(w.get(z)->text, "5");
    for (int i = 0; i < 50; ++i) tick(rt);
    EXPECT_TRUE(w.log_lines.empty()) << w.log_lines.front();
    EXPECT_EQ(w.get(1)->frame, 1u);
    EXPECT_FALSE(w.get(1)->playing);
    EXPECT_TRUE(rt.timers.empty());
}

// A score of 90 does not beat the stored 120, so nothing may be saved.
TEST(Snippets, SaveHighScoreReadsStoredDataOnFrameOne) {
    TempSaves saves;
    std::filesystem::create_directories(saves.file("Golf").parent_path());
    // The unnamed stream closes at the end of this statement, so the data is on disk before the
    // runtime is created.
    std::ofstream(saves.file("Golf")) << R"({"highscore":"120"})";
    DocBuilder b;
    b.main(R"(let best = load_data("highscore", 0);
fn neuer_punktestand(p) {
    if p > load_data("highscore", 0) { save_data("highscore", p); }
}
trace(best);
neuer_punktestand(90);
)");
    Runtime rt = create_runtime(b.doc, "Golf");
    World& w = (*rt.world);
    // Logged before any tick: create_runtime already runs the script of the first frame, so the
    // save file has to exist by then.
    EXPECT_EQ(w.log_lines, std::vector<std::string>{"120"});
    EXPECT_EQ(w.save_data.at("highscore"), "120");
    EXPECT_FALSE(w.save_dirty);
    tick(rt);
    std::ifstream in(saves.file("Golf"));
    std::string stored((std::istreambuf_iterator<char>(in)), {});
    // Compared character for character: a tick without new data leaves the file as it was.
    EXPECT_EQ(stored, R"({"highscore":"120"})");
}

// With the button up the pen only moves; with it down each tick adds a line. The first tick gives
// the move to (10, 10), the second the line to (20, 30).
TEST(Snippets, DrawingByCode) {
    DocBuilder b;
    b.main(R"(let g = create_empty();
g.line_style(4, 0xffcc00);
on_enter_frame(|| {
    if mouse_down() { g.line_to(mouse_x(), mouse_y()); } else { g.move_to(mouse_x(), mouse_y()); }
});
)");
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    // The movie has no elements of its own, so the object made by create_empty is the root's first
    // child.
    std::uint64_t g = w.get(1)->children.at(0);
    w.input.mouse_x = 10;
    w.input.mouse_y = 10;
    tick(rt);
    press(w, 20, 30);
    tick(rt);
    const ScriptGraphics& gr = w.get(g)->graphics;
    ASSERT_EQ(gr.path.size(), 2u);
    EXPECT_EQ(gr.path[0], PathCmd::move_to(10, 10));
    EXPECT_EQ(gr.path[1], PathCmd::line_to(20, 30));
    ASSERT_TRUE(gr.line);
    // The script's 0xffcc00 splits into red ff, green cc and blue 00, and the line is fully
    // opaque.
    EXPECT_EQ(gr.line->paint, Paint::solid({0xff, 0xcc, 0x00, 255}));
    EXPECT_EQ(gr.line->width, 4.0);
}

// Axis values are scaled by 6 per tick: two ticks at 0.5 add 6 to x, two at 1.0 add 12 to y.
TEST(Snippets, GamepadControl) {
    DocBuilder b;
    Symbol& s = b.symbol("Figur");
    b.layer(s.timeline, "Ebene 1", {{0, 1}});
    b.main(R"(let p = get("spieler");
on_enter_frame(|| {
    p.x += gamepad_axis("left_x") * 6;
    p.y += gamepad_axis("left_y") * 6;
    if gamepad_pressed("a") { trace("Sprung!"); }
});
)", {b.instance(s.id, "spieler", 100, 100)});
    Runtime rt = create_runtime(b.doc);
    World& w = (*rt.world);
    std::uint64_t p = find(w, "spieler");
    // A stick pushed down reads positive, as stage y grows downwards: the player goes down.
    w.input.pad_axes["left_x"] = 0.5;
    w.input.pad_axes["left_y"] = 1.0;
    w.set_gamepad_button("a", true);
    tick(rt);
    tick(rt);
    EXPECT_EQ(w.get_prop(p, "x"), 106.0);
    EXPECT_EQ(w.get_prop(p, "y"), 112.0);
    // The button is held through both ticks, yet gamepad_pressed reports it once.
    EXPECT_EQ(w.log_lines, std::vector<std::string>{"Sprung!"});
}

}  // namespace
}  // namespace qz::runtime::test
