// The stage canvas in the program on a private X server: the welcome example fitted in the 1400 × 880
// window, rendered on the GPU path over the pasteboard, then with rulers, grid and a guide. The screenshots
// are kept in the test's folder as "quorizel-stage-<n>.png".

#include "qz/editor_app/canvas_view.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/settings_file.h"

#include "editor_fixture.h"

#include <qz/core/display.h>
#include <qz/editor/stage_view.h>
#include <qz/examples/examples.h>
#include <qz/import/image.h>
#include <qz/render/scene_renderer.h>
#include <qz/render/target.h>
#include <qz/ui/settings.h>
#include <qz/ui/testing/script_output.h>
#include <qz/ui/testing/xvfb.h>

#include <fstream>

namespace qz::editor_app::test {
namespace {

using ui::testing::read_png;
using ui::testing::XvfbDisplay;

std::array<int, 3> pixel(const import::DecodedImage& image, float x, float y) {
    const std::size_t i = (std::size_t(y) * image.width + std::size_t(x)) * 4;
    if (x < 0 || y < 0 || x >= float(image.width) || y >= float(image.height)) return {-1, -1, -1};
    return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
}

bool near(std::array<int, 3> a, std::array<int, 3> b, int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > tolerance) return false;
    return true;
}

// The canvas's rectangle as the items file of the test script gives it.
std::optional<ui::Rect> canvas_rect(const fs::path& items) {
    return ui::testing::item_rect(ui::testing::read_items(items), "##stage_canvas");
}

class StageScreenshots : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = XvfbDisplay::start(1600, 1000);
        if (!d) GTEST_SKIP() << d.error().to_string();
        display.emplace(std::move(*d));
    }
    void TearDown() override {
        if (editor) editor->terminate();
    }
    std::string stderr_text() const { return read_text(dir.path / "stderr.txt"); }

    std::optional<XvfbDisplay> display;
    TempDir dir;
    std::optional<qz::ChildProcess> editor;
};

TEST_F(StageScreenshots, TheWelcomeExampleFittedThenWithRulersGridAndAGuide) {
    Document welcome = examples::build_welcome_example();
    welcome.guides = {{true, 200}};
    const fs::path file = dir.write("Willkommen.qzd", project_bytes(welcome));
    ui::Settings settings;
    settings.set(kSeenTutorialKey, "1");
    ASSERT_TRUE(settings.save(dir.path / "data" / "quorizel" / kSettingsFileName));

    const fs::path shots[2] = {dir.path / "0.png", dir.path / "1.png"};
    const fs::path items = dir.path / "items.txt";
    std::ofstream(dir.path / "script.txt") << "wait 20\n"
                                              "items " << items.string() << "\n"
                                              "screenshot " << shots[0].string() << "\n"
                                              "key r ctrl shift\n"
                                              "key ' ctrl\n"
                                              "wait 10\n"
                                              "screenshot " << shots[1].string() << "\n"
                                              "close\n";
    auto child = display->launch(QZ_EDITOR_EXE, {file.string()}, dir.path / "stderr.txt",
                                 {{"QZ_UI_TEST_SCRIPT", (dir.path / "script.txt").string()},
                                  {"XDG_DATA_HOME", (dir.path / "data").string()}, {"LANG", "C"},
                                  {"SDL_AUDIODRIVER", "dummy"}, {"QZ_LOG_STYLE", "never"}});
    ASSERT_TRUE(child) << child.error().to_string();
    editor.emplace(std::move(*child));
    ASSERT_TRUE(XvfbDisplay::wait_until([&] { return editor->poll().has_value(); }, 240)) << stderr_text();
    EXPECT_EQ(editor->poll(), 0) << stderr_text();
    for (int i = 0; i < 2; ++i) {
        std::error_code ec;
        fs::copy_file(shots[i], fs::current_path() / ("quorizel-stage-" + std::to_string(i) + ".png"),
                      fs::copy_options::overwrite_existing, ec);
    }

    const std::optional<ui::Rect> canvas = canvas_rect(items);
    ASSERT_TRUE(canvas) << stderr_text();
    const import::DecodedImage fitted = read_png(shots[0]), lined = read_png(shots[1]);
    ASSERT_EQ(fitted.width, 1400u);
    ASSERT_EQ(fitted.height, 880u);
    ASSERT_EQ(lined.width, 1400u);

    // The view the fit gives for an area, as the canvas computes it.
    auto view_of = [&](ui::Rect area) {
        editor::EditorState s = editor::EditorState::make(welcome);
        CanvasState c;
        fit_view(s, c, area.width(), area.height());
        return editor::StageView::of(s, {area.min.x, area.min.y});
    };
    const editor::StageView view = view_of(*canvas);

    // The stage as the export path renders it at 1:1, to compare smooth parts of the picture.
    render::RenderScene scene;
    render::RenderCache cache;
    render::SceneRenderer::render_frame(scene, welcome, display_list(welcome, welcome.root, 0, false), Affine{},
                                        cache, true);
    const auto exported = render::render_offscreen(scene, 800, 480, render::Color{});
    ASSERT_TRUE(exported);
    auto exported_at = [&](int x, int y) {
        const std::size_t i = (std::size_t(y) * 800 + std::size_t(x)) * 4;
        return std::array<int, 3>{(*exported)[i], (*exported)[i + 1], (*exported)[i + 2]};
    };

    // The stage's middle shows the movie as the export shows it; outside the stage the pasteboard.
    const editor::ScreenPoint centre = view.to_screen(400, 240);
    EXPECT_TRUE(near(pixel(fitted, centre.x, centre.y), exported_at(400, 240), 24));
    const editor::ScreenPoint upper = view.to_screen(700, 60);
    EXPECT_TRUE(near(pixel(fitted, upper.x, upper.y), exported_at(700, 60), 24));
    const editor::ScreenPoint outside = view.to_screen(-10, 240);
    EXPECT_TRUE(near(pixel(fitted, outside.x, outside.y), {42, 44, 49}, 2));
    const editor::ScreenPoint guide = view.to_screen(200, 400);
    // The guide, 1 point wide (spread over two pixel columns), in its colour over the dark ground.
    bool guide_seen = false;
    for (float dx : {-1.0f, 0.0f, 1.0f})
        guide_seen |= near(pixel(fitted, std::floor(guide.x) + dx, guide.y), {46, 211, 200}, 90);
    EXPECT_TRUE(guide_seen);

    // With the rulers the stage area moves inside them and is fitted again.
    const ui::Rect area{{canvas->min.x + kRulerThickness, canvas->min.y + kRulerThickness}, canvas->max};
    const editor::StageView ruled = view_of(area);
    EXPECT_TRUE(near(pixel(lined, canvas->min.x + 4, canvas->min.y + 4), {30, 30, 30}, 2));  // the corner
    EXPECT_TRUE(near(pixel(lined, canvas->min.x + 4, canvas->max.y - 40), {36, 36, 36}, 2));  // the left band
    const editor::ScreenPoint lined_outside = ruled.to_screen(-15, 240);
    EXPECT_FALSE(near(pixel(lined, lined_outside.x, lined_outside.y), {42, 44, 49}, 0)) << "the grid's lines";
}

}  // namespace
}  // namespace qz::editor_app::test
