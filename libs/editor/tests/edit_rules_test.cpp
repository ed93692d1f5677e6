// Finiteness and nesting checks, and fresh ids for a copied timeline.

#include "editor_test_util.h"

#include "qz/editor/edit_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace qz::editor {
namespace {

using namespace test;

// Tests two editing helpers by their results: is_finite must turn down an element holding a NaN or
// infinite number, and renumbered_timeline must copy a timeline under new ids taken from the
// document. The first test applies a table of edits, each to a fresh valid square. The other two
// set next_id to a known value, so the ids handed out can be counted and compared. That counter is
// the state they share with the code: a copy that succeeds moves it on, one that is refused leaves
// it alone.
TEST(EditRulesTest, EveryNumberOfAnElementIsChecked) {
    const double nan = std::nan("");
    const std::vector<std::pair<const char*, std::function<void(Element&)>>> edits = {
        {"transform", [&](Element& e) { e.transform.skew_x = INFINITY; }},
        {"alpha", [&](Element& e) { e.alpha = std::nanf(""); }},
        {"tint", [&](Element& e) { e.tint = Tint{{}, std::nanf("")}; }},
        {"colour", [&](Element& e) { e.color = ColorTransform{{1, 1, 1}, {0, INFINITY, 0}}; }},
        {"filter", [&](Element& e) { e.filters = {Filter::DropShadow{{}, 0, nan, 0, 1}}; }},
        {"path", [&](Element& e) { e.get<Shape>()->path[2].v[1] = nan; }},
        {"gradient", [&](Element& e) { e.get<Shape>()->fill = Paint::Radial{{0, 0}, nan, {}}; }},
        {"bitmap fill", [&](Element& e) { e.get<Shape>()->fill = Paint::Bitmap{1, {1, 0, 0, nan, 0, 0}, false}; }},
        {"stroke dash", [&](Element& e) { e.get<Shape>()->stroke = StrokeStyle{Paint::solid({}), 1, {}, {}, {1, nan}, {1, 1}}; }},
        {"text span", [&](Element& e) {
             TextBox t;
             t.spans = {TextSpan{0, 1, std::nullopt, nan, std::nullopt, std::nullopt}};
             e.kind = t;
         }},
        {"group child", [&](Element& e) {
             // The copy is taken before e is replaced. The bad square ends up two groups deep
             // behind a valid one, so a check that stopped at one level or at the first child
             // would miss it.
             Element c = e;
             c.transform.x = nan;
             e = group_of(1, {group_of(2, {square(3, 0, 0), c})});
         }},
    };
    // Without this the table would also pass if is_finite refused everything.
    EXPECT_TRUE(is_finite(square(1, 0, 0)));
    for (const auto& [what, edit] : edits) {
        Element e = square(1, 0, 0);
        edit(e);
        EXPECT_FALSE(is_finite(e)) << what;
    }
    Element unused = square(1, 0, 0);
    unused.get<Shape>()->path[0].v[4] = nan;  // a move carries two numbers only
    EXPECT_TRUE(is_finite(unused));
}

TEST(EditRulesTest, RenumberedTimelineGivesFreshIdsAndKeepsLinks) {
    // Id 10 appears in both keyframes here and again on the guide layer, to show how far one
    // mapping reaches.
    Layer top = layer(1, {tweened(0, 2, {square(10, 0, 0), group_of(11, {square(12, 0, 0)})}), span(2, 1, {square(10, 5, 0)})});
    top.parent = 3;
    top.guide = 2;
    Layer guide = layer(2, {span(0, 3, {square(10, 0, 0)})});
    guide.parent = 99;  // names no layer of the timeline
    Layer folder = layer(3, {span(0, 1)});
    folder.kind = LayerKind::Folder;
    Document d = document_with({top, guide, folder});
    const Timeline copy = renumbered_timeline(d, d.root).value();

    std::set<std::uint64_t> old_ids{1, 2, 3, 10, 11, 12};
    const Layer &a = copy.layers[0], &b = copy.layers[1], &c = copy.layers[2];
    EXPECT_EQ(a.parent, c.id);
    EXPECT_EQ(a.guide, b.id);
    EXPECT_FALSE(b.parent);
    // One mapping per layer: the start and end of the tween still pair; other layers get their own ids.
    EXPECT_EQ(a.keyframes[0].elements[0].id, a.keyframes[1].elements[0].id);
    EXPECT_NE(a.keyframes[0].elements[0].id, b.keyframes[0].elements[0].id);
    // Three layers, elements 10, 11 and 12 of the first layer and 10 of the second make seven; a
    // set drops repeats, so any clash lowers the size.
    std::set<std::uint64_t> fresh{a.id, b.id, c.id, a.keyframes[0].elements[0].id, a.keyframes[0].elements[1].id,
                                  a.keyframes[0].elements[1].get<Group>()->elements[0].id, b.keyframes[0].elements[0].id};
    EXPECT_EQ(fresh.size(), 7u);
    for (std::uint64_t id : fresh) {
        EXPECT_FALSE(old_ids.contains(id));
        EXPECT_GE(id, 1000u);
        EXPECT_LT(id, d.next_id);
    }
    // 1000 plus seven ids; the square in the second keyframe reuses its mapping and takes none.
    EXPECT_EQ(d.next_id, 1007u);
}

TEST(EditRulesTest, RenumberedTimelineTakesAllItsIdsOrNone) {
    // Two layers and three distinct element ids: five ids.
    Document d = document_with({layer(1, {span(0, 1, {square(10, 0, 0), group_of(11, {square(12, 0, 0)})})}),
                                layer(2, {span(0, 1)})});
    // Leaves four ids, kNoFreeId - 4 to kNoFreeId - 1, one short of the five needed; kNoFreeId
    // itself is not handed out.
    d.next_id = kNoFreeId - 4;
    auto refused = renumbered_timeline(d, d.root);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Es bleibt keine freie Id für ein neues Objekt");
    EXPECT_EQ(d.next_id, kNoFreeId - 4);

    d.next_id = kNoFreeId - 5;
    auto copy = renumbered_timeline(d, d.root);
    ASSERT_TRUE(copy);
    EXPECT_EQ(d.next_id, kNoFreeId);
    // The second layer gets the second of the five ids, the square inside the group the last.
    EXPECT_EQ(copy->layers[1].id, kNoFreeId - 4);
    EXPECT_EQ(copy->layers[0].keyframes[0].elements[1].get<Group>()->elements[0].id, kNoFreeId - 1);
}

}  // namespace
}  // namespace qz::editor
