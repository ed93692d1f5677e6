// Sprite-sheet grids, the size limit, cells, the JSON read back and where it goes.

#include <qz/exporter/sprite_sheet.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qz::exporter {
namespace {

// Checks sprite sheets from the grid arithmetic to the JSON that describes them. sheet_layout
// turns a frame count and a cell size into a grid, SpriteSheet::allocate makes the pixels for that
// grid or refuses it, and place copies frames in by index. sprite_sheet_json describes the same
// layout, so both must agree on where a frame lies.
TEST(SpriteSheetLayout, ColumnsAreTheCeilingOfTheRootAndRowsFollow) {
    struct Case {
        std::uint32_t n, columns, rows;
    };
    // For 5 frames the root is about 2.24, so 3 columns, and 5 / 3 rounds up to 2 rows. For 5000
    // the root is about 70.7, so 71 columns, and 5000 / 71 rounds up to 71 rows.
    for (Case c : std::initializer_list<Case>{{1, 1, 1}, {2, 2, 1}, {3, 2, 2}, {4, 2, 2}, {5, 3, 2}, {10, 4, 3}, {5000, 71, 71}}) {
        SheetLayout l = sheet_layout(c.n, 10, 20);
        EXPECT_EQ(l.columns, c.columns) << c.n;
        EXPECT_EQ(l.rows, c.rows) << c.n;
        EXPECT_EQ(l.width, 10u * c.columns);
        EXPECT_EQ(l.height, 20u * c.rows);
    }
    // 16 frames make 4 columns: 4 × 4096 is exactly the limit.
    EXPECT_EQ(sheet_layout(16, 4096, 10).width, 16384u);
    EXPECT_TRUE(sheet_layout(16, 4096, 10).fits());
    // 4 × 4097 is 16388, just past the limit of 16384.
    EXPECT_FALSE(sheet_layout(16, 4097, 10).fits());
    auto refused = SpriteSheet::allocate(sheet_layout(16, 4097, 10));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kSheetTooLarge);
}

TEST(SpriteSheetCells, FramesLandLeftToRightThenTopToBottomAndEmptyCellsStayClear) {
    // Three frames of 2 × 1 pixels make a grid of 2 × 2 cells, 4 × 2 pixels in all. Each frame is
    // filled with its index plus 1, so a byte tells which frame it came from.
    auto sheet = SpriteSheet::allocate(sheet_layout(3, 2, 1));
    ASSERT_TRUE(sheet);
    for (std::uint8_t i = 0; i < 3; ++i) {
        std::vector<std::uint8_t> f(2 * 1 * 4, std::uint8_t(i + 1));
        ASSERT_TRUE(sheet->place(i, f));
    }
    // Index 3 has a free cell in the grid but lies beyond the three frames, so it is refused. The
    // next call brings 4 bytes where a frame needs 8.
    EXPECT_FALSE(sheet->place(3, std::vector<std::uint8_t>(8, 1)));
    EXPECT_FALSE(sheet->place(0, std::vector<std::uint8_t>(4, 1)));
    const auto& p = sheet->pixels();
    ASSERT_EQ(p.size(), 4u * 2 * 4);
    // A cell is 2 × 4 = 8 bytes wide and a sheet row 16 bytes, so the cells begin at 0, 8, 16 and
    // 24.
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[8], 2);   // second cell, same row
    EXPECT_EQ(p[16], 3);  // second row
    EXPECT_EQ(p[24], 0);  // the empty fourth cell
}

TEST(SpriteSheetJson, CompactAndParsedBackWithOddNames) {
    SheetLayout l = sheet_layout(3, 4, 5);
    EXPECT_EQ(sprite_sheet_json(l, 24, "a.png"),
              "{\"frames\":[{\"x\":0,\"y\":0,\"w\":4,\"h\":5},{\"x\":4,\"y\":0,\"w\":4,\"h\":5},{\"x\":0,\"y\":5,\"w\":4,"
              "\"h\":5}],\"meta\":{\"fps\":24,\"frames\":3,\"columns\":2,\"image\":\"a.png\"}}");
    for (std::string name : {"q\"uote.png", "back\\slash.png", "new\nline.png", "<tag>.png", "bad\xff.png", ""}) {
        auto j = nlohmann::json::parse(sprite_sheet_json(l, 29.97, name));
        EXPECT_EQ(j["meta"]["fps"].get<double>(), 29.97);
        EXPECT_EQ(j["frames"].size(), 3u);
        // JSON text has to be UTF-8, so the stray byte comes back as U+FFFD, the bytes EF BF BD.
        std::string want = name == "bad\xff.png" ? "bad\xef\xbf\xbd.png" : name;
        EXPECT_EQ(j["meta"]["image"].get<std::string>(), want);
    }
    // JSON has no not-a-number value, so the rate is written as null.
    EXPECT_TRUE(nlohmann::json::parse(sprite_sheet_json(l, std::nan(""), "x"))["meta"]["fps"].is_null());
}

TEST(SpriteSheetJson, GoesBesideThePngAndNeverOverTheSheet) {
    EXPECT_EQ(sheet_json_path("/t/Film-sheet.png"), "/t/Film-sheet.json");
    EXPECT_EQ(sheet_json_path("/t/sheet"), "/t/sheet.json");
    // Swapping the extension would give the sheet's own path here, so ".json" is appended instead.
    EXPECT_EQ(sheet_json_path("/t/sheet.json"), "/t/sheet.json.json");
}

}  // namespace
}  // namespace qz::exporter
