// The new document, the fix-up and the queries over a whole document.

#include "qz/core/json.h"
#include "qz/core/model.h"
#include "qz/core/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace qz;

// Only the id and the kind are set, so every other field keeps its default and two of these
// elements differ by id alone.
Element shape_element(std::uint64_t id) {
    Element e;
    e.id = id;
    e.kind = Shape{};
    return e;
}

Element group_of(std::uint64_t id, std::vector<Element> children) {
    Element e;
    e.id = id;
    e.kind = Group{std::move(children)};
    return e;
}

// The symbol is named by id only and need not exist yet, which is what lets a test build two
// symbols that contain each other.
Element instance_of(std::uint64_t id, std::uint64_t symbol) {
    Element e;
    e.id = id;
    e.kind = Instance{symbol, 0, LoopMode::Loop};
    return e;
}

// The values are stored unchecked, so tests can pass zero lengths, overlaps and starts out of
// order for the fix-up to sort out.
Keyframe span(std::uint32_t start, std::uint32_t duration, std::vector<Element> elements = {}) {
    Keyframe k;
    k.start = start;
    k.duration = duration;
    k.elements = std::move(elements);
    return k;
}

// The layer id is derived from the symbol id: symbol 10 gets layer 1000. Writing to keyframes[0]
// relies on Layer::make returning a layer that already has one keyframe.
Symbol symbol_with(std::uint64_t id, std::vector<Element> elements) {
    Symbol s;
    s.id = id;
    s.name = "s" + std::to_string(id);
    Layer layer = Layer::make(id * 100);
    layer.keyframes[0].elements = std::move(elements);
    s.timeline.layers.push_back(std::move(layer));
    return s;
}

TEST(Document, NewDocument) {
    Document d = Document::make(550, 400, 24);
    EXPECT_EQ(d.format_version, 1u);
    // The first layer takes id 1, so the next free one is 2.
    EXPECT_EQ(d.next_id, 2u);
    ASSERT_EQ(d.root.layers.size(), 1u);
    const Layer& layer = d.root.layers[0];
    EXPECT_EQ(layer.id, 1u);
    EXPECT_EQ(layer.name, "Ebene 1");
    EXPECT_TRUE(layer.visible);
    ASSERT_EQ(layer.keyframes.size(), 1u);
    EXPECT_EQ(layer.keyframes[0].start, 0u);
    EXPECT_EQ(layer.keyframes[0].duration, 1u);
    EXPECT_EQ(d.root_name, "Szene 1");
    EXPECT_EQ(d.background, (Rgba{255, 255, 255, 255}));
    // A rate of 0 is kept as given here; replacing unusable rates is left to fix_up.
    EXPECT_EQ(Document::make(1, 1, 0).fps, 0.0);
}

TEST(Layer, NormalizeKeyframes) {
    struct Case {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> in, out;
    };
    // Zero lengths are dropped, the rest is sorted by start, and a blank span fills a gap before
    // the first. Each span but the last is then made to end where the next starts: {0, 3} before a
    // start at 5 becomes {0, 5}. Two spans with the same start both stay, and the earlier gets one
    // frame instead of none. The last keeps its own length.
    const Case cases[] = {
        {{{10, 0}}, {}},
        {{{10, 4}}, {{0, 10}, {10, 4}}},
        {{{5, 2}, {0, 3}, {5, 7}}, {{0, 5}, {5, 1}, {5, 7}}},
        {{{0, 1}, {8, 2}}, {{0, 8}, {8, 2}}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        Layer layer;
        for (auto [s, d] : c.in) layer.keyframes.push_back(span(s, d));
        layer.normalize_keyframes();
        std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
        for (const Keyframe& k : layer.keyframes) got.emplace_back(k.start, k.duration);
        EXPECT_EQ(got, c.out);
    }
}

TEST(Timeline, FrameCount) {
    Timeline t;
    // A timeline without layers still counts one frame.
    EXPECT_EQ(t.frame_count(), 1u);
    Layer a;
    a.keyframes = {span(0, 4), span(4, 6)};
    Layer b;
    // Layer b therefore ends at 2 + 3 = 5 and not at 30, and layer a, ending at 4 + 6 = 10,
    // decides the result.
    b.keyframes = {span(0, 30), span(2, 3)};  // the last by position counts
    t.layers = {a, b};
    EXPECT_EQ(t.frame_count(), 10u);
}

TEST(FixUp, IdsAndRate) {
    Document d = Document::make(100, 100, -5);
    d.next_id = 5;
    // Id 40 sits inside a group and is far above the stored next_id of 5, so the search for the
    // largest id must descend into groups to arrive at 41.
    d.root.layers[0].keyframes[0].elements.push_back(group_of(3, {shape_element(40)}));
    ASSERT_TRUE(d.fix_up());
    EXPECT_EQ(d.next_id, 41u);
    EXPECT_EQ(d.fps, 30.0);

    Document keep = Document::make(100, 100, 0.5);
    // The largest id in use is 1, but a next_id that is already high enough is not lowered.
    keep.next_id = 20;
    ASSERT_TRUE(keep.fix_up());
    EXPECT_EQ(keep.next_id, 20u);
    EXPECT_EQ(keep.fps, 0.5);

    Document empty;
    empty.fps = std::nan("");
    ASSERT_TRUE(empty.fix_up());
    EXPECT_EQ(empty.next_id, 1u);
    EXPECT_EQ(empty.fps, 30.0) << "a rate that is not a number freezes playback";
}

TEST(FixUp, SpansNearTheLastFrameAreCut) {
    Document d = Document::make(1, 1, 24);
    // From UINT32_MAX - 3 only three frames fit before the end of the 32-bit range, so the length
    // of 100 is cut to 3.
    d.root.layers[0].keyframes = {span(0, 1), span(UINT32_MAX - 3, 100), };
    Layer edge;
    // No frame is left after this start, yet the length stays at 1. Start plus length would then
    // wrap to 0 in 32 bits, so frame_count has to stop at UINT32_MAX.
    edge.keyframes = {span(UINT32_MAX, 5)};
    d.root.layers.push_back(edge);
    ASSERT_TRUE(d.fix_up());
    EXPECT_EQ(d.root.layers[0].keyframes.back().duration, 3u);
    EXPECT_EQ(d.root.layers[1].keyframes.back().duration, 1u) << "never below one frame";
    EXPECT_EQ(d.root.frame_count(), UINT32_MAX);
}

TEST(FixUp, DuplicateAssetIdsOfOneKindAreRenumbered) {
    Document d = Document::make(1, 1, 24);
    // Ids must be unique within a kind. The first image keeps 7, the second moves to 8, the next
    // free id, and next_id ends at 9.
    Asset a{7, "a", AssetKind::Image{1, 1, make_bytes({1, 2, 3, 4})}};
    Asset b{7, "b", AssetKind::Image{1, 1, make_bytes({5, 6, 7, 8})}};
    Asset c{7, "c", AssetKind::Sound{"wav", make_bytes()}};
    d.assets = {a, b, c};
    ASSERT_TRUE(d.fix_up());
    EXPECT_EQ(d.assets[0].id, 7u);
    EXPECT_EQ(d.assets[1].id, 8u);
    EXPECT_EQ(d.assets[2].id, 7u) << "a sound and an image may share an id: their entries differ";
    EXPECT_EQ(d.next_id, 9u);
}

TEST(FixUp, InfiniteSinglePrecisionFieldsTakeTheirDefaults) {
    // 1e39 and -1e40 are valid doubles but lie beyond the float range of about 3.4e38, so they
    // turn infinite when stored in single precision.
    auto d = read_document_json(R"({"width": 1, "height": 1, "fps": 24, "background": [0,0,0,0], "next_id": 1,
        "root": {"layers": [{"id": 1, "name": "L", "keyframes": [{"start": 0, "duration": 1,
          "sound": {"asset": 1, "volume": 1e39},
          "elements": [{"id": 2, "alpha": -1e40, "transform": [0,0,1,1,0], "kind": {"Shape": {"path": []}}}]}]}]}})");
    ASSERT_TRUE(d) << d.error().message;
    // Reading leaves the infinity in place; the repair is up to fix_up.
    EXPECT_TRUE(std::isinf(d->root.layers[0].keyframes[0].sound->volume));
    ASSERT_TRUE(d->fix_up());
    EXPECT_EQ(d->root.layers[0].keyframes[0].sound->volume, 1.0f);
    EXPECT_EQ(d->root.layers[0].keyframes[0].elements[0].alpha, 1.0f);
}

TEST(FixUp, ALongTimelineIsFixedLayerByLayerAsAShortOne) {
    // A long timeline is fixed up on several threads: each layer must come out as it does alone.
    Element odd = shape_element(9);
    odd.alpha = std::numeric_limits<float>::infinity();
    Layer messy;
    messy.id = 3;
    // Sorted and without the empty span, the starts are 2, 4 and UINT32_MAX - 1. A blank span from
    // 0 to 2 goes in front, which makes four keyframes, and the last length is cut from 9 to 1.
    messy.keyframes = {span(4, 2, {group_of(12, {odd})}), span(0, 0), span(2, 1, {shape_element(5)}),
                       span(UINT32_MAX - 1, 9)};
    Document alone = Document::make(1, 1, 24);
    alone.root.layers = {messy};
    // The copy must be taken before either fix_up, so that both documents start from the same
    // untidy layer.
    Document crowded = alone;
    for (std::uint64_t l = 0; l < 4; ++l) {
        Layer filler;
        filler.id = 100 + l;
        // The element ids run from 1000 to 80999 without repeats across the four layers.
        for (std::uint32_t k = 0; k < 20000; ++k)
            filler.keyframes.push_back(span(k, 1, {shape_element(1000 + l * 20000 + k)}));
        crowded.root.layers.push_back(std::move(filler));
    }
    ASSERT_TRUE(alone.fix_up());
    ASSERT_TRUE(crowded.fix_up());
    EXPECT_EQ(crowded.root.layers[0], alone.root.layers[0]);
    EXPECT_EQ(alone.root.layers[0].keyframes.size(), 4u); // the blank one before frame 2 and the two spans
    // The largest id here is the group's 12, not that of the shape 9 inside it.
    EXPECT_EQ(alone.next_id, 13u);
    EXPECT_EQ(crowded.next_id, 1000u + 4 * 20000); // the largest id of any layer
}

TEST(Document, FindSound) {
    Document d = Document::make(1, 1, 24);
    auto sound = [](std::uint64_t id, std::string name) { return Asset{id, std::move(name), AssetKind::Sound{"wav", {}}}; };
    // Several sounds match "Jump" once case and extension are ignored. The first in list order
    // wins, even over the exact spelling in asset 4, and the image in front is passed over.
    d.assets = {Asset{1, "jump.png", AssetKind::Image{}}, sound(2, "jump.WAV"), sound(3, "JUMP"), sound(4, "Jump.wav"),
                sound(5, "jump.old.wav"), sound(6, "ΌΣΟΣ")};
    ASSERT_TRUE(d.find_sound("Jump"));
    EXPECT_EQ(d.find_sound("Jump")->id, 2u);
    EXPECT_EQ(d.find_sound("jump.wav")->id, 2u);
    // Only the last extension is optional, so "jump.old" finds "jump.old.wav".
    EXPECT_EQ(d.find_sound("jump.old")->id, 5u);
    EXPECT_FALSE(d.find_sound("jump.png"));
    EXPECT_FALSE(d.find_sound("old"));
    EXPECT_EQ(d.find_sound("όσος")->id, 6u) << "final sigma";
    // The other sounds have to go first, since they would match "jump" themselves.
    d.assets = {sound(9, "jump.old.wav")};
    EXPECT_FALSE(d.find_sound("jump"));
}

TEST(Text, UnicodeLowerCase) {
    EXPECT_EQ(unicode_lower("ÄÖÜ ẞ"), "äöü ß");
    // One letter becomes two code points, and two bytes become three, so the result can be longer
    // than the input.
    EXPECT_EQ(unicode_lower("İ"), "i\xCC\x87");
    // A capital sigma becomes ς at the end of a word, but σ elsewhere or when it stands alone.
    EXPECT_EQ(unicode_lower("ΣΑΣ"), "σας");
    EXPECT_EQ(unicode_lower("Σ"), "σ");
    EXPECT_TRUE(is_valid_utf8("Grüße"));
    // These three are an overlong encoding of zero, a surrogate and a sequence cut short.
    EXPECT_FALSE(is_valid_utf8("\xC0\x80"));
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));
    EXPECT_FALSE(is_valid_utf8("\xE2\x82"));
    // The length counts code points: the word takes seven bytes but has five.
    EXPECT_EQ(utf8_length("Grüße"), 5u);
}

TEST(Text, Utf8LossyReplacesEachMaximalSubpartOnce) {
    // The views with an explicit length keep the zero byte, which would otherwise end the string.
    // The literal after \xFF is split because a hex escape would take the following b as another
    // digit.
    struct Case {
        std::string_view in, out;
    } cases[] = {
        {"Grüße", "Grüße"},
        {"\xE2\x82\x41", "\uFFFD" "A"},          // truncated three-byte sequence, then a letter
        {"\xE2\x82", "\uFFFD"},                  // truncated at the end
        {"\xC0\x80", "\uFFFD\uFFFD"},           // overlong lead: each byte alone
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate: ED takes only 80..9F
        {"\xF0\x9F\x8E\xAC", "\U0001F3AC"},
        {"\xF0\x9F\x8E", "\uFFFD"},
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"a\xFF" "b", "a\uFFFD" "b"},
        {std::string_view("\0x", 2), std::string_view("\0x", 2)},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(Document, LayerWithName) {
    Layer l = Layer::with_name(7, "Morph", 5);
    EXPECT_EQ(l.id, 7u);
    EXPECT_EQ(l.name, "Morph");
    ASSERT_EQ(l.keyframes.size(), 1u);
    EXPECT_EQ(l.keyframes[0].start, 0u);
    EXPECT_EQ(l.keyframes[0].duration, 5u);
    EXPECT_EQ(Layer::with_name(1, "x", 0).keyframes[0].duration, 1u) << "0 frames count as one";
    // Both ways of making a layer must agree in every compared field, so a changed default in one
    // has to be matched in the other.
    Layer made = Layer::make(3);
    Layer named = Layer::with_name(3, "Ebene 1", 1);
    EXPECT_EQ(made, named);
}

TEST(Document, SymbolContains) {
    Document d = Document::make(1, 1, 24);
    // Symbols 10 and 11 contain each other, so a search that did not remember where it had been
    // would never finish.
    d.symbols = {symbol_with(10, {instance_of(1, 11)}), symbol_with(11, {group_of(2, {instance_of(3, 10)})}),
                 symbol_with(12, {})};
    EXPECT_TRUE(d.symbol_contains(10, 10));
    // An id contains itself even when the document has no such symbol.
    EXPECT_TRUE(d.symbol_contains(99, 99));
    EXPECT_TRUE(d.symbol_contains(10, 11));
    EXPECT_TRUE(d.symbol_contains(11, 10)) << "through a group";
    EXPECT_FALSE(d.symbol_contains(10, 12)) << "the cycle ends";
}

TEST(Document, AssetUseCount) {
    Document d = Document::make(1, 1, 24);
    Element bitmap;
    bitmap.id = 5;
    bitmap.kind = Bitmap{42};
    Element fill = shape_element(6);
    fill.get<Shape>()->fill = Paint(Paint::Bitmap{42, {1, 0, 0, 1, 0, 0}, true});
    Element stroke = shape_element(7);
    stroke.get<Shape>()->stroke = StrokeStyle{Paint(Paint::Bitmap{42, {}, true}), 1};
    // No asset 42 is added to the document: the count goes by the references in the timelines
    // alone, including those nested in groups and in paints.
    d.symbols = {symbol_with(10, {group_of(8, {bitmap}), fill, stroke})};
    Scene scene{20, "Zwei", {}};
    Layer layer = Layer::make(21);
    layer.keyframes[0].sound = FrameSound{42};
    scene.timeline.layers.push_back(layer);
    d.scenes.push_back(scene);
    EXPECT_EQ(d.asset_use_count(42), 3u);
    EXPECT_EQ(d.asset_use_count(43), 0u);

    auto list = d.scene_list();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].first, TimelineRef::root());
    EXPECT_EQ(list[1].first, TimelineRef::scene(20));
    EXPECT_EQ(list[1].second, "Zwei");
    // The three are the root, the scene and the symbol. The entries point into the document
    // itself, so adding or removing scenes or symbols can leave them dangling.
    ASSERT_EQ(d.timelines().size(), 3u);
    EXPECT_EQ(d.timelines()[1], &d.scenes[0].timeline);
}

TEST(Document, CopiesShareAssetBytes) {
    Document d = Document::make(1, 1, 24);
    d.assets.push_back(Asset{3, "img", AssetKind::Image{1, 1, make_bytes({1, 2, 3, 4})}});
    Document copy = d;
    EXPECT_EQ(copy.assets[0].data().get(), d.assets[0].data().get());
    // set_data swaps the buffer of this copy instead of writing into the shared one, so the
    // original still reads 1.
    copy.assets[0].set_data(make_bytes({9, 9, 9, 9}));
    EXPECT_EQ((*d.assets[0].data())[0], 1);
    EXPECT_NE(copy, d);

    Element g = group_of(1, {shape_element(2)});
    Element gcopy = g;
    // Unlike asset bytes, the children of a group are copied in depth, so changing one here leaves
    // g alone.
    gcopy.get<Group>()->elements[0].id = 77;
    EXPECT_EQ(g.get<Group>()->elements[0].id, 2u);
    EXPECT_EQ(g.max_id(), 2u);
}

TEST(Document, RoundTripThroughJson) {
    // Most values are set away from plain defaults, so that a field lost in writing or reading
    // shows up in the comparison.
    Document d = Document::make(550, 400, 24);
    Element text;
    text.id = 9;
    text.name = "punkte";
    text.tint = Tint{{255, 0, 0, 255}, 0.5f};
    text.color = ColorTransform{{0.5f, 1, 1}, {0, 10, 0}};
    text.filters = {Filter(Filter::Glow{{0, 255, 0, 255}, 4, 1.5f}), Filter(Filter::Blur{2})};
    text.blend = BlendMode::Screen;
    TextBox box;
    box.text = "Grüße\n";
    box.size = 24;
    box.spans = {TextSpan{2, 4, Rgba{1, 2, 3, 4}, 12.5, true, std::nullopt}};
    text.kind = box;
    Element shape = shape_element(10);
    Shape& s = *shape.get<Shape>();
    s.path = {PathCmd::move_to(0, 0), PathCmd::quad_to(1, 2, 3, 4), PathCmd::cubic_to(1, 2, 3, 4, 5, 6),
              PathCmd::close()};
    s.fill = Paint(Paint::Radial{{1, 2}, 3, {GradientStop{0, {1, 1, 1, 1}}, GradientStop{1, {2, 2, 2, 2}}}});
    s.stroke = StrokeStyle{Paint(Paint::Linear{{0, 0}, {1, 1}, {}}), 2, LineCap::Butt, LineJoin::Bevel, {1, 2}, {1, 0}};
    s.fill_rule = FillRule::EvenOdd;
    Keyframe& k = d.root.layers[0].keyframes[0];
    k.elements = {text, shape, group_of(11, {instance_of(12, 30)})};
    k.tween = TweenSpec{-50, 2, std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}, true};
    k.label = "start";
    k.script = "stop();";
    k.sound = FrameSound{40, SoundSync::Stream, 0, 0.5f};
    Layer guide = Layer::make(13);
    guide.kind = LayerKind::Guide;
    // Id 1 is the layer that Document::make created.
    guide.parent = 1;
    guide.guide = 1;
    d.root.layers.push_back(guide);
    d.symbols.push_back(symbol_with(30, {}));
    d.symbols[0].kind = SymbolKind::Button;
    d.symbols[0].linkage = "Knopf";
    d.assets = {Asset{40, "ton", AssetKind::Sound{"wav", make_bytes()}}, Asset{41, "bild", AssetKind::Image{2, 3, make_bytes()}}};
    d.scenes.push_back(Scene{50, "Zwei", {}});
    d.swatches = {Rgba{1, 2, 3, 4}};
    d.guides = {GuideLine{true, 100}};
    // The layer inside symbol 30 has id 3000, above this value, yet 60 must come back: reading
    // keeps next_id as stored.
    d.next_id = 60;

    std::string text1 = write_document_json(d);
    auto back = read_document_json(text1);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, d);
    // Writing again must give the same text, which also catches differences that the comparison of
    // documents might not see.
    EXPECT_EQ(write_document_json(*back), text1);
}

}  // namespace
