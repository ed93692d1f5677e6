// The render list of the world: own playheads, overrides, script graphics and children, removals, and the
// records written for hit tests.

#include "world_fixture.h"

#include <functional>

#include <gtest/gtest.h>

using namespace qz;
using namespace qz::runtime;
using namespace qz::runtime::test;

namespace {

// Checks what World::render_list returns and what it writes back into the instances: rendered,
// render_order, world_matrix, local_bounds and, on request, hit_paths. A pass walks the root and
// the instances on it at their own frames, applying their overrides, and later questions such as
// world_bounds are answered from its records. The tests change instances and then call render_list
// again, since a change shows up with the next pass. The last test compares a world that has been
// through many passes with a copy that starts afresh.
std::vector<const RenderItem::Shape*> shapes_of(const std::vector<RenderItem>& items) {
    std::vector<const RenderItem::Shape*> out;
    for (const RenderItem& it : items)
        if (const auto* s = it.get<RenderItem::Shape>()) out.push_back(s);
    return out;
}

// Root: a plain shape (bottom layer), then a clip "c" of a two-frame symbol whose frames show squares of
// sizes 10 and 20.
Document clip_doc() {
    Symbol s = symbol(5, "S", SymbolKind::MovieClip,
                      {layer(50, {key(0, 1, {shape_el(51, rect_shape(0, 0, 10, 10))}),
                                  key(1, 1, {shape_el(52, rect_shape(0, 0, 20, 20))})})});
    // Layers are listed front to back and drawn from the last to the first, so the clip on layer 2
    // lies over the plain shape on layer 1.
    return doc_with_root({layer(2, {key(0, 1, {instance_el(3, 5, "c", 100, 50)})}),
                          layer(1, {key(0, 1, {shape_el(4, rect_shape(0, 0, 1, 1))})})},
                         {s});
}

TEST(RenderList, InstancesShowTheirOwnPlayheadAndOverrides) {
    auto w = make_world(clip_doc());
    std::uint64_t c = *w->find(1, "c");
    // Set directly, without a jump, so that the pass has to read the instance's own playhead
    // instead of starting at frame 0.
    w->get(c)->frame = 1;
    w->get(c)->x = 10;
    w->get(c)->scale_x = 2;
    w->get(c)->alpha = 0.5f;
    auto items = w->render_list();
    auto shapes = shapes_of(items);
    ASSERT_EQ(shapes.size(), 2u);
    EXPECT_EQ(shapes[0]->matrix, Affine{});  // the plain shape of the bottom layer first
    // The x of the second path command equals the width of a rect_shape placed at 0, and the tests
    // tell shapes apart by it.
    EXPECT_EQ(shapes[1]->shape->path[1].v[0], 20);  // frame 1 of the clip
    EXPECT_EQ(shapes[1]->matrix, (Affine{2, 0, 0, 1, 10, 50}));
    EXPECT_FLOAT_EQ(shapes[1]->alpha, 0.5f);
    const WorldObject* o = w->get(c);
    EXPECT_TRUE(o->rendered);
    EXPECT_EQ(o->world_matrix, (Affine{2, 0, 0, 1, 10, 50}));
    EXPECT_EQ(o->local_bounds, (Box{0, 0, 10, 10}));  // element bounds measure a clip's first frame
    EXPECT_EQ(o->render_order, 1u);
    // The recorded box through the matrix: x runs from 0 × 2 + 10 = 10 to 10 × 2 + 10 = 30, y from
    // 50 to 60. The square drawn on frame 1 is larger, but the box follows the first frame.
    EXPECT_EQ(w->world_bounds(c), (Box{10, 50, 30, 60}));
    // The element itself is untouched.
    EXPECT_EQ(o->element->transform.x, 100);
}

TEST(RenderList, HiddenAndRemovedInstancesAreNotDrawn) {
    auto w = make_world(clip_doc());
    std::uint64_t c = *w->find(1, "c");
    w->get(c)->visible = false;
    EXPECT_EQ(shapes_of(w->render_list()).size(), 1u);
    // The flag is set anew by each pass, so it tells whether the latest one drew the instance.
    EXPECT_FALSE(w->get(c)->rendered);
    w->get(c)->visible = true;
    w->remove(c);
    EXPECT_EQ(shapes_of(w->render_list()).size(), 1u);  // the display list still lists it
}

TEST(RenderList, ScriptGraphicsLieUnderTheContent) {
    auto w = make_world(clip_doc());
    std::uint64_t c = *w->find(1, "c");
    w->get(c)->graphics.shapes.push_back(rect_shape(0, 0, 5, 5));
    // These three commands are not in shapes yet; the pass draws them with the current fill but
    // leaves them in path, so that drawing can go on from there.
    w->get(c)->graphics.path = {PathCmd::move_to(0, 0), PathCmd::line_to(3, 0), PathCmd::line_to(3, 3)};
    w->get(c)->graphics.fill = Paint::solid({0, 0, 255, 255});
    w->get(c)->alpha = 0.25f;
    auto items = w->render_list();
    auto shapes = shapes_of(items);
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[1]->shape->path[1].v[0], 5);   // finished graphics
    EXPECT_EQ(shapes[2]->shape->path.size(), 3u);   // the pending path, drawn without being committed
    EXPECT_EQ(shapes[3]->shape->path[1].v[0], 10);  // timeline content on top
    // Starts at 1 because shape 0 is the plain one outside the clip. The clip's alpha covers its
    // graphics and its timeline content alike.
    for (int i = 1; i < 4; ++i) EXPECT_FLOAT_EQ(shapes[i]->alpha, 0.25f);
    EXPECT_EQ(w->get(c)->graphics.path.size(), 3u);
    EXPECT_EQ(shapes_of(w->render_list()).size(), 4u);  // and again on the next pass
}

TEST(RenderList, ScriptChildrenBehindAndInFront) {
    auto w = make_world(clip_doc());
    std::uint64_t empty_plain = w->create_empty(1);  // no graphics: draws nothing
    std::uint64_t front = w->create_empty(1);
    w->get(front)->graphics.shapes.push_back(rect_shape(0, 0, 7, 7));
    std::uint64_t back = w->create_empty(1);
    w->get(back)->graphics.shapes.push_back(rect_shape(0, 0, 8, 8));
    // false sends the object behind the layers; without this call it would lie in front of them
    // like the other script-made one.
    w->move_to_edge(back, false);
    auto items = w->render_list();
    auto shapes = shapes_of(items);
    ASSERT_EQ(shapes.size(), 4u);
    EXPECT_EQ(shapes[0]->shape->path[1].v[0], 8);  // before the first layer
    EXPECT_EQ(shapes[3]->shape->path[1].v[0], 7);  // after the last
    EXPECT_TRUE(w->get(empty_plain)->rendered);
    EXPECT_TRUE(w->get(back)->render_order < w->get(front)->render_order);
}

TEST(RenderList, FocusedFieldShowsCaretInFirstHalfSecond) {
    auto w = make_world(doc_with_root({layer(1, {key(0, 1, {text_el(2, "abc", true)})})}));
    std::uint64_t field = w->get(1)->children.at(0);
    w->get(field)->text = "xy";
    w->focus = field;
    // Runs a new pass at each call, so time and focus set in between take effect; "?" would mean
    // that no text was drawn.
    auto text_of = [&] {
        for (const RenderItem& it : w->render_list())
            if (const auto* t = it.get<RenderItem::Text>()) return t->text->text;
        return std::string("?");
    };
    w->time = 1.2;
    EXPECT_EQ(text_of(), "xy|");
    w->time = 1.3;
    EXPECT_EQ(text_of(), "xy");
    w->focus.reset();
    w->time = 0;
    EXPECT_EQ(text_of(), "xy");
}

TEST(RenderList, RecordsOutlinesOnlyForRecordingInstances) {
    auto w = make_world(clip_doc());
    std::uint64_t c = *w->find(1, "c");
    w->render_list();
    EXPECT_TRUE(w->get(c)->hit_paths.empty());
    // Asking for outlines works from the next pass on: the one before left hit_paths empty.
    w->get(c)->record_hits = true;
    w->render_list();
    ASSERT_EQ(w->get(c)->hit_paths.size(), 1u);
    EXPECT_EQ(w->get(c)->hit_paths[0][0], PathCmd::move_to(100, 50));  // in stage space
}

}  // namespace

namespace {

// What one pass keeps for the next must not change what the next draws or records: after every change
// between passes, the world's own pass agrees with that of a copy, which starts without it.
TEST(RenderList, PassesAgreeWithAFreshPassAsTheWorldChanges) {
    // A clip whose two frames hold other named shapes, so that its children change with its frame.
    const Keyframe first =
        key(0, 1, {shape_el(51, rect_shape(0, 0, 10, 10)), shape_el(53, rect_shape(0, 0, 2, 2), "innen")});
    const Keyframe second =
        key(1, 1, {shape_el(52, rect_shape(0, 0, 20, 20)), shape_el(54, rect_shape(0, 0, 3, 3), "aus")});
    const Symbol clip = symbol(5, "S", SymbolKind::MovieClip, {layer(50, {first, second})});
    const std::vector<Element> over{instance_el(3, 5, "a", 10, 10), instance_el(4, 5, "b", 50, 10),
                                    instance_el(7, 6, "", 90, 0), text_el(8, "abc", true)};
    const std::vector<Element> under{shape_el(9, rect_shape(0, 0, 1, 1)),
                                     shape_el(10, rect_shape(0, 0, 4, 4), "marke")};
    auto w = make_world(doc_with_root({layer(2, {key(0, 1, over)}), layer(1, {key(0, 1, under)})},
                                      {clip, square_symbol(6, "T", SymbolKind::Graphic)}));
    const std::uint64_t a = *w->find(1, "a"), b = *w->find(1, "b"), field = *w->find(1, "");
    std::uint64_t made = 0;
    struct Step {
        const char* what;
        std::function<void(World&)> change;
    };
    // The changes build on one another in one world, so their order matters: made gets its value
    // in the sixth step and is used by later ones, and b keeps recording outlines once told to.
    // Writing frame alone leaves the children as they were, which is why populate_frame follows
    // it.
    const std::vector<Step> steps{
        {"nothing changed", [](World&) {}},
        {"a clip hidden", [&](World& v) { v.get(a)->visible = false; }},
        {"shown again and moved", [&](World& v) { v.get(a)->visible.reset(), v.get(a)->x = 30; }},
        {"a clip on its other frame", [&](World& v) { v.get(b)->frame = 1, v.populate_frame(b); }},
        {"a clip removed", [&](World& v) { v.remove(a); }},
        {"a script object in front", [&](World& v) {
             made = v.create_empty(1);
             v.get(made)->graphics.shapes.push_back(rect_shape(0, 0, 6, 6));
         }},
        {"sent to the back", [&](World& v) { v.move_to_edge(made, false); }},
        {"a clip made by a script", [&](World& v) { v.create_instance(b, "S"); }},
        {"outlines recorded", [&](World& v) { v.get(b)->record_hits = true; }},
        {"depths swapped", [&](World& v) { v.swap_depths(b, v.get(1)->children.front()); }},
        {"a focused field with a caret",
         [&](World& v) { v.focus = field, v.get(field)->text = "xy", v.time = 0.2; }},
        {"back to the first frame", [&](World& v) { v.get(b)->frame = 0, v.populate_frame(b); }},
        {"the script object removed", [&](World& v) { v.remove(made); }},
    };
    for (const Step& step : steps) {
        step.change(*w);
        // Copied after the change and before the pass, so that both passes start from the same
        // state.
        World fresh = *w;
        const std::vector<RenderItem> expected = fresh.render_list();
        EXPECT_EQ(w->render_list(), expected) << step.what;
        ASSERT_EQ(w->instances.size(), fresh.instances.size()) << step.what;
        for (const auto& [id, o] : w->instances) {
            // Equal sizes plus every id being found here mean that the two worlds hold the same
            // instances; at would throw on a missing one.
            const WorldObject& f = fresh.instances.at(id);
            EXPECT_EQ(o.rendered, f.rendered) << step.what << ", instance " << id;
            // An instance that was not drawn may still hold records of an earlier pass, so only
            // the flag is compared for it.
            if (!f.rendered) continue;
            EXPECT_EQ(o.render_order, f.render_order) << step.what << ", instance " << id;
            EXPECT_EQ(o.world_matrix, f.world_matrix) << step.what << ", instance " << id;
            EXPECT_EQ(o.local_bounds, f.local_bounds) << step.what << ", instance " << id;
            EXPECT_EQ(o.hit_paths, f.hit_paths) << step.what << ", instance " << id;
        }
    }
    // Makes sure that the outline comparison was not just empty lists against empty lists: b was
    // drawn and did record.
    EXPECT_FALSE(w->get(b)->hit_paths.empty());
}

}  // namespace
