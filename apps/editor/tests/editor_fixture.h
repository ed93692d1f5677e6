#pragma once
// The editor in the headless harness: an `EditorApp` made as the program makes it (no settings file unless
// a test gives one, the check of an unconfigured update server), its frames stepped with synthetic input,
// and a temporary folder for the files a test opens and saves.

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"
#include "temp_dir.h"

#include <qz/core/project_file.h>
#include <qz/core/files.h>
#include <qz/ui/testing/harness.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qz::editor_app::test {

namespace fs = std::filesystem;

using qz::test::TempDir;

inline std::string read_text(const fs::path& p) {
    auto bytes = qz::read_regular_file(p);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A project file of a document.
inline Bytes project_bytes(const Document& d) {
    auto bytes = save_project(d);
    EXPECT_TRUE(bytes);
    return bytes ? std::move(*bytes) : Bytes{};
}

class EditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        set_english(false);
        make_app();
    }
    void TearDown() override {
        if (app) app->shutdown();
        set_english(false);
    }

    // A fresh app: `args` as the command line, `settings` as the stored settings.
    void make_app(std::vector<std::string> args = {"quorizel"}, const ui::Settings* settings = nullptr,
                  UpdateChecks::CheckFn check = {}) {
        if (app) app->shutdown();
        app = EditorApp::make({h.platform, settings, std::move(args), false, std::move(check)});
        h.set_frame([this](ui::FrameContext& ctx) {
            app->update(ctx);
            // What the window loop would do after the frame.
            closes = ctx.input.has_close_request() || ctx.platform.close_requested();
        });
    }

    editor::EditorState& state() { return app->state; }
    // The shell's own steps without the stage canvas, which would fit the view (and take fit requests) in
    // every frame.
    void without_stage() { app->slots.stage_canvas = [](EditorApp&, ui::FrameContext&) {}; }
    void frame(double dt = 1.0 / 60) { h.frame(dt); }
    void tap(SDL_Keycode key, ui::Modifiers mods = {}) {
        h.tap(key, mods);
        h.frame();
    }
    // Makes a change that the next checkpoint records, so the document counts as changed.
    void make_dirty() {
        state().document.width += 1;
        state().pending_change = true;
        frame();
        ASSERT_TRUE(state().dirty);
    }

    ui::testing::UiHarness h;
    std::unique_ptr<EditorApp> app;
    TempDir dir;
    bool closes = false;  // the last frame ended with the window closing
};

inline constexpr ui::Modifiers kCtrl{.ctrl = true};
inline constexpr ui::Modifiers kShift{.shift = true};
inline constexpr ui::Modifiers kCtrlShift{.shift = true, .ctrl = true};
inline constexpr ui::Modifiers kCtrlAlt{.ctrl = true, .alt = true};

}  // namespace qz::editor_app::test
