// The scripts movies ship: the insert-menu snippets, the cheat sheet, the welcome movie's frame
// script and a golf-style physics loop, run against a small stand-in for the movie API.

#include <qz/script/engine.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace qz::script::test {
namespace {

using Args = std::span<Value* const>;

// Reads an int or float as a double and turns other kinds into 0.0, so a numeric property a script
// has not set yet reads as 0.0 and `p.x -= 5` leaves -5.0.
double num(const Value& v) { return v.is_float() ? v.as_float() : v.is_int() ? double(v.as_int()) : 0.0; }

// A stand-in for the movie binding: `Obj` handles with free-form properties, enter-frame handlers
// and timers kept as function pointers, input queried from a table the test fills.
struct Movie {
    // The callbacks registered in the constructor capture `this`, so a Movie has to stay at the
    // address where it was built.
    Engine engine;
    TypeId obj = 0;
    // Ids start at 1 and count up in the order handles are made. Tests rely on this: `props[1]`
    // belongs to the first handle the script asked for.
    uint64_t next_id = 1;
    // Property values by handle id, then by property name. Lookups use `operator[]`, so reading an
    // unknown id or name adds a default Value instead of failing.
    std::map<uint64_t, std::map<std::string, Value>> props;
    // Handlers from `on_enter_frame` and from `every` share this list, and tick() calls them in
    // the order they were registered.
    std::vector<FnPtr> enter_frame;
    std::vector<std::pair<uint64_t, FnPtr>> clicks;
    // Receives both the engine's print output and what scripts pass to `trace`, in the order of
    // the calls.
    std::vector<std::string> log;
    // One table answers `key_down`, `key_pressed` and `gamepad_pressed`. A name the test did not
    // set is added as false, so it counts as not pressed.
    std::map<std::string, bool> keys;
    bool mouse = false;
    // Goes up by one for each styling, path or shape call that uses the shared `draw` callback;
    // `clear`, `end_fill` and `close_path` do not count.
    int draw_calls = 0;

    Value handle(uint64_t id) { return Value::custom(obj, id); }
    Value fresh() { return handle(next_id++); }

    Movie() {
        // The same three limits as E1 in test_engine.h, set before a script is compiled on this
        // engine.
        engine.set_max_operations(2'000'000);
        engine.set_max_call_depth(64);
        engine.set_max_expr_depths(128, 64);
        engine.on_print([this](std::string_view s) { log.emplace_back(s); });
        // The type has to be registered before the signatures below are built, since `O` takes its
        // id, and before handle() can make a value of it.
        obj = engine.register_type("qz_runtime::Obj", "Obj");
        Param O = Param::of_type(obj);
        // Builds a callback that ignores its arguments and returns the same stored value on each
        // call, for functions whose effect the tests do not need.
        auto ret = [](Value v) { return [v](CallContext&, Args) -> Result<Value> { return v; }; };
        // Handles are equal when their ids are. Two `get` calls with the same name yield different
        // ids here, so their results compare unequal.
        engine.register_fn("==", {O, O}, [](CallContext&, Args a) -> Result<Value> {
            return Value(a[0]->custom_payload<uint64_t>() == a[1]->custom_payload<uint64_t>());
        });
        for (const char* n : {"to_string", "to_debug"})
            engine.register_fn(n, {O}, [](CallContext&, Args a) -> Result<Value> {
                return Value("Obj#" + std::to_string(a[0]->custom_payload<uint64_t>()));
            });
        // The name is ignored: `get` and `create` both hand out the next id without any lookup.
        // The order of these calls in a script therefore decides which id each object has.
        engine.register_fn("get", {Param::String}, [this](CallContext&, Args) -> Result<Value> { return fresh(); });
        engine.register_fn("get", {O, Param::String}, [this](CallContext&, Args) -> Result<Value> { return fresh(); });
        engine.register_fn("create", {Param::String}, [this](CallContext&, Args) -> Result<Value> { return fresh(); });
        engine.register_fn("create", {O, Param::String}, [this](CallContext&, Args) -> Result<Value> { return fresh(); });
        engine.register_fn("create_empty", {}, [this](CallContext&, Args) -> Result<Value> { return fresh(); });
        engine.register_fn("create_empty", {O}, [this](CallContext&, Args) -> Result<Value> { return fresh(); });
        for (const char* p : {"x", "y", "rotation", "scale_x", "scale_y", "alpha", "width", "height"}) {
            std::string name = p;
            // `name` is captured by copy, so each callback keeps its own property name after the
            // loop moves on.
            engine.register_get(name, O, [this, name](CallContext&, Args a) -> Result<Value> {
                return Value(num(props[a[0]->custom_payload<uint64_t>()][name]));
            });
            // One setter for each numeric kind, so that `k.x = 3` and `k.x = 3.0` both find a
            // match. Both store a float through num(), which is why tests can read the property
            // back with `as_float`.
            for (Param kind : {Param(Param::Float), Param(Param::Int)})
                engine.register_set(name, O, kind, [this, name](CallContext&, Args a) -> Result<Value> {
                    props[a[0]->custom_payload<uint64_t>()][name] = Value(num(*a[1]));
                    return Value();
                });
        }
        engine.register_get("visible", O, [this](CallContext&, Args a) -> Result<Value> {
            // Until a script assigns a bool, the stored default Value is not one and the object
            // counts as visible.
            auto& v = props[a[0]->custom_payload<uint64_t>()]["visible"];
            return v.is_bool() ? v : Value(true);
        });
        engine.register_set("visible", O, Param::Bool, [this](CallContext&, Args a) -> Result<Value> {
            props[a[0]->custom_payload<uint64_t>()]["visible"] = *a[1];
            return Value();
        });
        engine.register_get("text", O, [this](CallContext&, Args a) -> Result<Value> {
            return Value(engine.to_display(props[a[0]->custom_payload<uint64_t>()]["text"]));
        });
        // Takes a value of any kind and stores its display text, so `props[id]["text"]` holds a
        // string after an assignment even if the script gave a number.
        engine.register_set("text", O, Param::Any, [this](CallContext&, Args a) -> Result<Value> {
            props[a[0]->custom_payload<uint64_t>()]["text"] = Value(engine.to_display(*a[1]));
            return Value();
        });
        engine.register_get("exists", O, ret(Value(true)));
        engine.register_fn("on_enter_frame", {Param::FnPtr}, [this](CallContext&, Args a) -> Result<Value> {
            enter_frame.push_back(a[0]->as_fn_ptr());
            return Value();
        });
        for (const char* n : {"on_click", "on_mouse_down", "on_mouse_up", "on_release"})
            engine.register_fn(n, {O, Param::FnPtr}, [this](CallContext&, Args a) -> Result<Value> {
                clicks.emplace_back(a[0]->custom_payload<uint64_t>(), a[1]->as_fn_ptr());
                return Value();
            });
        for (Param kind : {Param(Param::Float), Param(Param::Int)}) {
            // The interval is ignored: a timer's handler joins the enter-frame list and runs on
            // each tick. The returned timer id is the list's length after the push, so the first
            // handler registered this way in an empty list gets 1.
            engine.register_fn("every", {kind, Param::FnPtr}, [this](CallContext&, Args a) -> Result<Value> {
                enter_frame.push_back(a[1]->as_fn_ptr());
                return Value(int64_t(enter_frame.size()));
            });
            // The handler given to `after` is dropped and does not run; the script just gets the
            // id 1.
            engine.register_fn("after", {kind, Param::FnPtr}, ret(Value(int64_t(1))));
        }
        // Accepts an id but leaves the handler list alone, so a cancelled `every` handler still
        // runs on later ticks.
        engine.register_fn("cancel", {Param::Any}, ret(Value()));
        // Returns a fixed id without changing the property or calling the completion handler, so
        // the tween snippet's `trace("angekommen")` is not reached.
        engine.register_fn("tween", {O, Param::String, Param::Any, Param::Any, Param::String, Param::FnPtr}, ret(Value(int64_t(7))));
        engine.register_fn("trace", {Param::Any}, [this](CallContext&, Args a) -> Result<Value> {
            log.push_back(engine.to_display(*a[0]));
            return Value();
        });
        for (const char* n : {"key_down", "key_pressed", "gamepad_pressed"})
            engine.register_fn(n, {Param::String}, [this](CallContext&, Args a) -> Result<Value> {
                return Value(keys[std::string(a[0]->as_string())]);
            });
        // A constant half deflection: the gamepad snippet's `gamepad_axis("left_x") * 6` adds 3.0
        // to `p.x` on each tick.
        engine.register_fn("gamepad_axis", {Param::String}, ret(Value(0.5)));
        // `mouse_pressed` reports the same flag as `mouse_down`, so while a test keeps `mouse`
        // true it signals a new press on each tick, not just on the first.
        engine.register_fn("mouse_pressed", {}, [this](CallContext&, Args) -> Result<Value> { return Value(mouse); });
        engine.register_fn("mouse_down", {}, [this](CallContext&, Args) -> Result<Value> { return Value(mouse); });
        engine.register_fn("mouse_x", {}, ret(Value(120.0)));
        engine.register_fn("mouse_y", {}, ret(Value(80.0)));
        engine.register_fn("stage_width", {}, ret(Value(800.0)));
        engine.register_fn("stage_height", {}, ret(Value(480.0)));
        // A fixed value keeps runs repeatable. In the golf script the first trampoline lands at
        // 700 + 0.5 * 500 = 950 and the next ones follow 600 + 0.5 * 1100 = 1150 apart.
        engine.register_fn("random", {}, ret(Value(0.5)));
        // The upper bound is applied last, so it wins if the bounds are given the wrong way round.
        // The overload below does the same for ints and keeps the result an int.
        engine.register_fn("clamp", {Param::Float, Param::Float, Param::Float}, [](CallContext&, Args a) -> Result<Value> {
            return Value(std::fmin(std::fmax(a[0]->as_float(), a[1]->as_float()), a[2]->as_float()));
        });
        engine.register_fn("clamp", {Param::Int, Param::Int, Param::Int}, [](CallContext&, Args a) -> Result<Value> {
            return Value(std::min(std::max(a[0]->as_int(), a[1]->as_int()), a[2]->as_int()));
        });
        engine.register_fn("hit_test", {O, O}, ret(Value(false)));
        for (const char* n : {"goto_and_stop", "goto_and_play", "play_sound"}) engine.register_fn(n, {Param::Any}, ret(Value()));
        engine.register_fn("stop", {}, ret(Value()));
        // Nothing is stored: loading returns the caller's default and saving discards the value,
        // so `rekord` in the golf script starts at 0.0 in each run.
        engine.register_fn("load_data", {Param::String, Param::Any}, [](CallContext&, Args a) -> Result<Value> { return *a[1]; });
        engine.register_fn("save_data", {Param::String, Param::Any}, ret(Value()));
        for (const char* n : {"start_drag", "stop_drag", "clear", "no_line", "end_fill", "close_path"})
            engine.register_fn(n, {O}, ret(Value()));
        auto draw = [this](CallContext&, Args) -> Result<Value> {
            ++draw_calls;
            return Value();
        };
        // Optional trailing arguments are modelled as separate registrations, one for each
        // argument count a script may use.
        engine.register_fn("line_style", {O, Param::Any, Param::Any}, draw);
        engine.register_fn("line_style", {O, Param::Any, Param::Any, Param::Any}, draw);
        engine.register_fn("fill_style", {O, Param::Any}, draw);
        engine.register_fn("fill_style", {O, Param::Any, Param::Any}, draw);
        for (const char* n : {"move_to", "line_to"}) engine.register_fn(n, {O, Param::Any, Param::Any}, draw);
        engine.register_fn("curve_to", {O, Param::Any, Param::Any, Param::Any, Param::Any}, draw);
        engine.register_fn("draw_rect", {O, Param::Any, Param::Any, Param::Any, Param::Any}, draw);
        engine.register_fn("draw_circle", {O, Param::Any, Param::Any, Param::Any}, draw);
    }

    // Reports a compile error as a non-fatal failure and returns null, so the result must be
    // checked before it is dereferenced.
    std::shared_ptr<const Ast> compile(std::string_view text) {
        auto ast = engine.compile(text);
        EXPECT_TRUE(ast) << (ast ? "" : ast.error().to_string());
        return ast ? *ast : nullptr;
    }

    // Runs the enter-frame handlers once, as the runtime's tick does.
    void tick(const Ast& ast) {
        // Iterates over a copy because a handler may itself call `on_enter_frame` or `every`, and
        // the push could reallocate the list under the loop. Handlers added that way run from the
        // next tick on.
        auto handlers = enter_frame;
        for (const FnPtr& f : handlers) {
            auto r = engine.call_fn_ptr(ast, f, {});
            // A failed assertion leaves only this function: the remaining handlers are skipped for
            // this tick, while the calling test carries on.
            ASSERT_TRUE(r) << r.error().to_string();
        }
    }
};

// The order matters: the score counter test picks its script by position, as `kSnippets[3]`, so a
// snippet inserted before it shifts that index.
const char* const kSnippets[] = {
    "stop();\n",
    R"(let p = get("spieler");
let tempo = 5;
on_enter_frame(|| {
    if key_down("left")  { p.x -= tempo; }
    if key_down("right") { p.x += tempo; }
    if key_down("up")    { p.y -= tempo; }
    if key_down("down")  { p.y += tempo; }
});
)",
    R"(get("knopf").on_click(|| {
    goto_and_stop("weiter");
});
)",
    R"(let punkte = 0;
let anzeige = get("punkte");
on_enter_frame(|| {
    if key_pressed("space") {
        punkte += 1;
        anzeige.text = `Punkte: ${punkte}`;
    }
});
)",
    R"(on_enter_frame(|| {
    if mouse_pressed() {
        let k = create("Kugel");
        k.x = mouse_x();
        k.y = mouse_y();
    }
});
)",
    R"(let o = get("objekt");
o.on_mouse_down(|| o.start_drag());
o.on_mouse_up(|| o.stop_drag());
)",
    R"(let o = get("objekt");
tween(o, "x", 400, 1.0, "bounce", || trace("angekommen"));
)",
    // the countdown as mended: `t` must exist before the closure captures it
    R"(let rest = 10;
let anzeige = get("zeit");
let t = ();
t = every(1.0, || {
    rest -= 1;
    anzeige.text = `${rest}`;
    if rest <= 0 { cancel(t); goto_and_stop("ende"); }
});
)",
    R"(let best = load_data("highscore", 0);
fn neuer_punktestand(p) {
    if p > load_data("highscore", 0) { save_data("highscore", p); }
}
)",
    R"(let g = create_empty();
g.line_style(4, 0xffcc00);
on_enter_frame(|| {
    if mouse_down() { g.line_to(mouse_x(), mouse_y()); } else { g.move_to(mouse_x(), mouse_y()); }
});
)",
    R"(let p = get("spieler");
on_enter_frame(|| {
    p.x += gamepad_axis("left_x") * 6;
    p.y -= gamepad_axis("left_y") * 6;
    if gamepad_pressed("a") { trace("Sprung!"); }
});
)",
};

TEST(MovieScripts, SnippetsCompileAndRun) {
    for (const char* text : kSnippets) {
        SCOPED_TRACE(text);
        // Compiling succeeds here although `get`, `tween` and the rest are unknown to this engine,
        // so a missing function only shows up when the script runs.
        Engine editor;  // the editor's syntax check: nothing registered, default limits
        auto checked = editor.compile(text);
        EXPECT_TRUE(checked) << (checked ? "" : checked.error().to_string());
        // A new Movie for each snippet, so handlers, ids and properties of one do not leak into
        // the next. The inputs are switched on to lead the handlers into their `if` branches.
        Movie m;
        m.keys["space"] = true;
        m.keys["left"] = true;
        m.mouse = true;
        auto ast = m.compile(text);
        ASSERT_TRUE(ast);
        Scope scope;
        auto r = m.engine.run(*ast, scope);
        ASSERT_TRUE(r) << r.error().to_string();
        // Twelve ticks carry the countdown past its end: `rest` falls from 10 to 0 on the tenth
        // tick, so the branch with `cancel` and `goto_and_stop` runs on ticks 10 to 12.
        for (int i = 0; i < 12; ++i) m.tick(*ast);
    }
}

// Pins down the failure that the `let t = ();` line in the snippet avoids. The closure is an
// argument of `every`, so it is built, and looks for `t`, before the `let` has declared that name.
TEST(MovieScripts, CountdownAsWrittenFailsAtTheCapture) {
    Movie m;
    auto ast = m.compile("let rest = 10;\nlet t = every(1.0, || {\n    if rest <= 0 { cancel(t); }\n});\n");
    Scope scope;
    auto r = m.engine.run(*ast, scope);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, "VariableNotFound");
    // Line and column count from 1: in the third line, four blanks and `if rest <= 0 { cancel(`
    // fill columns 1 to 26, which puts `t` at 27.
    EXPECT_EQ(r.error().position, (Position{3, 27}));
    EXPECT_TRUE(m.enter_frame.empty());  // `every` was never called
}

// Shows that a captured variable is shared and not copied: increments made inside the handler are
// visible through the outer scope after the run.
TEST(MovieScripts, ScoreCounterSharesItsVariablesWithTheHandler) {
    Movie m;
    m.keys["space"] = true;
    auto ast = m.compile(kSnippets[3]);
    Scope scope;
    ASSERT_TRUE(m.engine.run(*ast, scope));
    // With "space" held down, `key_pressed` is true on each tick, so three ticks add three points.
    for (int i = 0; i < 3; ++i) m.tick(*ast);
    EXPECT_EQ(scope.get("punkte")->as_int(), 3);
    // Id 1 is `anzeige`, the only object this snippet asks for.
    EXPECT_EQ(m.props[1]["text"].as_string(), "Punkte: 3");
}

// Every line of the cheat sheet that is a complete statement (not a `...` placeholder and not a
// list of expressions separated by blanks) compiles.
TEST(MovieScripts, CheatSheetStatementsCompile) {
    for (const char* file : {"cheat_sheet_de.txt", "cheat_sheet_en.txt"}) {
        std::ifstream in(std::string(QZ_SCRIPT_TEST_DATA) + "/" + file);
        ASSERT_TRUE(in) << file;
        std::string line;
        int compiled = 0;
        // Used only to compile, one line at a time, so a statement spread over several lines of
        // the sheet would be reported as an error.
        Engine editor;
        while (std::getline(in, line)) {
            std::string code = line;
            if (auto k = code.find("//"); k != std::string::npos && code.find("https://") == std::string::npos)
                code = code.substr(0, k);
            // Checked after the comment is gone, so dots inside a comment do not exclude a line,
            // while a line holding only a comment counts as blank.
            if (code.find_first_not_of(' ') == std::string::npos || code.find("...") != std::string::npos) continue;
            // Two blanks in a row between pieces of code mark a list of expressions: `a + b  a -
            // b` is skipped. After `;` or `,` the blanks are plain spacing, so `x = 1;  y = 2` is
            // still compiled.
            bool listing = false;
            // Written as `i + 2 < size` because `size - 2` would wrap round for a line shorter
            // than two characters.
            for (size_t i = 0; i + 2 < code.size(); ++i) {
                if (code[i] != ' ' && code[i] != ';' && code[i] != ',' && code[i + 1] == ' ' && code[i + 2] == ' ') {
                    // Blanks at the end of the line, such as those left before a removed comment,
                    // have nothing after them and do not make it a listing.
                    size_t j = code.find_first_not_of(' ', i + 1);
                    if (j != std::string::npos) listing = true;
                }
            }
            if (listing) continue;
            auto r = editor.compile(code);
            EXPECT_TRUE(r) << file << ": " << code << ": " << (r ? "" : r.error().to_string());
            ++compiled;
        }
        // An exact count keeps the filters above honest: without it, a rule that skipped too much
        // would still pass. Adding or removing a compilable line means changing this number, and
        // both languages must have the same count.
        EXPECT_EQ(compiled, 29) << file;
    }
}

// Only the syntax is checked: `play`, `next_frame` and `bar` are registered nowhere here, and the
// scripts are not run.
TEST(MovieScripts, ImporterOutputCompiles) {
    Engine editor;
    const char* ok[] = {
        "goto_and_stop(10);",
        "goto_and_stop(\"intro\");",
        "goto_and_stop(\"sag \\\"hallo\\\"\");",
        "goto_and_play(\"intro\");\nplay();\nstop();\nnext_frame();\nprev_frame();",
        "trace(\"Hallo Welt\", 3);",
        "stop();\n// Nicht konvertierte SWF-Befehle: Pop, Push, if (a < b) { x = 'y'; }\nbar(2, 3);",
    };
    for (const char* t : ok) EXPECT_TRUE(editor.compile(t)) << t;
    // a backslash in a label starts an escape: `\b` is no escape, so the whole script fails
    auto bad = editor.compile("stop();\ngoto_and_stop(\"a\\b\");");
    ASSERT_FALSE(bad);
    // The error is located in the second line, where the label stands, even though the first
    // statement is valid by itself.
    EXPECT_EQ(bad.error().position.line, 2u);
}

// The welcome movie's own script file, as the examples compile it in.
std::string welcome_script() {
    // Binary mode keeps the bytes as they are, without newline translation. If the file cannot be
    // opened the result is an empty string, which the test checks for before compiling.
    std::ifstream in(QZ_WELCOME_SCRIPT, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Depends on the order in which the script obtains its objects: the first handle must be the
// player and the second the text field, because the checks below look them up as ids 1 and 2.
TEST(MovieScripts, WelcomeScriptMovesThePlayer) {
    Movie m;
    m.keys["left"] = true;
    m.mouse = true;
    std::string script = welcome_script();
    ASSERT_FALSE(script.empty()) << QZ_WELCOME_SCRIPT;
    auto ast = m.compile(script);
    Scope scope;
    ASSERT_TRUE(m.engine.run(*ast, scope));
    for (int i = 0; i < 100; ++i) m.tick(*ast);
    EXPECT_EQ(m.props[1]["x"].as_float(), 32.0);  // clamped at the left edge
    // The mouse flag stays true for the whole run, so the expected count equals the number of
    // ticks, 100.
    EXPECT_EQ(m.props[2]["text"].as_string(), "Bälle: 100");
}

// The golf game's physics in script form: Verlet links, distance constraints, ground contact,
// trampolines and the drawing of the sausage every frame.
const char* const kGolf = R"(
let welt = get("welt");
let wurst = create_empty(welt);
let BODEN = 400.0; let R = 13.0; let N = 9; let SEG = 13.0; let G = 0.45; let START_X = 178.0; let PX_PRO_M = 20.0;
let xs = []; let ys = []; let pxs = []; let pys = [];
let zustand = "zielen"; let kraft = 0.0; let winkel = 35.0; let flugzeit = 0; let ruhig = 0; let weiteste = 0.0;
let tramps = [];
let rekord = load_data("rekord", 0.0);
let schilder = [];
for j in 0..6 { let s = create(welt, "Schild"); schilder.push(s); }

let neu = || {
    xs.clear(); ys.clear(); pxs.clear(); pys.clear();
    for i in 0..N {
        xs.push(START_X + i * SEG); pxs.push(START_X + i * SEG);
        ys.push(BODEN - R); pys.push(BODEN - R);
    }
    tramps.clear();
    let tx = 700 + random() * 500;
    while tx < 40000 { tramps.push(tx); tx += 600 + random() * 1100; }
    zustand = "zielen"; kraft = 0.0; flugzeit = 0; ruhig = 0; weiteste = 0.0;
};
neu.call();

on_enter_frame(|| {
    let mitte_x = (xs[0] + xs[N - 1]) / 2.0;
    if zustand == "zielen" {
        kraft = 1.0;
        let v = 5 + kraft * 24;
        let a = winkel * PI() / 180.0;
        let vx = cos(a) * v;
        let vy = -sin(a) * v;
        for i in 0..N {
            let f = 1.18 - 0.4 * i / (N - 1);
            let wackel = sin(i * 1.7) * 2.5 * kraft;
            pxs[i] = xs[i] - vx * f;
            pys[i] = ys[i] - vy * f - wackel;
        }
        zustand = "flug";
    } else if zustand == "flug" {
        flugzeit += 1;
        for i in 0..N {
            let vx = (xs[i] - pxs[i]) * 0.995;
            let vy = (ys[i] - pys[i]) * 0.995;
            pxs[i] = xs[i]; pys[i] = ys[i];
            xs[i] += vx; ys[i] += vy + G;
        }
        for round in 0..6 {
            for i in 0..N - 1 {
                let dx = xs[i + 1] - xs[i]; let dy = ys[i + 1] - ys[i];
                let d = sqrt(dx * dx + dy * dy) + 0.0001;
                let k = (d - SEG) / d * 0.5;
                xs[i] += dx * k; ys[i] += dy * k;
                xs[i + 1] -= dx * k; ys[i + 1] -= dy * k;
            }
        }
        let bewegung = 0.0;
        for i in 0..N {
            if ys[i] > BODEN - R {
                let vx = xs[i] - pxs[i]; let vy = ys[i] - pys[i];
                ys[i] = BODEN - R;
                let tramp = false;
                for t in tramps { if t - 45 < xs[i] && xs[i] < t + 45 { tramp = true; } }
                if tramp { pys[i] = ys[i] + max(vy * 0.9, 13.0); pxs[i] = xs[i] - vx - 1.2; }
                else { pys[i] = if vy > 1.5 { ys[i] + vy * 0.42 } else { ys[i] }; pxs[i] = xs[i] - vx * 0.9; }
            }
            bewegung = max(bewegung, abs(xs[i] - pxs[i]) + abs(ys[i] - pys[i]));
        }
        if bewegung < 0.35 { ruhig += 1; } else { ruhig = 0; }
        let meter = max(0, (mitte_x - START_X - SEG * (N - 1) / 2) / PX_PRO_M);
        weiteste = max(weiteste, meter);
        if (ruhig > 25 && flugzeit > 30) || mitte_x > 60000 {
            zustand = "ende";
            if weiteste > rekord { rekord = weiteste; save_data("rekord", rekord); }
            trace(weiteste.to_int() + " m");
        }
    }
    for j in 0..6 { schilder[j].x = START_X + j * 10 * PX_PRO_M; schilder[j].visible = j > 0; }
    wurst.clear();
    wurst.line_style(R * 2 + 4, 0x6b2a12);
    wurst.move_to(xs[0], ys[0]);
    for i in 1..N - 1 { wurst.curve_to(xs[i], ys[i], (xs[i] + xs[i + 1]) / 2, (ys[i] + ys[i + 1]) / 2); }
    wurst.line_to(xs[N - 1], ys[N - 1]);
});
)";

// Runs one complete shot. The script launches by itself on the first tick, with `kraft` set to
// 1.0, and the test then waits for the state "ende".
TEST(MovieScripts, GolfPhysicsLoopRuns) {
    Movie m;
    auto ast = m.compile(kGolf);
    Scope scope;
    auto r = m.engine.run(*ast, scope);
    ASSERT_TRUE(r) << r.error().to_string();
    // Stops on the tick that reaches "ende". The cap of 600 frames keeps a shot that never comes
    // to rest from looping on; the next check then fails.
    for (int frame = 0; frame < 600 && scope.get("zustand")->as_string() != "ende"; ++frame) m.tick(*ast);
    EXPECT_EQ(scope.get("zustand")->as_string(), "ende");
    double weit = scope.get("weiteste")->as_float();
    EXPECT_GT(weit, 5.0);
    // The distance is traced in the same step that sets "ende", and the loop above stops there, so
    // exactly one entry is expected.
    ASSERT_EQ(m.log.size(), 1u);
    // The cast drops the fraction, matching `to_int()` in the script: 45.7 would give "45 m".
    EXPECT_EQ(m.log[0], std::to_string(int64_t(weit)) + " m");
    // Each tick makes ten counted calls: `line_style`, `move_to`, seven `curve_to` for `i` from 1
    // to 7, and `line_to`. More than 100 therefore needs at least 11 ticks.
    EXPECT_GT(m.draw_calls, 100);
    // `welt` has id 1 and `wurst` id 2, so id 3 is the first sign. For `j` = 0 its position is
    // START_X + 0 = 178.0.
    EXPECT_EQ(m.props[3]["x"].as_float(), 178.0);
}

}  // namespace
}  // namespace qz::script::test
