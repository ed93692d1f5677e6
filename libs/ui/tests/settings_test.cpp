// The settings file: a round trip with the toolkit's own state, and every kind of unusable file.

#include <qz/ui/settings.h>
#include <qz/ui/testing/harness.h>

#include "temp_dir.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <fstream>

using namespace qz::ui;
namespace fs = std::filesystem;

namespace {

using Folder = qz::test::TempDir;

// Saves settings together with ImGui's window state, loads them back and applies them to a second
// toolkit context. The order matters: the window must be drawn before its state is taken, and the
// loaded state applied before the new context draws it. The second test feeds broken input to both
// the parser and the loader.
TEST(Settings, ValuesAndTheToolkitStateRoundTripThroughTheFile) {
    Folder dir;
    fs::path file = dir.path / "sub" / "quorizel-settings.json";
    qz::ui::testing::UiHarness first([](FrameContext&) {
        ImGui::SetNextWindowPos({123, 45}, ImGuiCond_FirstUseEver);
        ImGui::Begin("Hilfe");
        ImGui::End();
    });
    first.frames(2);
    Settings s;
    s.set("language", "en");
    // The line break and the non-ASCII quotes have to survive JSON encoding.
    s.set("recent", "/tmp/a.qzd\n/tmp/b „c“.qzd");
    s.take_from_toolkit();
    EXPECT_NE(s.toolkit_state().find("[Window][Hilfe]"), std::string::npos);
    ASSERT_TRUE(s.save(file));

    Settings back = Settings::load(file);
    EXPECT_EQ(back, s);
    EXPECT_EQ(back.get("recent"), "/tmp/a.qzd\n/tmp/b „c“.qzd");
    // A key that was never set reads as absent.
    EXPECT_FALSE(back.get("theme"));

    // A new toolkit context takes the window's place from the file.
    qz::ui::testing::UiHarness second([](FrameContext&) {
        ImGui::Begin("Hilfe");
        ImGui::End();
    });
    // ImGui looks up a window's stored place when it first creates it, so this comes before the
    // first frame. The second harness sets no position, so 123, 45 can only come from the file.
    back.apply_to_toolkit();
    second.frame();
    ImGuiWindow* w = ImGui::FindWindowByName("Hilfe");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Pos.x, 123);
    EXPECT_EQ(w->Pos.y, 45);
}

TEST(Settings, AnUnusableFileGivesTheDefaults) {
    // Valid JSON whose text value alone fills the limit, so the characters around it push it over.
    std::string big = R"({"values": {"a": ")" + std::string(Settings::kMaxBytes, 'x') + R"("}})";
    std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"not JSON", "{values: 1"},
        {"not an object", "[1, 2]"},
        {"values not an object", R"({"values": "en"})"},
        {"a value not text", R"({"values": {"language": 1}})"},
        {"ini not text", R"({"values": {}, "imgui": 5})"},
        {"not UTF-8", "{\"values\": {\"language\": \"\xFF\"}}"},
        {"over 1 MiB", big},
    };
    Folder dir;
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(Settings::parse(bytes)) << name;
        fs::path file = dir.path / "s.json";
        // The temporary stream closes at the end of this statement, so load sees all the bytes.
        std::ofstream(file, std::ios::binary) << bytes;
        EXPECT_EQ(Settings::load(file), Settings{}) << name;
    }
    EXPECT_EQ(Settings::load(dir.path / "missing.json"), Settings{});
    EXPECT_EQ(Settings::load(dir.path), Settings{});  // a folder
    EXPECT_TRUE(Settings::parse(R"({"values": {"theme": "light"}, "other": [1]})"));  // unknown keys are left alone
}

}  // namespace
