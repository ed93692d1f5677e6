// The editor program on a private X server, in German and in English: every menu and submenu opened by
// clicks that take the real input path, each seen in a screenshot. The screenshots are kept in the test's
// folder as "quorizel-menu-<language>-<n>.png".

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/settings_file.h"
#include "qz/editor_app/translation.h"

#include <qz/core/files.h>
#include <qz/import/image.h>
#include <qz/ui/settings.h>
#include <qz/ui/testing/script_output.h>
#include <qz/ui/testing/xvfb.h>
#include <qz/ui/window.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace qz;
using qz::ui::testing::read_png;
using qz::ui::testing::XvfbDisplay;
namespace fs = std::filesystem;

namespace {

// Pixels that differ clearly between two screenshots of one size.
int changed_pixels(const import::DecodedImage& a, const import::DecodedImage& b) {
    if (a.width != b.width || a.height != b.height || a.rgba.empty()) return -1;
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 40) {
                ++n;
                break;
            }
    return n;
}

// A menu to open: the title, then the submenus (German texts; the test translates them).
struct Opened {
    std::vector<const char*> path;
};
const Opened kMenus[] = {
    {{"Datei"}}, {{"Datei", "Exportieren"}}, {{"Datei", "Beispiel öffnen"}}, {{"Datei", "Zuletzt geöffnet"}},
    {{"Bearbeiten"}}, {{"Bearbeiten", "Zeitleiste"}},
    {{"Ansicht"}}, {{"Ansicht", "Raster"}}, {{"Ansicht", "Hilfslinien"}}, {{"Ansicht", "Sprache / Language"}},
    {{"Einfügen"}},
    {{"Ändern"}}, {{"Ändern", "Formen kombinieren"}}, {{"Ändern", "Anordnen"}}, {{"Ändern", "Transformieren"}},
    {{"Steuerung"}}, {{"Fenster"}}, {{"Hilfe"}},
};

class MenuScreenshots : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        auto d = XvfbDisplay::start(1600, 1000);
        if (!d) GTEST_SKIP() << d.error().to_string();
        display.emplace(std::move(*d));
        char t[] = "/tmp/qz-menus-XXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override {
        if (HasFailure() && display) std::cerr << "screen saved as " << display->save_screen("quorizel-menus") << "\n";
        if (editor) editor->terminate();
        editor_app::set_english(false);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string stderr_text() const {
        auto bytes = qz::read_regular_file(dir / "stderr.txt");
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }

    std::optional<XvfbDisplay> display;
    fs::path dir;
    std::optional<qz::ChildProcess> editor;
};

TEST_P(MenuScreenshots, EveryMenuOpensOnAClick) {
    const bool in_english = GetParam();
    const std::string language = in_english ? "en" : "de";
    editor_app::set_english(in_english);

    // Stored settings: the language, the tour already seen, one recent file.
    ui::Settings settings;
    settings.set(editor_app::kLanguageKey, language);
    settings.set(editor_app::kSeenTutorialKey, "1");
    settings.set(editor_app::kRecentKey, "/tmp/Beispiel.qzd");
    ASSERT_TRUE(settings.save(dir / "data" / "quorizel" / editor_app::kSettingsFileName));

    // Each menu: opened click by click, shot, then closed by a click on the status line.
    std::ostringstream script;
    script << "wait 10\nscreenshot " << (dir / "base.png").string() << "\n";
    for (std::size_t i = 0; i < std::size(kMenus); ++i) {
        for (const char* label : kMenus[i].path) script << "click " << editor_app::tr(label) << "\nwait 3\n";
        script << "screenshot " << (dir / (std::to_string(i) + ".png")).string() << "\n"
               << "click_at 700 870\nwait 3\n";
    }
    script << "close\n";
    std::ofstream(dir / "script.txt") << script.str();

    auto child = display->launch(QZ_EDITOR_EXE, {}, dir / "stderr.txt",
                                 {{"QZ_UI_TEST_SCRIPT", (dir / "script.txt").string()},
                                  {"XDG_DATA_HOME", (dir / "data").string()}, {"LANG", "C"},
                                  {"SDL_AUDIODRIVER", "dummy"}, {"QZ_LOG_STYLE", "never"}});
    ASSERT_TRUE(child) << child.error().to_string();
    editor.emplace(std::move(*child));
    ASSERT_TRUE(XvfbDisplay::wait_until([&] { return editor->poll().has_value(); }, 240)) << stderr_text();
    EXPECT_EQ(editor->poll(), 0) << stderr_text();
    EXPECT_EQ(stderr_text().find("test script: no item"), std::string::npos) << stderr_text();

    const import::DecodedImage base = read_png(dir / "base.png");
    ASSERT_GT(base.width, 0) << stderr_text();
    import::DecodedImage parent = base;
    for (std::size_t i = 0; i < std::size(kMenus); ++i) {
        const fs::path shot = dir / (std::to_string(i) + ".png");
        SCOPED_TRACE(shot.filename().string());
        const import::DecodedImage image = read_png(shot);
        // A menu opens beside what was open before it: the title's over the bare window, a submenu's over its
        // parent menu.
        const import::DecodedImage& before = kMenus[i].path.size() == 1 ? base : parent;
        EXPECT_GT(changed_pixels(before, image), 1500);
        if (kMenus[i].path.size() == 1) parent = image;
        fs::copy_file(shot, fs::current_path() / ("quorizel-menu-" + language + "-" + std::to_string(i) + ".png"),
                      fs::copy_options::overwrite_existing);
    }
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, MenuScreenshots, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "English" : "German"; });

}  // namespace
