// XFL elements: the dispatch by tag, groups flattened (and their depth bounded), symbol and bitmap
// instances with loop, first frame, colour effects, blend modes and filters, the three text fields, and
// the element matrix.

#include "xfl_files.h"

#include <qz/core/geom.h>

#include <fmt/format.h>

#include <cmath>
#include <numbers>

namespace qz::import::test {
namespace {

// Scales by 2 and 3 and moves by (10, 20). The b and c it leaves out read as 0, so tests that
// embed it expect from_affine({2, 0, 0, 3, 10, 20}).
const char* kMatrix = R"(<matrix><Matrix a="2" d="3" tx="10" ty="20"/></matrix>)";

// Parses one instance of Ball (id 7) in a fresh context and also checks that no warning was
// raised, so a test that expects a warning must call elements_of itself. An empty result has
// already failed the size check; the default Element only avoids indexing an empty vector.
Element instance_of(std::string_view attributes, std::string_view children = {}) {
    XflContext c = context();
    c.symbols = {{"Ball", 7}};
    auto out =
        elements_of(c, fmt::format(R"(<DOMSymbolInstance libraryItemName="Ball" {}>{}</DOMSymbolInstance>)",
                                   attributes, children));
    EXPECT_EQ(out.size(), 1u);
    // The streamed message is evaluated only when the check fails, and then there is a first
    // warning to read.
    EXPECT_TRUE(c.warnings.empty()) << *c.warnings.begin();
    return out.empty() ? Element{} : out[0];
}

// A missing, empty or unreadable value keeps its identity default one by one: "x", "nan" and " 5"
// with its leading space all count as absent. Of two Matrix children the first wins, so tx is 7.
// Element names match whatever their namespace prefix, but a prefixed attribute does not: x:a="4"
// leaves a at 1 while the plain ty="1" is read.
TEST(XflElements, TheMatrixOfAnElement) {
    struct Case {
        const char* xml;
        Affine m;
    } cases[] = {
        {"<e/>", Affine::identity()},
        {"<e><matrix/></e>", Affine::identity()},
        {R"(<e><matrix><Matrix a="2" b="0.5" c="-0.5" d="3" tx="10" ty="-20"/></matrix></e>)",
         {2, 0.5, -0.5, 3, 10, -20}},
        {R"(<e><matrix><Matrix a="x" d="nan" tx=" 5"/></matrix></e>)", Affine::identity()},
        {R"(<e><matrix><Matrix tx="7"/><Matrix tx="8"/></matrix></e>)", Affine::translate(7, 0)},
        {R"(<e><x:matrix xmlns:x="u"><x:Matrix x:a="4" ty="1"/></x:matrix></e>)", Affine::translate(0, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        Xml xml(c.xml);
        EXPECT_EQ(parse_xfl_matrix(xml.root()), c.m);
    }
}

// An unknown element is dropped whole with its children. DOMXyz occurs twice but is reported once,
// and the list comes out sorted, not in document order. No id is used up by a dropped element, so
// next_id stays at the 100 the context starts with.
TEST(XflElements, UnknownTagsAreNamedInAWarning) {
    XflContext c = context();
    EXPECT_TRUE(elements_of(c, "<DOMXyz/>").empty());
    EXPECT_TRUE(elements_of(c, "<DOMXyz><members/></DOMXyz>").empty());
    EXPECT_TRUE(elements_of(c, "<DOMTLFText/>").empty());
    EXPECT_EQ(warnings_of(c), (std::vector<std::string>{"Element-Typ DOMTLFText wird nicht unterstützt",
                                                        "Element-Typ DOMXyz wird nicht unterstützt"}));
    EXPECT_EQ(c.document.next_id, 100u);
}

// The outer group carries kMatrix and the inner one tx="500", yet neither reaches a member. Ids
// run in document order through the nesting: A gets 100, the B inside the inner group 101, the
// last A 102. The group without members yields nothing and raises no warning.
TEST(XflElements, GroupsAreFlattenedIntoTheirMembers) {
    XflContext c = context();
    c.symbols = {{"A", 1}, {"B", 2}};
    auto out = elements_of(c, fmt::format(R"(<DOMGroup>{0}<members>
        <DOMSymbolInstance libraryItemName="A">{0}</DOMSymbolInstance>
        <DOMGroup><matrix><Matrix tx="500"/></matrix><members><DOMSymbolInstance libraryItemName="B"/></members></DOMGroup>
        <DOMGroup/>
        <DOMSymbolInstance libraryItemName="A"/>
      </members></DOMGroup>)",
                                          kMatrix));
    ASSERT_EQ(out.size(), 3u);
    // Each member is placed by its own matrix alone.
    EXPECT_EQ(out[0].id, 100u);
    EXPECT_EQ(out[0].transform, from_affine({2, 0, 0, 3, 10, 20}));
    EXPECT_EQ(out[1].id, 101u);
    EXPECT_EQ(out[1].get<Instance>()->symbol, 2u);
    // B has no matrix of its own, so any trace of the 500 or of the outer scale would show here.
    EXPECT_EQ(out[1].transform, Transform{});
    EXPECT_EQ(out[2].id, 102u);
    EXPECT_TRUE(c.warnings.empty());
}

TEST(XflElements, GroupsDeeperThan64AreLeftOut) {
    // 30,000 nested groups (about 1 MB of XML) would overflow the stack if every level were a call.
    auto nested = [](int depth) {
        std::string xml;
        // Each level holds one instance ahead of the next group, so the number of elements found
        // equals the number of levels read.
        for (int i = 0; i < depth; ++i)
            xml += "<DOMGroup><members><DOMSymbolInstance libraryItemName=\"A\"/>";
        for (int i = 0; i < depth; ++i)
            xml += "</members></DOMGroup>";
        return xml;
    };
    for (int depth : {64, 65, 30'000}) {
        SCOPED_TRACE(depth);
        XflContext c = context();
        c.symbols = {{"A", 1}};
        auto out = elements_of(c, nested(depth));
        // Depth 64 is still read in full. At 65 just the innermost instance is lost, and at 30,000
        // the first 64 levels still come through with one single warning.
        EXPECT_EQ(out.size(), 64u);
        EXPECT_EQ(warnings_of(c),
                  depth > 64 ? std::vector<std::string>{"Gruppen tiefer als 64 Ebenen wurden ausgelassen"}
                             : std::vector<std::string>{});
    }
}

// The instance holds the symbol id, the first frame and the loop mode, in that order. A firstFrame
// of "5.9" is cut to 5, not rounded to 6. Without colour, filter or blend data the element keeps
// full alpha, no tint or transform, and Normal blending.
TEST(XflElements, SymbolInstances) {
    Element e = instance_of(R"(name="ball1" loop="play once" firstFrame="5.9")", kMatrix);
    EXPECT_EQ(e.id, 100u);
    EXPECT_EQ(e.name, "ball1");
    EXPECT_EQ(e.transform, from_affine({2, 0, 0, 3, 10, 20}));
    EXPECT_EQ(*e.get<Instance>(), (Instance{7, 5, LoopMode::PlayOnce}));
    EXPECT_EQ(e.alpha, 1.0f);
    EXPECT_FALSE(e.tint || e.color);
    EXPECT_TRUE(e.filters.empty());
    EXPECT_EQ(e.blend, BlendMode::Normal);

    // Bad input is bent into range without a warning: -3 and "zwei" give frame 0, and 1e10 is held
    // at UINT32_MAX instead of wrapping. Loop names are case-sensitive, so "Play Once" falls back
    // to Loop.
    struct Case {
        const char* attributes;
        Instance instance;
    } cases[] = {
        {R"(loop="single frame" firstFrame="-3")", {7, 0, LoopMode::SingleFrame}},
        {R"(loop="loop" firstFrame="zwei")", {7, 0, LoopMode::Loop}},
        {R"(loop="Play Once" firstFrame="1e10")", {7, UINT32_MAX, LoopMode::Loop}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        EXPECT_EQ(*instance_of(c.attributes).get<Instance>(), c.instance);
    }
}

// An element whose library item is not found is dropped without using an id. A missing
// libraryItemName is looked up as the empty name. The bitmap instance with the same missing name
// adds no third entry to the warnings.
TEST(XflElements, InstancesOfMissingSymbolsAreWarnedOnce) {
    XflContext c = context();
    EXPECT_TRUE(elements_of(c, R"(<DOMSymbolInstance libraryItemName="Ball"/>)").empty());
    EXPECT_TRUE(elements_of(c, R"(<DOMSymbolInstance libraryItemName="Ball"/>)").empty());
    EXPECT_TRUE(elements_of(c, R"(<DOMSymbolInstance/>)").empty());
    EXPECT_TRUE(elements_of(c, R"(<DOMBitmapInstance libraryItemName="Ball"/>)").empty());
    EXPECT_EQ(warnings_of(c), (std::vector<std::string>{"Symbol \"\" fehlt in der Bibliothek",
                                                        "Symbol \"Ball\" fehlt in der Bibliothek"}));
    EXPECT_EQ(c.document.next_id, 100u);
}

TEST(XflElements, ColourEffects) {
    // Brightness b scales by 1 - |b| and, if positive, adds 255 * b: 0.5 gives 0.5 and 127.5, -0.5
    // gives 0.5 and 0, and 2 is held at 1, giving 0 and 255. An explicit multiplier makes
    // brightness ignored. Alpha and offsets are not clamped (1.5, 300). A transform that changes
    // nothing is left unset, as is a tint of 0 or less. Tint colour defaults to opaque black, and
    // the last two of eight hex digits are its alpha.
    struct Case {
        const char* color;
        float alpha;
        std::optional<Tint> tint;
        std::optional<ColorTransform> transform;
    } cases[] = {
        {R"(alphaMultiplier="0.25")", 0.25f, {}, {}},
        {R"(alphaMultiplier="1.5")", 1.5f, {}, {}},
        {R"(brightness="0.5")", 1, {}, ColorTransform{{0.5f, 0.5f, 0.5f}, {127.5f, 127.5f, 127.5f}}},
        {R"(brightness="-0.5")", 1, {}, ColorTransform{{0.5f, 0.5f, 0.5f}, {0, 0, 0}}},
        {R"(brightness="2")", 1, {}, ColorTransform{{0, 0, 0}, {255, 255, 255}}},
        {R"(brightness="0.5" redMultiplier="0.8")", 1, {}, ColorTransform{{0.8f, 1, 1}, {0, 0, 0}}},
        {R"(redMultiplier="1" greenOffset="-20" blueOffset="300")",
         1,
         {},
         ColorTransform{{1, 1, 1}, {0, -20, 300}}},
        {R"(redMultiplier="1" greenMultiplier="1.0" blueOffset="0")", 1, {}, {}},
        {R"(tintMultiplier="0")", 1, {}, {}},
        {R"(tintMultiplier="0.3")", 1, Tint{{0, 0, 0, 255}, 0.3f}, {}},
        {R"(tintMultiplier="0.3" tintColor="#FF000080")", 1, Tint{{255, 0, 0, 0x80}, 0.3f}, {}},
        {R"(tintMultiplier="-1" tintColor="#FF0000")", 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        Element e = instance_of("", fmt::format("<color><Color {}/></color>", c.color));
        EXPECT_EQ(e.alpha, c.alpha);
        EXPECT_EQ(e.tint, c.tint);
        EXPECT_EQ(e.color, c.transform);
    }
    // A "Color" elsewhere is not read.
    EXPECT_EQ(instance_of("", R"(<Color alphaMultiplier="0"/><color/>)").alpha, 1.0f);
}

// Values are matched exactly, so "Multiply" is not "multiply". An unknown mode such as "subtract"
// becomes Normal silently: instance_of would fail here if it raised a warning.
TEST(XflElements, BlendModes) {
    struct Case {
        const char* value;
        BlendMode mode;
    } cases[] = {
        {"multiply", BlendMode::Multiply},     {"screen", BlendMode::Screen},
        {"overlay", BlendMode::Overlay},       {"darken", BlendMode::Darken},
        {"lighten", BlendMode::Lighten},       {"add", BlendMode::Add},
        {"difference", BlendMode::Difference}, {"hardlight", BlendMode::HardLight},
        {"Multiply", BlendMode::Normal},       {"subtract", BlendMode::Normal},
        {"normal", BlendMode::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(instance_of(fmt::format("blendMode=\"{}\"", c.value)).blend, c.mode);
    }
}

// Six filters go in and four come out in their original order; the two unsupported ones are
// skipped with a warning and do not disturb their neighbours. The model has a single blur radius,
// so blurX and blurY are averaged: (4 + 10) / 2 = 7. A glow alpha of 0.5 becomes 128, which is
// 127.5 rounded up.
TEST(XflElements, Filters) {
    XflContext c = context();
    c.symbols = {{"Ball", 7}};
    auto out = elements_of(c, R"(<DOMSymbolInstance libraryItemName="Ball"><filters>
        <DropShadowFilter/>
        <XyzFilter blurX="1"/>
        <GlowFilter blurX="4" blurY="10" strength="2" color="#00FF00" alpha="0.5"/>
        <BlurFilter blurX="4" blurY="10"/>
        <DropShadowFilter angle="90" distance="10" color="#FF0000FF" alpha="0"/>
        <BevelFilter/>
      </filters></DOMSymbolInstance>)");
    ASSERT_EQ(out.size(), 1u);
    const auto& f = out[0].filters;
    ASSERT_EQ(f.size(), 4u);
    // A shadow without attributes falls back to angle 45 and distance 5, turned into an offset by
    // cosine and sine. The expected value uses the same formulas so that exact comparison works;
    // the check against 3.5355 ties it to an independent number.
    const double angle = 45 * std::numbers::pi / 180, d = 5 * std::cos(angle);
    ASSERT_TRUE(f[0].get<Filter::DropShadow>());
    EXPECT_EQ(*f[0].get<Filter::DropShadow>(),
              (Filter::DropShadow{{0, 0, 0, 255}, d, 5 * std::sin(angle), 5, 1}));
    EXPECT_NEAR(d, 3.5355, 1e-4);
    EXPECT_EQ(f[1], Filter(Filter::Glow{{0, 255, 0, 128}, 7, 2}));
    EXPECT_EQ(f[2], Filter(Filter::Blur{7}));
    ASSERT_TRUE(f[3].get<Filter::DropShadow>());
    // The cosine of 90 degrees is not exactly 0 in floating point, hence the tolerance for dx,
    // while the sine is exactly 1 and dy can be compared exactly.
    EXPECT_NEAR(f[3].get<Filter::DropShadow>()->dx, 0, 1e-12);
    EXPECT_EQ(f[3].get<Filter::DropShadow>()->dy, 10);
    // The alpha attribute of 0 overrides the FF at the end of the colour.
    EXPECT_EQ(f[3].get<Filter::DropShadow>()->color, (Rgba{255, 0, 0, 0}));
    EXPECT_EQ(warnings_of(c), (std::vector<std::string>{"Filter BevelFilter wird nicht importiert",
                                                        "Filter XyzFilter wird nicht importiert"}));
}

// The bitmap is found by its full library path, folder included. Unlike a symbol instance, it
// loses its name: "x" is given, but the element's name stays empty.
TEST(XflElements, BitmapInstances) {
    XflContext c = context();
    c.bitmaps = {{"Bilder/a.png", 4}};
    auto out = elements_of(
        c, fmt::format(R"(<DOMBitmapInstance libraryItemName="Bilder/a.png" name="x">{}</DOMBitmapInstance>)",
                       kMatrix));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, 100u);
    EXPECT_EQ(out[0].name, "");
    EXPECT_EQ(out[0].transform, from_affine({2, 0, 0, 3, 10, 20}));
    EXPECT_EQ(*out[0].get<Bitmap>(), Bitmap{4});
}

TEST(XflElements, TextFields) {
    struct Case {
        std::string xml;
        TextBox box;
        std::string name;
        Transform transform;
    };
    // Builds the expected text box; fields it does not set keep their defaults, and the comparison
    // covers them too.
    auto box = [](std::string text, double size, Rgba color, TextAlign align, double width,
                  std::string font) {
        TextBox b;
        b.text = std::move(text), b.size = size, b.color = color, b.align = align, b.width = width,
        b.font = std::move(font);
        return b;
    };
    auto at = [](double x, double y) {
        Transform t;
        t.x = x, t.y = y;
        return t;
    };
    const Rgba black{0, 0, 0, 255};
    // The text is placed at its alignment point: left + 2 for left, left + width / 2 for centre
    // (10 + 50 = 60), left + width - 2 for right (0 - 5 - 2 = -7), and 2 down. With autoExpand or
    // a negative width the box width is 0, though the given width still counts for the position.
    // Style comes from the first run that has attributes, so size 40 is ignored but the second
    // run's right alignment is used. Run texts are joined, CDATA included, and a carriage return
    // becomes a line feed.
    const Case cases[] = {
        {"<DOMStaticText/>", box("", 12, black, TextAlign::Left, 0, ""), "", at(2, 2)},
        {R"(<DOMDynamicText name="punkte" width="100" left="10"><textRuns>
              <DOMTextRun><characters>Hello&#xD;</characters><textAttrs><DOMTextAttrs alignment="center" size="20"
                 fillColor="#FF000080" alpha="0.5" face="Sans-Bold"/></textAttrs></DOMTextRun>
              <DOMTextRun><characters>World</characters><textAttrs><DOMTextAttrs size="40"/></textAttrs></DOMTextRun>
              <other><characters>no</characters></other>
            </textRuns></DOMDynamicText>)",
         box("Hello\nWorld", 20, {255, 0, 0, 128}, TextAlign::Center, 100, "Sans-Bold"), "punkte", at(60, 2)},
        {R"(<DOMInputText width="100" left="10" autoExpand="true"><textRuns><DOMTextRun><characters>a</characters>
              <textAttrs><DOMTextAttrs alignment="center"/></textAttrs></DOMTextRun></textRuns></DOMInputText>)",
         box("a", 12, black, TextAlign::Center, 0, ""), "", at(60, 2)},
        {R"(<DOMStaticText width="-5"><textRuns><DOMTextRun><characters>a</characters></DOMTextRun>
              <DOMTextRun><characters><![CDATA[b]]>c</characters><textAttrs><DOMTextAttrs alignment="right"/>
              </textAttrs></DOMTextRun></textRuns></DOMStaticText>)",
         box("abc", 12, black, TextAlign::Right, 0, ""), "", at(-7, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        // A fresh context for each case restarts the ids, so each field can be expected to get
        // 100.
        XflContext ctx = context();
        auto out = elements_of(ctx, c.xml);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].id, 100u);
        EXPECT_EQ(out[0].name, c.name);
        ASSERT_TRUE(out[0].get<TextBox>());
        EXPECT_EQ(*out[0].get<TextBox>(), c.box);
        EXPECT_EQ(out[0].transform, c.transform);
    }
    // The offset lies in the field's own space: the matrix maps it too.
    XflContext ctx = context();
    auto out = elements_of(ctx, fmt::format(R"(<DOMStaticText left="3">{}</DOMStaticText>)", kMatrix));
    // The local offset is (3 + 2, 2) = (5, 2). Scaled by 2 and 3 and then moved, it lands at (20,
    // 26); adding it without the scale would give (15, 22).
    EXPECT_EQ(out.at(0).transform, from_affine({2, 0, 0, 3, 10 + 2 * 5, 20 + 3 * 2}));
}

} // namespace
} // namespace qz::import::test
