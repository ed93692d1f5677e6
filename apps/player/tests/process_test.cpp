// The player as a user starts it: its own process on a private X server per test, driven with xdotool,
// seen through the server's frame buffer and its standard error.

#include "player_fixture.h"

#include <qz/core/appended_project.h>
#include <qz/core/files.h>
#include <qz/ui/testing/xvfb.h>

using namespace qz;
using namespace qz::player;
using namespace qz::player::test;
using qz::ui::testing::Screen;
using qz::ui::testing::XvfbDisplay;

namespace {

// Each test gets its own X server and temporary folder. A test writes movies and stub programs
// into the folder, starts the player with start(), then polls the window list, the frame buffer
// and the standard error file until the expected state shows or a time limit passes. The player
// runs on its own, so a direct check is only meaningful after a wait has shown that the player got
// that far.
class PlayerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = XvfbDisplay::start();
        // Skipping returns from here with `display` empty and the test body does not run, but
        // TearDown still does, which is why it tests both optionals.
        if (!d) GTEST_SKIP() << d.error().to_string();
        display.emplace(std::move(*d));
        fs::create_directories(dir.path / "bin");
    }
    void TearDown() override {
        // The screen is saved while the player still runs, so that its window is in the picture.
        if (HasFailure() && display) {
            auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::cerr << "screen saved as " << display->save_screen(std::string("qzplayer-") + info->name()) << "\n"
                      << "player's standard error:\n" << stderr_text() << "\n";
        }
        if (player) player->terminate();
    }
    // Starts the player (or a copy of it) with the arguments; the stub programs in dir/bin come first on PATH.
    void start(std::vector<std::string> args, std::vector<std::pair<std::string, std::string>> env = {},
               fs::path program = QZ_PLAYER_EXE) {
        // Runs within one test share the display and stderr.txt, so the earlier player is ended
        // before the next one starts.
        if (player) player->terminate();
        env.emplace_back("PATH", (dir.path / "bin").native() + ":/usr/bin:/bin");
        env.emplace_back("SDL_AUDIODRIVER", "dummy");
        env.emplace_back("QZ_LOG_STYLE", "never");
        auto child = display->launch(program, args, dir.path / "stderr.txt", env);
        // A failed assertion leaves only this function; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(child) << child.error().to_string();
        player.emplace(std::move(*child));
    }
    // A timeout is recorded as a failure but does not stop the test; the caller gets an empty id
    // and stops at its assertion on the geometry.
    std::string window(const std::string& pattern) {
        auto id = display->wait_for_window(pattern, 30);
        EXPECT_TRUE(id) << "no window " << pattern;
        return id.value_or("");
    }
    // A file that cannot be read counts as empty text, so polling may begin before the player has
    // written anything.
    std::string stderr_text() const {
        auto bytes = qz::read_regular_file(dir.path / "stderr.txt");
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    bool stderr_has(const std::string& text, double seconds = 20) {
        return XvfbDisplay::wait_until([&] { return stderr_text().find(text) != std::string::npos; }, seconds);
    }
    // Waits until the screen pixel has the colour.
    bool screen_shows(int x, int y, std::uint32_t rgb, double seconds = 30) {
        // A failed screen capture counts as "not yet". The colour must match exactly, so the tests
        // pick points well inside an area and away from its edges.
        return XvfbDisplay::wait_until([&] {
            auto s = display->screen();
            return s && s->at(x, y) == rgb;
        }, seconds);
    }
    // Appends the project, its length in eight bytes with the lowest first, and the magic to a
    // copy of the program. A length of 300 is written as 0x2C, 0x01 and six zeros. `length_field`
    // replaces the true length, and ~0 is a marker for the size of all that precedes the trailer,
    // not a length to be written.
    fs::path standalone(const Bytes& project, std::optional<std::uint64_t> length_field = std::nullopt,
                        const std::string& name = "standalone") {
        auto exe = qz::read_regular_file(QZ_PLAYER_EXE);
        EXPECT_TRUE(exe);
        Bytes b = exe ? *exe : Bytes{};
        b.insert(b.end(), project.begin(), project.end());
        std::uint64_t length = length_field.value_or(project.size());
        if (length_field == ~0ull) length = b.size();  // the length of everything before the trailer
        for (int i = 0; i < 8; ++i) b.push_back(std::uint8_t(length >> (8 * i)));
        b.insert(b.end(), kAppendedProjectMagic.begin(), kAppendedProjectMagic.end());
        // A test that makes a second copy needs a second name: the copy is written while the
        // arguments of start() are evaluated, before start() ends the player still running from
        // the first one.
        fs::path p = dir.write(name, b);
        fs::permissions(p, fs::perms::owner_all);
        return p;
    }

    // Members are destroyed in reverse order: the process first, then the server it draws on, then
    // the folder that holds its files.
    TempDir dir;
    std::optional<XvfbDisplay> display;
    std::optional<qz::ChildProcess> player;
};

TEST_F(PlayerProcess, AMovieArgumentShowsItsFirstFrameAtStageSizeTitledByItsName) {
    fs::path movie = dir.write("box.qzd", project_bytes(box_movie(320, 200)));
    start({movie.native()});
    std::string id = window("^box$");
    auto g = display->window_geometry(id);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 320);
    EXPECT_EQ(g->height, 200);
    EXPECT_EQ(display->window_name(id), "box");
    // The box covers 50 by 25 pixels from the stage's corner, so (10, 10) lies in it and (300,
    // 190) outside.
    EXPECT_TRUE(screen_shows(g->x + 10, g->y + 10, 0xFF0000));    // the box
    EXPECT_TRUE(screen_shows(g->x + 300, g->y + 190, 0x0000FF));  // the background
}

TEST_F(PlayerProcess, AStandaloneCopyStartsIntoItsProjectAndIgnoresItsArgument) {
    fs::path other = dir.write("other.qzd", project_bytes(box_movie(320, 200)));
    // Size and background both differ from the movie in the argument, so playing the wrong one
    // would fail either check.
    Document d = box_movie(200, 150, {}, 10, {0, 255, 0, 255});
    start({other.native()}, {}, standalone(project_bytes(d)));
    std::string id = window("^Film$");
    auto g = display->window_geometry(id);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 200);
    EXPECT_EQ(g->height, 150);
    EXPECT_TRUE(screen_shows(g->x + 150, g->y + 100, 0x00FF00));
}

TEST_F(PlayerProcess, AMissingFileSaysWhyOnTheOpenScreenAndOnStandardError) {
    start({(dir.path / "fehlt.qzd").native()});
    std::string id = window("^Quorizel Player$");
    EXPECT_TRUE(stderr_has("qzplayer: fehlt.qzd: No such file or directory\n"));
    auto g = display->window_geometry(id);
    ASSERT_TRUE(g);
    EXPECT_TRUE(XvfbDisplay::wait_until([&] {
        auto s = display->screen();
        if (!s) return false;
        // Scans the whole window, as the place of the text is not fixed here. Red must exceed 200
        // and green stay below 140; blue is not looked at. 0xFF786E, with red 255 and green 120,
        // would pass.
        for (int y = g->y; y < g->y + g->height; ++y)
            for (int x = g->x; x < g->x + g->width; ++x)
                if (std::uint32_t c = s->at(x, y); c >> 16 > 200 && (c >> 8 & 0xFF) < 140) return true;  // the red error line
        return false;
    }, 30));
}

TEST_F(PlayerProcess, TrailerLengthsThatDoNotFit) {
    // A length reaching back to byte 0 is a trailer; its "project" is the program itself and fails to load.
    fs::path movie = dir.write("box.qzd", project_bytes(box_movie(320, 200)));
    start({movie.native()}, {}, standalone({}, ~0ull));
    std::string id = window("^Quorizel Player$");
    auto g = display->window_geometry(id);
    ASSERT_TRUE(g);
    // 800 is the width of the open screen, not the 320 of the movie: once a trailer is recognised,
    // a project that fails to load does not make the player fall back to the argument.
    EXPECT_EQ(g->width, 800);
    EXPECT_TRUE(XvfbDisplay::wait_until([&] {
        auto s = display->screen();
        return s && s->count(0xFF786E, g->x, g->y, g->x + g->width, g->y + g->height, 25) > 0;  // "Film: …"
    }, 30));

    // A length larger than the file is no trailer: the argument plays.
    start({movie.native()}, {}, standalone({}, std::uint64_t(1) << 40, "standalone-2"));
    // The id is not needed; window() itself records the failure if the title never appears.
    window("^box$");
}

TEST_F(PlayerProcess, KeysAndClicksReachTheScriptHandlers) {
    fs::path movie = dir.write("box.qzd", project_bytes(box_movie(320, 200, R"(
        on_key_down(|k| print(`key ${k}`));
        get("box").on_click(|| print("box clicked"));
    )")));
    start({movie.native()});
    std::string id = window("^box$");
    auto g = display->window_geometry(id);
    ASSERT_TRUE(g);
    // The handlers are registered by the script of the first frame, so the click must wait until
    // that frame is on the screen.
    ASSERT_TRUE(screen_shows(g->x + 10, g->y + 10, 0xFF0000));
    display->click(g->x + 20, g->y + 10);
    EXPECT_TRUE(stderr_has("INFO  qzplayer] box clicked"));
    display->key("a");
    EXPECT_TRUE(stderr_has("INFO  qzplayer] key a"));
    display->key("Return");
    EXPECT_TRUE(stderr_has("INFO  qzplayer] key enter"));
    // An absence cannot be waited for, so it is checked once all three printed lines have arrived.
    EXPECT_EQ(stderr_text().find("qz_runtime::world"), std::string::npos);  // each line once
}

TEST_F(PlayerProcess, LinksOpenFromAClickButNotFromEnterFrame) {
    fs::path opened = dir.path / "opened.txt";
    // The stub appends the address it is given, so the file shows which links were opened, over
    // both runs of the player.
    dir.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + opened.native() + "'\n", true);
    fs::path ticking = dir.write("tick.qzd", project_bytes(box_movie(320, 200, R"(
        on_enter_frame(|| open_url("https://tick.example"));
    )")));
    start({ticking.native()});
    window("^tick$");
    // This message proves that the handler ran and was refused. Only then does the missing file
    // mean something, after half a second in which a stray xdg-open could still have written it.
    EXPECT_TRUE(stderr_has("ohne Klick oder Tastendruck): https://tick.example"));
    ui::testing::sleep_seconds(0.5);
    EXPECT_FALSE(fs::exists(opened));

    fs::path clicking = dir.write("click.qzd", project_bytes(box_movie(320, 200, R"(
        on_mouse_down(|| open_url("https://click.example"));
    )")));
    start({clicking.native()});
    std::string id = window("^click$");
    auto g = display->window_geometry(id);
    ASSERT_TRUE(g);
    ASSERT_TRUE(screen_shows(g->x + 10, g->y + 10, 0xFF0000));
    display->click(g->x + 100, g->y + 100);
    // The whole file is compared, so an address left by the ticking movie would keep this from
    // matching.
    EXPECT_TRUE(XvfbDisplay::wait_until([&] {
        auto b = qz::read_regular_file(opened);
        return b && std::string(b->begin(), b->end()) == "https://click.example\n";
    }, 20));
}

TEST_F(PlayerProcess, TheOpenScreenInGermanAndEnglish) {
    fs::path args = dir.path / "zenity-args.txt";
    fs::path chosen = dir.write("chosen.qzd", project_bytes(box_movie(300, 100)));
    // Stands in for the file dialog: it records each argument on a line of its own, then prints
    // the chosen path as zenity does.
    dir.write("bin/zenity", "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + args.native() + "'; done\n"
                                 "echo '" + chosen.native() + "'\n", true);
    std::optional<Screen> screens[2];
    for (int english = 0; english < 2; ++english) {
        // The stub appends, so the arguments of the German round must go before the English one.
        fs::remove(args);
        // LC_ALL and LC_MESSAGES outrank LANG, so they are emptied to let LANG decide.
        start({}, {{"LANG", english ? "en_US.UTF-8" : "de_DE.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", ""}});
        std::string id = window("^Quorizel Player$");
        auto g = display->window_geometry(id);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->width, 800);
        EXPECT_EQ(g->height, 600);
        // The open button: ImGui's button colour over the black window (the pointer away from it).
        display->run_tool("xdotool", {"mousemove", "0", "0"});
        std::optional<std::pair<int, int>> at;
        ASSERT_TRUE(XvfbDisplay::wait_until([&] {
            auto s = display->screen();
            if (!s) return false;
            long sx = 0, sy = 0, n = 0;
            // The mean of the matching pixels is the button's centre: columns 300 to 499 and rows
            // 280 to 319 would give (399, 299). Asking for more than 100 pixels keeps a few stray
            // ones from passing as the button.
            for (int y = g->y; y < g->y + g->height; ++y)
                for (int x = g->x; x < g->x + g->width; ++x)
                    if (s->at(x, y) == kButtonColour) sx += x, sy += y, ++n;
            if (n > 100) at = std::pair{int(sx / n), int(sy / n)};
            screens[english] = *s;
            return at.has_value();
        }, 30));
        display->click(at->first, at->second);
        window("^chosen$");  // the chosen movie plays
        // The stub writes its arguments before it prints the path, so they are complete once the
        // chosen movie's window is up.
        auto text = qz::read_regular_file(args);
        ASSERT_TRUE(text);
        std::string filter = english ? "Movies" : "Filme";
        EXPECT_EQ(std::string(text->begin(), text->end()),
                  "--file-selection\n--file-filter=" + filter + " | *.qzd *.swf *.fla\n");
    }
    EXPECT_NE(screens[0]->rgba, screens[1]->rgba);  // the texts differ
}

// Needs no X server, hence no fixture: the program is spawned directly with the display variables
// removed.
TEST(PlayerProgram, WithoutADisplayOrVideoDriverItEndsAtOnceWithOneLine) {
    std::pair<const char*, const char*> cases[] = {
        {"de_DE.UTF-8", "Kein Bildschirm gefunden (DISPLAY oder WAYLAND_DISPLAY ist nicht gesetzt)\n"},
        {"en_US.UTF-8", "No display found (DISPLAY or WAYLAND_DISPLAY is not set)\n"},
    };
    for (auto [lang, line] : cases) {
        TempDir dir;
        qz::SpawnOptions o;
        o.program = QZ_PLAYER_EXE;
        o.args = {(dir.path / "movie.qzd").native()};
        o.stderr_file = dir.path / "stderr.txt";
        // SDL_VIDEODRIVER could name a driver that works without a screen, and the two LC
        // variables would override LANG.
        o.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "LC_ALL", "LC_MESSAGES"};
        o.env = {{"LANG", lang}, {"SDL_AUDIODRIVER", "dummy"}};
        auto child = qz::ChildProcess::spawn(o);
        ASSERT_TRUE(child) << child.error().to_string();
        if (!XvfbDisplay::wait_until([&] { return child->poll().has_value(); }, 30)) {
            // FAIL returns from the test, so the process is ended first.
            child->terminate();
            FAIL() << "still running";
        }
        EXPECT_EQ(child->poll(), 1);
        auto text = qz::read_regular_file(dir.path / "stderr.txt");
        // The comparison is exact, so a log line or a complaint about the movie, which does not
        // exist, would fail it too.
        EXPECT_EQ(text ? std::string(text->begin(), text->end()) : "", line);
    }
}

}  // namespace
