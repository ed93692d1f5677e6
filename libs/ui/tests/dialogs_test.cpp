// File dialogs: zenity's arguments and answers, zenity found only on absolute PATH entries, answers handed
// to continuations at the start of a later frame, the input kept from the application meanwhile, and the
// in-app browser when no system dialog can be shown.

#include <qz/ui/file_dialog.h>
#include <qz/ui/testing/harness.h>
#include <qz/ui/widgets.h>

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdlib>
#include <fstream>

using namespace qz::ui;
using qz::ui::testing::UiHarness;
namespace fs = std::filesystem;

namespace {

using Folder = qz::test::TempDir;

// Sets PATH for its lifetime.
struct PathVariable {
    // A copy, because setenv may invalidate the pointer that getenv returned.
    std::string old;
    explicit PathVariable(const std::string& value) : old(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", value.c_str(), 1);
    }
    ~PathVariable() { setenv("PATH", old.c_str(), 1); }
};

TEST(FileDialogs, ZenityArgumentsForEachKindOfDialog) {
    // A folder without a file name is passed with a trailing slash, while with a name the two are
    // joined. A name that is already absolute is passed as it is, and an empty title or filter
    // list adds no argument.
    FileDialogRequest open = FileDialogRequest::open({{"Quorizel / SWF / FLA", {"qzd", "swf"}}, {"Alle Dateien", {"*"}}}, "Öffnen");
    open.folder = "/home/u";
    FileDialogRequest save = FileDialogRequest::save("Film.qzd", {{"Quorizel", {"qzd"}}});
    save.folder = "/home/u/filme";
    struct Case {
        FileDialogRequest request;
        std::vector<std::string> args;
    } cases[] = {
        {open,
         {"--file-selection", "--title=Öffnen", "--filename=/home/u/", "--file-filter=Quorizel / SWF / FLA | *.qzd *.swf",
          "--file-filter=Alle Dateien | *"}},
        {save,
         {"--file-selection", "--save", "--confirm-overwrite", "--filename=/home/u/filme/Film.qzd",
          "--file-filter=Quorizel | *.qzd"}},
        {FileDialogRequest::save("/tmp/x.png", {}), {"--file-selection", "--save", "--confirm-overwrite", "--filename=/tmp/x.png"}},
        {FileDialogRequest::choose_folder("Ordner für die PNG-Sequenz wählen"),
         {"--file-selection", "--title=Ordner für die PNG-Sequenz wählen", "--directory"}},
    };
    for (const Case& c : cases) EXPECT_EQ(zenity_args(c.request), c.args);
    // Any answer but exit 0 with one absolute path is a cancel.
    EXPECT_FALSE(zenity_result(0, "/a.qzd\n/b.qzd\n").path);
    EXPECT_FALSE(zenity_result(-1, "/a.qzd\n").path);
    // The line feed at the end is optional, and blanks belong to the path.
    EXPECT_EQ(zenity_result(0, "/a b.qzd").path, fs::path("/a b.qzd"));
}

TEST(FileDialogs, ZenityRunsFromAnAbsolutePathEntryOnly) {
    Folder dir;
    dir.write("bin/zenity", "#!/bin/sh\necho \"$@\" > \"${0%/*}/args\"\necho /chosen/film.qzd\n", true);
    dir.write("cwd/zenity", "#!/bin/sh\necho /planted\n", true);
    fs::path before = fs::current_path();
    // Makes the second script reachable through every relative PATH entry tried below. The old
    // folder is restored before dir is deleted.
    fs::current_path(dir.path / "cwd");
    {
        PathVariable path(":.:cwd");  // empty and relative entries: the working folder's zenity must not run
        EXPECT_FALSE(ZenityDialog::start(FileDialogRequest::choose_folder()));
    }
    {
        // The relative entry is passed over, and the search goes on to the absolute one.
        PathVariable path("relative:" + (dir.path / "bin").string());
        auto dialog = ZenityDialog::start(FileDialogRequest::choose_folder());
        ASSERT_TRUE(dialog);
        std::optional<DialogResult> r;
        // poll() returns nothing while the dialog is open. 500 tries with 10 ms between them wait
        // about five seconds at most.
        for (int i = 0; i < 500 && !r; ++i) {
            r = dialog->poll();
            if (!r) usleep(10000);
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->path, fs::path("/chosen/film.qzd"));
    }
    fs::current_path(before);
    std::ifstream args(dir.path / "bin" / "args");
    std::string line;
    std::getline(args, line);
    EXPECT_EQ(line, "--file-selection --directory");
}

// An application with a button and a key test, and the dialogs of the frame context.
struct App {
    // The application under test. A test sets ask, the next draw requests the dialog, and the
    // continuation records the answer. The counters show which input reached the application, and
    // events shows in which order things happened.
    int clicks = 0, keys = 0, closes = 0;
    std::vector<std::string> events;  // what happened, in order
    // The outer optional tells whether the continuation ran, the inner one whether a path was
    // chosen. A cancel is thus a set answer that holds no path.
    std::optional<std::optional<fs::path>> answer;
    FileDialogRequest request = FileDialogRequest::open({{"Filme", {"qzd"}}});
    bool ask = false;

    void draw(FrameContext& ctx) {
        events.push_back("frame");
        if (ask) {
            // Cleared before the request, so each time a test sets it leads to one request, even
            // if that is refused.
            ask = false;
            // The continuation keeps a pointer to this App and runs in a later frame, so the App
            // must outlive the harness. The tests declare it first for that reason.
            bool shown = ctx.ui.dialogs.show(ctx.platform, request, [this](std::optional<fs::path> p) {
                events.push_back("answer");
                answer = p;
            });
            events.push_back(shown ? "shown" : "refused");
        }
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({800, 600});
        // Clicking this window must not raise it above the in-app browser.
        ImGui::Begin("##app", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBringToFrontOnFocus);
        clicks += button("Knopf").clicked;
        ImGui::End();
        keys += ctx.input.key_pressed(SDLK_s);
        closes += ctx.input.has_close_request();
    }
};

TEST(FileDialogs, TheAnswerReachesTheContinuationAtTheStartOfALaterFrame) {
    App app;
    UiHarness h([&](FrameContext& ctx) { app.draw(ctx); });
    h.frame();
    // The button's place is known only after a frame has drawn it. It is kept as a point so that
    // the clicks below can aim there while a dialog is up.
    Point button = h.find("Knopf")->rect.center();
    app.ask = true;
    h.frame();
    ASSERT_EQ(h.platform.dialogs.size(), 1u);
    EXPECT_EQ(h.platform.dialogs[0], app.request);
    app.ask = true;  // a second one while the first is up is refused
    h.frame();
    EXPECT_EQ(app.events.back(), "refused");

    // Meanwhile the application sees no input but close requests.
    h.click(button);
    h.tap(SDLK_s);
    h.close_request();
    h.frame();
    // The click and the key are swallowed, but the close request passes, so the application can
    // still be closed while a dialog is open.
    EXPECT_EQ(app.clicks, 0);
    EXPECT_EQ(app.keys, 0);
    EXPECT_EQ(app.closes, 1);
    EXPECT_FALSE(app.answer);

    h.platform.dialog_answer = DialogResult{fs::path("/tmp/film.qzd")};
    app.events.clear();
    h.frame();
    // The events were cleared just before, so exactly the answer and the frame's own drawing
    // remain, in that order.
    ASSERT_EQ(app.events.size(), 2u);
    EXPECT_EQ(app.events[0], "answer");  // before the frame's drawing
    EXPECT_EQ(*app.answer, fs::path("/tmp/film.qzd"));
    h.click(button);
    EXPECT_EQ(app.clicks, 1);  // input is the application's again

    app.answer.reset();
    app.ask = true;
    h.frame();
    // A result without a path still ends the dialog and runs the continuation.
    h.platform.dialog_answer = DialogResult{};  // cancelled
    h.frame();
    ASSERT_TRUE(app.answer);
    EXPECT_FALSE(*app.answer);
}

TEST(FileDialogs, WithoutASystemDialogTheBrowserOpensAFile) {
    Folder dir;
    dir.write("film.qzd", "{}");
    dir.write("notiz.txt", "x");
    dir.write("sub/innen.qzd", "{}");
    App app;
    app.request.folder = dir.path;
    UiHarness h([&](FrameContext& ctx) { app.draw(ctx); });
    h.platform.can_show_dialog = false;  // as without zenity
    h.frame();
    Point button = h.find("Knopf")->rect.center();
    app.ask = true;
    // The first frame makes the request, and the second has the browser on screen so that its
    // items can be found.
    h.frames(2);
    ASSERT_TRUE(h.shows("OK"));
    EXPECT_TRUE(h.shows("📁 sub"));
    EXPECT_TRUE(h.shows("film.qzd"));
    EXPECT_FALSE(h.shows("notiz.txt"));  // filtered out

    h.click(button);  // behind the browser: not reached
    EXPECT_EQ(app.clicks, 0);

    // A double click enters the folder and the arrow returns to its parent. A single click only
    // selects a file, and OK confirms it.
    ASSERT_TRUE(h.double_click("📁 sub"));
    h.frame();
    EXPECT_TRUE(h.shows("innen.qzd"));
    ASSERT_TRUE(h.click("⬆"));
    h.frame();
    ASSERT_TRUE(h.click("film.qzd"));
    ASSERT_TRUE(h.click("OK"));
    h.frame();
    ASSERT_TRUE(app.answer);
    EXPECT_EQ(*app.answer, dir.path / "film.qzd");
    EXPECT_FALSE(h.shows("OK"));
}

TEST(FileDialogs, TheBrowserSavesUnderATypedNameAndAsksBeforeReplacing) {
    Folder dir;
    dir.write("alt.qzd", "{}");
    App app;
    app.request = FileDialogRequest::save("Unbenannt.qzd", {{"Quorizel", {"qzd"}}});
    app.request.folder = dir.path;
    UiHarness h([&](FrameContext& ctx) { app.draw(ctx); });
    h.platform.can_show_dialog = false;
    h.frame();
    app.ask = true;
    h.frames(2);
    // Clicking a file replaces the suggested "Unbenannt.qzd" with its name. That file exists, so
    // the first OK only shows the question and the second one gives the answer.
    ASSERT_TRUE(h.click("alt.qzd"));  // takes the existing name
    ASSERT_TRUE(h.click("OK"));
    h.frame();
    EXPECT_FALSE(app.answer);  // first OK: the replace question
    EXPECT_TRUE(h.shows("Die Datei gibt es schon – OK ersetzt sie."));
    ASSERT_TRUE(h.click("OK"));
    h.frame();
    ASSERT_TRUE(app.answer);
    EXPECT_EQ(*app.answer, dir.path / "alt.qzd");

    app.answer.reset();
    app.ask = true;
    h.frames(2);
    // Cancelling in the browser runs the continuation without a path, just as a cancelled system
    // dialog does, so callers need no separate case.
    ASSERT_TRUE(h.click("Abbrechen"));
    h.frame();
    ASSERT_TRUE(app.answer);
    EXPECT_FALSE(*app.answer);
}

}  // namespace
