/*
 * Checks how a document's layers, symbols and groups are flattened into one list of render items,
 * in drawing order and with matrices and colours already combined. Small builders make the
 * documents, edit_list and play_list walk them in the two modes, and describe turns the items into
 * a short string to compare. Visitor structs derived from StaticVisitor or AnimatedVisitor watch
 * or change the walk through its hooks. The later tests are about limits: nesting depth, a work
 * budget shared by one whole walk, and a cap on mask paths. There a list may be cut short, but its
 * group and clip items must still pair up and a warning is logged once.
 */
#include "qz/core/display.h"

#include "../src/display_budget_p.h"

#include "qz/core/limit_warning.h"
#include "qz/log/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace qz;

// A red square of 10 by 10 with its corner at the origin. Its path has five commands, and tests
// rely on their places: index 1 is the line to (10, 0), index 2 the line to (10, 10).
Shape square() {
    Shape s;
    s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10), PathCmd::line_to(0, 10),
              PathCmd::close()};
    s.fill = Paint::solid({255, 0, 0, 255});
    return s;
}

// Shapes are told apart in the summaries by the x of their root matrix.
Element shape_at(double x, double y = 0) {
    Element e;
    // Equal x gives an equal id. x must not be negative, as converting a negative double such as
    // -5 to an unsigned type is undefined.
    e.id = 1000 + std::uint64_t(x);
    e.transform.x = x;
    e.transform.y = y;
    e.kind = square();
    return e;
}

// The symbol is named by id and need not exist yet, or at all: tests add it to the document
// afterwards or leave it out on purpose. Two instances of one symbol share an element id.
Element instance_of(std::uint64_t symbol, double x = 0, std::uint32_t first = 0, LoopMode mode = LoopMode::Loop) {
    Element e;
    e.id = 2000 + symbol;
    e.transform.x = x;
    e.kind = Instance{symbol, first, mode};
    return e;
}

Element text_el() {
    Element e;
    TextBox t;
    t.text = "hi";
    t.size = 12;
    e.kind = t;
    return e;
}

Element group_of(std::vector<Element> children) {
    Element e;
    e.kind = Group{std::move(children)};
    return e;
}

// Layer::make supplies a first keyframe, which is filled here. With the default duration of 1 the
// layer has content on frame 0 alone.
Layer layer(std::uint64_t id, LayerKind kind, std::vector<Element> elements, std::uint32_t duration = 1) {
    Layer l = Layer::make(id);
    l.kind = kind;
    l.keyframes[0].duration = duration;
    l.keyframes[0].elements = std::move(elements);
    return l;
}

Layer normal(std::uint64_t id, std::vector<Element> elements) { return layer(id, LayerKind::Normal, std::move(elements)); }

// Layers are given from top to bottom, so the first one is drawn last.
Document doc_of(std::vector<Layer> layers) {
    Document d = Document::make(100, 100, 24);
    d.root.layers = std::move(layers);
    return d;
}

void add_symbol(Document& d, std::uint64_t id, SymbolKind kind, std::vector<Layer> layers) {
    Symbol s;
    s.id = id;
    s.kind = kind;
    s.timeline.layers = std::move(layers);
    d.symbols.push_back(std::move(s));
}

std::string fmt_num(double v) {
    // Whole numbers lose their decimals, so a shape at 3 reads "S3" and not "S3.000000".
    if (v == std::floor(v)) return std::to_string(std::int64_t(v));
    return std::to_string(v);
}

// "S<x>" shape, "T" text, "B<asset>" bitmap, "G(" … ")" group, "C[" … "]" clip.
std::string describe(const std::vector<RenderItem>& items) {
    std::string out;
    // The number after S is taken from the combined matrix, so it includes the offsets and scales
    // of the instances and groups around the shape, not just its own x.
    for (const RenderItem& item : items) {
        if (!out.empty()) out += ' ';
        if (auto* s = item.get<RenderItem::Shape>()) out += "S" + fmt_num(s->matrix.e);
        else if (item.is<RenderItem::Text>()) out += "T";
        else if (auto* b = item.get<RenderItem::Bitmap>()) out += "B" + std::to_string(b->asset);
        else if (item.is<RenderItem::GroupBegin>()) out += "G(";
        else if (item.is<RenderItem::GroupEnd>()) out += ")";
        else if (item.is<RenderItem::ClipBegin>()) out += "C[";
        else out += "]";
    }
    return out;
}

// The first item of the edit-mode list, as a shape.
RenderItem::Shape first_shape(const Document& d) {
    // Falls back to a default shape when the list is empty or begins with something else, so a
    // test fails on a value instead of dereferencing null.
    auto items = display_list(d, d.root, 0, false);
    return items.empty() || !items[0].is<RenderItem::Shape>() ? RenderItem::Shape{} : *items[0].get<RenderItem::Shape>();
}

std::string edit_list(const Document& d, std::uint32_t frame = 0) { return describe(display_list(d, d.root, frame, false)); }

// The playback counterpart of edit_list: hidden layers are drawn and guide layers left out, and
// AnimatedVisitor lets movie clips run. Tests call both on one document to show where the modes
// differ.
std::string play_list(const Document& d, std::uint32_t frame = 0) {
    std::vector<RenderItem> items;
    AnimatedVisitor v;
    build_timeline_items(d, d.root, frame, DrawState{}, false, v, items, 0);
    return describe(items);
}

TEST(DisplayList, LayersDrawBottomFirstAndElementsInOrder) {
    Document d = doc_of({normal(1, {shape_at(1), shape_at(2)}), normal(2, {shape_at(3)})});
    EXPECT_EQ(edit_list(d), "S3 S1 S2");

    // Layer 2 lies at the bottom and puts S3 at index 0, so index 1 is the first shape of layer 1.
    auto items = display_list(d, d.root, 0, false);
    const auto& s = *items[1].get<RenderItem::Shape>();
    EXPECT_EQ(s.shape, square());
    EXPECT_EQ(s.matrix, Affine::translate(1, 0));
    EXPECT_EQ(s.alpha, 1);
    EXPECT_FALSE(s.outline);

    EXPECT_EQ(edit_list(d, 1), "");  // no span holds frame 1
    // Hiding a layer counts while editing; playback below still draws it.
    d.root.layers[0].visible = false;
    EXPECT_EQ(edit_list(d), "S3");
    EXPECT_EQ(play_list(d), "S3 S1 S2");
}

TEST(DisplayList, TextAndBitmapItems) {
    Element bitmap;
    bitmap.kind = Bitmap{77};
    bitmap.alpha = 0.5f;
    Document d = doc_of({normal(1, {text_el(), bitmap})});
    auto items = display_list(d, d.root, 0, false);
    EXPECT_EQ(describe(items), "T B77");
    EXPECT_EQ(items[0].get<RenderItem::Text>()->text->text, "hi");
    EXPECT_EQ(items[1].get<RenderItem::Bitmap>()->alpha, 0.5f);
}

TEST(DisplayList, NestedInstancesAccumulateMatricesAndColour) {
    // The document starts without layers because the symbols are added first; the root layer with
    // the outer instance comes last.
    Document d = doc_of({});
    Element inner_shape = shape_at(1, 2);
    inner_shape.color = ColorTransform{{0.5f, 1, 1}, {10, 0, 0}};
    inner_shape.alpha = 0.5f;
    add_symbol(d, 50, SymbolKind::Graphic, {normal(51, {inner_shape})});
    Element inner = instance_of(50, 5);
    inner.transform.rotation = 90;
    add_symbol(d, 60, SymbolKind::Graphic, {normal(61, {inner})});
    Element outer = instance_of(60, 100);
    outer.transform.scale_x = outer.transform.scale_y = 2;
    // The tint's fourth colour component is 0, yet the tint takes full effect: its strength comes
    // from the amount, 0.25, alone.
    outer.tint = Tint{{200, 100, 0, 0}, 0.25f};
    outer.alpha = 0.8f;
    d.root.layers = {normal(1, {outer})};

    auto items = display_list(d, d.root, 0, false);
    ASSERT_EQ(items.size(), 1u);
    const auto& s = *items[0].get<RenderItem::Shape>();
    // translate(100) · scale(2) · translate(5) · rotate(90) · translate(1, 2)
    Point p = s.matrix.apply({0, 0});
    // Rotating (1, 2) by 90° gives (-2, 1). Adding 5 to x gives (3, 1), doubling gives (6, 2) and
    // adding 100 gives (106, 2).
    EXPECT_NEAR(p.x, 100 + 2 * (5 - 2), 1e-9);
    EXPECT_NEAR(p.y, 2 * 1, 1e-9);
    // A scale of 2 times a rotation of 90°: a = 2 · cos 90° = 0 and b = 2 · sin 90° = 2.
    EXPECT_NEAR(s.matrix.a, 0, 1e-12);
    EXPECT_NEAR(s.matrix.b, 2, 1e-12);
    // The inner colour transform first, then the outer tint: mul 0.75 · 0.5, add 0.75 · 10 + 0.25 · 200.
    EXPECT_FLOAT_EQ(s.color_mul[0], 0.375f);
    EXPECT_FLOAT_EQ(s.color_add[0], 57.5f);
    // Green has no inner change, so the tint stands alone: mul 1 - 0.25 and add 0.25 · 100. The
    // alphas multiply to 0.5 · 0.8 = 0.4.
    EXPECT_FLOAT_EQ(s.color_mul[1], 0.75f);
    EXPECT_FLOAT_EQ(s.color_add[1], 25);
    EXPECT_FLOAT_EQ(s.color_add[2], 0);
    EXPECT_FLOAT_EQ(s.alpha, 0.4f);
}

TEST(ComposeDrawState, TintAmountIsClampedAndAlphaUnclamped) {
    struct Case {
        float amount, mul, add;
    };
    // After clamping the amount to 0 … 1, mul is 1 - amount and add is 200 · amount. So 1.5 counts
    // as 1 and gives 0 and 200, while -1 and NaN count as 0 and leave the colour as it was.
    for (Case c : {Case{1.5f, 0, 200}, Case{-1, 1, 0}, Case{0.5f, 0.5f, 100}, Case{NAN, 1, 0}}) {
        Element e;
        e.tint = Tint{{200, 0, 0, 255}, c.amount};
        e.alpha = -0.5f;
        DrawState s = compose_draw_state(DrawState{}, e);
        EXPECT_FLOAT_EQ(s.color_mul[0], c.mul) << c.amount;
        EXPECT_FLOAT_EQ(s.color_add[0], c.add) << c.amount;
        EXPECT_FLOAT_EQ(s.alpha, -0.5f);
    }
}

TEST(DisplayList, NegativeAlphaBecomesZeroOutsideOutlineMode) {
    Element e = shape_at(1);
    e.alpha = -0.5f;
    Document d = doc_of({normal(1, {e})});
    // compose_draw_state passes a negative alpha on, so the limit to 0 is applied when the item is
    // made. An outline keeps the raw value, as the second half shows.
    EXPECT_EQ(first_shape(d).alpha, 0);
    d.root.layers[0].outline = true;
    RenderItem::Shape s = first_shape(d);
    EXPECT_EQ(s.alpha, -0.5f);
    EXPECT_TRUE(s.outline);
}

TEST(DisplayList, OutlineLayersReachNestedContent) {
    Document d = doc_of({});
    add_symbol(d, 50, SymbolKind::Graphic, {normal(51, {shape_at(3)})});
    d.root.layers = {normal(1, {instance_of(50)})};
    // The flag is set on the root layer alone. The shape lies in the symbol's own layer 51, whose
    // flag is unset, so the walk has to carry it down.
    d.root.layers[0].outline = true;
    EXPECT_TRUE(first_shape(d).outline);
    EXPECT_FALSE(describe(display_list(d, d.root, 0, false)).empty());
    std::vector<RenderItem> items;
    StaticVisitor v;
    build_timeline_items(d, d.root, 0, DrawState{}, false, v, items, 0);
    EXPECT_FALSE(items[0].get<RenderItem::Shape>()->outline);  // play mode ignores the flag
}

TEST(DisplayList, GroupsWithBlendModesAndFilters) {
    Element multiply = shape_at(1);
    multiply.blend = BlendMode::Multiply;
    Element blurred = group_of({shape_at(2), shape_at(3)});
    blurred.filters = {Filter::Blur{4}};
    blurred.transform.scale_x = 3;  // its own scale does not count towards its filters
    Document d = doc_of({});
    add_symbol(d, 50, SymbolKind::Graphic, {normal(51, {multiply, blurred})});
    Element inst = instance_of(50);
    inst.transform.scale_x = inst.transform.scale_y = 2;
    d.root.layers = {normal(1, {inst})};

    auto items = display_list(d, d.root, 0, false);
    // The instance doubles everything: 1 becomes 2. The group's own scale of 3 adds to that for
    // its children: 2 · 3 · 2 = 12 and 3 · 3 · 2 = 18. A blend mode or a filter is each enough to
    // open a group.
    EXPECT_EQ(describe(items), "G( S2 ) G( S12 S18 )");
    const auto& g1 = *items[0].get<RenderItem::GroupBegin>();
    EXPECT_TRUE(g1.filters.empty());
    EXPECT_EQ(g1.blend, BlendMode::Multiply);
    // The scale handed to the group is that of its surroundings, here the instance's 2. The second
    // group reports 2 as well and not 6, although its children are drawn with the extra 3.
    EXPECT_DOUBLE_EQ(g1.scale, 2);
    const auto& g2 = *items[3].get<RenderItem::GroupBegin>();
    EXPECT_EQ(g2.filters, blurred.filters);
    EXPECT_EQ(g2.blend, BlendMode::Normal);
    EXPECT_DOUBLE_EQ(g2.scale, 2);

    d.root.layers[0].outline = true;  // outlines are drawn without compositing groups
    EXPECT_EQ(edit_list(d), "S2 S12 S18");
}

TEST(DisplayList, MaskRunsClipTheLayersBelowTheirMask) {
    // Top to bottom: mask A, masked 1, masked 2, normal, mask B, masked 3, masked 4 (no mask above).
    Element clip_shape = shape_at(50, 5);
    Document d = doc_of({layer(1, LayerKind::Mask, {clip_shape}), layer(2, LayerKind::Masked, {shape_at(1)}),
                         layer(3, LayerKind::Masked, {shape_at(2)}), normal(4, {shape_at(3)}),
                         layer(5, LayerKind::Mask, {text_el()}), layer(6, LayerKind::Masked, {shape_at(4)}),
                         normal(7, {shape_at(5)}), layer(8, LayerKind::Masked, {shape_at(6)})});
    auto items = display_list(d, d.root, 0, false);
    // Read from the bottom layer up. Layer 8 has a normal layer directly above it, so its S6 is
    // drawn without a clip. A mask's own content does not show up as items; it ends up in the path
    // of the clip that encloses the run below it.
    EXPECT_EQ(describe(items), "S6 S5 C[ S4 ] S3 C[ S2 S1 ]");
    // A mask of text only clips with an empty path; a shape mask with its path in root coordinates.
    EXPECT_TRUE(items[2].get<RenderItem::ClipBegin>()->path.empty());
    // Index 6 is the second clip: S6, S5, C[, S4, ] and S3 come before it.
    const Path& clip = items[6].get<RenderItem::ClipBegin>()->path;
    // The five commands of square() moved by (50, 5), so the corner (10, 10) lies at (60, 15).
    ASSERT_EQ(clip.size(), 5u);
    EXPECT_EQ(clip[0], PathCmd::move_to(50, 5));
    EXPECT_EQ(clip[2], PathCmd::line_to(60, 15));

    // A hidden mask still clips; a hidden masked layer draws nothing inside its clip.
    d.root.layers[0].visible = false;
    d.root.layers[1].visible = false;
    d.root.layers[2].visible = false;
    // The clip pair stays even with nothing to draw inside it, so code reading the list has to
    // accept an empty clip.
    EXPECT_EQ(edit_list(d), "S6 S5 C[ S4 ] S3 C[ ]");
    EXPECT_EQ(play_list(d), "S6 S5 C[ S4 ] S3 C[ S2 S1 ]");
}

TEST(DisplayList, MaskWithoutMaskedLayersDrawsNothing) {
    Document d = doc_of({layer(1, LayerKind::Mask, {shape_at(1)}), normal(2, {shape_at(2)})});
    // Neither the mask's shape nor an empty clip pair appears.
    EXPECT_EQ(edit_list(d), "S2");
    EXPECT_EQ(play_list(d), "S2");
}

TEST(DisplayList, GuideLayersShowOnlyWhileEditing) {
    Document d = doc_of({layer(1, LayerKind::Guide, {shape_at(1)}), normal(2, {shape_at(2)})});
    EXPECT_EQ(edit_list(d), "S2 S1");
    EXPECT_EQ(play_list(d), "S2");
}

TEST(DisplayList, HiddenFoldersHideTheirLayersWhileEditing) {
    // The folder holds a shape of its own, S9, which is missing from the lists below: a folder's
    // elements are not drawn.
    Layer folder = layer(10, LayerKind::Folder, {shape_at(9)});
    Layer sub = layer(11, LayerKind::Folder, {});
    sub.parent = 10;
    Layer inside = normal(1, {shape_at(1)});
    inside.parent = 11;
    Layer orphan = normal(2, {shape_at(2)});
    orphan.parent = 999;  // names no layer: counts as visible
    Document d = doc_of({folder, sub, inside, orphan});
    EXPECT_EQ(edit_list(d), "S2 S1");
    // The hidden folder is two steps up from the layer: inside names 11 as its parent, and 11
    // names 10. The orphan is not under it and stays.
    d.root.layers[0].visible = false;
    EXPECT_EQ(edit_list(d), "S2");
    EXPECT_EQ(play_list(d), "S2 S1");

    // Parents that form a cycle end the test; all visible, the layer is drawn.
    d.root.layers[0].visible = true;
    d.root.layers[0].parent = 11;
    EXPECT_EQ(edit_list(d), "S2 S1");
}

TEST(InstanceFrame, LoopModesAndSymbolKinds) {
    Document d = doc_of({});
    Layer five = layer(1, LayerKind::Normal, {}, 5);
    Symbol s;
    s.timeline.layers = {five};
    struct Case {
        SymbolKind kind;
        LoopMode mode;
        std::uint32_t first, offset, still, animated;
    };
    // The symbol has frames 0 … 4. Loop from 3 at offset 4 gives 7 mod 5 = 2; PlayOnce stops at
    // the last frame, min(7, 4) = 4; SingleFrame ignores the offset and limits 30 to 4. A still
    // movie clip shows its first frame, 3, or 4 when 9 was asked for, and moves only when
    // animated. A button shows frame 0 in either case.
    const Case cases[] = {
        {SymbolKind::Graphic, LoopMode::Loop, 3, 4, 2, 2},
        {SymbolKind::Graphic, LoopMode::PlayOnce, 3, 4, 4, 4},
        {SymbolKind::Graphic, LoopMode::SingleFrame, 3, 4, 3, 3},
        {SymbolKind::Graphic, LoopMode::SingleFrame, 30, 0, 4, 4},
        {SymbolKind::MovieClip, LoopMode::Loop, 3, 4, 3, 2},
        {SymbolKind::MovieClip, LoopMode::PlayOnce, 9, 4, 4, 4},
        {SymbolKind::Button, LoopMode::Loop, 3, 4, 0, 0},
        // first_frame + offset wraps in 32 bits: 2^32 − 1 + 2 = 1.
        {SymbolKind::Graphic, LoopMode::Loop, UINT32_MAX, 2, 1, 1},
        {SymbolKind::Graphic, LoopMode::PlayOnce, UINT32_MAX, 0, 4, 4},
    };
    for (const Case& c : cases) {
        s.kind = c.kind;
        Instance inst{0, c.first, c.mode};
        EXPECT_EQ(instance_frame_static(inst, s, c.offset), c.still) << int(c.kind) << "/" << int(c.mode);
        EXPECT_EQ(instance_frame_animated(inst, s, c.offset), c.animated) << int(c.kind) << "/" << int(c.mode);
    }
}

TEST(DisplayList, InstancesShowTheirFrameFromTheSpanOffset) {
    // The symbol shows S0 … S4 on frames 0 … 4; the instance's span starts at frame 2 of the root.
    Document d = doc_of({});
    Layer frames = Layer::make(51);
    // Drops the keyframe that Layer::make supplies, so the five one-frame spans below are the
    // whole layer.
    frames.keyframes.clear();
    for (std::uint32_t f = 0; f < 5; ++f) {
        Keyframe k;
        k.start = f;
        k.duration = 1;
        k.elements = {shape_at(f)};
        frames.keyframes.push_back(k);
    }
    add_symbol(d, 50, SymbolKind::MovieClip, {frames});
    Layer root = Layer::make(1);
    // Two empty frames come first, so the root frame and the offset into the span differ. Root
    // frame 9 is offset 9 - 2 = 7; counting from the root frame would give (1 + 9) mod 5 = 0.
    root.keyframes[0].duration = 2;
    Keyframe k;
    k.start = 2;
    k.duration = 20;
    k.elements = {instance_of(50, 0, 1)};
    root.keyframes.push_back(k);
    d.root.layers = {root};
    EXPECT_EQ(describe(display_list(d, d.root, 9, false)), "S1");  // a still movie clip shows its first frame
    EXPECT_EQ(describe(display_list(d, d.root, 9, true)), "S3");   // (1 + 7) mod 5
}

TEST(DisplayList, MissingSymbolsAddNothing) {
    Element ghost = instance_of(404);
    // The blend mode brings its group into the list even though the symbol cannot be found, and
    // the elements after it are still drawn.
    ghost.blend = BlendMode::Screen;
    Document d = doc_of({normal(1, {ghost, shape_at(1)})});
    EXPECT_EQ(edit_list(d), "G( ) S1");
}

TEST(DisplayList, ASymbolHoldingItselfStopsAtDepth48) {
    Document d = doc_of({});
    // The symbol draws one shape and then itself, so each depth reached adds one item and the item
    // count tells how deep the walk went.
    add_symbol(d, 50, SymbolKind::Graphic, {normal(51, {shape_at(1), instance_of(50)})});
    std::vector<RenderItem> items;
    StaticVisitor v;
    build_timeline_items(d, d.symbols[0].timeline, 0, DrawState{}, true, v, items, 0);
    EXPECT_EQ(items.size(), kMaxTimelineDepth + 1);  // depths 0 … 48
}

// Counts hooks and checks that groups, clips and element entries stay paired.
struct CountingVisitor : AnimatedVisitor {
    // calls counts entered elements and begun timelines. open rises on entering and falls on
    // leaving; as it is unsigned, a surplus leave would wrap to a huge number and also miss the
    // expected 0.
    std::uint64_t calls = 0, open = 0;
    // -1 tells "no timeline was begun" apart from depth 0.
    std::int64_t depth_seen = -1;
    bool enter_element(std::uint64_t, VisitedElement&, const DrawState&) override {
        ++calls;
        ++open;
        return true;
    }
    void leave_element(std::uint64_t, const Element&) override { --open; }
    void begin_timeline(const Document&, const DrawState&, std::vector<RenderItem>&, std::uint32_t depth) override {
        ++calls;
        depth_seen = std::max<std::int64_t>(depth_seen, depth);
    }
};

TEST(DisplayList, ASymbolHoldingItselfTwiceStaysWithinTheWorkBudget) {
    // Without a bound this is 2^48 instances; the walk stops adding once its budget is spent.
    Document d = doc_of({});
    add_symbol(d, 50, SymbolKind::Graphic, {normal(51, {instance_of(50), instance_of(50)})});
    d.root.layers = {normal(1, {instance_of(50)})};
    CountingVisitor v;
    std::vector<RenderItem> items;
    build_timeline_items(d, d.root, 0, DrawState{}, true, v, items, 0);
    // The two bounds belong together: the upper one shows that the walk ends, the lower one that
    // it is not given up long before the budget is used.
    EXPECT_LT(v.calls, kDisplayWorkBudget);
    EXPECT_GT(v.calls, kDisplayWorkBudget / 10);
    EXPECT_EQ(v.open, 0u);
    // The walk goes down the first of the two instances before the second, so it reaches the
    // deepest level before the units run out.
    EXPECT_EQ(v.depth_seen, std::int64_t(kMaxTimelineDepth));
}

TEST(DisplayList, ASpentBudgetKeepsGroupsClipsAndHooksPaired) {
    Document d = doc_of({});
    Element twice = instance_of(50);
    // The blend mode opens a group at every level, and the mask inside the symbol opens a clip.
    // When the units run out, many of both are still open and have to be closed.
    twice.blend = BlendMode::Add;
    add_symbol(d, 50, SymbolKind::Graphic,
               {layer(51, LayerKind::Mask, {shape_at(1)}), layer(52, LayerKind::Masked, {shape_at(2), twice, twice})});
    d.root.layers = {normal(1, {instance_of(50)})};
    // Far below the normal budget, so that the walk is cut in the middle of the nesting and
    // quickly.
    const std::uint64_t units = 20'000;
    CountingVisitor v;
    std::vector<RenderItem> items;
    {
        // While this object lives, the walk over d spends these units instead of a fresh budget.
        // left() has to be read inside the block.
        detail::ScopedDisplayBudget budget(d, units);
        build_timeline_items(d, d.root, 0, DrawState{}, true, v, items, 0);
        EXPECT_EQ(budget.left(), 0u);
    }
    // Every opening item and hook call takes units; closing items are added beyond them.
    EXPECT_LT(items.size() + v.calls, 2 * units);
    // At least 500 items, so the cut does not empty the list.
    EXPECT_GT(items.size(), units / 40);
    EXPECT_TRUE(groups_and_clips_paired(items));
    EXPECT_EQ(v.open, 0u);  // every entered element was left

    // The next call has a fresh budget.
    Document simple = doc_of({normal(1, {shape_at(1)})});
    EXPECT_EQ(edit_list(simple), "S1");
}

// The runtime's world draws extra elements from its timeline hooks; those walks share the caller's budget.
struct ReentrantVisitor : StaticVisitor {
    // Borrowed, not owned: the element has to outlive the walk, and it has to be set before the
    // walk starts, since end_timeline dereferences it.
    const Element* extra = nullptr;
    void end_timeline(const Document& d, const DrawState& s, std::vector<RenderItem>& items, std::uint32_t depth) override {
        // Passing *this means the extra element's own timelines end up here again. They run at
        // greater depths, so the test on depth stops the chain.
        if (depth < 3) build_element_items(d, *extra, 0, s, true, *this, items, depth + 1);
    }
};

TEST(DisplayList, WalksStartedFromHooksShareTheBudget) {
    Document d = doc_of({});
    add_symbol(d, 50, SymbolKind::Graphic, {normal(51, {shape_at(2), instance_of(50), instance_of(50)})});
    Element extra = instance_of(50);
    d.root.layers = {normal(1, {extra})};
    ReentrantVisitor v;
    v.extra = &extra;
    std::vector<RenderItem> items;
    const std::uint64_t units = 20'000;
    detail::ScopedDisplayBudget budget(d, units);
    build_timeline_items(d, d.root, 0, DrawState{}, true, v, items, 0);
    // If walks begun in a hook had budgets of their own, the total could pass the units of the
    // caller.
    EXPECT_LT(items.size(), units);
    EXPECT_EQ(budget.left(), 0u);
}

// Writes each hook call to a log in the order the walk makes them, and also steps in: it refuses
// texts, moves the elements it accepts by 100 and adds one bitmap of its own.
struct RecordingVisitor : StaticVisitor {
    std::vector<std::string> log;
    bool enter_element(std::uint64_t layer, VisitedElement& e, const DrawState&) override {
        log.push_back("enter " + std::to_string(layer));
        // A refused element gets no leave_element call and adds no items; its "enter" line is all
        // that remains in the log.
        if (e->is<TextBox>()) return false;
        e.edit().transform.x += 100;  // what the visitor changes is what gets drawn
        return true;
    }
    void leave_element(std::uint64_t layer, const Element& e) override {
        // The walk hands over the changed element, so the x logged here includes the 100 added on
        // entering.
        log.push_back("leave " + std::to_string(layer) + " x" + fmt_num(e.transform.x));
    }
    void begin_timeline(const Document&, const DrawState&, std::vector<RenderItem>& items, std::uint32_t depth) override {
        log.push_back("begin " + std::to_string(depth));
        RenderItem::Bitmap own;
        own.asset = 9;
        // Added before the layers are walked, so the bitmap lies beneath everything else. The test
        // on depth keeps it to the outermost timeline.
        if (depth == 0) items.push_back(own);
    }
    void end_timeline(const Document&, const DrawState&, std::vector<RenderItem>&, std::uint32_t depth) override {
        log.push_back("end " + std::to_string(depth));
    }
    bool wants_element_items() override { return true; }
    // The span covers the items of this one element, nested ones included: the bitmap added at
    // depth 0 does not appear in it.
    void element_items(std::uint64_t layer, const Element&, std::span<const RenderItem> items) override {
        log.push_back("items " + std::to_string(layer) + ": " + describe(std::vector<RenderItem>(items.begin(), items.end())));
    }
};

TEST(DisplayList, VisitorHooksRunInWalkOrder) {
    Document d = doc_of({});
    add_symbol(d, 50, SymbolKind::Graphic, {normal(51, {shape_at(1)})});
    d.root.layers = {normal(1, {text_el(), instance_of(50, 5)})};
    RecordingVisitor v;
    std::vector<RenderItem> items;
    build_timeline_items(d, d.root, 0, DrawState{}, true, v, items, 0);
    // The instance moves from 5 to 105 and the shape inside it from 1 to 101, together 206. The
    // text is missing because the visitor refused it.
    EXPECT_EQ(describe(items), "B9 S206");
    // The first "enter 1" is the refused text, the second the instance. Its items are reported
    // after its inner timeline has ended and before it is left, so the hooks nest like brackets.
    const std::vector<std::string> expected{"begin 0", "enter 1",  "enter 1", "begin 1", "enter 51",
                                            "items 51: S206",  "leave 51 x101", "end 1", "items 1: S206",
                                            "leave 1 x105",    "end 0"};
    EXPECT_EQ(v.log, expected);
}

// Changes the second command of every shape it enters.
struct ReshapingVisitor : StaticVisitor {
    bool enter_element(std::uint64_t, VisitedElement& e, const DrawState&) override {
        // Reading goes through e-> and writing through edit(). The path needs at least two
        // commands, since index 1 is written without a check.
        if (e->is<Shape>()) e.edit().get<Shape>()->path[1] = PathCmd::line_to(77, 0);
        return true;
    }
};

// Items refer to the shapes and texts of the document rather than copy them; what the frame makes (a
// tween's shapes, a visitor's changes, a copy of an element handed in) the items hold themselves, beyond the
// walk and whatever made it.
TEST(DisplayList, ItemsReferToTheDocumentAndHoldWhatTheFrameMade) {
    // Both keys place the shape at x = 2 under the same id; just the second path command differs,
    // x = 10 against x = 30.
    Element from = shape_at(2), to = shape_at(2);
    to.get<Shape>()->path[1] = PathCmd::line_to(30, 0);
    // The key lasts for frames 0 and 1 and the next begins at 2, so frame 1 is halfway.
    Layer tweened = layer(2, LayerKind::Normal, {from}, 2);
    tweened.keyframes[0].tween = TweenSpec{};
    Keyframe end;
    end.start = 2;
    end.duration = 1;
    end.elements = {to};
    tweened.keyframes.push_back(end);
    Document d = doc_of({layer(1, LayerKind::Normal, {shape_at(1), text_el(), instance_of(50)}, 3), tweened});
    add_symbol(d, 50, SymbolKind::Graphic, {normal(51, {shape_at(3)})});
    // A reference into the document: its layers must stay unchanged from here on, as the address
    // checks below depend on them.
    const auto& still = d.root.layers[0].keyframes[0].elements;

    std::vector<RenderItem> kept;
    {
        const std::vector<RenderItem> items = display_list(d, d.root, 1, false);
        ASSERT_EQ(describe(items), "S2 S1 T S3");
        // Compares addresses, not contents: the item has to point at the very shape stored in the
        // document.
        EXPECT_EQ(&*items[1].get<RenderItem::Shape>()->shape, still[0].get<Shape>());
        EXPECT_EQ(&*items[2].get<RenderItem::Text>()->text, still[1].get<TextBox>());
        const Element& in_symbol = d.symbols[0].timeline.layers[0].keyframes[0].elements[0];
        EXPECT_EQ(&*items[3].get<RenderItem::Shape>()->shape, in_symbol.get<Shape>());
        // The copy outlives the list it came from, so the tweened shape read after this block must
        // be kept alive by the item itself.
        kept = items;
    }
    // Halfway through the tween.
    EXPECT_EQ(kept[0].get<RenderItem::Shape>()->shape->path[1], PathCmd::line_to(20, 0));

    ReshapingVisitor reshaping;
    kept.clear();
    build_timeline_items(d, d.root, 0, DrawState{}, true, reshaping, kept, 0);
    ASSERT_EQ(describe(kept), "S2 S1 T S3");
    // Item 0 is a shape made by the tween, item 1 one from the document. The visitor changes both
    // alike, and the next check shows that the stored one was not touched.
    for (std::size_t i : {0, 1})
        EXPECT_EQ(kept[i].get<RenderItem::Shape>()->shape->path[1], PathCmd::line_to(77, 0));
    EXPECT_EQ(still[0].get<Shape>()->path[1], PathCmd::line_to(10, 0));  // the document keeps its own

    kept.clear();
    {
        // Destroyed at the end of this block, before kept is read, so the item may not merely
        // point at it.
        const Element handed_in = shape_at(4);
        StaticVisitor v;
        build_element_items(d, handed_in, 0, DrawState{}, true, v, kept, 0);
    }
    ASSERT_EQ(describe(kept), "S4");
    EXPECT_EQ(*kept[0].get<RenderItem::Shape>()->shape, square());
}

TEST(DisplayList, BadInputGivesADefinedList) {
    // Spans out of order and overlapping (no fix-up): the first span holding the frame is drawn.
    Layer unsorted = Layer::make(1);
    unsorted.keyframes.clear();
    // Spans for frames 5 … 7, for no frame at all (duration 0) and for 0 … 7. Frame 0 passes over
    // the empty span and finds x = 1. Frame 6 lies in two spans, and the one listed first, x = 5,
    // wins.
    for (auto [start, duration, x] : {std::tuple{5u, 3u, 5.0}, {0u, 0u, 9.0}, {0u, 8u, 1.0}}) {
        Keyframe k;
        k.start = start;
        k.duration = duration;
        k.elements = {shape_at(x)};
        unsorted.keyframes.push_back(k);
    }
    // A span at the last frame, and a motion guide whose shape has an empty path.
    Layer late = normal(2, {});
    // Here start + duration wraps to 0 in 32 bits, so a plain test for frame < start + duration
    // would miss the span. The frame has to be found all the same.
    late.keyframes[0].start = UINT32_MAX;
    late.keyframes[0].elements = {shape_at(7)};
    // There is no path to follow, so the guided shape is expected at its own x, 8.
    Element empty_path = shape_at(0);
    empty_path.get<Shape>()->path.clear();
    Layer guide = layer(3, LayerKind::Guide, {empty_path});
    Layer guided = layer(4, LayerKind::Normal, {shape_at(8)}, 4);
    guided.keyframes[0].tween = TweenSpec{};
    Keyframe next;
    next.start = 4;
    next.duration = 1;
    next.elements = {shape_at(8)};
    guided.keyframes.push_back(next);
    guided.guide = 3;
    Document d = doc_of({guide, guided, late, unsorted});
    EXPECT_EQ(play_list(d, 0), "S1 S8");
    EXPECT_EQ(play_list(d, 6), "S5");
    EXPECT_EQ(play_list(d, UINT32_MAX), "S7");
    // Editing also shows the guide layer's shape, S0, on top of the rest.
    EXPECT_EQ(edit_list(d, 0), "S1 S8 S0");
}

TEST(DisplayList, DeeplyNestedGroupsAreCutOff) {
    // Wraps one shape in the given number of groups. Elements are moved, not copied, so a depth of
    // 3,000 does not copy the inner tree at each step.
    auto nested = [](int levels) {
        Element e = shape_at(1);
        for (int i = 0; i < levels; ++i) {
            Element g;
            g.kind = Group{};
            g.get<Group>()->elements.push_back(std::move(e));
            e = std::move(g);
        }
        return e;
    };
    // 100 levels are more than the 48 allowed for timelines and are still drawn, so groups have a
    // limit of their own. 3,000 levels exceed it, and the content is left out without a failure.
    EXPECT_EQ(edit_list(doc_of({normal(1, {nested(100)})})), "S1");
    EXPECT_EQ(edit_list(doc_of({normal(1, {nested(3000)})})), "");
}

}  // namespace

namespace {

// A shape of `segments` line segments.
Element polygon(std::size_t segments, double x = 0) {
    Element e = shape_at(x);
    Shape& s = *e.get<Shape>();
    s.path = {PathCmd::move_to(0, 0)};
    // The path gets segments + 1 commands, counting the move. The points stay within 6 by 4 units,
    // so the shape is small however many commands it has.
    for (std::size_t i = 1; i <= segments; ++i) s.path.push_back(PathCmd::line_to(double(i % 7), double(i % 5)));
    return e;
}

// What the rasteriser will go through: every shape's and clip's path commands, times the copies the filters of
// the groups around it draw.
double drawn_commands(const std::vector<RenderItem>& items) {
    // A stack whose top is the product of the copies drawn by all open groups. The 1 at the bottom
    // stands for "no group" and is not popped, even by a surplus end item, so back() is valid
    // throughout.
    std::vector<double> replays{1};
    // A double, because the products grow with each nested filter and could overflow an integer.
    double n = 0;
    for (const RenderItem& item : items) {
        if (const auto* g = item.get<RenderItem::GroupBegin>()) replays.push_back(replays.back() * filter_replays(g->filters));
        else if (item.is<RenderItem::GroupEnd>() && replays.size() > 1) replays.pop_back();
        else if (const auto* s = item.get<RenderItem::Shape>()) n += replays.back() * double(s->shape->path.size());
        else if (const auto* c = item.get<RenderItem::ClipBegin>()) n += replays.back() * double(c->path.size());
    }
    return n;
}

struct Capped {
    std::vector<RenderItem> items;
    std::vector<std::string> warnings;
};

// The edit-mode list of the main timeline, twice: the second frame must not warn again.
Capped capped(const Document& d) {
    // A warning already given is held back later, so without this an earlier test could have used
    // it up. The capture is set up before the first list for the same reason.
    forget_limit_warnings();
    log::Capture log("qz_core::display");
    Capped out{display_list(d, d.root, 0, false), {}};
    display_list(d, d.root, 0, false);
    // Read after the second list, so a repeated warning would show up as a second entry.
    out.warnings = log.texts();
    return out;
}

// The text spells out the number of units, so it has to change together with the limit.
const std::string kBudgetWarning =
    "Bild zu aufwendig: nach 4000000 Arbeitseinheiten der Anzeigeliste wird der Rest weggelassen";

// Small versions of documents whose frames cost what their item count does not show: each is cut where its
// work reaches the budget, keeps its groups and clips paired, and warns once.
TEST(DisplayWork, CostsCountPathCommandsAndFilterCopies) {
    struct Case {
        const char* name;
        Document document;
    };
    std::vector<Case> cases;
    {
        // A hundred instances of a hundred instances of a 400-segment shape: 4 million commands.
        Document d = doc_of({normal(1, std::vector<Element>(100, instance_of(2)))});
        add_symbol(d, 2, SymbolKind::Graphic, {normal(3, std::vector<Element>(100, instance_of(4)))});
        // A polygon of 400 segments has 401 commands, so the uncut list would hold 100 · 100 · 401
        // = 4,010,000, just over the 4,000,000 units. The cut therefore comes late, which the 0.9
        // check below relies on.
        add_symbol(d, 4, SymbolKind::Graphic, {normal(5, {polygon(400)})});
        cases.push_back({"fan-out", d});
    }
    {
        // A symbol holding itself twice behind a shadow: every level multiplies the copies drawn.
        Element shadowed = instance_of(2);
        shadowed.filters = {Filter::DropShadow{{0, 0, 0, 255}, 2, 2, 4, 1}};
        Document d = doc_of({normal(1, {instance_of(2)})});
        // Each level holds two shadowed copies of the symbol, so both the number of instances and
        // the copies drawn per instance grow with depth. Eight segments are enough to spend the
        // budget.
        add_symbol(d, 2, SymbolKind::Graphic, {normal(3, {polygon(8), shadowed, shadowed})});
        cases.push_back({"filtered self-instances", d});
    }
    {
        Element big;
        TextBox t;
        // One character per unit of the budget, so the single text uses up what there is.
        t.text = std::string(kDisplayWorkBudget, 'x');
        t.size = 12;
        big.kind = t;
        cases.push_back({"text longer than the budget", doc_of({normal(1, {big, shape_at(1)})})});
    }
    for (const Case& c : cases) {
        Capped out = capped(c.document);
        EXPECT_LE(drawn_commands(out.items), double(kDisplayWorkBudget)) << c.name;
        EXPECT_TRUE(groups_and_clips_paired(out.items)) << c.name;
        EXPECT_EQ(out.warnings, std::vector<std::string>{kBudgetWarning}) << c.name;
    }
    // The fan-out draws as much as the budget allows, not a token amount.
    EXPECT_GT(drawn_commands(capped(cases[0].document).items), 0.9 * double(kDisplayWorkBudget));
    // A long text is left out whole, and what follows it too.
    EXPECT_TRUE(capped(cases[2].document).items.empty());
}

// Pixels are work too: a thousand fills of the whole stage take as long as millions of small shapes.
TEST(DisplayWork, CostsCountTheStageAnItemCovers) {
    Element cover = shape_at(0);
    // A triangle whose bounding box is the whole stage of 1920 by 1080 set below. It has just four
    // commands, so commands alone would not bring 10,000 of them to the budget.
    cover.get<Shape>()->path = {PathCmd::move_to(0, 0), PathCmd::line_to(1920, 0), PathCmd::line_to(1920, 1080),
                                PathCmd::close()};
    Element bitmap;
    bitmap.kind = Bitmap{7};
    struct Case {
        const char* name;
        Element leaf;
        std::size_t at_most;  // items, of the 10,000 placed
    };
    const std::vector<Case> cases{
        {"stage-covering shapes", cover, 1'000},
        {"bitmaps of a 1024 x 1024 image", bitmap, 2'000},
    };
    for (const Case& c : cases) {
        Document d = doc_of({normal(1, std::vector<Element>(100, instance_of(2)))});
        d.width = 1920;
        d.height = 1080;
        // The bitmap element names this asset by its id, 7, and the asset states the image size of
        // 1024 by 1024.
        d.assets = {Asset{7, "bild", AssetKind::Image{1024, 1024, make_bytes()}}};
        add_symbol(d, 2, SymbolKind::Graphic, {normal(3, std::vector<Element>(100, instance_of(4)))});
        add_symbol(d, 4, SymbolKind::Graphic, {normal(5, {c.leaf})});
        Capped out = capped(d);
        EXPECT_LE(out.items.size(), c.at_most) << c.name;
        // A quarter of the upper bound: the cost of an area must not be set so high that little
        // gets drawn.
        EXPECT_GT(out.items.size(), c.at_most / 4) << c.name;
        EXPECT_EQ(out.warnings, std::vector<std::string>{kBudgetWarning}) << c.name;
    }
    // What lies off the stage costs only its commands.
    Document off = doc_of({normal(1, std::vector<Element>(1'000, [&] {
                                     Element e = cover;
                                     e.transform.x = -5000;
                                     return e;
                                 }()))});
    EXPECT_EQ(capped(off).items.size(), 1'000u);
}

TEST(DisplayWork, OrdinaryHeavyScenesStayWithinTheBudget) {
    Element label;
    TextBox t;
    t.text = std::string(40, 'a');
    t.size = 12;
    label.kind = t;
    // 100,000 shapes of 13 commands and 10,000 labels of 40 characters come to 1,300,000 and
    // 400,000, which leaves over half of the 4,000,000 units for other costs. Nothing may be
    // dropped.
    std::vector<Element> shapes(100'000, polygon(12)), labels(10'000, label);
    Document d = doc_of({normal(1, shapes), normal(2, labels)});
    Capped out = capped(d);
    EXPECT_EQ(out.items.size(), 110'000u);
    EXPECT_TRUE(out.warnings.empty());
}

TEST(DisplayWork, MaskClipsGatherABoundedPath) {
    // The mask holds a hundred instances of a hundred 40-segment shapes: 404,100 commands.
    Document d = doc_of({layer(1, LayerKind::Mask, std::vector<Element>(100, instance_of(2))),
                         layer(3, LayerKind::Masked, {shape_at(5)})});
    add_symbol(d, 2, SymbolKind::Graphic, {normal(4, std::vector<Element>(100, polygon(40)))});
    forget_limit_warnings();
    log::Capture log("qz_core::display");
    auto items = display_list(d, d.root, 0, false);
    display_list(d, d.root, 0, false);
    // Shortening the mask touches the clip path alone; the masked shape is still in the list,
    // inside its clip.
    ASSERT_EQ(describe(items), "C[ S5 ]");
    const Path& clip = items[0].get<RenderItem::ClipBegin>()->path;
    EXPECT_LE(clip.size(), kMaxClipCommands);
    // A shape here has 41 commands and is taken whole or not at all. With the 20,000 named in the
    // warning, 487 fit: 487 · 41 = 19,967, above 20,000 - 41.
    EXPECT_GT(clip.size(), kMaxClipCommands - 41) << "whole shapes up to the cap";
    EXPECT_EQ(log.texts(), std::vector<std::string>{
                               "Maske zu aufwendig: nach 20000 Pfadbefehlen wird der Rest der Maske weggelassen"});
}

TEST(DisplayWork, FolderChainsOverManyLayers) {
    // 30,000 layers under a folder that names itself as its parent: each chain runs its full 32 steps.
    std::vector<Layer> layers;
    Layer folder = layer(1, LayerKind::Folder, {});
    folder.parent = 1;
    layers.push_back(folder);
    // The ids 2 … 30,001 make 30,000 layers, one shape in each.
    for (std::uint64_t id = 2; id < 30'002; ++id) {
        Layer l = normal(id, {shape_at(1)});
        l.parent = 1;
        layers.push_back(l);
    }
    Document d = doc_of(layers);
    // A chain that reaches its last step without meeting a hidden folder counts as visible, so no
    // layer is lost.
    EXPECT_EQ(display_list(d, d.root, 0, false).size(), 30'000u);
    // Now the first step of each chain meets the hidden folder, and the list is empty.
    d.root.layers[0].visible = false;
    EXPECT_TRUE(display_list(d, d.root, 0, false).empty());
}

}  // namespace
