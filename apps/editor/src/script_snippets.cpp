// The script window's fixed texts: the eleven templates of "➕ Vorlage einfügen" and the cheat sheet in
// German and English, each exactly as the menu inserts or the column shows it.
//
// Two templates differ from their first form: the countdown declares `t` before the closure that cancels
// it captures it (a closure captures only variables that exist), and the gamepad template adds `left_y`,
// which is positive for a stick pushed down, to the stage's y, which grows downwards.

#include "qz/editor_app/script_editor.h"

namespace qz::editor_app {

namespace {

// Each label doubles as the key that script_snippet_menu hands to tr(), so changing a German label
// also changes what the translation is looked up by; the text itself is appended untranslated. Row
// order is menu order. Every text begins right behind the opening parenthesis and ends with a
// newline, so a template brings no blank first line and the next one starts on a line of its own.
// The highscore function reads the stored value again because a Rhai function can't see variables
// of the script around it. The countdown starts at 10 and cancels itself on the tenth tick, when
// rest reaches 0.
constexpr ScriptSnippet kSnippets[] = {
    {"stop()", R"snippet(stop();
)snippet"},
    {"Pfeiltasten-Steuerung", R"snippet(let p = get("spieler");
let tempo = 5;
on_enter_frame(|| {
    if key_down("left")  { p.x -= tempo; }
    if key_down("right") { p.x += tempo; }
    if key_down("up")    { p.y -= tempo; }
    if key_down("down")  { p.y += tempo; }
});
)snippet"},
    {"Klick → Bild", R"snippet(get("knopf").on_click(|| {
    goto_and_stop("weiter");
});
)snippet"},
    {"Punkte-Zähler", R"snippet(let punkte = 0;
let anzeige = get("punkte");
on_enter_frame(|| {
    if key_pressed("space") {
        punkte += 1;
        anzeige.text = `Punkte: ${punkte}`;
    }
});
)snippet"},
    {"Objekte erzeugen", R"snippet(on_enter_frame(|| {
    if mouse_pressed() {
        let k = create("Kugel");
        k.x = mouse_x();
        k.y = mouse_y();
    }
});
)snippet"},
    {"Ziehen & Ablegen", R"snippet(let o = get("objekt");
o.on_mouse_down(|| o.start_drag());
o.on_mouse_up(|| o.stop_drag());
)snippet"},
    {"Animation per Code", R"snippet(let o = get("objekt");
tween(o, "x", 400, 1.0, "bounce", || trace("angekommen"));
)snippet"},
    {"Countdown-Timer", R"snippet(let rest = 10;
let anzeige = get("zeit");
let t = ();
t = every(1.0, || {
    rest -= 1;
    anzeige.text = `${rest}`;
    if rest <= 0 { cancel(t); goto_and_stop("ende"); }
});
)snippet"},
    {"Highscore speichern", R"snippet(let best = load_data("highscore", 0);
fn neuer_punktestand(p) {
    if p > load_data("highscore", 0) { save_data("highscore", p); }
}
)snippet"},
    {"Zeichnen per Code", R"snippet(let g = create_empty();
g.line_style(4, 0xffcc00);
on_enter_frame(|| {
    if mouse_down() { g.line_to(mouse_x(), mouse_y()); } else { g.move_to(mouse_x(), mouse_y()); }
});
)snippet"},
    {"Gamepad-Steuerung", R"snippet(let p = get("spieler");
on_enter_frame(|| {
    p.x += gamepad_axis("left_x") * 6;
    p.y += gamepad_axis("left_y") * 6;
    if gamepad_pressed("a") { trace("Sprung!"); }
});
)snippet"},
};

// This text is for reading, not for running: names such as a, x1 or punkte are never declared and
// "..." stands for a body. It is drawn as one label in a monospaced font, so the alignment of the
// trailing remarks comes from the spaces typed here; count characters rather than bytes when
// padding, since the umlauts and the drawn rules take several bytes in UTF-8. As a raw string it
// keeps quotes, backslashes and line breaks as typed and ends only at the closing parenthesis
// followed by the sheet delimiter. It does not pass through tr().
constexpr std::string_view kCheatSheetGerman = R"sheet(// ── Zeitleiste ──────────────────────────────
stop();  play();
goto_and_play(10);      goto_and_stop("ende");
next_frame();  prev_frame();
current_frame()  total_frames()
goto_scene("Szene 2");  next_scene();  prev_scene();

// ── Objekte (Instanzname im Eigenschaften-Panel) ─
let p = get("spieler");       // auch "gruppe.kind"
p.x += 5;  p.y = 100;  p.rotation = 45;
p.scale_x = 2.0;  p.alpha = 0.5;  p.visible = false;
p.width  p.height  p.name  p.frame  p.depth
p.goto_and_stop(2);  p.play();  p.stop();
get("punkte").text = `Punkte: ${punkte}`;
p.bring_to_front();  p.send_to_back();  a.swap_depths(b);

// ── Ereignisse ───────────────────────────────
on_enter_frame(|| { ... });     // jedes Bild
p.on_click(|| { ... });         // Mausklick
p.on_mouse_over(|| ...);  p.on_mouse_out(|| ...);
p.on_mouse_down(|| ...);  p.on_release(|| ...);
on_key_down(|taste| trace(taste));
on_mouse_down(|| ...);          // irgendwo auf der Bühne
p.start_drag();  p.stop_drag();
key_down("left")  key_pressed("space")  key_released("a")
mouse_x()  mouse_y()  mouse_down()  mouse_wheel()

// ── Zeit & Animation per Code ────────────────
let t = after(2.0, || trace("2 s später"));
let w = every(0.5, || { ... });   cancel(w);
tween(p, "x", 400, 1.0, "ease_out", || trace("fertig"));
// Kurven: linear ease_in ease_out ease_in_out back
//         elastic bounce sine

// ── Erzeugen, Zeichnen & Kollision ───────────
let k = create("Kugel");        // Verknüpfungsname
k.remove();   k.exists
let g = create_empty();
g.line_style(3, 0xffffff);  g.fill_style(0xff3366, 0.8);
g.draw_rect(0, 0, 50, 20);  g.draw_circle(0, 0, 10);
g.move_to(0, 0);  g.line_to(40, 10);  g.end_fill();  g.clear();
if p.hit_test(get("gegner")) { ... }        // Rahmen
if p.hit_test_shape(get("gegner")) { ... }  // genau
p.hit_point(mouse_x(), mouse_y(), true)

// ── Textfelder (Eingabefeld im Eigenschaften-Panel) ─
let f = get("name");  f.on_submit(|t| trace(t));
f.on_change(|t| ...);  f.focus();  f.text

// ── Sound (Name aus der Bibliothek) ──────────
play_sound("sprung");  play_sound("klick", 0.5)
let m = loop_sound("musik");   stop_sound(m);
stop_sound("musik");  stop_all_sounds();
sound_playing("musik")  set_volume(0.8)

// ── Spielstand ───────────────────────────────
save_data("highscore", 1200);
let h = load_data("highscore", 0);
has_data("x")  delete_data("x")

// ── Gamepad, Fenster, Maus ───────────────────
gamepad_down("a")  gamepad_pressed("start")
gamepad_axis("left_x")  gamepad_connected()
set_fullscreen(true);  set_cursor("hand");
show_cursor(false);  open_url("https://…");  quit();

// ── Sonstiges ────────────────────────────────
trace("Hallo");  random()  random(1, 6)  time()
stage_width()  stage_height()  fps()
distance(x1, y1, x2, y2)  angle(x1, y1, x2, y2)
clamp(v, a, b)  lerp(a, b, t)  sin_deg(g)  cos_deg(g)
me()  root()  parent()

// Variablen aus Frame-Scripts bleiben erhalten,
// Closures (|| {...}) merken sich ihre Variablen.
)sheet";

// This sheet matches the German one line for line, with the same sections in the same order.
// Nothing ties the two together, so a call added to or renamed in one must be edited in the other
// by hand, or the readers of one language miss it. Function and property names are identical in
// both, while remarks, sample strings and sample names are translated: "spieler" becomes "player"
// and "Kugel" becomes "Ball". As those words differ in length, the padding before a trailing
// remark has to be set anew for each language; copying the German spacing shifts the remark.
constexpr std::string_view kCheatSheetEnglish = R"sheet(// ── Timeline ────────────────────────────────
stop();  play();
goto_and_play(10);      goto_and_stop("end");
next_frame();  prev_frame();
current_frame()  total_frames()
goto_scene("Scene 2");  next_scene();  prev_scene();

// ── Objects (instance name in the properties panel) ─
let p = get("player");        // also "group.child"
p.x += 5;  p.y = 100;  p.rotation = 45;
p.scale_x = 2.0;  p.alpha = 0.5;  p.visible = false;
p.width  p.height  p.name  p.frame  p.depth
p.goto_and_stop(2);  p.play();  p.stop();
get("score").text = `Score: ${score}`;
p.bring_to_front();  p.send_to_back();  a.swap_depths(b);

// ── Events ───────────────────────────────────
on_enter_frame(|| { ... });     // every frame
p.on_click(|| { ... });         // mouse click
p.on_mouse_over(|| ...);  p.on_mouse_out(|| ...);
p.on_mouse_down(|| ...);  p.on_release(|| ...);
on_key_down(|key| trace(key));
on_mouse_down(|| ...);          // anywhere on stage
p.start_drag();  p.stop_drag();
key_down("left")  key_pressed("space")  key_released("a")
mouse_x()  mouse_y()  mouse_down()  mouse_wheel()

// ── Time & code animation ────────────────────
let t = after(2.0, || trace("2 s later"));
let w = every(0.5, || { ... });   cancel(w);
tween(p, "x", 400, 1.0, "ease_out", || trace("done"));
// curves: linear ease_in ease_out ease_in_out back
//         elastic bounce sine

// ── Create, draw & collide ───────────────────
let k = create("Ball");         // linkage name
k.remove();   k.exists
let g = create_empty();
g.line_style(3, 0xffffff);  g.fill_style(0xff3366, 0.8);
g.draw_rect(0, 0, 50, 20);  g.draw_circle(0, 0, 10);
g.move_to(0, 0);  g.line_to(40, 10);  g.end_fill();  g.clear();
if p.hit_test(get("enemy")) { ... }         // bounds
if p.hit_test_shape(get("enemy")) { ... }   // exact
p.hit_point(mouse_x(), mouse_y(), true)

// ── Text fields (input field in the properties panel) ─
let f = get("name");  f.on_submit(|t| trace(t));
f.on_change(|t| ...);  f.focus();  f.text

// ── Sound (name from the library) ────────────
play_sound("jump");  play_sound("click", 0.5)
let m = loop_sound("music");   stop_sound(m);
stop_sound("music");  stop_all_sounds();
sound_playing("music")  set_volume(0.8)

// ── Save games ───────────────────────────────
save_data("highscore", 1200);
let h = load_data("highscore", 0);
has_data("x")  delete_data("x")

// ── Gamepad, window, mouse ───────────────────
gamepad_down("a")  gamepad_pressed("start")
gamepad_axis("left_x")  gamepad_connected()
set_fullscreen(true);  set_cursor("hand");
show_cursor(false);  open_url("https://…");  quit();

// ── Misc ─────────────────────────────────────
trace("Hello");  random()  random(1, 6)  time()
stage_width()  stage_height()  fps()
distance(x1, y1, x2, y2)  angle(x1, y1, x2, y2)
clamp(v, a, b)  lerp(a, b, t)  sin_deg(d)  cos_deg(d)
me()  root()  parent()

// Variables from frame scripts persist,
// closures (|| {...}) remember their variables.
)sheet";

}  // namespace

// The span takes its length from the array, so a new row reaches the menu without a count to
// adjust. It points at constants with static storage: it stays valid for the whole run, and
// callers may keep it or the views inside it without copying. The menu walks it from front to back
// on each frame it is open, and append_snippet adds the chosen text to the keyframe's script, so
// later edits there never reach back into this table.
std::span<const ScriptSnippet> script_snippets() { return kSnippets; }

// The caller asks anew on each draw and passes the current language, so a change of language shows
// the other sheet at the next draw with nothing to refresh. The choice has two outcomes only:
// whatever is not English gets the German text. The returned view refers to a constant of static
// storage and does not expire; neither sheet is copied or built at run time here.
std::string_view script_cheat_sheet_text(bool english) { return english ? kCheatSheetEnglish : kCheatSheetGerman; }

}  // namespace qz::editor_app
