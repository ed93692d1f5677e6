// Snapshots: the exact document back, sharing of unchanged layers, elements and assets, and the value
// equality that decides whether a document changed.

#include "editor_test_util.h"

#include "qz/editor/snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qz::editor {
namespace {

using namespace test;

// A document with something in every field the snapshot stores apart.
Document rich_document() {
    Element text;
    text.id = 40;
    text.name = "t";
    text.alpha = 0.5f;
    text.tint = Tint{{1, 2, 3, 4}, 0.25f};
    text.color = ColorTransform{{0.5f, 1, 1}, {0, 10, 0}};
    text.filters = {Filter::Blur{3}, Filter::Glow{{9, 9, 9, 9}, 2, 1}};
    text.blend = BlendMode::Screen;
    TextBox box;
    box.text = "Hallo";
    box.size = 12;
    box.spans = {TextSpan{0, 2, Rgba{1, 1, 1, 1}, 14.0, true, std::nullopt}};
    text.kind = box;

    Keyframe k = span(0, 5, {square(41, 1, 2), group_of(42, {square(43, 0, 0), instance_of(44, 10)}), text});
    k.tween = TweenSpec{10, 2, std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}, true};
    k.label = "start";
    k.script = "stop();";
    k.sound = FrameSound{50, SoundSync::Stream, 3, 0.5f};
    Layer top = layer(1, {k, span(5, 2)}, "oben");
    top.locked = true;
    top.outline = true;
    top.parent = 3;
    top.guide = 2;
    Layer guide = layer(2, {span(0, 7)}, "Pfad");
    guide.kind = LayerKind::Guide;
    Layer folder = layer(3, {span(0, 1)}, "Ordner");
    folder.kind = LayerKind::Folder;
    folder.collapsed = true;
    folder.visible = false;

    Document d = document_with({top, guide, folder});
    d.format_version = 3;
    d.background = {10, 20, 30, 255};
    d.root_name = "Haupt";
    Symbol s = symbol(10, {layer(11, {span(0, 1, {square(12, 0, 0)})})}, "Ball");
    s.kind = SymbolKind::Button;
    s.linkage = "ball";
    d.symbols = {s};
    Scene scene{20, "Szene 2", {}};
    scene.timeline.layers = {layer(21, {span(0, 3, {square(22, 5, 5)})})};
    d.scenes = {scene};
    d.assets = {Asset{50, "ton.wav", AssetSound{"wav", make_bytes({1, 2, 3})}},
                Asset{51, "bild", AssetImage{1, 1, make_bytes({4, 5, 6, 7})}}};
    d.swatches = {{1, 1, 1, 255}};
    d.guides = {GuideLine{true, 12.5}};
    return d;
}

TEST(SnapshotTest, GivesTheExactDocumentBack) {
    const Document d = rich_document();
    const Snapshot first = Snapshot::of(d);
    EXPECT_EQ(first.to_document(), d);
    EXPECT_EQ(json_of(first.to_document()), json_of(d));

    Document edited = d;
    edited.root.layers[0].keyframes[0].elements[0].transform.x = 99;
    std::swap(edited.root.layers[1], edited.root.layers[2]);
    edited.symbols[0].name = "Kugel";
    bool differs = false;
    const Snapshot second = Snapshot::capture(edited, first, differs);
    EXPECT_TRUE(differs);
    EXPECT_EQ(json_of(second.to_document()), json_of(edited));
    EXPECT_EQ(json_of(first.to_document()), json_of(d));
}

TEST(SnapshotTest, SharesUnchangedLayersElementsAndAssets) {
    Document d = rich_document();
    d.root.layers[1].keyframes[0].elements = {square(60, 0, 0), square(61, 0, 0)};
    const Snapshot before = Snapshot::of(d);

    d.root.layers[0].keyframes[0].elements[0].transform.x += 1;                  // edited in place
    std::swap(d.root.layers[1].keyframes[0].elements[0], d.root.layers[1].keyframes[0].elements[1]);  // moved
    bool differs = false;
    const Snapshot after = Snapshot::capture(d, before, differs);
    ASSERT_TRUE(differs);

    const auto& old_layers = before.timeline(EditTarget::root())->layers;
    const auto& new_layers = after.timeline(EditTarget::root())->layers;
    EXPECT_NE(old_layers[0], new_layers[0]);
    EXPECT_EQ(old_layers[2], new_layers[2]);
    const auto& old_top = old_layers[0]->keyframes[0].elements;
    const auto& new_top = new_layers[0]->keyframes[0].elements;
    EXPECT_NE(old_top[0], new_top[0]);
    EXPECT_EQ(old_top[1], new_top[1]);
    EXPECT_EQ(old_top[2], new_top[2]);
    const auto& old_moved = old_layers[1]->keyframes[0].elements;
    const auto& new_moved = new_layers[1]->keyframes[0].elements;
    EXPECT_EQ(old_moved[0], new_moved[1]);
    EXPECT_EQ(old_moved[1], new_moved[0]);

    EXPECT_EQ(before.timeline(EditTarget::symbol(10))->layers[0], after.timeline(EditTarget::symbol(10))->layers[0]);
    EXPECT_EQ(before.assets(), after.assets());
    EXPECT_EQ(after.to_document().assets[1].data(), d.assets[1].data());  // the same bytes, not a copy
    EXPECT_LT(after.own_bytes(), before.own_bytes());
    const Snapshot unchanged = Snapshot::capture(d, after, differs);
    EXPECT_FALSE(differs);
    EXPECT_LT(unchanged.own_bytes() * 4, before.own_bytes());
}

TEST(SnapshotTest, EveryFieldTakesPartInTheComparison) {
    const std::vector<std::pair<const char*, std::function<void(Document&)>>> edits = {
        {"format version", [](Document& d) { d.format_version++; }},
        {"width", [](Document& d) { d.width = 1; }},
        {"background", [](Document& d) { d.background.r++; }},
        {"next id", [](Document& d) { d.next_id++; }},
        {"root name", [](Document& d) { d.root_name = "x"; }},
        {"swatches", [](Document& d) { d.swatches.clear(); }},
        {"guides", [](Document& d) { d.guides[0].pos = 1; }},
        {"symbol linkage", [](Document& d) { d.symbols[0].linkage = "x"; }},
        {"symbol order", [](Document& d) { d.symbols.push_back(d.symbols[0]); }},
        {"scene name", [](Document& d) { d.scenes[0].name = "x"; }},
        {"layer order", [](Document& d) { std::swap(d.root.layers[0], d.root.layers[1]); }},
        {"layer flag", [](Document& d) { d.root.layers[2].collapsed = false; }},
        {"layer guide", [](Document& d) { d.root.layers[0].guide.reset(); }},
        {"span", [](Document& d) { d.root.layers[0].keyframes[1].duration++; }},
        {"script", [](Document& d) { d.root.layers[0].keyframes[0].script += " "; }},
        {"sound volume", [](Document& d) { d.root.layers[0].keyframes[0].sound->volume = 1; }},
        {"tween curve", [](Document& d) { (*d.root.layers[0].keyframes[0].tween->curve)[3] = 1; }},
        {"element order", [](Document& d) { std::swap(d.root.layers[0].keyframes[0].elements[0], d.root.layers[0].keyframes[0].elements[1]); }},
        {"group child", [](Document& d) { d.root.layers[0].keyframes[0].elements[1].get<Group>()->elements[0].alpha = 0; }},
        {"text span", [](Document& d) { d.root.layers[0].keyframes[0].elements[2].get<TextBox>()->spans[0].bold = false; }},
        {"filter", [](Document& d) { d.root.layers[0].keyframes[0].elements[2].filters[0] = Filter::Blur{4}; }},
        {"symbol element", [](Document& d) { d.symbols[0].timeline.layers[0].keyframes[0].elements[0].name = "x"; }},
        {"scene layer", [](Document& d) { d.scenes[0].timeline.layers[0].name = "x"; }},
        {"asset bytes", [](Document& d) { d.assets[0].set_data(make_bytes({1, 2, 4})); }},
        {"asset size", [](Document& d) { d.assets[1].image()->width = 2; }},
    };
    const Document d = rich_document();
    const Snapshot base = Snapshot::of(d);
    bool differs = true;
    Snapshot::capture(d, base, differs);
    EXPECT_FALSE(differs);
    Document same_bytes = d;
    same_bytes.assets[0].set_data(make_bytes({1, 2, 3}));  // equal bytes in another buffer
    Snapshot::capture(same_bytes, base, differs);
    EXPECT_FALSE(differs);
    for (const auto& [what, edit] : edits) {
        Document changed = d;
        edit(changed);
        Snapshot::capture(changed, base, differs);
        EXPECT_TRUE(differs) << what;
    }
}

TEST(SnapshotTest, FloatsCompareNumerically) {
    Document d = rich_document();
    d.root.layers[0].keyframes[0].elements[0].transform.rotation = 0.0;
    const Snapshot base = Snapshot::of(d);
    bool differs = true;
    d.root.layers[0].keyframes[0].elements[0].transform.rotation = -0.0;
    Snapshot::capture(d, base, differs);
    EXPECT_FALSE(differs);

    d.root.layers[0].keyframes[0].elements[0].transform.rotation = std::nan("");
    const Snapshot with_nan = Snapshot::of(d);
    Snapshot::capture(d, with_nan, differs);
    EXPECT_TRUE(differs);
    EXPECT_FALSE(elements_equal(d.root.layers[0].keyframes[0].elements[0], d.root.layers[0].keyframes[0].elements[0]));
}

}  // namespace
}  // namespace qz::editor
