// XFL timelines: layer kinds and their folder, guide and mask links, frames as keyframe spans with labels,
// sounds, tweens and scripts, the frame limit, tweened elements paired by id, and the stretch of every layer
// to the timeline's end.

#include "xfl_files.h"

#include <qz/script/engine.h>

#include <fmt/format.h>

#include <tuple>

namespace qz::import::test {
namespace {

const std::string kFramesCut = "Bildangaben über 1048576 Bilder wurden gekürzt";

std::vector<Layer> timeline_of(XflContext& c, std::string_view layers) {
    // The caller's text goes in as a format argument, so braces inside it, such as those of a
    // button script, are left alone. The Xml dies on return, so the layers must own what they
    // hold.
    Xml xml(fmt::format("<DOMTimeline><layers>{}</layers></DOMTimeline>", layers));
    return read_xfl_timeline(c, xml.root());
}

// One layer whose frames are given.
std::vector<Keyframe> frames_of(XflContext& c, std::string_view frames) {
    auto layers = timeline_of(c, fmt::format("<DOMLayer><frames>{}</frames></DOMLayer>", frames));
    // EXPECT, because a gtest ASSERT cannot be used in a function that returns a value. The run
    // goes on after a mismatch, so callers check the number of keyframes before they index them.
    EXPECT_EQ(layers.size(), 1u);
    return layers.empty() ? std::vector<Keyframe>{} : layers[0].keyframes;
}

// parentLayerIndex counts layers from 0, and the kind of the layer it points at decides the link.
// A folder becomes the parent. A guide or mask hands on its own parent: "geführt" at index 1 gets
// guide 101 and parent 100, "maskiert" at index 3 becomes Masked with parent 100. A link to an
// ordinary layer, as in "unter Ebene", is dropped.
TEST(XflTimeline, LayerKindsAndLinks) {
    XflContext c = context();
    auto layers = timeline_of(c, R"(
        <DOMLayer name="Ordner" layerType="folder" open="false"><frames><DOMFrame index="0" duration="9"/></frames></DOMLayer>
        <DOMLayer name="Führung" layerType="guide" parentLayerIndex="0"/>
        <DOMLayer name="geführt" parentLayerIndex="1" visible="false" locked="true"/>
        <DOMLayer name="Maske" layerType="mask" parentLayerIndex="0"/>
        <DOMLayer name="maskiert" parentLayerIndex="3"/>
        <DOMLayer name="seltsam" layerType="seltsam" parentLayerIndex="3"/>
        <DOMLayer name="plus" parentLayerIndex="+0" visible="False" locked="TRUE"/>
        <DOMLayer name="minus null" parentLayerIndex="-0"/>
        <DOMLayer name="Leerzeichen" parentLayerIndex=" 0"/>
        <DOMLayer name="zu weit" parentLayerIndex="99"/>
        <DOMLayer name="offen" layerType="folder" open="False"/>
        <DOMLayer name="unter Ebene" parentLayerIndex="12"/>
        <DOMLayer/>
        <DOMLayer name="Maske unter der Führung" layerType="mask" parentLayerIndex="1"/>
        <DOMLayer name="riesig" parentLayerIndex="18446744073709551616"/>
        <other/>)");
    // Parents and guides are given as ids, 100 for "Ordner" and 101 for "Führung". "+0" is read as
    // 0, while "-0", " 0", 99 and 2^64 give no link. Flags are case-sensitive: "False" does not
    // hide and "TRUE" does not lock. The unknown type "seltsam" counts as ordinary until the mask
    // above makes it Masked.
    struct Expected {
        const char* name;
        LayerKind kind;
        std::optional<std::uint64_t> parent, guide;
        bool collapsed = false, visible = true, locked = false;
    } expected[] = {
        {"Ordner", LayerKind::Folder, {}, {}, true},
        {"Führung", LayerKind::Guide, 100, {}},
        {"geführt", LayerKind::Normal, 100, 101, false, false, true},
        {"Maske", LayerKind::Mask, 100, {}},
        {"maskiert", LayerKind::Masked, 100, {}},
        {"seltsam", LayerKind::Masked, 100, {}},
        {"plus", LayerKind::Normal, 100, {}},
        {"minus null", LayerKind::Normal, {}, {}},
        {"Leerzeichen", LayerKind::Normal, {}, {}},
        {"zu weit", LayerKind::Normal, {}, {}},
        {"offen", LayerKind::Folder, {}, {}},
        {"unter Ebene", LayerKind::Normal, {}, {}},
        {"Ebene", LayerKind::Normal, {}, {}},
        {"Maske unter der Führung", LayerKind::Mask, 100, 101},
        {"riesig", LayerKind::Normal, {}, {}},
    };
    ASSERT_EQ(layers.size(), std::size(expected));
    for (std::size_t i = 0; i < layers.size(); ++i) {
        const Layer& l = layers[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        EXPECT_EQ(l.id, 100 + i);
        EXPECT_EQ(l.name, e.name);
        EXPECT_EQ(l.kind, e.kind);
        EXPECT_EQ(l.parent, e.parent);
        EXPECT_EQ(l.guide, e.guide);
        EXPECT_EQ(l.collapsed, e.collapsed);
        EXPECT_EQ(l.visible, e.visible);
        EXPECT_EQ(l.locked, e.locked);
        EXPECT_FALSE(l.outline);
        // Folders keep no frames of their own, and every layer reaches the timeline's end.
        ASSERT_EQ(l.keyframes.size(), 1u);
        EXPECT_EQ(l.keyframes[0].start, 0u);
        // The folder's 9 frames do not count towards the timeline's length; otherwise every span
        // here would be 9 long.
        EXPECT_EQ(l.keyframes[0].duration, 1u);
    }
    EXPECT_TRUE(c.warnings.empty());
}

TEST(XflTimeline, NoLayersGiveNothing) {
    XflContext c = context();
    Xml xml("<DOMTimeline name=\"x\"><layer/></DOMTimeline>");
    EXPECT_TRUE(read_xfl_timeline(c, xml.root()).empty());
    // A timeline without a layers list uses up no id.
    EXPECT_EQ(c.document.next_id, 100u);
}

// The timeline ends at the furthest frame these layers reach, here 20 from the second one. Each
// span runs to the next keyframe, the last one to that end: "eins" lasts 5 frames in the file but
// becomes 0 to 10, and "zwei" grows from 3 frames to 10.
TEST(XflTimeline, FramesBecomeSpansReachingTheLastFrame) {
    XflContext c = context();
    auto layers = timeline_of(c, R"(
        <DOMLayer><frames><DOMFrame index="10" duration="3" name="zwei"/><DOMFrame index="0" duration="5" name="eins"/>
          <frame index="30"/></frames></DOMLayer>
        <DOMLayer><frames><DOMFrame index="0" duration="20"/></frames></DOMLayer>
        <DOMLayer/>
        <DOMLayer><frames><DOMFrame index="-4" duration="0"/><DOMFrame index="2.9" duration="1.5"/>
          <DOMFrame index="5" duration="nan"/></frames></DOMLayer>
        <DOMLayer><frames><DOMFrame index="3"/></frames></DOMLayer>)");
    auto spans = [](const Layer& l) {
        std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> out;
        for (const Keyframe& k : l.keyframes)
            out.emplace_back(k.start, k.duration, k.label);
        return out;
    };
    using Spans = std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>>;
    ASSERT_EQ(layers.size(), 5u);
    // The keyframes come out sorted although the file lists index 10 before 0. The element named
    // frame is ignored; its index 30 would move the end past 20.
    EXPECT_EQ(spans(layers[0]), (Spans{{0, 10, "eins"}, {10, 10, "zwei"}}));
    EXPECT_EQ(spans(layers[1]), (Spans{{0, 20, ""}}));
    EXPECT_EQ(spans(layers[2]), (Spans{{0, 20, ""}}));
    // Index -4 is raised to 0 and 2.9 cut to 2. The odd durations do not matter, since the lengths
    // come from the neighbours: 2 - 0, 5 - 2 and 20 - 5.
    EXPECT_EQ(spans(layers[3]), (Spans{{0, 2, ""}, {2, 3, ""}, {5, 15, ""}}));
    // Nothing starts at frame 0, so an empty keyframe is put in front to leave no hole: 3 + 17 =
    // 20.
    EXPECT_EQ(spans(layers[4]), (Spans{{0, 3, ""}, {3, 17, ""}}));
    EXPECT_TRUE(c.warnings.empty());
}

// A span may end at 1048576 but not beyond: 1048000 + 576 passes uncut, while a start of 1000000
// keeps 1048576 - 1000000 = 48576 frames. A larger index is pulled back to the last frame,
// 1048575. 4294967296 is 2^32 and would wrap to 0 in 32 bits, so the clamp has to come before any
// narrowing.
TEST(XflTimeline, FramesStayBelowTheFrameLimit) {
    struct Case {
        const char* frame;
        std::uint32_t start, duration;
        bool cut;
    } cases[] = {
        {R"(index="1048575")", 1048575, 1, false},
        {R"(index="1048000" duration="576")", 1048000, 576, false},
        {R"(index="1048576")", 1048575, 1, true},
        {R"(index="4294967296" duration="4294967296")", 1048575, 1, true},
        {R"(index="1000000" duration="1e12")", 1000000, 48576, true},
        {R"(duration="2000000")", 0, 1048576, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        XflContext ctx = context();
        auto keyframes = frames_of(ctx, fmt::format("<DOMFrame {}/>", c.frame));
        ASSERT_FALSE(keyframes.empty());
        // A start above 0 brings an empty keyframe in front, so the tested one is the last.
        EXPECT_EQ(keyframes.back().start, c.start);
        EXPECT_EQ(keyframes.back().duration, c.duration);
        // Cutting both index and duration still gives a single warning.
        EXPECT_EQ(warnings_of(ctx),
                  c.cut ? std::vector<std::string>{kFramesCut} : std::vector<std::string>{});
    }
}

// The loop count is cut to a whole number: 2.7 gives 2, while 0 and the unreadable "x" give 1.
// Loop mode stores 0 whatever soundLoop says. Sync names are case-sensitive, so "Start" falls back
// to Event, the default.
TEST(XflTimeline, FrameSounds) {
    struct Case {
        const char* attributes;
        std::optional<FrameSound> sound;
    } cases[] = {
        {R"(soundName="Loop")", FrameSound{7, SoundSync::Event, 1, 1}},
        {R"(soundName="Loop" soundSync="start" soundLoop="3")", FrameSound{7, SoundSync::Start, 3, 1}},
        {R"(soundName="Loop" soundSync="stop" soundLoop="0")", FrameSound{7, SoundSync::Stop, 1, 1}},
        {R"(soundName="Loop" soundSync="stream" soundLoop="2.7")", FrameSound{7, SoundSync::Stream, 2, 1}},
        {R"(soundName="Loop" soundSync="event" soundLoopMode="loop" soundLoop="5")",
         FrameSound{7, SoundSync::Event, 0, 1}},
        {R"(soundName="Loop" soundSync="Start" soundLoopMode="repeat" soundLoop="x")",
         FrameSound{7, SoundSync::Event, 1, 1}},
        {R"(soundName="Sounds/Loop")", FrameSound{8, SoundSync::Event, 1, 1}},
        {R"(soundName="loop")", std::nullopt},
        {R"(soundSync="start")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        XflContext ctx = context();
        // Sounds are found by their full name, folder and case included, so "loop" matches neither
        // entry. An unknown name leaves the frame without a sound and without a warning.
        ctx.sounds = {{"Loop", 7}, {"Sounds/Loop", 8}};
        auto keyframes = frames_of(ctx, fmt::format("<DOMFrame {}/>", c.attributes));
        ASSERT_EQ(keyframes.size(), 1u);
        EXPECT_EQ(keyframes[0].sound, c.sound);
        EXPECT_TRUE(ctx.warnings.empty());
    }
}

TEST(XflTimeline, ClassicAndShapeTweens) {
    // Of four points the inner two become the curve {0.25, 0.1, 0.25, 1}, as in a cubic Bézier
    // whose ends are fixed at (0,0) and (1,1).
    const std::string ease4 = R"(<tweens><Ease><CustomEase><Point x="0" y="0"/><Point x="0.25" y="0.1"/>
                                 <Point x="0.25" y="1"/><Point x="1" y="1"/></CustomEase></Ease></tweens>)";
    // Five points do not make such a curve, so the tween keeps only its acceleration.
    const std::string ease5 = R"(<CustomEase><Point/><Point x="0.5"/><Point/><Point/><Point/></CustomEase>)";
    auto tween = [](float ease, std::int32_t spins, std::optional<std::array<float, 4>> curve = {},
                    bool orient = false) {
        return TweenSpec{ease, spins, curve, orient};
    };
    // Spins are signed: counter-clockwise without a count is -1, and clockwise with 2.6 is 2. Huge
    // counts stop at INT32_MAX, also for counter-clockwise with -1e20, where the two signs cancel;
    // negating a value already clamped to INT32_MIN would overflow. The direction "none" overrides
    // the count.
    struct Case {
        std::string frame;
        std::optional<TweenSpec> tween;
    } cases[] = {
        {R"(<DOMFrame tweenType="motion"/>)", tween(0, 0)},
        {R"(<DOMFrame tweenType="shape" acceleration="-50"/>)", tween(-50, 0)},
        {R"(<DOMFrame tweenType="motion" motionTweenRotate="counter-clockwise"/>)", tween(0, -1)},
        {R"(<DOMFrame tweenType="motion" motionTweenRotate="clockwise" motionTweenRotateTimes="2.6"/>)",
         tween(0, 2)},
        {R"(<DOMFrame tweenType="motion" motionTweenRotate="clockwise" motionTweenRotateTimes="1e20"/>)",
         tween(0, INT32_MAX)},
        {R"(<DOMFrame tweenType="motion" motionTweenRotate="counter-clockwise" motionTweenRotateTimes="-1e20"/>)",
         tween(0, INT32_MAX)},
        {R"(<DOMFrame tweenType="motion" motionTweenRotate="none" motionTweenRotateTimes="3"/>)",
         tween(0, 0)},
        {R"(<DOMFrame tweenType="motion" motionTweenOrientToPath="true"/>)", tween(0, 0, {}, true)},
        {R"(<DOMFrame tweenType="motion" motionTweenOrientToPath="True"/>)", tween(0, 0)},
        {R"(<DOMFrame tweenType="motion" acceleration="30">)" + ease4 + "</DOMFrame>",
         tween(30, 0, std::array<float, 4>{0.25f, 0.1f, 0.25f, 1.0f})},
        {R"(<DOMFrame tweenType="shape" acceleration="30">)" + ease5 + "</DOMFrame>", tween(30, 0)},
        {R"(<DOMFrame tweenType="Motion"/>)", std::nullopt},
        {R"(<DOMFrame/>)", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        XflContext ctx = context();
        auto keyframes = frames_of(ctx, c.frame);
        ASSERT_EQ(keyframes.size(), 1u);
        EXPECT_EQ(keyframes[0].tween, c.tween);
        EXPECT_TRUE(ctx.warnings.empty());
    }
}

// The keyframe loses its tween but keeps its elements, and two such frames give only one warning.
TEST(XflTimeline, MotionObjectTweensStandStill) {
    XflContext c = context();
    c.symbols = {{"S", 5}};
    auto keyframes = frames_of(c, R"(
        <DOMFrame index="0" tweenType="motion object"><elements><DOMSymbolInstance libraryItemName="S"/></elements></DOMFrame>
        <DOMFrame index="5" tweenType="motion object"/>)");
    ASSERT_EQ(keyframes.size(), 2u);
    EXPECT_FALSE(keyframes[0].tween);
    EXPECT_EQ(keyframes[0].elements.size(), 1u);
    EXPECT_EQ(warnings_of(c),
              std::vector<std::string>{"Neue Bewegungs-Tweens (motion object) werden statisch "
                                       "importiert; klassische Tweens funktionieren"});
}

// The first script outside the frame's elements is taken, so the empty one inside x hides the
// stop(); after it. Text and CDATA pieces are joined before conversion, which makes a split "]]>"
// whole again. A line that cannot be converted is kept as a comment under a heading, and the
// trailing space &#x2003; is trimmed.
TEST(XflTimeline, FrameScriptsAreConverted) {
    const std::string go = R"(<DOMSymbolInstance libraryItemName="Go" symbolType="button"><Code><script>)"
                           R"(<![CDATA[on (release) { gotoAndStop("outro"); }]]></script></Code>)"
                           R"(</DOMSymbolInstance>)";
    struct Case {
        std::string frame;
        std::string script;
    } cases[] = {
        {"<DOMFrame><Code><script><![CDATA[stop();]]></script></Code></DOMFrame>", "stop();"},
        // A script holding "]]>" is stored as two CDATA sections.
        {"<DOMFrame><Code><script><![CDATA[trace(\"]]]]><![CDATA[>\");\nplay();]]></script></"
         "Code>"
         "</DOMFrame>",
         "trace(\"]]>\");\nplay();"},
        {"<DOMFrame><script>gotoAndPlay('a');<![CDATA[\r\nvar x = 1 < 2;]]>&#x2003;</script></DOMFrame>",
         "goto_and_play(\"a\");\n// --- Original-Script (nicht automatisch konvertiert) ---\n// var x = 1 < "
         "2;"},
        {"<DOMFrame><elements/><x><script/></x><script>stop();</script></DOMFrame>", ""},
        // A button's handler belongs to the instance, not to the frame that holds it, wherever it stands.
        {"<DOMFrame><elements>" + go + "</elements><Code><script>stop();</script></Code></DOMFrame>",
         "stop();"},
        {"<DOMFrame><Code><script>stop();</script></Code><elements>" + go + "</elements></DOMFrame>",
         "stop();"},
        {"<DOMFrame><elements>" + go + "</elements></DOMFrame>", ""},
        {"<DOMFrame><elements><DOMGroup><members>" + go + "</members></DOMGroup></elements></DOMFrame>", ""},
        {"<DOMFrame><script><!-- stop(); --></script></DOMFrame>", ""},
        {"<DOMFrame/>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        XflContext ctx = context();
        auto keyframes = frames_of(ctx, c.frame);
        ASSERT_EQ(keyframes.size(), 1u);
        EXPECT_EQ(keyframes[0].script, c.script);
        script::Engine engine;
        // The result has to compile in each case, the empty script and the one with commented
        // leftovers included.
        EXPECT_TRUE(engine.compile(keyframes[0].script));
    }
}

// When the keyframe before has a tween, each rectangle or symbol instance takes the id of the
// first unused partner of its kind there; instances must also show the same symbol. Static text
// keeps its own id.
TEST(XflTimeline, TweenedElementsTakeTheIdsOfTheKeyframeBefore) {
    const char* box = R"(<DOMRectangleObject objectWidth="10" objectHeight="10"/>)";
    XflContext c = context();
    c.symbols = {{"S", 1}, {"T", 2}};
    auto keyframes = frames_of(c, fmt::format(R"(
        <DOMFrame index="0" tweenType="shape"><elements>{0}</elements></DOMFrame>
        <DOMFrame index="5" tweenType="motion"><elements>{0}{0}<DOMSymbolInstance libraryItemName="S"/>
          <DOMSymbolInstance libraryItemName="S"/><DOMStaticText/></elements></DOMFrame>
        <DOMFrame index="9"><elements><DOMSymbolInstance libraryItemName="T"/><DOMStaticText/>
          <DOMSymbolInstance libraryItemName="S"/>{0}{0}{0}</elements></DOMFrame>
        <DOMFrame index="12"><elements>{0}</elements></DOMFrame>)",
                                              box));
    auto ids = [](const Keyframe& k) {
        std::vector<std::uint64_t> out;
        for (const Element& e : k.elements)
            out.push_back(e.id);
        return out;
    };
    ASSERT_EQ(keyframes.size(), 4u);
    // The layer took 100; the elements took their ids in reading order before any pairing.
    EXPECT_EQ(ids(keyframes[0]), (std::vector<std::uint64_t>{101}));
    // Read as 102 to 106. The first rectangle takes 101, so 102 is given up; the second finds no
    // partner left.
    EXPECT_EQ(ids(keyframes[1]), (std::vector<std::uint64_t>{101, 103, 104, 105, 106}));
    // Read as 107 to 112. T finds no partner, S takes 104, two rectangles take 101 and 103, and
    // the third keeps 112. It is 101 and not 102 because the keyframe before was paired first, so
    // pairing must run from front to back.
    EXPECT_EQ(ids(keyframes[2]), (std::vector<std::uint64_t>{107, 108, 104, 101, 103, 112}));
    // The keyframe before has no tween, so it passes no ids on.
    EXPECT_EQ(ids(keyframes[3]), (std::vector<std::uint64_t>{113}));
}

} // namespace
} // namespace qz::import::test
