// World construction, lookups, depth operations and removal.

#include "world_fixture.h"

#include <gtest/gtest.h>

using namespace qz;
using namespace qz::runtime;
using namespace qz::runtime::test;

namespace {

// Root: two clips "a" (symbol 1, containing a clip "inner" of symbol 2) and "b" (symbol 2).
Document nested_doc() {
    Symbol inner = square_symbol(2, "Inner");
    Symbol outer = symbol(1, "Outer", SymbolKind::MovieClip,
                          {layer(10, {key(0, 1, {instance_el(11, 2, "inner")})})}, "OuterLink");
    return doc_with_root({layer(20, {key(0, 2, {instance_el(21, 1, "a", 5, 6), instance_el(22, 2, "b")})})},
                         {outer, inner});
}

TEST(World, FreshWorldNumbersInstancesInCreationOrder) {
    auto w = make_world(nested_doc());
    EXPECT_EQ(w->root, 1u);
    const WorldObject* root = w->get(1);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->kind, InstanceKind::Root);
    EXPECT_TRUE(root->playing);
    EXPECT_FALSE(root->parent);
    // Root's children first (2, 3), then what populating them creates (4).
    ASSERT_EQ(root->children, (std::vector<std::uint64_t>{2, 3}));
    const WorldObject* a = w->get(2);
    EXPECT_EQ(a->name, "a");
    EXPECT_EQ(a->key, (TimelineKey{20, 21}));
    EXPECT_EQ(a->kind, InstanceKind::MovieClip);
    EXPECT_EQ(a->symbol, 1u);
    EXPECT_EQ(a->parent, 1u);
    EXPECT_EQ(a->element->transform.x, 5);
    ASSERT_EQ(a->children, (std::vector<std::uint64_t>{4}));
    EXPECT_EQ(w->get(4)->name, "inner");
    EXPECT_EQ(w->depth(2), 0u);
    EXPECT_EQ(w->depth(3), 1u);
    EXPECT_FALSE(w->depth(1));
    EXPECT_EQ(w->next_id, 5u);
    // The root and the new clips await their frame scripts.
    EXPECT_EQ(w->pending_frames, (std::vector<std::uint64_t>{1, 2, 3, 4}));
    EXPECT_EQ(w->tree_order(), (std::vector<std::uint64_t>{1, 2, 4, 3}));
}

TEST(World, FindFollowsPathSegments) {
    auto w = make_world(nested_doc());
    EXPECT_EQ(w->find(1, "a"), 2u);
    EXPECT_EQ(w->find(1, "inner"), 4u);  // breadth first, below the children
    EXPECT_EQ(w->find(1, "a.inner"), 4u);
    EXPECT_EQ(w->find(4, "parent.parent"), 1u);
    EXPECT_FALSE(w->find(1, "parent"));
    EXPECT_EQ(w->find(4, "root.b"), 3u);
    EXPECT_FALSE(w->find(1, "missing"));
    EXPECT_FALSE(w->find(2, "a"));  // the start itself is never matched
    EXPECT_FALSE(w->find(1, ""));
}

TEST(World, FindPrefersChildAndEarlierSibling) {
    // Root children: "x" containing "y", then two named "y".
    Symbol holder = symbol(1, "H", SymbolKind::MovieClip, {layer(10, {key(0, 1, {instance_el(11, 2, "y")})})});
    Document d = doc_with_root(
        {layer(20, {key(0, 1, {instance_el(21, 1, "x"), instance_el(22, 2, "y"), instance_el(23, 2, "y")})})},
        {holder, square_symbol(2, "S")});
    auto w = make_world(d);
    auto y = w->find(1, "y");
    ASSERT_TRUE(y);
    EXPECT_EQ(w->get(*y)->key.element, 22u);
}

TEST(World, ScriptRemovalKeepsTimelineElementAway) {
    auto w = make_world(nested_doc());
    w->remove(3);
    EXPECT_FALSE(w->get(3));
    EXPECT_TRUE(w->get(1)->removed.contains(TimelineKey{20, 22}));
    w->goto_frame(1, std::uint32_t{1}, false);
    w->populate_frame(1);
    EXPECT_FALSE(w->find(1, "b"));
    // Removing the root does nothing; removing a subtree takes its children.
    w->remove(1);
    EXPECT_TRUE(w->get(1));
    w->remove(2);
    EXPECT_FALSE(w->get(4));
    EXPECT_TRUE(w->get(1)->children.empty());
}

TEST(World, DepthOperations) {
    auto w = make_world(nested_doc());
    w->move_to_edge(3, false);
    EXPECT_EQ(w->get(1)->children, (std::vector<std::uint64_t>{3, 2}));
    EXPECT_TRUE(w->get(3)->behind);
    w->move_to_edge(3, true);
    EXPECT_EQ(w->get(1)->children, (std::vector<std::uint64_t>{2, 3}));
    EXPECT_FALSE(w->get(3)->behind);
    w->get(2)->behind = true;
    w->swap_depths(2, 3);
    EXPECT_EQ(w->get(1)->children, (std::vector<std::uint64_t>{3, 2}));
    EXPECT_TRUE(w->get(3)->behind);
    EXPECT_FALSE(w->get(2)->behind);
    w->swap_depths(2, 4);  // different parents
    EXPECT_EQ(w->get(1)->children, (std::vector<std::uint64_t>{3, 2}));
}

TEST(World, CreateInstanceByLinkageOrName) {
    auto w = make_world(nested_doc());
    EXPECT_FALSE(w->create_instance(1, "Nothing"));
    std::uint64_t before = w->next_id;
    auto id = w->create_instance(1, "OuterLink");
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, before);
    const WorldObject* o = w->get(*id);
    EXPECT_EQ(o->key, (TimelineKey{0, *id}));
    EXPECT_EQ(o->element->id, *id);
    EXPECT_EQ(o->kind, InstanceKind::MovieClip);
    EXPECT_EQ(o->children.size(), 1u);  // first frame populated at once
    EXPECT_EQ(w->pending_frames.back(), o->children[0]);
    // Linkage of one symbol and name of another: the first in library order wins.
    Document d = nested_doc();
    d.symbols[1].linkage = "Outer";
    auto w2 = make_world(d);
    auto id2 = w2->create_instance(1, "Outer");
    EXPECT_EQ(w2->get(*id2)->symbol, 1u);
    // Script-made children survive populating.
    w->populate_frame(1);
    EXPECT_TRUE(w->get(*id));
}

TEST(World, TakePathShape) {
    ScriptGraphics g;
    EXPECT_FALSE(g.take_path_shape());
    g.path = {PathCmd::move_to(0, 0), PathCmd::line_to(5, 5)};
    EXPECT_FALSE(g.take_path_shape());
    EXPECT_TRUE(g.path.empty());
    g.path = {PathCmd::move_to(0, 0), PathCmd::line_to(5, 5)};
    g.fill = Paint::solid({1, 2, 3, 255});
    auto s = g.take_path_shape();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->path.size(), 2u);
    EXPECT_EQ(s->fill, g.fill);
    EXPECT_TRUE(g.path.empty());
}

TEST(World, CyclicSymbolsEndOnThePath) {
    // A contains B, B contains A; C contains itself.
    Symbol a = symbol(1, "A", SymbolKind::MovieClip, {layer(10, {key(0, 1, {instance_el(12, 2, "b")})})});
    Symbol b = symbol(2, "B", SymbolKind::Graphic, {layer(20, {key(0, 1, {instance_el(21, 1, "back")})})});
    Symbol c = symbol(3, "C", SymbolKind::MovieClip, {layer(30, {key(0, 1, {instance_el(31, 3, "self")})})});
    auto w = make_world(doc_with_root({layer(40, {key(0, 1, {instance_el(41, 1, "top"), instance_el(42, 3, "c")})})},
                                      {a, b, c}));
    // root → top (A) → b (B), and root → c (C): "back" and "self" are skipped as their symbol is on the path.
    EXPECT_EQ(w->instances.size(), 4u);
    EXPECT_TRUE(w->find(1, "top.b"));
    EXPECT_FALSE(w->find(1, "back"));
    EXPECT_FALSE(w->find(1, "self"));
    // A script-made instance of A inside A stops there too.
    auto made = w->create_instance(*w->find(1, "top"), "A");
    ASSERT_TRUE(made);
    EXPECT_EQ(w->get(*made)->children.size(), 1u);
    EXPECT_TRUE(w->get(w->get(*made)->children[0])->children.empty());
    w->render_list();  // drawing ends as well
    EXPECT_TRUE(w->get(*w->find(1, "c"))->rendered);
}

TEST(World, InstanceOfMissingSymbol) {
    auto w = make_world(doc_with_root({layer(1, {key(0, 1, {instance_el(2, 999, "ghost")})})}));
    auto g = w->find(1, "ghost");
    ASSERT_TRUE(g);
    EXPECT_EQ(w->get(*g)->kind, InstanceKind::MovieClip);
    EXPECT_EQ(w->total_frames(*g), 1u);
    EXPECT_TRUE(w->get(*g)->children.empty());
    w->advance();
    w->render_list();
    EXPECT_TRUE(w->get(*g)->rendered);  // entered, but its symbol adds nothing
    EXPECT_EQ(w->world_bounds(*g).width(), 0);
}

}  // namespace
