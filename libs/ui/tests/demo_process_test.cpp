// The UI layer's demo as a user starts it: its own process on a private X server, driven by the test
// script of test builds and by a real click through xdotool, seen through its screenshots.

#include <qz/ui/demo/ui_demo.h>

#include <qz/core/files.h>
#include <qz/ui/testing/screenshot.h>
#include <qz/ui/testing/xvfb.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace qz;
using qz::ui::testing::read_png;
using qz::ui::testing::XvfbDisplay;
namespace fs = std::filesystem;

namespace {

struct Item {
    float x0, y0, x1, y1;
    std::string key;
};

std::vector<Item> read_items(const fs::path& file) {
    std::vector<Item> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line);
        Item it;
        s >> it.x0 >> it.y0 >> it.x1 >> it.y1;
        s.get();
        std::getline(s, it.key);
        out.push_back(it);
    }
    return out;
}

int max_channel(const import::DecodedImage& image, int x, int y) {
    const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + std::size_t(x)) * 4];
    return std::max({p[0], p[1], p[2]});
}

class DemoProcess : public ::testing::Test {
protected:
    void SetUp() override {
        auto d = XvfbDisplay::start(1600, 1000);
        if (!d) GTEST_SKIP() << d.error().to_string();
        display.emplace(std::move(*d));
        char t[] = "/tmp/qz-ui-demo-XXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override {
        if (HasFailure() && display) std::cerr << "screen saved as " << display->save_screen("quorizel-demo") << "\n"
                                               << "standard error:\n" << stderr_text() << "\n";
        if (demo) demo->terminate();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string stderr_text() const {
        auto bytes = qz::read_regular_file(dir / "stderr.txt");
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    bool stderr_has(const std::string& text, double seconds) {
        return XvfbDisplay::wait_until([&] { return stderr_text().find(text) != std::string::npos; }, seconds);
    }

    std::optional<XvfbDisplay> display;
    fs::path dir;
    std::optional<qz::ChildProcess> demo;
};

TEST_F(DemoProcess, DrawsEverySymbolInEveryFaceTakesARealClickAndClosesOnRequest) {
    std::ofstream(dir / "script.txt") << "wait 10\n"
                                         "items " << (dir / "items.txt").string() << "\n"
                                         "screenshot " << (dir / "demo.png").string() << "\n"
                                         "wait 480\n"
                                         "close\n";
    auto child = display->launch(QZ_UI_DEMO_EXE, {}, dir / "stderr.txt",
                                 {{"QZ_UI_TEST_SCRIPT", (dir / "script.txt").string()}, {"LANG", "de_DE.UTF-8"},
                                  {"SDL_AUDIODRIVER", "dummy"}, {"QZ_LOG_STYLE", "never"}});
    ASSERT_TRUE(child) << child.error().to_string();
    demo.emplace(std::move(*child));
    ASSERT_TRUE(stderr_has("screenshot written", 60));

    // Each symbol's cell in each face has ink: light text on the dark window (about 15 grey).
    fs::copy_file(dir / "demo.png", fs::current_path() / "quorizel-demo.png", fs::copy_options::overwrite_existing);
    const import::DecodedImage shot = read_png(dir / "demo.png");
    ASSERT_GT(shot.width, 0u);
    std::vector<Item> items = read_items(dir / "items.txt");
    const auto& symbols = ui::demo::interface_symbols();
    std::size_t faces = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].key.starts_with("face:")) continue;
        ++faces;
        ASSERT_LE(i + symbols.size(), items.size() - 1);
        for (std::size_t s = 0; s < symbols.size(); ++s) {
            const Item& cell = items[i + 1 + s];
            ASSERT_EQ(cell.key, symbols[s]);
            int ink = 0;
            for (int y = int(cell.y0); y < int(cell.y1) && y < int(shot.height); ++y)
                for (int x = int(cell.x0); x < int(cell.x1) && x < int(shot.width); ++x) ink += max_channel(shot, x, y) > 60;
            EXPECT_GE(ink, 3) << items[i].key << " " << symbols[s];
        }
    }
    EXPECT_EQ(faces, ui::demo::demo_faces().size());

    // A real click, through the X server, on the OK button.
    auto window = display->wait_for_window("^Quorizel$", 30);
    ASSERT_TRUE(window);
    auto geometry = display->window_geometry(*window);
    ASSERT_TRUE(geometry);
    auto ok = std::find_if(items.begin(), items.end(), [](const Item& it) { return it.key == "OK"; });
    ASSERT_NE(ok, items.end());
    ASSERT_TRUE(display->click(geometry->x + int((ok->x0 + ok->x1) / 2), geometry->y + int((ok->y0 + ok->y1) / 2)));
    EXPECT_TRUE(XvfbDisplay::wait_until([&] { return display->window_name(*window) == "Quorizel (1)"; }, 20));

    // The script's close request ends the program.
    EXPECT_TRUE(XvfbDisplay::wait_until([&] { return demo->poll().has_value(); }, 60));
    EXPECT_EQ(demo->poll(), 0);
}

}  // namespace
