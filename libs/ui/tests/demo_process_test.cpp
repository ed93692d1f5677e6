// The UI layer's demo as a user starts it: its own process on a private X server, driven by the test
// script of test builds and by a real click through xdotool, seen through its screenshots.

#include <qz/ui/demo/ui_demo.h>

#include <qz/core/files.h>
#include <qz/ui/testing/script_output.h>
#include <qz/ui/testing/xvfb.h>

#include <gtest/gtest.h>

#include <fstream>

using namespace qz;
using qz::ui::testing::item_rect;
using qz::ui::testing::read_items;
using qz::ui::testing::read_png;
using qz::ui::testing::ScriptItem;
using qz::ui::testing::XvfbDisplay;
namespace fs = std::filesystem;

namespace {

// Returns the brightest of the three colour channels of one pixel, four bytes per pixel and row
// after row. The caller keeps x and y inside the image.
int max_channel(const import::DecodedImage& image, int x, int y) {
    const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + std::size_t(x)) * 4];
    return std::max({p[0], p[1], p[2]});
}

class DemoProcess : public ::testing::Test {
protected:
    // Without a virtual display the test is skipped. TearDown runs even then, which is why it
    // checks display and demo before using them.
    void SetUp() override {
        auto d = XvfbDisplay::start(1600, 1000);
        if (!d) GTEST_SKIP() << d.error().to_string();
        display.emplace(std::move(*d));
        // mkdtemp writes the final name over the X characters, so it needs a writable array.
        char t[] = "/tmp/qz-ui-demo-XXXXXX";
        dir = mkdtemp(t);
    }
    void TearDown() override {
        // The screen and the error output are saved first, because the program still has to be
        // running for the picture and stderr.txt is deleted with the folder below.
        if (HasFailure() && display) std::cerr << "screen saved as " << display->save_screen("quorizel-demo") << "\n"
                                               << "standard error:\n" << stderr_text() << "\n";
        if (demo) demo->terminate();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // A file that can't be read counts as empty, so a caller that polls simply finds nothing yet.
    std::string stderr_text() const {
        auto bytes = qz::read_regular_file(dir / "stderr.txt");
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    bool stderr_has(const std::string& text, double seconds) {
        return XvfbDisplay::wait_until([&] { return stderr_text().find(text) != std::string::npos; }, seconds);
    }

    std::optional<XvfbDisplay> display;
    fs::path dir;
    // Declared after display, so its destructor runs before the display's.
    std::optional<qz::ChildProcess> demo;
};

TEST_F(DemoProcess, DrawsEverySymbolInEveryFaceTakesARealClickAndClosesOnRequest) {
    // The temporary stream is closed at the end of this statement, so the script is complete
    // before the program starts. The long wait leaves the program open for the click below, before
    // the script closes it.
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
    // The script writes the items before the screenshot, so once this message appears both files
    // can be read.
    ASSERT_TRUE(stderr_has("screenshot written", 60));

    // Each symbol's cell in each face has ink: light text on the dark window (about 15 grey).
    fs::copy_file(dir / "demo.png", fs::current_path() / "quorizel-demo.png", fs::copy_options::overwrite_existing);
    const import::DecodedImage shot = read_png(dir / "demo.png");
    ASSERT_GT(shot.width, 0u);
    const std::vector<ScriptItem> items = read_items(dir / "items.txt");
    const auto& symbols = ui::demo::interface_symbols();
    std::size_t faces = 0;
    // The list is flat: an item labelled "face:" is followed by one cell for each symbol, in the
    // order of interface_symbols(). Cell s of the face at i is therefore item i + 1 + s.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (!items[i].label.starts_with("face:")) continue;
        ++faces;
        // The last cell is at i + symbols.size() and must still be in the list.
        ASSERT_LE(i + symbols.size(), items.size() - 1);
        for (std::size_t s = 0; s < symbols.size(); ++s) {
            const ScriptItem& cell = items[i + 1 + s];
            ASSERT_EQ(cell.label, symbols[s]);
            // Counts pixels brighter than 60, well above the background of about 15, so a blank
            // cell gives 0.
            int ink = 0;
            for (int y = int(cell.rect.min.y); y < int(cell.rect.max.y) && y < int(shot.height); ++y)
                for (int x = int(cell.rect.min.x); x < int(cell.rect.max.x) && x < int(shot.width); ++x) ink += max_channel(shot, x, y) > 60;
            EXPECT_GE(ink, 3) << items[i].label << " " << symbols[s];
        }
    }
    // Without this count, a list with no faces would pass the loop unchecked.
    EXPECT_EQ(faces, ui::demo::demo_faces().size());

    // A real click, through the X server, on the OK button.
    auto window = display->wait_for_window("^Quorizel$", 30);
    ASSERT_TRUE(window);
    auto geometry = display->window_geometry(*window);
    ASSERT_TRUE(geometry);
    const std::optional<ui::Rect> ok = item_rect(items, "OK");
    ASSERT_TRUE(ok);
    // The item's rectangle is relative to the window, so the window's position is added to get
    // screen coordinates.
    ASSERT_TRUE(display->click(geometry->x + int(ok->center().x), geometry->y + int(ok->center().y)));
    // The window title is what shows from outside the process that the click was counted.
    EXPECT_TRUE(XvfbDisplay::wait_until([&] { return display->window_name(*window) == "Quorizel (1)"; }, 20));

    // The script's close request ends the program.
    EXPECT_TRUE(XvfbDisplay::wait_until([&] { return demo->poll().has_value(); }, 60));
    // poll() has a value once the process has ended, and 0 means it ended normally.
    EXPECT_EQ(demo->poll(), 0);
}

}  // namespace
