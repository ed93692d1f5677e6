// The file writers: a PNG sequence and its failures, a sprite sheet with its JSON.

#include "export_test_util.h"

#include <qz/exporter/writers.h>

#include <temp_dir.h>

#include <gtest/gtest.h>

namespace qz::exporter {
namespace {

// Runs the writers that put finished files on disk and checks names, counts and sizes. Both take a
// document and FrameSettings, and their results are compared with what is then found in a
// temporary folder.
TEST(PngSequence, NumbersByPositionAndReportsAFolderThatCannotBeWritten) {
    qz::test::TempDir dir;
    FrameSettings s;
    s.first_frame = 20;
    s.last_frame = 25;
    s.run_scripts = false;
    auto n = export_png_sequence(test::striped_movie(30), s, dir.path, "Film");
    ASSERT_TRUE(n) << n.error().to_string();
    EXPECT_EQ(*n, 6u);
    // Frames 20 to 25 are six files numbered from 1, so the last is 0006 and not 0025.
    EXPECT_TRUE(std::filesystem::exists(dir.path / "Film_0006.png"));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "Film_0007.png"));

    // The folder is not created on the way; the error has to name it.
    auto missing = export_png_sequence(test::striped_movie(3), s, dir.path / "missing", "Film");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().to_string().find("missing"), std::string::npos) << missing.error().to_string();
}

TEST(SpriteSheetFile, WritesThePngAndItsJsonBesideIt) {
    qz::test::TempDir dir;
    FrameSettings s;
    s.last_frame = 5;
    s.scale = 0.5f;
    auto r = export_sprite_sheet(test::striped_movie(5), s, dir.path / "a.json");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->frames, 5u);
    // A 40 × 30 frame at half scale is 20 × 15. Five frames make 3 columns and 2 rows, so 60 × 30.
    EXPECT_EQ(r->layout.width, 60u);
    EXPECT_EQ(r->layout.height, 30u);
    EXPECT_GT(std::filesystem::file_size(dir.path / "a.json"), 60u);  // the PNG under the chosen name
    // The chosen name already ends in ".json", so the JSON gets a second ending and leaves the
    // sheet alone.
    EXPECT_TRUE(std::filesystem::exists(dir.path / "a.json.json"));
}

}  // namespace
}  // namespace qz::exporter
