// The script API as registered: every family with its count of forms, the 138 names, the typed forms
// that decide integer against float arguments, and the engine set-up (limits, print and debug, `Obj`).

#include "movie.h"

#include <map>
#include <set>

namespace qz::runtime::test {
namespace {

using script::Param;

// Compares what build_engine registers with a table of script function names by family, then runs
// short scripts through an engine built the same way. The first test turns the table round into
// name to family and counts the registered forms, a form being a name with its parameter types, so
// one name can count several times. The second compiles and runs text and reads the results from
// the returned value and from the log lines of the world the engine was built on.
const std::map<std::string, std::vector<std::string>> kFamilies = {
    {"drawing", {"clear", "line_style", "no_line", "fill_style", "end_fill", "move_to", "line_to", "curve_to", "close_path",
                 "draw_rect", "draw_round_rect", "draw_circle", "draw_ellipse"}},
    {"timeline", {"stop", "play", "next_frame", "prev_frame", "current_frame", "total_frames", "goto_and_play", "goto_and_stop",
                  "goto_scene", "next_scene", "prev_scene", "current_scene", "stage_width", "stage_height", "fps", "me", "root",
                  "parent"}},
    {"objects", {"get", "create", "create_empty", "remove", "get$depth", "bring_to_front", "send_to_back", "swap_depths",
                 "start_drag", "stop_drag", "focus", "blur", "get$focused", "==", "to_string", "to_debug"}},
    {"properties", {"get$x", "set$x", "get$y", "set$y", "get$rotation", "set$rotation", "get$scale_x", "set$scale_x",
                    "get$scale_y", "set$scale_y", "get$alpha", "set$alpha", "get$width", "set$width", "get$height",
                    "set$height", "get$visible", "set$visible", "get$text", "set$text", "get$name", "get$frame",
                    "get$total_frames", "get$playing", "get$exists", "get_prop", "set_prop"}},
    {"events", {"on_enter_frame", "on_mouse_down", "on_mouse_up", "on_key_down", "on_key_up", "on_click", "on_release",
                "on_mouse_over", "on_mouse_out", "on_change", "on_submit", "off"}},
    {"timers", {"after", "every", "cancel", "time", "tween", "stop_tweens", "ease"}},
    {"sound", {"play_sound", "loop_sound", "stop_sound", "stop_all_sounds", "sound_playing", "set_volume", "save_data",
               "load_data", "has_data", "delete_data"}},
    {"input", {"trace", "mouse_x", "mouse_y", "mouse_down", "mouse_pressed", "mouse_released", "mouse_wheel", "get$mouse_over",
               "key_down", "key_pressed", "key_released", "gamepad_connected", "gamepad_down", "gamepad_pressed",
               "gamepad_axis", "set_fullscreen", "set_cursor", "show_cursor", "open_url", "quit"}},
    {"math", {"random", "seed", "distance", "angle", "lerp", "clamp", "min", "max", "abs", "sign", "sin_deg", "cos_deg",
              "hit_test", "hit_test_shape", "hit_point"}},
};

// Members are initialised in the order they are declared, so world has to stay above engine, whose
// initialiser reads it. The engine works on this same world, which lets a test see script output
// in world->log_lines.
struct Built {
    std::shared_ptr<World> world = std::make_shared<World>(std::make_shared<const Document>(Document::make(100, 100, 24)));
    std::unique_ptr<script::Engine> engine = build_engine(world, std::make_shared<ScriptState>());
};

TEST(Registrations, FamiliesNamesAndForms) {
    Built b;
    auto regs = b.engine->registrations();
    EXPECT_EQ(regs.size(), 185u);
    // A name may stand in one family only: a second entry would overwrite the first here and shift
    // the counts.
    std::map<std::string, std::string> family_of;
    for (const auto& [family, names] : kFamilies)
        for (const auto& n : names) family_of[n] = family;
    std::map<std::string, int> counts;
    std::set<std::string> names;
    std::set<std::pair<std::string, std::vector<Param::Tag>>> forms;
    for (const auto& r : regs) {
        // Ends the test on an unlisted name, since the family_of[...] below would quietly add it
        // with an empty family.
        ASSERT_TRUE(family_of.contains(r.name)) << r.name;
        ++counts[family_of[r.name]];
        names.insert(r.name);
        std::vector<Param::Tag> tags;
        for (const Param& p : r.params) tags.push_back(p.tag);
        EXPECT_TRUE(forms.insert({r.name, tags}).second) << "duplicate form of " << r.name;
    }
    // Every registered name was found in the table, and the table holds 138, so 138 distinct names
    // also prove that none of the table is missing.
    EXPECT_EQ(names.size(), 138u);
    // The nine counts add up to the 185 forms above. In input each of the 20 names has one form,
    // while the 18 names of timeline share 27.
    const std::map<std::string, int> want = {{"drawing", 15}, {"timeline", 27}, {"objects", 21}, {"properties", 36}, {"events", 15},
                                             {"timers", 11},  {"sound", 18},    {"input", 20},   {"math", 22}};
    EXPECT_EQ(counts, want);

    auto has = [&](std::string name, std::vector<Param::Tag> tags) { return forms.contains({name, tags}); };
    using enum Param::Tag;
    EXPECT_TRUE(has("set$x", {Custom, Float}) && has("set$x", {Custom, Int}));
    EXPECT_TRUE(has("clamp", {Float, Float, Float}) && has("clamp", {Int, Int, Int}));
    EXPECT_TRUE(has("after", {Float, FnPtr}) && has("after", {Int, FnPtr}));
    EXPECT_TRUE(has("play_sound", {String, Int}) && has("loop_sound", {String, Float}));
    EXPECT_TRUE(has("draw_rect", {Custom, Any, Any, Any, Any}));
    EXPECT_TRUE(has("tween", {Custom, String, Any, Any, String, FnPtr}));
    // With no Int form, a script has to write 1.0 here; the next test shows sin_deg(1) failing.
    EXPECT_TRUE(has("sin_deg", {Float}) && !has("sin_deg", {Int}));
    EXPECT_TRUE(has("set$text", {Custom, Any}) && has("set$visible", {Custom, Bool}));
}

TEST(Registrations, ObjTypeLimitsAndOutput) {
    Built b;
    EXPECT_EQ(b.engine->max_operations(), 2'000'000u);
    EXPECT_EQ(b.engine->max_call_depth(), 64u);
    // Each call gets a new Scope, so variables of one script are not there in the next.
    auto run = [&](std::string_view text) {
        auto ast = b.engine->compile(text);
        EXPECT_TRUE(ast) << ast.error().to_string();
        script::Scope s;
        return b.engine->run(**ast, s);
    };
    auto t = run("type_of(root())");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->as_string(), "Obj");
    // Neither name exists in the empty document, and the objects got for them compare equal, hence
    // the logged true. stop is called both as a method and as a function. The last expression,
    // without a semicolon, is the value of the run.
    auto v = run("let o = root(); print(o); debug(o); print(get(\"nix\") == get(\"weg\")); o.stop(); stop(o); to_string(o)");
    ASSERT_TRUE(v) << v.error().to_string();
    EXPECT_EQ(v->as_string(), "Obj#1");
    EXPECT_EQ(b.world->log_lines, (std::vector<std::string>{"Obj#1", "Obj#1", "true"}));
    auto bad = run("sin_deg(1)");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, "FunctionNotFound");
    EXPECT_TRUE(run("sin_deg(1.0)"));
}

}  // namespace
}  // namespace qz::runtime::test
