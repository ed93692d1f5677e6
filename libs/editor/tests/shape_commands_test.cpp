// Combining shapes and erasing, checked by the points the results cover on the stage.

#include "editor_test_util.h"

#include "qz/core/bounds.h"
#include "qz/core/geom.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qz::editor {
namespace {

using namespace test;
using Ids = std::vector<std::uint64_t>;

// True when the element's fill (or a stroke-only shape's outline) covers the stage point.
bool covers(const Element& e, Point stage) {
    // The stage point is taken back into the element's coordinates, because the hit test works on
    // the untransformed path. Other kinds of elements and transforms without an inverse cover
    // nothing. The tolerance of 0 keeps points just outside an edge from counting.
    const Shape* s = e.get<Shape>();
    auto inverse = to_affine(e.transform).inverse();
    if (!s || !inverse) return false;
    const Point p = inverse->apply(stage);
    return shape_hit_test(*s, p.x, p.y, 0);
}

Element filled(std::uint64_t id, double x, double y, double size, Rgba color) {
    Element e = square(id, x, y, size);
    e.get<Shape>()->fill = Paint::solid(color);
    return e;
}

// Mitred, so that the outline keeps its corners through the boolean operations.
Element stroked(Element e, double width, Rgba color) {
    // Cap, dash and taper keep their defaults; the element passed in must be a shape.
    StrokeStyle st;
    st.paint = Paint::solid(color);
    st.width = width;
    st.join = LineJoin::Miter;
    e.get<Shape>()->stroke = st;
    return e;
}

// Expects x0 < x1 and y0 < y1. It serves as the eraser's region, given in stage coordinates.
Path rect(double x0, double y0, double x1, double y1) {
    return {PathCmd::move_to(x0, y0), PathCmd::line_to(x1, y0), PathCmd::line_to(x1, y1), PathCmd::line_to(x0, y1),
            PathCmd::close()};
}

const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255}, black{0, 0, 0, 255};

// The first layer in the list is the upper one. The result takes its place from the lowest shape
// and its look from the topmost, so it lands on layer 2 with the blue fill and black stroke.
TEST(CombineTest, UnionOnTheLowerLayerWithTheUpperStyle) {
    Element upper = stroked(filled(21, 5, 5, 10, blue), 2, black);
    EditorState s = state_with({layer(1, {span(0, 1, {upper})}), layer(2, {span(0, 1, {filled(11, 0, 0, 10, red)})})});
    s.selection = {11, 21};
    s.combine_shapes(CombineOp::Union);
    EXPECT_TRUE(s.document.root.layers[0].keyframes[0].elements.empty());
    const auto& list = s.document.root.layers[1].keyframes[0].elements;
    ASSERT_EQ(list.size(), 1u);
    const Element& e = list[0];
    // A new id, not one of the two that were combined.
    EXPECT_EQ(e.id, 1000u);
    // The squares span 0 to 15 together, and the result is placed at their middle. The stroke of
    // the upper shape takes no part in the outline; with it the box would reach 16 and the middle
    // would be 8.
    EXPECT_NEAR(e.transform.x, 7.5, 1e-6);
    EXPECT_NEAR(e.transform.y, 7.5, 1e-6);
    // A point from each square alone and one from their overlap; the points outside include the
    // two corners of the box that neither square fills.
    for (Point in : {Point{2, 2}, Point{12, 12}, Point{7, 7}}) EXPECT_TRUE(covers(e, in)) << in.x;
    for (Point out : {Point{12, 2}, Point{2, 12}, Point{20, 20}}) EXPECT_FALSE(covers(e, out)) << out.x;
    EXPECT_EQ(e.get<Shape>()->fill, Paint::solid(blue));
    EXPECT_EQ(e.get<Shape>()->stroke, upper.get<Shape>()->stroke);
    EXPECT_EQ(s.selection, Ids{1000});
    EXPECT_EQ(s.current_layer, 2u);
}

// Within a layer later elements lie higher, so 13 is the cutter. The other two are joined first to
// 20 × 10, then lose x 5 to 15 from y = 2 down. The strip above y = 2 survives, which is why (10,
// 1) is covered. The cutter's own paint is lost and the result is red like 11.
TEST(CombineTest, PunchCutsTheTopmostOutOfTheOthers) {
    EditorState s = state_with({layer(1, {span(0, 1, {filled(11, 0, 0, 10, red), filled(12, 10, 0, 10, blue),
                                                      filled(13, 5, 2, 10, black)})})});
    s.selection = {11, 12, 13};
    s.combine_shapes(CombineOp::Difference);
    const auto& list = s.document.root.layers[0].keyframes[0].elements;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(covers(list[0], {2, 5}));
    EXPECT_TRUE(covers(list[0], {18, 5}));
    EXPECT_TRUE(covers(list[0], {10, 1}));
    EXPECT_FALSE(covers(list[0], {10, 5}));  // under the topmost
    EXPECT_EQ(list[0].get<Shape>()->fill, Paint::solid(red));
}

TEST(CombineTest, RefusalsChangeNothing) {
    // Lies exactly over shape 11, so a refusal can only come from the lock.
    Layer locked = layer(3, {span(0, 1, {filled(31, 0, 0, 10, red)})});
    locked.locked = true;
    struct Case {
        const char* what;
        Ids selection;
        CombineOp op;
        const char* status;
        bool hidden = false;
    };
    // Shapes 11 and 13 overlap and could be combined, which leaves the hidden layer or the unknown
    // operation as the only reason to refuse. An operation outside the enumeration is ignored
    // without a message.
    const Case cases[] = {
        {"no overlap", {11, 12}, CombineOp::Intersect, "Die Formen überschneiden sich nicht"},
        {"a group does not count", {11, 20}, CombineOp::Union, "Mindestens zwei Formen auswählen"},
        {"a locked layer's shape does not count", {11, 31}, CombineOp::Union, "Mindestens zwei Formen auswählen"},
        {"the result's layer is hidden", {11, 13}, CombineOp::Union, "Ebene ist gesperrt oder ausgeblendet", true},
        {"unknown operation", {11, 13}, CombineOp{4}, ""},
    };
    for (const Case& c : cases) {
        EditorState s = state_with({layer(1, {span(0, 1, {filled(11, 0, 0, 10, red), filled(12, 50, 50, 10, red),
                                                          filled(13, 5, 5, 10, red), group_of(20, {square(21, 0, 0)})})}),
                                    locked});
        s.document.root.layers[0].visible = !c.hidden;
        s.selection = c.selection;
        // Taken after the visibility is set, so the comparison covers only what the command does.
        const Document before = s.document;
        s.combine_shapes(c.op);
        EXPECT_EQ(s.document, before) << c.what;
        EXPECT_EQ(s.status, c.status) << c.what;
        EXPECT_EQ(s.selection, c.selection) << c.what;
    }
}

// An open line has no area to combine, so its stroke outline is used: width 4 around y = 5 covers
// y 3 to 7. As the stroke has then become the area, its paint moves to the fill and no stroke
// remains. The line is topmost and so decides the style.
TEST(CombineTest, StrokeOnlyStyleBecomesTheFill) {
    Element line;
    line.id = 21;
    Shape shape;
    shape.path = {PathCmd::move_to(-5, 5), PathCmd::line_to(15, 5)};
    line.kind = shape;
    line = stroked(line, 4, black);
    EditorState s = state_with({layer(1, {span(0, 1, {filled(11, 0, 0, 10, red), line})})});
    s.selection = {11, 21};
    s.combine_shapes(CombineOp::Union);
    const Element& e = s.document.root.layers[0].keyframes[0].elements[0];
    EXPECT_EQ(e.get<Shape>()->fill, Paint::solid(black));
    EXPECT_FALSE(e.get<Shape>()->stroke);
    EXPECT_TRUE(covers(e, {-4, 5}));  // the line's outline took part
    EXPECT_FALSE(covers(e, {-4, 8}));
}

// The result has a new origin and no rotation, so the gradient's points must be rewritten to stay
// put. Each end is compared on the stage through its own element's transform; comparing the stored
// points would say nothing.
TEST(CombineTest, AGradientStaysWhereItWasOnTheStage) {
    Element top = filled(21, 20, 10, 10, blue);
    top.transform.rotation = 45;
    top.get<Shape>()->fill = Paint::Linear{{0, 0}, {10, 0}, {{0, red}, {1, blue}}};
    EditorState s = state_with({layer(1, {span(0, 1, {filled(11, 15, 5, 10, red), top})})});
    s.selection = {11, 21};
    s.combine_shapes(CombineOp::Union);
    const Element& e = s.document.root.layers[0].keyframes[0].elements[0];
    const auto* g = e.get<Shape>()->fill->get<Paint::Linear>();
    ASSERT_TRUE(g);
    EXPECT_EQ(e.transform.rotation, 0);
    const Affine before = to_affine(top.transform), after = to_affine(e.transform);
    for (auto [was, is] : {std::pair{Point{0, 0}, g->start}, std::pair{Point{10, 0}, g->end}}) {
        EXPECT_NEAR(after.apply(is).x, before.apply(was).x, 1e-9);
        EXPECT_NEAR(after.apply(is).y, before.apply(was).y, 1e-9);
    }
}

// A 20 × 20 red rectangle with a black stroke of width 2 at (0, 0), with a marker element above it.
EditorState erase_fixture(std::vector<Keyframe> spans = {}) {
    // Spans passed in replace only the first layer's content; the second layer's square at (200,
    // 200) is there in every case, out of reach until a test moves it.
    if (spans.empty()) spans = {span(0, 1, {stroked(filled(11, 0, 0, 20, red), 2, black), square(12, 100, 100)})};
    return state_with({layer(1, std::move(spans)), layer(2, {span(0, 1, {filled(21, 200, 200, 10, red)})})});
}

// The eraser removes the band y 8 to 12. Both halves of the fill stay in element 11. A cut stroke
// can no longer follow the path, so it becomes an element of its own, filled in the stroke's
// colour and placed directly above the fill.
TEST(EraseTest, ASweepAcrossTheMiddleSplitsFillAndStroke) {
    EditorState s = erase_fixture();
    // A shape that the region does not touch, to show that a successful erase clears the whole
    // selection.
    s.selection = {12};
    s.erase(rect(-5, 8, 25, 12), std::nullopt);
    const auto& list = s.document.root.layers[0].keyframes[0].elements;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(ids(list), (Ids{11, 1000, 12}));  // in the erased element's place
    EXPECT_EQ(list[0].get<Shape>()->fill, Paint::solid(red));
    EXPECT_FALSE(list[0].get<Shape>()->stroke);
    EXPECT_TRUE(covers(list[0], {10, 4}));
    EXPECT_TRUE(covers(list[0], {10, 16}));
    EXPECT_FALSE(covers(list[0], {10, 10}));
    EXPECT_EQ(list[1].get<Shape>()->fill, Paint::solid(black));  // the stroke as a filled outline
    // The left stroke covers x −1 to 1, so (0, 4) is on it, (0, 10) is in the erased band and (10,
    // 4) is inside the ring.
    EXPECT_TRUE(covers(list[1], {0, 4}));
    EXPECT_FALSE(covers(list[1], {0, 10}));
    EXPECT_FALSE(covers(list[1], {10, 4}));
    EXPECT_TRUE(s.selection.empty());
    EXPECT_TRUE(s.pending_change);
    EXPECT_EQ(s.document.root.layers[1].keyframes[0].elements.size(), 1u);
}

TEST(EraseTest, CoveringRemovesAndMissingLeavesAlone) {
    EditorState s = erase_fixture();
    // Reaches past the stroke's outer edge at −1 and 21, so neither fill nor outline leaves a
    // remainder and the element goes altogether.
    s.erase(rect(-10, -10, 30, 30), std::nullopt);
    EXPECT_EQ(ids(s.document.root.layers[0].keyframes[0].elements), Ids{12});

    // A region inside the box but away from the circle's paint leaves it as it is.
    Element circle = stroked(filled(11, 0, 0, 20, red), 1, black);
    circle.get<Shape>()->path = {PathCmd::move_to(20, 10), PathCmd::cubic_to(20, 15.5, 15.5, 20, 10, 20),
                                 PathCmd::cubic_to(4.5, 20, 0, 15.5, 0, 10), PathCmd::cubic_to(0, 4.5, 4.5, 0, 10, 0),
                                 PathCmd::cubic_to(15.5, 0, 20, 4.5, 20, 10), PathCmd::close()};
    EditorState t = erase_fixture({tweened(0, 5, {circle}), span(5, 1)});
    // Inside the tween, where a real change would have to insert a keyframe.
    t.current_frame = 2;
    t.selection = {11};
    const Document before = t.document;
    // The region's nearest corner, (1.5, 1.5), is about 12 from the centre (10, 10), while the
    // paint ends at 10.5. It overlaps only the bounding box.
    t.erase(rect(-1, -1, 1.5, 1.5), std::nullopt);
    t.erase(rect(50, 50, 60, 60), std::nullopt);
    EXPECT_EQ(t.document, before);  // and no keyframe on the tweened layer
    EXPECT_EQ(t.selection, Ids{11});
}

TEST(EraseTest, OneLayerOnlyAndKeyframesInsideTweens) {
    EditorState s = erase_fixture({tweened(0, 4, {filled(11, 0, 0, 20, red)}), span(4, 1, {filled(11, 0, 0, 20, red)})});
    // Moves the second layer's square under the region, so that only the layer argument spares the
    // first layer.
    s.document.root.layers[1].keyframes[0].elements[0].transform = {0, 0, 1, 1, 0, 0};
    s.erase(rect(-5, -5, 30, 30), 2);  // only the second layer
    EXPECT_EQ(s.document.root.layers[0].keyframes[0].elements.size(), 1u);
    EXPECT_TRUE(s.document.root.layers[1].keyframes[0].elements.empty());

    s.current_frame = 2;
    // The region ends at y = 10 and takes only the upper half. The edit falls on frame 2 of the
    // tween, which splits into keyframes at 0 and 2, and the one at 0 keeps its whole square.
    s.erase(rect(-5, -5, 30, 10), std::nullopt);
    const Layer& l = s.document.root.layers[0];
    // Must hold before the keyframes are indexed below.
    ASSERT_EQ(l.keyframes.size(), 3u);
    EXPECT_EQ(l.keyframes[1].start, 2u);
    EXPECT_FALSE(covers(l.keyframes[1].elements[0], {10, 5}));
    EXPECT_TRUE(covers(l.keyframes[1].elements[0], {10, 15}));
    EXPECT_TRUE(covers(l.keyframes[0].elements[0], {10, 5}));

    // Hidden and locked layers are passed over.
    EditorState h = erase_fixture();
    h.document.root.layers[0].visible = false;
    h.document.root.layers[1].locked = true;
    // Brought under the region too, so that the lock alone keeps it from being erased.
    h.document.root.layers[1].keyframes[0].elements[0].transform = {0, 0, 1, 1, 0, 0};
    const Document before = h.document;
    h.erase(rect(-5, -5, 30, 30), std::nullopt);
    EXPECT_EQ(h.document, before);
}

}  // namespace
}  // namespace qz::editor
