// What the stage shows, the stage box of an element, the paints of new shapes and the selection helpers.

#include "editor_test_util.h"

#include <gtest/gtest.h>

namespace qz::editor {
namespace {

using namespace test;

// Checks which elements the editor lists for the current frame and in what order, how their boxes
// on the stage are measured, and how tool settings become a fill or a stroke. The layer cases
// build a small document, ask the state for stage_items() and hand that list to the box and
// selection helpers, so its bottom-to-top order carries through to their results. stage_ids
// reduces the list to element ids, which lets one comparison cover both membership and order.
std::vector<std::uint64_t> stage_ids(const EditorState& s) {
    std::vector<std::uint64_t> out;
    for (const StageItem& item : s.stage_items()) out.push_back(item.element.id);
    return out;
}

// Element ids start with their layer's number, so 41 belongs to layer 4. Layers are given top
// first, while the expected ids run from the last layer to the first.
TEST(StageItemsTest, BottomLayerFirstWithoutFoldersAndHiddenFolders) {
    Layer top = layer(1, {span(0, 1, {square(11, 0, 0), square(12, 0, 0)})});
    Layer bottom = layer(2, {span(0, 1, {square(21, 0, 0)})});
    Layer folder = layer(3, {span(0, 1, {square(31, 0, 0)})});
    folder.kind = LayerKind::Folder;
    Layer in_hidden = layer(4, {span(0, 1, {square(41, 0, 0)})});
    in_hidden.parent = 5;
    Layer hidden_folder = layer(5, {span(0, 1)});
    hidden_folder.kind = LayerKind::Folder;
    hidden_folder.visible = false;
    Layer hidden = layer(6, {span(0, 1, {square(61, 0, 0)})});  // hidden itself, in no folder
    hidden.visible = false;
    Layer orphan = layer(7, {span(0, 1, {square(71, 0, 0)})});
    orphan.parent = 99;
    Layer guide = layer(8, {span(0, 1, {square(81, 0, 0)})});
    guide.kind = LayerKind::Guide;
    EditorState s = state_with({top, bottom, folder, in_hidden, hidden_folder, hidden, orphan, guide});
    // 31 is missing because its layer is a folder, 41 because its parent is a hidden folder. 61
    // stays: a layer's own visible flag does not drop it here, so callers that care must filter.
    // An unknown parent (99) counts as no parent. Within a layer the elements keep their order, 11
    // before 12.
    EXPECT_EQ(stage_ids(s), (std::vector<std::uint64_t>{81, 71, 61, 21, 11, 12}));
    const auto items = s.stage_items();
    EXPECT_EQ(items.back().layer, 1u);
}

TEST(StageItemsTest, CyclicParentsEndTheWalk) {
    Layer a = layer(1, {span(0, 1, {square(11, 0, 0)})});
    Layer b = layer(2, {span(0, 1, {square(21, 0, 0)})});
    a.parent = 2;
    b.parent = 1;
    EditorState s = state_with({a, b});
    EXPECT_EQ(stage_ids(s), (std::vector<std::uint64_t>{21, 11}));
    // Layer 2 is reached from layer 1 as its parent, and from itself by way of layer 1, so the
    // cycle makes its own flag count against it.
    s.document.root.layers[1].visible = false;  // now both meet it on the way up
    EXPECT_TRUE(stage_ids(s).empty());
}

TEST(StageItemsTest, TweenedSpansShowTheInBetweenElement) {
    Element end = square(11, 100, 0);
    // The tween runs from x 0 at frame 0 to x 100 at frame 10, so frame 5 lies halfway, at 50.
    EditorState s = state_with({layer(1, {tweened(0, 10, {square(11, 0, 0)}), span(10, 1, {end})})});
    s.current_frame = 5;
    const auto items = s.stage_items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NEAR(items[0].element.transform.x, 50, 1e-9);

    // 99 is on no layer and is passed over rather than reported.
    s.selection = {11, 99};
    EXPECT_EQ(s.selected_items().size(), 1u);
    // The last span covers frame 10 alone, so frame 20 has no content.
    s.current_frame = 20;
    EXPECT_TRUE(s.stage_items().empty());
}

TEST(StageItemsTest, ElementBoundsMapTheLocalBox) {
    EditorState s = state_with({layer(1, {span(0, 1)})});
    Element e = square(1, 100, 50);
    Shape& shape = *e.get<Shape>();
    shape.path = {PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 20), PathCmd::close()};
    e.transform.rotation = 90;
    const Box b = s.element_bounds(e);
    // A turn of 90 degrees sends (x, y) to (-y, x): the 10 by 20 box becomes x -20..0, y 0..10,
    // then moves by (100, 50).
    EXPECT_NEAR(b.x0, 80, 1e-9);
    EXPECT_NEAR(b.y0, 50, 1e-9);
    EXPECT_NEAR(b.x1, 100, 1e-9);
    EXPECT_NEAR(b.y1, 60, 1e-9);
}

// A stage of a thousand copies of a symbol of a 400-command shape: one measure walks the shape once.
TEST(StageItemsTest, AFanOutIsMeasuredOncePerSymbolFrame) {
    Element copy;
    copy.kind = Instance{500, 0, LoopMode::Loop};
    std::vector<Element> copies;
    for (std::uint64_t i = 0; i < 1000; ++i) {
        copy.id = 1000 + i;
        copy.transform.x = double(i);
        copies.push_back(copy);
    }
    EditorState s = state_with({layer(1, {span(0, 1, copies)})});
    Element zigzag = square(2, 0, 0);
    Path& path = zigzag.get<Shape>()->path;
    path = {PathCmd::move_to(0, 0)};
    for (int i = 0; i < 400; ++i) path.push_back(PathCmd::line_to(i % 2 ? 20 : 0, i));
    Symbol symbol;
    symbol.id = 500;
    symbol.timeline.layers = {layer(3, {span(0, 1, {zigzag})})};
    s.document.symbols.push_back(symbol);

    const std::vector<StageItem> items = s.stage_items();
    ASSERT_EQ(items.size(), 1000u);
    // The measure has to be shared by the whole loop, since it holds both the remembered symbol
    // boxes and the remaining budget.
    BoundsMeasure measure(s.document);
    for (const StageItem& item : items) {
        const double x = item.element.transform.x;
        ASSERT_EQ(s.element_bounds(item.element, measure), (Box{x, 0, x + 20, 399}));
    }
    // 1000 for the copies, 1 for the zigzag element and 401 for its commands (one move, 400
    // lines). Walking the symbol anew for each copy would cost the last two a thousand times.
    EXPECT_EQ(measure.budget_left(), kBoundsElementBudget - 1000 - 1 - 401);
    // The selection is empty here, yet the last copy has an entry: selected_bounds measures the
    // items it is given and does not filter them.
    EXPECT_EQ(selected_bounds(items, s)[999].second, (Box{999, 0, 1019, 399}));
}

TEST(StageItemsTest, ToolPaintsFollowTheToolSettings) {
    EditorState s;
    const Rgba c{1, 2, 3, 255};
    EXPECT_EQ(s.tool_fill(c, {0, 0, 5, 5}), Paint::solid(c));

    s.fill_kind = FillKind::LinearGradient;
    const Paint linear = s.tool_fill(c, {0, 0, 100, 50});
    ASSERT_TRUE(linear.is<Paint::Linear>());
    // The gradient runs from the left edge to the right at mid-height, 50 / 2 = 25.
    EXPECT_EQ(linear.get<Paint::Linear>()->start, (Point{0, 25}));
    EXPECT_EQ(linear.get<Paint::Linear>()->end, (Point{100, 25}));
    EXPECT_EQ(linear.get<Paint::Linear>()->stops,
              (std::vector<GradientStop>{{0, c}, {1, s.gradient_color}}));

    s.fill_kind = FillKind::RadialGradient;
    const Paint radial = s.tool_fill(c, {0, 0, 1, 1});
    const auto* small = radial.get<Paint::Radial>();
    ASSERT_TRUE(small);
    // The radius is half the longer side but at least 1: this box would give 0.5, the 40 by 10 one
    // below gives 20.
    EXPECT_EQ(small->radius, 1.0);
    EXPECT_EQ(small->center, (Point{0.5, 0.5}));
    EXPECT_EQ(s.tool_fill(c, {0, 0, 40, 10}).get<Paint::Radial>()->radius, 20);

    s.dash = {4, 2};
    s.width_profile = {1, 0};
    s.stroke_on = false;  // not consulted
    const StrokeStyle st = s.tool_stroke();
    EXPECT_EQ(st.paint, Paint::solid(s.stroke_color));
    EXPECT_EQ(st.width, 2.0);
    EXPECT_EQ(st.cap, LineCap::Round);
    EXPECT_EQ(st.join, LineJoin::Round);
    EXPECT_EQ(st.dash, (std::vector<double>{4, 2}));
    EXPECT_EQ(st.taper, (std::array<double, 2>{1, 0}));
}

TEST(StageItemsTest, SelectionHelpers) {
    Layer locked = layer(1, {span(0, 1, {square(11, 0, 0)})});
    locked.locked = true;
    Layer hidden = layer(2, {span(0, 1, {square(21, 0, 0)})});
    hidden.visible = false;
    Layer plain = layer(3, {span(0, 1, {square(31, 0, 0), square(32, 20, 0)})});
    EditorState s = state_with({locked, hidden, plain});
    EXPECT_EQ(editable_layer_ids(s.document.root.layers), (std::vector<std::uint64_t>{3}));

    s.selection = {32, 11, 31};
    std::vector<StageItem> items = s.stage_items();
    // One entry per selected item in stage order, not selection order, with repeats kept: 31 and
    // 32 both give 3. The locked layer still counts.
    EXPECT_EQ(selected_layer_ids(items, s.selection), (std::vector<std::uint64_t>{3, 3, 1}));
    // Filters the list in place, dropping 21 and leaving 31, 32, 11.
    retain_selected_items(items, s);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].element.id, 31u);
    const auto bounds = selected_bounds(items, s);
    ASSERT_EQ(bounds.size(), 3u);
    EXPECT_EQ(bounds[1].first, 32u);
    EXPECT_EQ(bounds[1].second, (Box{20, 0, 30, 10}));
}

}  // namespace
}  // namespace qz::editor
