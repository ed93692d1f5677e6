// Hit tests against the records of the last render pass.

#include "world_fixture.h"

#include "qz/core/shape.h"

#include <gtest/gtest.h>

using namespace qz;
using namespace qz::runtime;
using namespace qz::runtime::test;

namespace {

Symbol circle_symbol(std::uint64_t id) {
    Shape s;
    s.path = ellipse_path(Box{0, 0, 20, 20});
    s.fill = Paint::solid({0, 0, 0, 255});
    return symbol(id, "Kreis", SymbolKind::MovieClip, {layer(id * 10, {key(0, 1, {shape_el(id * 10 + 1, s)})})});
}

TEST(HitTest, BoxEdgesAndTopmostButton) {
    Document d = doc_with_root({layer(1, {key(0, 1, {instance_el(2, 5, "oben", 5, 5)})}),
                                layer(3, {key(0, 1, {instance_el(4, 5, "unten", 0, 0), instance_el(6, 7, "clip", 0, 0)})})},
                               {square_symbol(5, "Knopf", SymbolKind::Button), square_symbol(7, "Clip")});
    auto w = make_world(d);
    std::uint64_t top = *w->find(1, "oben"), bottom = *w->find(1, "unten"), clip = *w->find(1, "clip");
    EXPECT_FALSE(w->button_at(1, 1));  // nothing drawn yet
    w->render_list();
    EXPECT_EQ(w->button_at(0, 0), bottom);   // left/top edge inside
    EXPECT_FALSE(w->button_at(15, 15));      // right/bottom edge of the upper one outside
    EXPECT_EQ(w->button_at(7, 7), top);      // drawn last wins
    EXPECT_EQ(w->interactive_at(2, 2, {}), bottom);
    EXPECT_EQ(w->interactive_at(2, 2, {clip}), clip);
    EXPECT_FALSE(w->input_text_at(2, 2));
}

TEST(HitTest, InputTextAt) {
    auto w = make_world(doc_with_root({layer(1, {key(0, 1, {text_el(2, "abc", true), text_el(3, "x", false, "label")})})}));
    w->render_list();
    auto field = w->input_text_at(1, 1);
    ASSERT_TRUE(field);
    EXPECT_EQ(w->get(*field)->key.element, 2u);
}

TEST(HitTest, HitPointUsesBoxFirstThenOutlines) {
    auto w = make_world(doc_with_root({layer(1, {key(0, 1, {instance_el(2, 5, "k", 0, 0)})})}, {circle_symbol(5)}));
    std::uint64_t k = *w->find(1, "k");
    EXPECT_FALSE(w->hit_point(k, 10, 10));  // not drawn yet
    w->render_list();
    EXPECT_TRUE(w->hit_point(k, 1, 1));  // the corner of the box, on the first call
    EXPECT_TRUE(w->get(k)->record_hits);
    w->render_list();
    EXPECT_FALSE(w->hit_point(k, 1, 1));
    EXPECT_TRUE(w->hit_point(k, 10, 10));
}

TEST(HitTest, OpenSubpathsAreClosedForWinding) {
    // A triangle without Z: left of its missing closing edge the open outline alone would still wind once.
    Shape open;
    open.path = {PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10)};
    open.fill = Paint::solid({0, 0, 0, 255});
    auto w = make_world(doc_with_root({layer(1, {key(0, 1, {shape_el(2, open, "q")})})}));
    std::uint64_t q = *w->find(1, "q");
    w->get(q)->record_hits = true;
    w->render_list();
    EXPECT_FALSE(w->hit_point(q, 2, 8));
    EXPECT_TRUE(w->hit_point(q, 8, 2));
}

TEST(HitTest, StrokeOnlyShapeIsHitOnItsStroke) {
    Shape ring = rect_shape(0, 0, 20, 20, false);
    StrokeStyle st;
    st.paint = Paint::solid({0, 0, 0, 255});
    st.width = 4;
    ring.stroke = st;
    auto w = make_world(doc_with_root({layer(1, {key(0, 1, {shape_el(2, ring, "r")})})}));
    std::uint64_t r = *w->find(1, "r");
    w->get(r)->record_hits = true;
    w->render_list();
    EXPECT_TRUE(w->hit_point(r, 1, 10));
    EXPECT_FALSE(w->hit_point(r, 10, 10));
}

TEST(HitTest, ShapesOverlapByBoxesThenByOutlines) {
    // Two circles of diameter 20 whose boxes overlap in a corner, the circles themselves apart.
    Document d = doc_with_root({layer(1, {key(0, 1, {instance_el(2, 5, "a", 0, 0), instance_el(3, 5, "b", 16, 16),
                                                      instance_el(4, 5, "c", 40, 0), instance_el(6, 5, "d", 60, 0)})})},
                               {circle_symbol(5)});
    auto w = make_world(d);
    std::uint64_t a = *w->find(1, "a"), b = *w->find(1, "b"), c = *w->find(1, "c"), dd = *w->find(1, "d");
    EXPECT_FALSE(w->hit_test_shapes(a, b));  // not drawn
    w->render_list();
    EXPECT_TRUE(w->hit_test_shapes(a, b));   // boxes on the first call
    EXPECT_FALSE(w->hit_test_shapes(c, dd)); // touching boxes do not overlap
    w->render_list();
    EXPECT_FALSE(w->hit_test_shapes(a, b));  // the outlines do not meet
    w->get(b)->x = 10;
    w->get(b)->y = 0;
    w->render_list();
    EXPECT_TRUE(w->hit_test_shapes(a, b));
}

TEST(HitTest, ConcatHitPaths) {
    Path p1{PathCmd::move_to(0, 0)}, p2{PathCmd::line_to(1, 1), PathCmd::close()};
    EXPECT_EQ(concat_hit_paths({p1, p2}), (Path{PathCmd::move_to(0, 0), PathCmd::line_to(1, 1), PathCmd::close()}));
}

}  // namespace
