/*
 * Checks the editing commands that restructure a document's element tree: grouping, converting to
 * a symbol, breaking apart, duplicating and transforming, along with the helpers that measure a
 * selection, count symbol uses and find group depth. Small builders make elements, keyframes and
 * assets with hand-picked ids, and next_id is set to a known number, so the tests can predict the
 * exact ids a command hands out. Commands that need ids draw them from the Document and return a
 * Result. The last tests bring next_id close to its end, or nest groups up to kMaxGroupDepth, and
 * check that a refused command leaves the document equal to an earlier copy.
 */
#include "qz/core/element_edit.h"

#include "qz/core/geom.h"
#include "qz/core/shape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace {

using namespace qz;

// The outline starts at the local origin, so an unturned rectangle has its corner, not its centre,
// at (x, y), and a rotation set later turns it about that corner.
Element rect_at(std::uint64_t id, double x, double y, double w = 10, double h = 10) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    Shape s;
    s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(w, 0), PathCmd::line_to(w, h), PathCmd::line_to(0, h),
              PathCmd::close()};
    s.fill = Paint::solid({0, 0, 255, 255});
    e.kind = std::move(s);
    return e;
}

// The group keeps the default transform, so its children's coordinates are also those of its
// parent until a test moves the group.
Element group_of(std::uint64_t id, std::vector<Element> children) {
    Element e;
    e.id = id;
    e.kind = Group{std::move(children)};
    return e;
}

// `first` is the symbol frame the instance starts on. The loop mode is PlayOnce, unlike the Loop
// that convert_to_symbol gives to its new instance.
Element instance_of(std::uint64_t id, std::uint64_t symbol, std::uint32_t first = 0) {
    Element e;
    e.id = id;
    e.kind = Instance{symbol, first, LoopMode::PlayOnce};
    return e;
}

// The keyframe covers `duration` frames from `start` on: key(5, 5, ...) holds frames 5 to 9.
Keyframe key(std::uint32_t start, std::uint32_t duration, std::vector<Element> elements) {
    Keyframe k;
    k.start = start;
    k.duration = duration;
    k.elements = std::move(elements);
    return k;
}

// Only the pixel size is filled in, which is what the rectangle made from a bitmap is measured by.
Asset image_asset(std::uint64_t id, std::uint32_t w, std::uint32_t h) {
    AssetKind::Image image;
    image.width = w;
    image.height = h;
    return Asset{id, "bild.png", AssetKind(image)};
}

Asset sound_asset(std::uint64_t id) {
    AssetKind::Sound sound;
    sound.format = "wav";
    return Asset{id, "ton.wav", AssetKind(sound)};
}

// Nothing here keeps next_id clear of the ids chosen by hand, so the tests that compare ids start
// beyond those they gave their own elements.
Document doc_with_next_id(std::uint64_t next) {
    Document d = Document::make(200, 200, 24);
    d.next_id = next;
    return d;
}

// The parts of a break apart that must not fail.
std::optional<std::vector<Element>> parts_of(Document& d, const Element& e) {
    // There are two levels of "no": the Result fails when the command is refused, while the
    // optional inside it is empty when the element has nothing to break. Only the first counts as
    // a test failure here, so a caller can still tell nullopt from an empty list of parts.
    auto parts = break_apart(d, e);
    EXPECT_TRUE(parts) << parts.error().to_string();
    return parts ? *parts : std::nullopt;
}

// A failed Result marks the test as failed and yields an empty T instead of being dereferenced, so
// T must be default constructible.
template <class T> T ok(Result<T> r) {
    EXPECT_TRUE(r) << r.error().to_string();
    return r ? std::move(*r) : T{};
}

// Parents come before their children and siblings stay in order. The expected id lists below rely
// on this, since fresh ids are handed out in the same order.
void all_ids(const Element& e, std::vector<std::uint64_t>& out) {
    out.push_back(e.id);
    if (const Group* g = e.get<Group>())
        for (const Element& c : g->elements) all_ids(c, out);
}

TEST(SelectionCenter, MiddleOfTheMappedBoxes) {
    Document d = doc_with_next_id(10);
    // An empty selection has no box to take the middle of and gives the origin.
    EXPECT_EQ(selection_center(d, {}), (Point{0, 0}));
    Element turned = rect_at(1, 100, 0, 20, 10);
    turned.transform.rotation = 90;  // covers x 90 … 100, y 0 … 20
    // The second rectangle covers 0 … 10 on both axes, so the joint box is x 0 … 100, y 0 … 20 and
    // its middle (50, 10). Averaging the two positions would give (50, 0).
    Point c = selection_center(d, {turned, rect_at(2, 0, 0)});
    EXPECT_NEAR(c.x, 50, 1e-9);
    EXPECT_NEAR(c.y, 10, 1e-9);
}

TEST(ConvertToSymbol, MovesTheElementsAroundTheNewOrigin) {
    Document d = doc_with_next_id(40);
    // The rectangles cover (10, 10) to (20, 20) and (20, 40) to (30, 50). The joint box runs from
    // (10, 10) to (30, 50), so its centre (20, 30) becomes the symbol's origin.
    auto [symbol, instance] =
        ok(convert_to_symbol(d, {rect_at(1, 10, 10), rect_at(2, 20, 40)}, "Knopf", SymbolKind::Button));
    EXPECT_EQ(symbol, 40u);
    // Three ids are used: 40 for the symbol, 41 for its layer and 42 for the instance.
    EXPECT_EQ(d.next_id, 43u);
    ASSERT_EQ(d.symbols.size(), 1u);
    const Symbol& s = d.symbols.back();
    EXPECT_EQ(s.id, 40u);
    EXPECT_EQ(s.name, "Knopf");
    EXPECT_EQ(s.kind, SymbolKind::Button);
    EXPECT_TRUE(s.linkage.empty());
    ASSERT_EQ(s.timeline.layers.size(), 1u);
    const Layer& layer = s.timeline.layers[0];
    EXPECT_EQ(layer.id, 41u);
    ASSERT_EQ(layer.keyframes.size(), 1u);
    EXPECT_EQ(layer.keyframes[0].start, 0u);
    EXPECT_EQ(layer.keyframes[0].duration, 1u);
    const auto& inside = layer.keyframes[0].elements;
    ASSERT_EQ(inside.size(), 2u);
    // Each position loses the centre: (10, 10) − (20, 30) = (−10, −20), and (20, 40) − (20, 30) =
    // (0, 10).
    EXPECT_NEAR(inside[0].transform.x, -10, 1e-9);
    EXPECT_NEAR(inside[0].transform.y, -20, 1e-9);
    EXPECT_NEAR(inside[1].transform.x, 0, 1e-9);
    EXPECT_NEAR(inside[1].transform.y, 10, 1e-9);
    EXPECT_EQ(inside[0].id, 1u);  // the converted elements keep their ids

    EXPECT_EQ(instance.id, 42u);
    // The instance sits at the old centre with no scaling or turning, which cancels the shift of
    // the elements inside, so the picture stays where it was.
    EXPECT_EQ(instance.transform, (Transform{20, 30, 1, 1, 0, 0}));
    EXPECT_EQ(*instance.get<Instance>(), (Instance{40, 0, LoopMode::Loop}));
    EXPECT_TRUE(instance.name.empty() && instance.filters.empty() && !instance.tint && !instance.color);
    EXPECT_EQ(instance.alpha, 1);
    EXPECT_EQ(instance.blend, BlendMode::Normal);
    EXPECT_EQ(symbol_use_count(d, 40), 0u);  // not placed yet
}

TEST(GroupElements, KeepsEachElementsLook) {
    Document d = doc_with_next_id(5);
    Element turned = rect_at(1, 0, 0);
    turned.transform.rotation = 30;
    Element mirrored = rect_at(2, 40, 0);
    // With its x axis mirrored, this rectangle reaches from x = 30 to 40, to the left of its own
    // position.
    mirrored.transform.scale_x = -1;
    Element g = ok(group_elements(d, {turned, mirrored}));
    EXPECT_EQ(g.id, 5u);
    EXPECT_EQ(d.next_id, 6u);
    const auto& kids = g.get<Group>()->elements;
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_NEAR(kids[0].transform.rotation, 30, 1e-9);
    // A mirror comes back as a half turn with a mirrored y.
    EXPECT_NEAR(std::abs(kids[1].transform.rotation), 180, 1e-9);
    EXPECT_NEAR(kids[1].transform.scale_x, 1, 1e-9);
    EXPECT_NEAR(kids[1].transform.scale_y, -1, 1e-9);
    // Parent · child gives back the original placement.
    Affine back = to_affine(g.transform) * to_affine(kids[1].transform);
    // The matrices are compared rather than the transforms, because the child's stored rotation
    // and scales differ from the original's although both place it alike.
    Affine orig = to_affine(mirrored.transform);
    EXPECT_NEAR(back.a, orig.a, 1e-9);
    EXPECT_NEAR(back.d, orig.d, 1e-9);
    EXPECT_NEAR(back.e, orig.e, 1e-9);

    // Grouping nothing is allowed and gives an empty group at the default transform.
    Element empty = ok(group_elements(d, {}));
    EXPECT_TRUE(empty.get<Group>()->elements.empty());
    EXPECT_EQ(empty.transform, Transform{});
}

TEST(BreakApart, AnInstanceGivesItsShownFrameInTheParentSpace) {
    Document d = doc_with_next_id(100);
    Symbol s;
    s.id = 50;
    Layer long_layer = Layer::make(51);
    // Frame 7 falls into the second keyframe, frames 5 to 9, so the rectangle at x = 2 is expected
    // and the one at x = 1 must not appear.
    long_layer.keyframes = {key(0, 5, {rect_at(1, 1, 0)}), key(5, 5, {rect_at(2, 2, 0)})};
    Layer short_layer = Layer::make(52);
    // This layer ends after frame 2, well before the frame the instance shows.
    short_layer.keyframes = {key(0, 3, {rect_at(3, 3, 0)})};
    short_layer.keyframes[0].elements[0].tint = Tint{{1, 2, 3, 4}, 0.25f};
    Layer guide = Layer::make(53);
    guide.kind = LayerKind::Guide;
    guide.keyframes[0].elements = {rect_at(4, 4, 0)};
    // A mask layer contributes its elements even while hidden; of the four layers only the guide
    // is skipped.
    Layer hidden_mask = Layer::make(54);
    hidden_mask.kind = LayerKind::Mask;
    hidden_mask.visible = false;
    hidden_mask.keyframes[0].elements = {rect_at(5, 5, 0)};
    s.timeline.layers = {hidden_mask, long_layer, short_layer, guide};
    d.symbols.push_back(s);

    Element inst = instance_of(60, 50, 7);
    // The fields are x, y, scale x, scale y, rotation and skew. A point inside the symbol is
    // doubled, turned by 90 degrees and then moved by (10, 20).
    inst.transform = {10, 20, 2, 2, 90, 0};
    inst.alpha = 0.5f;
    inst.tint = Tint{{9, 9, 9, 9}, 1};
    inst.blend = BlendMode::Screen;
    auto parts = parts_of(d, inst);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 3u);
    // Last layer first; the long layer shows frame 7, the short one its last frame; guides are left out.
    const Element &c = (*parts)[0], &b = (*parts)[1], &mask = (*parts)[2];
    EXPECT_EQ(c.get<Shape>()->path, rect_at(0, 0, 0).get<Shape>()->path);
    EXPECT_NEAR(c.transform.x, 10, 1e-9);  // (3, 0) turned by 90 and doubled: (0, 6)
    EXPECT_NEAR(c.transform.y, 26, 1e-9);
    EXPECT_NEAR(c.transform.rotation, 90, 1e-9);
    EXPECT_NEAR(c.transform.scale_x, 2, 1e-9);
    // (2, 0) becomes (0, 4), and 20 + 4 = 24. The mask's (5, 0) likewise becomes (0, 10), giving
    // 30.
    EXPECT_NEAR(b.transform.y, 24, 1e-9);
    EXPECT_NEAR(mask.transform.y, 30, 1e-9);
    EXPECT_EQ(c.alpha, 0.5f);
    EXPECT_EQ(c.tint->amount, 0.25f);  // its own tint stays
    EXPECT_EQ(b.tint->amount, 1);      // the instance's tint goes to parts without one
    // The instance's Screen blend is not handed down to the parts, unlike its alpha and tint.
    EXPECT_EQ(b.blend, BlendMode::Normal);
    // Ids follow the order of the returned parts, not the order of the layers.
    EXPECT_EQ(std::vector<std::uint64_t>({c.id, b.id, mask.id}), std::vector<std::uint64_t>({100, 101, 102}));
    EXPECT_EQ(d.next_id, 103u);
}

TEST(BreakApart, GroupsGiveFreshIdsToEveryDescendant) {
    Document d = doc_with_next_id(200);
    // The inner group must stay whole: only the outermost group is dissolved, so two parts come
    // back rather than three.
    Element inner = group_of(7, {rect_at(8, 0, 0), rect_at(9, 0, 0)});
    Element g = group_of(1, {rect_at(2, 5, 0), inner});
    g.transform.x = 100;
    g.alpha = 0.5f;
    g.filters = {Filter::Blur{3}};
    auto parts = parts_of(d, g);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 2u);
    // The group's offset is applied to its direct children: 100 + 5 = 105.
    EXPECT_NEAR((*parts)[0].transform.x, 105, 1e-9);
    EXPECT_EQ((*parts)[0].alpha, 0.5f);
    // The blur belonged to the group and is dropped, while its alpha reaches the parts.
    EXPECT_TRUE((*parts)[0].filters.empty());
    std::vector<std::uint64_t> ids;
    for (const Element& p : *parts) all_ids(p, ids);
    // Every old id is replaced, depth first: 200 for the rectangle, 201 for the inner group, 202
    // and 203 for that group's children.
    EXPECT_EQ(ids, std::vector<std::uint64_t>({200, 201, 202, 203}));
    EXPECT_EQ((*parts)[1].get<Group>()->elements[0].transform.x, 0);  // descendants keep their placement
}

TEST(BreakApart, ABitmapBecomesAFilledRectangle) {
    Document d = doc_with_next_id(30);
    d.assets = {image_asset(9, 100, 50), sound_asset(10)};
    Element bmp;
    bmp.id = 3;
    bmp.name = "Foto";
    bmp.kind = Bitmap{9};
    bmp.transform.x = 7;
    bmp.alpha = 0.25f;
    // The tint, colour transform, filters and blend mode are set only to show that they get lost.
    // Name, position and alpha have to survive.
    bmp.tint = Tint{{1, 1, 1, 1}, 1};
    bmp.color = ColorTransform{};
    bmp.filters = {Filter::Blur{1}};
    bmp.blend = BlendMode::Darken;
    auto parts = parts_of(d, bmp);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), 1u);
    const Element& r = (*parts)[0];
    EXPECT_EQ(r.id, 30u);
    EXPECT_EQ(r.name, "Foto");
    EXPECT_EQ(r.transform.x, 7);
    EXPECT_EQ(r.alpha, 0.25f);
    EXPECT_TRUE(!r.tint && !r.color && r.filters.empty() && r.blend == BlendMode::Normal);
    EXPECT_EQ(*r.get<Shape>(), bitmap_rect_shape(9, 100, 50));
}

TEST(BreakApart, NothingToBreak) {
    Document d = doc_with_next_id(30);
    Element missing_asset;
    missing_asset.kind = Bitmap{77};
    // The asset exists but is a sound, so it has no size to build a rectangle from.
    Element of_sound;
    of_sound.kind = Bitmap{10};
    d.assets = {sound_asset(10)};
    Element text;
    text.kind = TextBox{};
    for (const Element& e : {rect_at(1, 0, 0), text, instance_of(2, 404), missing_asset, of_sound})
        EXPECT_FALSE(parts_of(d, e)) << e.kind.index();
    // Finding nothing to break must not use up an id.
    EXPECT_EQ(d.next_id, 30u);

    // An instance of a symbol without layers breaks into nothing.
    Symbol empty;
    empty.id = 5;
    d.symbols.push_back(empty);
    auto parts = parts_of(d, instance_of(3, 5));
    // The optional holds a value here, an empty list. That differs from the cases above, where the
    // element could not be broken at all.
    ASSERT_TRUE(parts);
    EXPECT_TRUE(parts->empty());
}

TEST(Duplicate, GivesFreshIdsToTheWholeTree) {
    Document d = doc_with_next_id(500);
    Element g = group_of(1, {rect_at(2, 0, 0), group_of(3, {rect_at(4, 0, 0)}), rect_at(5, 0, 0)});
    g.name = "Gruppe";
    Element copy = ok(duplicate(d, g));
    std::vector<std::uint64_t> ids;
    all_ids(copy, ids);
    EXPECT_EQ(ids, std::vector<std::uint64_t>({500, 501, 502, 503, 504}));
    EXPECT_EQ(d.next_id, 505u);
    EXPECT_EQ(copy.name, "Gruppe");
    // Changing the copy would show up in the original if the two shared their children.
    copy.get<Group>()->elements[0].transform.x = 99;
    EXPECT_EQ(g.get<Group>()->elements[0].transform.x, 0);  // a deep copy

    // The source now carries ids 500 to 504, so copying a copy must draw five new ones, from 505
    // on, instead of repeating them.
    Element twice = ok(duplicate(d, copy));
    ids.clear();
    all_ids(twice, ids);
    EXPECT_EQ(std::set<std::uint64_t>(ids.begin(), ids.end()).size(), 5u);
    EXPECT_EQ(ids.front(), 505u);
}

TEST(TransformElements, ComposesTheMatrixFirst) {
    std::vector<Element> els{rect_at(1, 10, 0)};
    els[0].transform.rotation = 45;
    // The matrix acts in the parent's space, after the element's own transform, so it scales the
    // position too: x goes from 10 to 20. Composed the other way round, x would stay 10.
    transform_elements(els, Affine::scale(2, 2));
    EXPECT_NEAR(els[0].transform.x, 20, 1e-9);
    EXPECT_NEAR(els[0].transform.scale_x, 2, 1e-9);
    EXPECT_NEAR(els[0].transform.rotation, 45, 1e-9);
}

TEST(SymbolUseCount, CountsInstancesInsideGroupsOnEveryTimeline) {
    Document d = doc_with_next_id(10);
    Symbol s;
    s.id = 5;
    Layer l = Layer::make(6);
    // The symbol holds an instance of itself, which counts like the others, and one of id 9, for
    // which the document has no symbol.
    l.keyframes[0].elements = {instance_of(7, 5), instance_of(8, 9)};
    s.timeline.layers = {l};
    d.symbols.push_back(s);
    d.root.layers[0].keyframes[0].elements = {group_of(1, {instance_of(2, 5), group_of(3, {instance_of(4, 5)})})};
    // One use lies in the symbol's own timeline, one in the root's group and one in the group
    // nested inside that.
    EXPECT_EQ(symbol_use_count(d, 5), 3u);
    EXPECT_EQ(symbol_use_count(d, 9), 1u);
    // 1 is the id of a group element; element ids are not mistaken for symbol ids.
    EXPECT_EQ(symbol_use_count(d, 1), 0u);
    EXPECT_EQ(clone_layers(s.timeline.layers), s.timeline.layers);
}

}  // namespace

TEST(Ids, TheLastIdIsNeverHandedOut) {
    // Two ids are left, kNoFreeId − 2 and kNoFreeId − 1. The value kNoFreeId itself only marks
    // that none remain.
    Document d = doc_with_next_id(kNoFreeId - 2);
    auto first = d.take_ids(2);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, kNoFreeId - 2);
    EXPECT_EQ(d.next_id, kNoFreeId);
    auto none = d.take_ids(1);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().to_string(), "Es bleibt keine freie Id für ein neues Objekt");
    EXPECT_EQ(d.next_id, kNoFreeId) << "no wrap-around onto ids in use";
}

TEST(Ids, CommandsNeedingMoreIdsThanAreLeftChangeNothing) {
    // Both limits are tested from here: the refused commands need three ids, and the others one or
    // two.
    Document base = doc_with_next_id(kNoFreeId - 2);  // two ids left
    base.assets = {image_asset(9, 4, 4)};
    Symbol s;
    s.id = 50;
    s.timeline.layers = {Layer::make(51)};
    s.timeline.layers[0].keyframes[0].elements = {rect_at(1, 0, 0), rect_at(2, 0, 0), rect_at(3, 0, 0)};
    base.symbols.push_back(s);
    // Despite the name there are three elements: the group and its two children. Duplicating needs
    // an id for each, while breaking apart drops the group and needs only two.
    const Element three = group_of(1, {rect_at(2, 0, 0), rect_at(3, 0, 0)});
    Element bitmap;
    bitmap.kind = Bitmap{9};

    struct Case {
        const char* name;
        std::function<bool(Document&)> run;
        bool fits;  // needs at most two ids
    };
    const std::vector<Case> cases{
        {"convert to symbol", [](Document& d) { return bool(convert_to_symbol(d, {rect_at(1, 0, 0)}, "S", SymbolKind::Graphic)); }, false},
        {"duplicate a group of two", [&](Document& d) { return bool(duplicate(d, three)); }, false},
        {"a group into its parent's space", [&](Document& d) { return bool(to_parent_space(Affine{}, three, d, three)); }, false},
        {"break apart an instance of three", [](Document& d) { return bool(break_apart(d, instance_of(4, 50))); }, false},
        {"break apart a group of two", [&](Document& d) { return bool(break_apart(d, three)); }, true},
        {"group", [](Document& d) { return bool(group_elements(d, {rect_at(1, 0, 0)})); }, true},
        {"break apart a bitmap", [&](Document& d) { return bool(break_apart(d, bitmap)); }, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own copy, since a command that fits uses up ids the next case counts
        // on.
        Document d = base;
        // A refused command must leave the whole document equal, not just next_id: a symbol added
        // before the ids ran out would show here.
        EXPECT_EQ(c.run(d), c.fits) << c.name;
        if (c.fits) EXPECT_LE(d.next_id, kNoFreeId) << c.name;
        else EXPECT_EQ(d, base) << c.name;
    }
}

// A shape inside `n` groups nested one in the other.
Element chain_of_groups(int n) {
    Element e = rect_at(1, 0, 0);
    // Each round wraps the result so far, so the innermost group has id 100 and n = 0 returns the
    // bare shape.
    for (int i = 0; i < n; ++i) e = group_of(std::uint64_t(100 + i), {e});
    return e;
}

TEST(GroupDepth, CountsTheGroupsAroundTheDeepestElement) {
    struct Case {
        std::vector<Element> elements;
        std::size_t parent_depth, depth;
    };
    // The second field is the number of groups already around the list and is added to the result.
    // In the last case group 2 is itself an element inside group 1, giving 5 + 1 = 6, but being
    // empty it adds no level of its own.
    const std::vector<Case> cases{
        {{}, 0, 0},
        {{rect_at(1, 0, 0)}, 0, 0},
        {{chain_of_groups(1)}, 0, 1},
        {{group_of(1, {})}, 0, 0},  // an empty group encloses nothing
        {{rect_at(1, 0, 0), chain_of_groups(2), chain_of_groups(1)}, 0, 2},
        {{chain_of_groups(1)}, 3, 4},
        {{group_of(1, {group_of(2, {})})}, 5, 6},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(group_depth(cases[i].elements, cases[i].parent_depth), cases[i].depth) << i;
}

TEST(GroupDepth, GroupingAndConvertingRefuseToPassTheBound) {
    Document d = doc_with_next_id(1000);
    // The new group adds one level, so kMaxGroupDepth − 1 lands exactly on the bound.
    EXPECT_TRUE(group_elements(d, {chain_of_groups(kMaxGroupDepth - 1)}));
    // Taken after the successful call, which has already used an id.
    const Document before = d;
    auto refused = group_elements(d, {chain_of_groups(kMaxGroupDepth)});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "Zu tief verschachtelte Gruppen");
    EXPECT_EQ(d, before);
    // Inside groups being edited, the groups around the new one count too.
    EXPECT_FALSE(group_elements(d, {chain_of_groups(kMaxGroupDepth - 3)}, 3));
    // The levels add up to (kMaxGroupDepth − 4) + 1 + 3 = kMaxGroupDepth, which still fits. One
    // more level, as in the line above, does not.
    EXPECT_TRUE(group_elements(d, {chain_of_groups(kMaxGroupDepth - 4)}, 3));

    // Converted elements lie directly in the symbol's keyframe, whatever groups held them before.
    EXPECT_TRUE(convert_to_symbol(d, {chain_of_groups(kMaxGroupDepth)}, "S", SymbolKind::Graphic));
    const Document after = d;
    // Converting adds no group, so the chain itself has to exceed the bound to be refused.
    auto too_deep = convert_to_symbol(d, {chain_of_groups(kMaxGroupDepth + 1)}, "T", SymbolKind::Graphic);
    ASSERT_FALSE(too_deep);
    EXPECT_EQ(too_deep.error().to_string(), "Zu tief verschachtelte Gruppen");
    EXPECT_EQ(d, after);
}
