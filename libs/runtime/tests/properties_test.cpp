// Instance properties by name.

#include "world_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace qz;
using namespace qz::runtime;
using namespace qz::runtime::test;

namespace {

// Reads and writes instance properties by name through get_prop and set_prop. A read takes the
// instance's override if one was written and the element's value otherwise; writes go to the
// instance and leave the element alone. width and height differ: both directions work from what
// the last render_list pass recorded, so a pass has to run before they give or take a size.
TEST(Properties, ReadsElementValuesAndOverrides) {
    Element e = instance_el(2, 5, "c", 3, 4);
    e.transform.rotation = 30;
    e.transform.scale_x = 1.5;
    e.transform.scale_y = 2.5;
    e.alpha = 0.75f;
    Document d = doc_with_root({layer(1, {key(0, 1, {e})})}, {square_symbol(5, "S")});
    struct Case {
        const char* name;
        double element, root;
    };
    // scale reads the x factor, hence 1.5 and not 2.5. The root falls back to 0 for position and
    // rotation and to 1 for scales and alpha.
    for (Case k : {Case{"x", 3, 0}, Case{"y", 4, 0}, Case{"rotation", 30, 0}, Case{"scale_x", 1.5, 1},
                   Case{"scale", 1.5, 1}, Case{"scale_y", 2.5, 1}, Case{"alpha", 0.75, 1}}) {
        auto w = make_world(d);
        std::uint64_t c = *w->find(1, "c");
        EXPECT_EQ(w->get_prop(c, k.name), k.element) << k.name;
        EXPECT_EQ(w->get_prop(1, k.name), k.root) << k.name;
        w->set_prop(c, k.name, 0.5);
        EXPECT_EQ(w->get_prop(c, k.name), 0.5) << k.name;
    }
    auto w = make_world(d);
    std::uint64_t c = *w->find(1, "c");
    EXPECT_EQ(w->get(c)->element->transform.x, 3);  // writes never touch the element
    EXPECT_FALSE(w->get_prop(c, "Width"));
    EXPECT_FALSE(w->get_prop(999, "x"));
    w->set_prop(c, "skew", 3);  // not a property: nothing
    // scale writes both factors, though it reads only the x one.
    w->set_prop(c, "scale", 2);
    EXPECT_EQ(w->get_prop(c, "scale_y"), 2);
    w->set_prop(c, "alpha", 1.7);
    EXPECT_EQ(w->get(c)->alpha, 1.0f);
    w->set_prop(c, "alpha", -0.2);
    EXPECT_EQ(w->get(c)->alpha, 0.0f);
}

TEST(Properties, WidthAndHeightReadTheWorldBox) {
    auto w = make_world(doc_with_root({layer(1, {key(0, 1, {instance_el(2, 5, "c")})})}, {square_symbol(5, "S", SymbolKind::MovieClip, 50)}));
    std::uint64_t c = *w->find(1, "c");
    EXPECT_EQ(w->get_prop(c, "width"), 0);  // never drawn
    w->set_prop(c, "width", 100);           // local width 0: nothing
    EXPECT_FALSE(w->get(c)->scale_x);
    w->render_list();
    EXPECT_EQ(w->get_prop(c, "width"), 50);
    w->set_prop(c, "width", 100);
    // 100 wanted over 50 recorded gives 2; the height below gives 25 / 50 = 0.5.
    EXPECT_EQ(w->get(c)->scale_x, 2);
    w->set_prop(c, "height", 25);
    EXPECT_EQ(w->get(c)->scale_y, 0.5);
}

TEST(Properties, WidthSetterInvertsTheGetterUnderAScaledParent) {
    // Parent clip scaled by 4 × 3 holds a child whose content is 50 × 50.
    Symbol child = square_symbol(6, "Kind", SymbolKind::MovieClip, 50);
    Symbol parent = symbol(5, "Eltern", SymbolKind::MovieClip, {layer(50, {key(0, 1, {instance_el(51, 6, "kind")})})});
    Element pe = instance_el(2, 5, "p");
    pe.transform.scale_x = 4;
    pe.transform.scale_y = 3;
    auto w = make_world(doc_with_root({layer(1, {key(0, 1, {pe})})}, {parent, child}));
    std::uint64_t k = *w->find(1, "p.kind");
    w->render_list();
    EXPECT_EQ(w->get_prop(k, "width"), 200);
    // The recorded width is 50 × 4 = 200, so 100 needs the child factor 100 / (50 × 4) = 0.5; the
    // height needs 30 / (50 × 3) = 0.2.
    w->set_prop(k, "width", 100);
    w->set_prop(k, "width", 100);  // a second set before the next pass does not compound
    w->set_prop(k, "height", 30);
    w->render_list();
    EXPECT_DOUBLE_EQ(*w->get_prop(k, "width"), 100);
    EXPECT_DOUBLE_EQ(*w->get_prop(k, "height"), 30);
    EXPECT_DOUBLE_EQ(*w->get(k)->scale_x, 0.5);
}

}  // namespace
