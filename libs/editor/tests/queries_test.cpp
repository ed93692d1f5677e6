// The read-only lists of the timeline and the panels.

#include "editor_test_util.h"

#include "qz/editor/queries.h"

#include <gtest/gtest.h>

namespace qz::editor {
namespace {

using namespace test;

// The kinds alternate in the sources, so a list that grouped or sorted its rows would show. Guides
// count as content, folders do not.
TEST(QueriesTest, RowsKeepTheSourceOrder) {
    std::vector<Asset> assets = {Asset{1, "a", AssetSound{}}, Asset{2, "b", AssetImage{}}, Asset{3, "c", AssetSound{}}};
    EXPECT_EQ(sound_asset_rows(assets), (std::vector<IdName>{{1, "a"}, {3, "c"}}));
    EXPECT_EQ(image_asset_rows(assets), (std::vector<IdName>{{2, "b"}}));
    EXPECT_TRUE(image_asset_rows({assets[0]}).empty());

    Layer guide = layer(2, {}, "g");
    guide.kind = LayerKind::Guide;
    Layer folder = layer(3, {}, "f");
    folder.kind = LayerKind::Folder;
    const std::vector<Layer> layers = {layer(1, {}, "n"), guide, folder, layer(4, {}, "m")};
    EXPECT_EQ(guide_layer_rows(layers), (std::vector<IdName>{{2, "g"}}));
    EXPECT_EQ(folder_layer_rows(layers), (std::vector<IdName>{{3, "f"}}));
    EXPECT_EQ(content_layer_ids(layers), (std::vector<std::uint64_t>{1, 2, 4}));
    // The result follows the layers, not the request: asking for {5, 3, 9} gives {3, 5}, and the
    // unknown 9 is dropped.
    EXPECT_EQ(layers_with_ids({layer(3, {}), layer(7, {}), layer(5, {})}, {5, 3, 9}),
              (std::vector<std::uint64_t>{3, 5}));

    Symbol b = symbol(20, {}, "B");
    b.kind = SymbolKind::Button;
    const std::vector<Symbol> symbols = {symbol(10, {}, "A"), b};
    EXPECT_EQ(symbol_rows(symbols), (std::vector<IdName>{{10, "A"}, {20, "B"}}));
    EXPECT_EQ(library_rows(symbols),
              (std::vector<LibraryRow>{{"A", 10, SymbolKind::MovieClip}, {"B", 20, SymbolKind::Button}}));
}

// Of the three layers only the first gives a cue: the second is hidden and the third has an event
// sound. Frame 12 is 2 frames into the keyframe that starts at 10, so at 24 fps the stream is 2 /
// 24 s in.
TEST(QueriesTest, StreamSoundsOfVisibleLayers) {
    auto with_sound = [](std::uint64_t id, SoundSync sync, bool visible) {
        Keyframe k = span(10, 24);
        k.sound = FrameSound{50 + id, sync, 1, 0.5f};
        Layer l = layer(id, {span(0, 10), k});
        l.visible = visible;
        return l;
    };
    const std::vector<Layer> layers = {with_sound(1, SoundSync::Stream, true), with_sound(2, SoundSync::Stream, false),
                                       with_sound(3, SoundSync::Event, true)};
    EXPECT_EQ(stream_sounds_at_frame(layers, 12, 24), (std::vector<StreamCue>{{51, 2.0 / 24, 0.5f}}));
    // Frame 5 belongs to the first keyframe, which has no sound.
    EXPECT_TRUE(stream_sounds_at_frame(layers, 5, 24).empty());
    EXPECT_EQ(stream_sounds_at_frame(layers, 12, 0)[0].offset, 2.0);  // the rate counts at least 1
}

TEST(QueriesTest, CopiedFramesAndFirstElementPositions) {
    Layer folder = layer(2, {span(0, 3)});
    folder.kind = LayerKind::Folder;
    EditorState s = state_with({layer(1, {span(0, 3, {square(11, 7, 8)})}, "eins"), folder});
    // The folder and the unknown id 9 are skipped. Frames 1 to 2 are cut from a keyframe covering
    // 0 to 2 and counted again from 0, so the copy starts at 0 with duration 2.
    const auto entries = collect_copied_frames({2, 1, 9}, s, 1, 2);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].layer_name, "eins");
    ASSERT_EQ(entries[0].keyframes.size(), 1u);
    EXPECT_EQ(entries[0].keyframes[0].start, 0u);
    EXPECT_EQ(entries[0].keyframes[0].duration, 2u);

    // A keyframe without elements adds no point, so the result can be shorter than the input.
    EXPECT_EQ(first_element_positions({span(0, 1, {square(1, 1, 2), square(2, 9, 9)}), span(1, 1), span(2, 1, {square(3, 3, 4)})}),
              (std::vector<Point>{{1, 2}, {3, 4}}));
}

TEST(QueriesTest, EaseCurvePoints) {
    // Both ends are included, hence 41 points for 0 to 40. The y axis runs downwards: progress 0
    // is at 50 and progress 1 at 0.
    const auto line = ease_curve_points(0, 40, {0, 0, 1, 1}, {0, 0}, {100, 50});
    ASSERT_EQ(line.size(), 41u);
    for (std::size_t i = 0; i <= 40; ++i) {
        EXPECT_NEAR(line[i].x, i * 2.5, 1e-9);
        EXPECT_NEAR(line[i].y, 50 - i * 1.25, 1e-4);
    }
    EXPECT_TRUE(ease_curve_points(5, 4, {0, 0, 1, 1}, {0, 0}, {1, 1}).empty());
    // The curve may overshoot: y values are used as they are.
    const auto over = ease_curve_points(20, 20, {0.5f, 2, 0.5f, 2}, {0, 0}, {40, 40});
    // Point 20 is halfway through the 40 steps. The curve has reached 1.625 there, so y is 40 −
    // 1.625 · 40 = −25, above the box.
    EXPECT_LT(over[0].y, 0);
}

}  // namespace
}  // namespace qz::editor
