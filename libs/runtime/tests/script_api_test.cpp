// The script functions family by family: argument conversions, neutral results and warning lines.

#include "movie.h"
#include "world_fixture.h"

#include <algorithm>
#include <cmath>

namespace qz::runtime::test {
namespace {

// A movie with a clip "ball" (linkage "Ball"), a second scene and a sound "Klick.wav".
struct Api : ::testing::Test {
    DocBuilder b;
    Runtime rt;
    // ball is the id of the placed clip in the world, klick the id of the sound in the library.
    // Zero stands until SetUp has filled them in.
    std::uint64_t ball = 0, klick = 0;

    // Both the main scene and the clip are 10 frames long, and "mitte" sits on the clip's second
    // frame, index 1. The second scene has 3 frames. The clip's id can be looked up only after
    // create_runtime has built the world.
    void SetUp() override {
        Symbol& s = b.symbol("Kugel", SymbolKind::MovieClip, "Ball");
        Layer& l = b.layer(s.timeline, "Ebene 1", {{0, 1}, {1, 9}});
        l.keyframes[1].label = "mitte";
        klick = b.sound("Klick.wav");
        b.main("", {b.instance(s.id, "ball", 10, 20)}, 10);
        Scene sc;
        sc.id = b.next();
        sc.name = "Szene 2";
        b.layer(sc.timeline, "Ebene 1", {{0, 3}});
        b.doc.scenes.push_back(std::move(sc));
        rt = create_runtime(b.doc);
        ball = find(*rt.world, "ball");
    }
    World& w() { return *rt.world; }
    // A script error is reported as a test failure, and the unit value is returned so the test can
    // go on. The text of the script is part of the message because many calls run in loops.
    script::Value run(std::string_view text) {
        auto r = eval(rt, text);
        EXPECT_TRUE(r) << text << ": " << r.error().to_string();
        return r ? *r : script::Value();
    }
    // Compares by display text, which also shows the kind of a number: 5 is an integer and 5.0 a
    // float.
    std::string str(std::string_view text) { return rt.engine->to_display(run(text)); }
    // The reverse of run: the script has to fail, and the error is handed back for its kind to be
    // checked. If it succeeds, the test fails and an empty error is returned.
    script::ScriptError fails(std::string_view text) {
        auto r = eval(rt, text);
        EXPECT_FALSE(r) << text;
        return r ? script::ScriptError{} : r.error();
    }
};

TEST_F(Api, Drawing) {
    run("let g = create_empty(); g.fill_style(0xFF0000); g.draw_rect(10, 10, 100, 50); g.line_to(50, 50);");
    // Object 1 is the root, and create_empty adds its clip at the end of the root's children, so
    // back() is the clip just made.
    const ScriptGraphics& g = w().get(w().get(1)->children.back())->graphics;
    ASSERT_EQ(g.shapes.size(), 1u);
    EXPECT_EQ(g.shapes[0].fill, Paint::solid({255, 0, 0, 255}));
    EXPECT_FALSE(g.shapes[0].stroke);
    EXPECT_EQ(g.shapes[0].path.front(), PathCmd::move_to(10, 10));
    // The rectangle became a finished shape of its own, while line_to went into the open path.
    // With no move_to before it, that path starts at 0, 0.
    EXPECT_EQ(g.path, (Path{PathCmd::move_to(0, 0), PathCmd::line_to(50, 50)}));

    struct ColourCase {
        const char* call;
        Rgba want;
    };
    // Bits above the lower 24 are ignored in a number, so 0x80FF0000 is opaque red. An alpha
    // argument is limited to 0 to 1 and then cut, not rounded: 0.5 * 255 = 127.5 gives 127. It
    // also overrides an alpha in the text, where 80 means 128. A float or an unknown text gives
    // black.
    const ColourCase colours[] = {
        {"g.fill_style(0xFF0000 + 0x80 * 16777216)", {255, 0, 0, 255}}, {"g.fill_style(0xFF0000, 0.5)", {255, 0, 0, 127}},
        {"g.fill_style(\"#FF000080\")", {255, 0, 0, 128}},             {"g.fill_style(\"#FF000080\", 1)", {255, 0, 0, 255}},
        {"g.fill_style(255.0)", {0, 0, 0, 255}},                        {"g.fill_style(\"kein\", 2)", {0, 0, 0, 255}},
        {"g.fill_style(0xFF, -1)", {0, 0, 255, 0}},
    };
    for (const auto& c : colours) {
        run(std::string("let g = create_empty(); ") + c.call + ";");
        const ScriptGraphics& gr = w().get(w().get(1)->children.back())->graphics;
        ASSERT_TRUE(gr.fill) << c.call;
        EXPECT_EQ(*gr.fill, Paint::solid(c.want)) << c.call;
    }
    // Neither fill nor line: nothing is added; a text coordinate is 0.0; an empty handle does nothing.
    run("let g = create_empty(); g.draw_rect(0, 0, 10, 10); g.line_style(2, 0x00FF00); g.draw_rect(\"x\", 0, 10, 10);"
        "get(\"nichts\").draw_circle(0, 0, 5); g.no_line(); g.draw_circle(0, 0, -10);");
    const ScriptGraphics& g2 = w().get(w().get(1)->children.back())->graphics;
    // Of the three drawing calls on this clip only the second leaves a shape. The first comes
    // before any fill or line is set, and the circle comes after no_line has taken the line away.
    ASSERT_EQ(g2.shapes.size(), 1u);
    EXPECT_EQ(g2.shapes[0].path.front(), PathCmd::move_to(0, 0));
    EXPECT_EQ(g2.shapes[0].stroke->width, 2.0);
    // clear drops the fill along with the shapes, so the rectangle drawn after it has nothing to
    // be drawn with and is not added.
    run("let g = create_empty(); g.fill_style(1); g.draw_circle(0, 0, 1); g.clear(); g.draw_rect(0, 0, 1, 1);");
    const ScriptGraphics& g3 = w().get(w().get(1)->children.back())->graphics;
    EXPECT_TRUE(g3.shapes.empty() && !g3.fill && !g3.line);
}

TEST_F(Api, TimelineAndScenes) {
    // Frame numbers past the end land on the last frame, however large (none wraps to an earlier one).
    for (const char* n : {"1000", "4294967296", "4294967297", "9223372036854775807"}) {
        // 4294967297 is 2^32 + 1: cut to 32 bits it would be 1 and land on the first frame instead
        // of the last.
        run(std::string("goto_and_stop(") + n + "); get(\"ball\").goto_and_stop(" + n + ");");
        // Scripts count frames from 1 and the world from 0, so the last of 10 frames is 10 here
        // and 9 on the next line.
        EXPECT_EQ(str("current_frame()"), "10") << n;
        EXPECT_EQ(w().get(ball)->frame, 9u) << n;
        run("goto_and_stop(1); get(\"ball\").goto_and_stop(1);");
    }
    run("goto_and_stop(1000);");
    EXPECT_EQ(str("current_frame()"), "10");
    EXPECT_FALSE(w().get(1)->playing);
    // Zero and negative numbers lead to the first frame, as 1 does. Stopping on frame 4 beforehand
    // makes sure that both the frame and the playing state have to change.
    for (const char* f : {"goto_and_play(0)", "goto_and_play(-5)", "goto_and_play(1)"}) {
        run(std::string("goto_and_stop(4); ") + f + ";");
        EXPECT_EQ(w().get(1)->frame, 0u) << f;
        EXPECT_TRUE(w().get(1)->playing) << f;
    }
    // The second call names a label that does not exist. It only logs a line: the clip stays on
    // the frame "mitte" and stays stopped although the call was a goto_and_play.
    run("get(\"ball\").goto_and_stop(\"mitte\"); get(\"ball\").goto_and_play(\"fehlt\");");
    EXPECT_EQ(w().get(ball)->frame, 1u);
    EXPECT_FALSE(w().get(ball)->playing);
    EXPECT_EQ(take_log(w()), std::vector<std::string>{"Fehler: Label \"fehlt\" nicht gefunden"});
    EXPECT_EQ(str("total_frames()"), "10");
    EXPECT_EQ(str("parent().exists"), "false");
    EXPECT_EQ(str("stage_width() + stage_height() + fps()"), "974.0");
    // A frame number has to be an integer. A float matches no overload, so the script stops with
    // an error instead of being rounded.
    EXPECT_TRUE(fails("goto_and_play(2.0)").kind == "FunctionNotFound");

    EXPECT_EQ(str("current_scene()"), b.doc.root_name);
    // prev_scene on the first scene does nothing and logs nothing, so the single line comes from
    // the unknown scene name.
    run("prev_scene(); goto_scene(\"Szene 3\");");
    EXPECT_EQ(take_log(w()), std::vector<std::string>{"Fehler: Szene \"Szene 3\" nicht gefunden"});
    run("next_scene();");
    EXPECT_EQ(str("current_scene()"), "Szene 2");
    EXPECT_TRUE(w().get(1)->children.empty());  // the clip of the main scene went with the switch
    // The frame is limited to the length of the scene that is entered: 99 in a 3-frame scene gives
    // index 2. The second number again is 2^32 + 1.
    for (const char* n : {"99", "4294967297"}) {
        run(std::string("next_scene(); goto_scene(\"Szene 2\", ") + n + ");");
        EXPECT_EQ(w().get(1)->frame, 2u) << n;
    }
}

TEST_F(Api, Objects) {
    EXPECT_EQ(str("to_string(root())"), "Obj#1");
    EXPECT_EQ(str("me() == me()"), "true");
    // Two lookups that find nothing compare as equal, even with different names.
    EXPECT_EQ(str("get(\"nichts\") == get(\"weg\")"), "true");
    EXPECT_EQ(str("root().depth"), "-1");
    EXPECT_EQ(str("get(\"root.ball\") == get(\"ball\")"), "true");
    EXPECT_EQ(str("create(\"Fehlt\").exists"), "false");
    EXPECT_EQ(take_log(w()), std::vector<std::string>{"Fehler: Symbol \"Fehlt\" für create() nicht gefunden"});
    EXPECT_EQ(str("get(\"ball\").create(\"Fehlt\").exists"), "false");
    // take_log has emptied the log, so this shows that create as a method of an object returns an
    // empty handle without the line that the free function writes.
    EXPECT_TRUE(w().log_lines.empty());

    // The depths start as ball 0, a 1, c 2. Sending a to the back gives a 0, ball 1, c 2; bringing
    // it to the front gives ball 0, c 1, a 2; swapping it with ball puts it at 0 again. The last
    // call tries to remove the root, which has to stay.
    run("let a = create(\"Ball\"); let c = create(\"Kugel\"); a.send_to_back(); trace(`${a.depth} ${c.depth}`);"
        "a.bring_to_front(); trace(a.depth); a.swap_depths(get(\"ball\")); trace(a.depth);"
        "a.focus(); trace(a.focused); blur(); trace(a.focused); c.remove(); trace(c.exists); root().remove();");
    EXPECT_EQ(take_log(w()), (std::vector<std::string>{"0 2", "2", "0", "true", "false", "false"}));
    EXPECT_TRUE(w().get(1));

    w().input.mouse_x = 15;
    w().input.mouse_y = 30;
    // The drag keeps the distance between pointer and object: 15 - 10 = 5 and 30 - 20 = 10. With
    // the pointer at 115 the ball therefore lands on 110 and its y stays 20. Starting the second
    // drag does not end the first.
    run("get(\"ball\").start_drag(); let e = create_empty(); e.start_drag(true);");
    w().input.mouse_x = 115;
    tick(rt);
    EXPECT_EQ(w().get_prop(ball, "x"), 110.0);
    EXPECT_EQ(w().get_prop(ball, "y"), 20.0);
    run("stop_drag();");
    // Moves the pointer far away after stop_drag, so a drag that was still running would show up
    // as a changed x.
    w().input.mouse_x = 0;
    tick(rt);
    EXPECT_EQ(w().get_prop(ball, "x"), 110.0);
}

TEST(ObjectFunctions, ObjectsMadeAfterTheCurrentObjectLeftGoUnderTheRoot) {
    // "Remove self, spawn an explosion", from a clip's frame script and from a tween's completion that runs
    // after its target left.
    struct Case {
        const char* clip_script;
        const char* main_script;
        // Zero is enough for the clip scripts, because create_runtime already runs the first
        // frame's script. The tween needs one tick to finish.
        int ticks;
    };
    for (const Case& c : {Case{"me().remove(); create(\"Boom\");", "", 0},
                          Case{"me().remove(); create_empty().line_style(1, 0);", "", 0},
                          Case{"",
                               "let o = create_empty(); tween(o, \"x\", 1, 0.0, \"linear\", || create(\"Boom\"));"
                               "o.remove();",
                               1}}) {
        DocBuilder b;
        Symbol& boom = b.symbol("Boom");
        Keyframe& shown = b.layer(boom.timeline, "Ebene 1", {{0, 2}}).keyframes[0];
        shown.elements = {shape_el(b.next(), rect_shape(0, 0, 5, 5))};
        Symbol& clip = b.symbol("Kiste");
        b.layer(clip.timeline, "Ebene 1", {{0, 1}}).keyframes[0].script = c.clip_script;
        b.main(c.main_script, {b.instance(clip.id, "kiste")});
        Runtime rt = create_runtime(b.doc);
        World& w = *rt.world;
        for (int i = 0; i < c.ticks; ++i) tick(rt);
        // Script errors end up in the log, so an empty log shows that the calls after remove() ran
        // through.
        ASSERT_TRUE(w.log_lines.empty()) << w.log_lines.front();
        ASSERT_FALSE(w.get(w.root)->children.empty()) << c.clip_script << c.main_script;
        const std::uint64_t made = w.get(w.root)->children.back();
        ASSERT_EQ(w.get(made)->key.layer, 0u) << c.clip_script << c.main_script;  // made by the script
        EXPECT_EQ(w.get(made)->parent, w.root);
        // The rendered flag is set while the list is built, so this call has to come before the
        // check on the next line.
        w.render_list();
        EXPECT_TRUE(w.get(made)->rendered);
        std::uint32_t frame = w.get(made)->frame;
        tick(rt);
        // "Boom" has two frames, so one tick has to move it. This shows that the new object is
        // part of the running movie and not only listed. The empty clip has nothing to advance and
        // may be of another kind, hence the condition.
        if (w.get(made)->kind == InstanceKind::MovieClip) EXPECT_NE(w.get(made)->frame, frame);
        w.remove(made);
        EXPECT_FALSE(w.get(made));
        // Removing has to clear both places, the object itself and the id in the root's list of
        // children.
        EXPECT_TRUE(std::ranges::find(w.get(w.root)->children, made) == w.get(w.root)->children.end());
    }
}

// Setters convert or limit what they take: alpha 1.7 becomes 1.0 and the number 42 becomes the
// text "42". "scale" sets both axes, so scale_y is 3 although only scale_x was set before. A text
// given to set_prop for a number counts as 0.0, which replaces the earlier y of 5.5.
TEST_F(Api, Properties) {
    run("let o = get(\"ball\"); o.x = 5; o.y = 5.5; o.alpha = 1.7; o.rotation = -90; o.scale_x = 2; o.visible = false;"
        "o.text = 42; o.set_prop(\"scale\", 3); o.set_prop(\"y\", \"hoch\");");
    const WorldObject* o = w().get(ball);
    EXPECT_EQ(o->x, 5.0);
    EXPECT_EQ(o->y, 0.0);
    EXPECT_EQ(o->alpha, 1.0f);
    EXPECT_EQ(o->rotation, -90.0);
    EXPECT_EQ(o->scale_y, 3.0);
    EXPECT_EQ(o->visible, false);
    EXPECT_EQ(o->text, "42");
    EXPECT_EQ(str("let o = get(\"ball\"); `${o.x} ${o.alpha} ${o.name} ${o.frame} ${o.total_frames} ${o.playing}`"),
              "5.0 1.0 ball 1 10 true");
    // Reading from an empty handle is no error. Each property gives a neutral value, and the frame
    // is 0, which no real clip reports, while total_frames is 1.
    EXPECT_EQ(str("let o = get(\"weg\"); `${o.x} ${o.scale_x} ${o.visible} ${o.text} ${o.frame} ${o.total_frames} ${o.exists}`"),
              "0.0 0.0 false  0 1 false");
    EXPECT_EQ(str("get(\"ball\").get_prop(\"Width\")"), "0.0");
    draw_at(w(), ball, {0, 0, 50, 20});
    run("get(\"ball\").width = 100;");
    // The drawn box is 50 wide, so a width of 100 means a scale of 100 / 50 = 2. It replaces the
    // earlier 3 and is not multiplied with it.
    EXPECT_EQ(w().get(ball)->scale_x, 2.0);
    // Unlike set_prop, which takes the text as 0.0, a direct assignment of the wrong kind stops
    // the script.
    fails("get(\"ball\").x = \"links\"");  // no setter takes a text
    EXPECT_FALSE(eval(rt, "get(\"ball\").exists = false"));
}

TEST_F(Api, SoundCommands) {
    // Sounds are found without regard to case and with or without ".wav". Each started sound gets
    // the next number from 1 on. The failed call returns 0 and uses up no number, which is why the
    // next one is 2.
    EXPECT_EQ(str("play_sound(\"KLICK\")"), "1");
    EXPECT_EQ(str("play_sound(\"gibt es nicht\")"), "0");
    EXPECT_EQ(str("loop_sound(\"klick.wav\", 10.0)"), "2");
    EXPECT_EQ(str("play_sound(\"klick\", -1)"), "3");
    EXPECT_EQ(str("`${sound_playing(2)} ${sound_playing(\"Klick\")} ${sound_playing(9)} ${sound_playing(\"weg\")}`"),
              "true true false false");
    // The second stop of sound 1 adds no command, since the sound is no longer tracked. Stopping
    // by name ends each tracked sound of that name, here 2 and 3.
    run("stop_sound(1); stop_sound(1); set_volume(3); set_volume(0.5); set_volume(-2.0); stop_sound(\"klick\");");
    using SC = audio::SoundCommand;
    // Play holds the number, the library id, the volume and the loop count, where 0 stands for
    // endless. A sound's volume is limited to 0 to 4, so 10 becomes 4 and -1 becomes 0, while the
    // overall volume is limited to 0 to 1.
    std::vector<SC> want = {SC::Play{1, klick, 1.0f, 1}, SC::Play{2, klick, 4.0f, 0}, SC::Play{3, klick, 0.0f, 1},
                            SC::Stop{1},                 SC::SetVolume{1.0f},         SC::SetVolume{0.5f},
                            SC::SetVolume{0.0f}};
    auto got = w().sound_commands;
    ASSERT_EQ(got.size(), want.size() + 2);  // the stops of sounds 2 and 3, in map order
    EXPECT_EQ(std::vector<SC>(got.begin(), got.begin() + long(want.size())), want);
    EXPECT_TRUE(w().tracked_sounds.empty());
    EXPECT_EQ(take_log(w()), std::vector<std::string>{"Fehler: Sound \"gibt es nicht\" nicht in der Bibliothek"});
    run("play_sound(\"klick\"); stop_all_sounds();");
    EXPECT_EQ(w().sound_commands.back(), SC(SC::StopAll{}));
    EXPECT_TRUE(w().tracked_sounds.empty());
}

TEST_F(Api, SaveData) {
    // Values go through JSON and keep their kind, so 2.5 is still an f64. An object handle cannot
    // be restored: it comes back as the name of its type, not as "Obj#1".
    EXPECT_EQ(str("save_data(\"a\", 1200); save_data(\"b\", 2.5); save_data(\"c\", #{x: [1, \"zwei\"]}); save_data(\"d\", me());"
                  "`${load_data(\"a\")} ${type_of(load_data(\"b\"))} ${load_data(\"c\").x[1]} ${load_data(\"d\")}`"),
              "1200 f64 zwei qz_runtime::Obj");
    EXPECT_TRUE(w().save_dirty);
    // A missing key gives the unit value, which displays as nothing, unless the call brings a
    // default. Stored text that does not parse is treated the same way below.
    EXPECT_EQ(str("`${load_data(\"fehlt\")}|${load_data(\"fehlt\", 0)}|${has_data(\"a\")}`"), "|0|true");
    w().save_data["kaputt"] = "{\"x\": ";
    EXPECT_EQ(str("`${load_data(\"kaputt\")}|${load_data(\"kaputt\", 7)}`"), "|7");
    w().save_dirty = false;
    // Deleting marks the data as changed even when the key was not there, so the next tick writes
    // the file once more.
    run("delete_data(\"gibt es nicht\");");
    EXPECT_TRUE(w().save_dirty);
    EXPECT_TRUE(w().log_lines.empty());
}

TEST_F(Api, TheTickWritesChangedSaveDataOnce) {
    TempSaves saves;
    rt.set_save_name("Mein Spiel!");
    // A tick without changes must not create a file, even though a save name is set.
    tick(rt);
    EXPECT_FALSE(std::filesystem::exists(saves.file("Mein Spiel!")));
    run("save_data(\"a\", 1); save_data(\"a\", 2);");
    tick(rt);
    std::ifstream in(saves.dir / "Quorizel" / "saves" / "Mein_Spiel_.json");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Two changes before one tick end in one write with the last value. The number is stored as
    // its JSON text inside a string, hence "2" in quotes.
    EXPECT_EQ(text, "{\"a\":\"2\"}");
    EXPECT_FALSE(w().save_dirty);
}

TEST_F(Api, InputAndRequests) {
    w().set_key("Left", true);
    w().input.pad_axes["lx"] = 0.25;
    w().set_gamepad_button("a", true);
    w().input.wheel = -3;
    // Key names ignore case, gamepad buttons do not: "A" is not down while "a" is pressed. An axis
    // that was never set reads 0.0.
    EXPECT_EQ(str("`${key_down(\"LEFT\")} ${key_pressed(\"left\")} ${key_released(\"left\")} ${gamepad_axis(\"lx\")} "
                  "${gamepad_axis(\"ly\")} ${gamepad_down(\"A\")} ${gamepad_pressed(\"a\")} ${gamepad_connected()} ${mouse_wheel()}`"),
              "true true false 0.25 0.0 false true true -3.0");
    tick(rt);
    // The tick ends what lasts for one frame, the pressed state and the wheel movement. A held key
    // stays down until it is released.
    EXPECT_EQ(str("`${key_down(\"left\")} ${key_pressed(\"left\")} ${mouse_wheel()}`"), "true false 0.0");
    run("show_cursor(false); set_cursor(\"hand\"); open_url(\"https://a\"); open_url(\"https://b\"); set_fullscreen(true); quit();"
        "trace(1); trace(2.5); trace(\"drei\"); trace(());");
    // A request keeps only its latest value, so the second address replaces the first. Nothing is
    // opened or closed here; the host collects the requests.
    HostRequests r = w().take_requests();
    EXPECT_EQ(r.cursor, "hand");
    EXPECT_EQ(r.open_url, "https://b");
    EXPECT_EQ(r.fullscreen, true);
    EXPECT_TRUE(r.quit);
    EXPECT_EQ(take_log(w()), (std::vector<std::string>{"1", "2.5", "drei", ""}));
    draw_at(w(), ball, {0, 0, 10, 10});
    w().input.mouse_x = 10;
    // The box is half open: x = 0 belongs to it and x = 10 does not, so two objects side by side
    // never both claim the pointer on their shared edge.
    EXPECT_EQ(str("get(\"ball\").mouse_over"), "false");
    w().input.mouse_x = 0;
    EXPECT_EQ(str("get(\"ball\").mouse_over"), "true");
}

TEST_F(Api, MathAndRandomNumbers) {
    // Without a seed the sequence is the same for each new runtime, which lets these exact numbers
    // be compared. A change to the generator or to the order of its calls breaks them.
    EXPECT_EQ(str("`${random()} ${random()} ${random()}`"), "0.6772111680587516 0.7455286005342983 0.03954888447736171");
    run("seed(0x2545F4914F6CDD1D)");
    // The bounds may come in either order and both belong to the range. Equal bounds give that
    // number.
    EXPECT_EQ(str("`${random(1, 6)} ${random(6, 1)} ${random(1, 6)} ${random(1, 6)} ${random(6, 1)} ${random(3, 3)}`"),
              "5 5 1 4 6 3");
    // Seed 0 gives the same first number as seed 1.
    run("seed(0);");
    EXPECT_EQ(str("random()"), "0.28083505005035947");
    run("seed(1);");
    EXPECT_EQ(str("random()"), "0.28083505005035947");
    struct Case {
        const char* expr;
        const char* want;
    };
    // Whole numbers are accepted where listed, and clamp keeps their kind: clamp(5, 0, 1) is 1,
    // not 1.0. lerp does not limit its factor, so 1.5 goes past the end to 15. min and max pass
    // over NaN, and negative zero comes out as plain 0.0.
    const Case cases[] = {
        {"distance(0.0, 0.0, 3.0, 4.0)", "5.0"}, {"distance(0, 0, 3, 4)", "5.0"},   {"angle(0, 0, 0, 10)", "90.0"},
        {"angle(0, 0, -1, 0)", "180.0"},         {"angle(0.0, 0.0, 0.0, -10.0)", "-90.0"}, {"lerp(0, 10, 1.5)", "15.0"},
        {"clamp(5.0, 0.0, 1.0)", "1.0"},         {"clamp(5, 0, 1)", "1"},           {"sign(-0.0)", "0.0"},
        {"abs(-0.0)", "0.0"},                    {"min(1.0, 0.0 / 0.0)", "1.0"},    {"max(0.0 / 0.0, 2.0)", "2.0"},
        {"sin_deg(90.0)", "1.0"},                {"cos_deg(180.0)", "-1.0"},        {"ease(\"bounce\", 1.0)", "1.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(str(c.expr), c.want) << c.expr;
    EXPECT_EQ(fails("cos_deg(1)").kind, "FunctionNotFound");
    EXPECT_EQ(fails("ease(\"in\", 1)").kind, "FunctionNotFound");

    std::uint64_t other = *w().create_instance(1, "Ball");
    draw_at(w(), ball, {0, 0, 10, 10});
    draw_at(w(), other, {10, 0, 20, 10});
    // An object that was never drawn has no box, so it can hit nothing.
    EXPECT_EQ(str("hit_test(get(\"ball\"), get(\"ball\").create_empty())"), "false");  // never drawn
    w().get(other)->name = "zwei";
    EXPECT_EQ(str("hit_test(get(\"ball\"), get(\"zwei\"))"), "false");  // the boxes only touch
    // The second box now starts at 9 while the first ends at 10, so they overlap by one unit on
    // each axis and the test turns true.
    draw_at(w(), other, {9, 9, 20, 10});
    EXPECT_EQ(str("hit_test(get(\"ball\"), get(\"zwei\"))"), "true");
    // The edges follow the same rule as for the pointer: 0 is inside and 10 is outside. A text
    // coordinate counts as 0.0 and so lies inside.
    EXPECT_EQ(str("let o = get(\"ball\"); `${o.hit_point(0.0, 5.0)} ${o.hit_point(10.0, 5.0)} ${o.hit_point(\"x\", 5)} ${o.hit_point(0.0, 0.0, false)}`"),
              "true false true true");
}

}  // namespace
}  // namespace qz::runtime::test
