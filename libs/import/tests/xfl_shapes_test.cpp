// XFL shapes: edge strings and their numbers, fill and stroke styles, the two primitives, the fill
// descriptions, and paths, paints and stroke widths under the element matrix.

#include "xfl_files.h"

#include <qz/core/geom.h>
#include <qz/core/shape.h>

#include <fmt/format.h>

#include <cmath>

namespace qz::import::test {
namespace {

// Reads small XML fragments with the shape readers and compares the elements, paths, paints and
// strokes they give. Most tests put a `DOMShape` together from the string helpers, read it through
// `shapes_of` with a context that hands out ids from 100 and gathers warnings, and inspect the
// outcome through `shape`. The number, edge and fill readers are also called directly, and the
// last test imports a whole archive. Three scales meet here: edge strings count twentieths of a
// pixel, the edge collector stores 1/32 of such a unit, and finished paths are in pixels, so 2000
// in a string is 64000 in the collector and 100 in a path.
const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};
// A square of 100 pixels, since 2000 / 20 = 100. It is walked right, down, left and up with y
// pointing down, so its inside lies on the right of the pen, the side of `fillStyle1`. It ends
// where it starts, so its edges form a closed contour.
const char* kSquare = "!0 0|2000 0|2000 2000|0 2000|0 0";

// The caller keeps the context, so ids go on counting and warnings pile up over several calls with
// the same one.
std::vector<Element> shapes_of(XflContext& c, std::string_view xml) {
    return elements_of(c, xml);
}

// `extra` comes before the fills, as the place for the element's own matrix. The parts are
// inserted unescaped and must be well-formed XML already.
std::string dom_shape(std::string_view fills, std::string_view strokes, std::string_view edges,
                      std::string_view extra = {}) {
    return fmt::format("<DOMShape>{}<fills>{}</fills><strokes>{}</strokes><edges>{}</edges></DOMShape>",
                       extra, fills, strokes, edges);
}

// `index` is the number by which an edge's `fillStyle0` or `fillStyle1` refers to this style; the
// position in the list does not matter.
std::string solid_fill(int index, std::string_view color) {
    return fmt::format(R"(<FillStyle index="{}"><SolidColor color="{}"/></FillStyle>)", index, color);
}

std::string edge(std::string_view attributes, std::string_view edges) {
    return fmt::format(R"(<Edge {} edges="{}"/>)", attributes, edges);
}

// The element must hold a `Shape`. Check the number of elements before indexing the list that is
// passed in here.
const Shape& shape(const Element& e) {
    return *e.get<Shape>();
}

// Results count 1/32 of an edge unit. Digits after the point of a hex number are a count of
// 256ths, not hex places: `#A.80` is 10 * 32 + 128 / 8 = 336, but `#A.8` is 320 + 8 / 8 = 321. Six
// digits are a signed 24-bit number, so `#FFFFFF.00` is -1, stored as -32, while the four digits
// of `#FFFF` stay 65535. Both parts may carry a sign: `#+1A.-80` is 26 * 32 - 16.
TEST(XflShapes, EdgeNumbers) {
    struct Case {
        const char* token;
        std::optional<std::int64_t> value;
    } cases[] = {
        {"#A.80", 336},
        {"#A.8", 321},
        {"#A", 320},
        {"#FFFFFF.00", -32},
        {"#800000", -0x800000 * 32},
        {"#7FFFFF", 0x7FFFFF * 32},
        {"#0FFFFF", 0x0FFFFF * 32},
        {"#FFFF", 65535 * 32},
        {"#-1A", -26 * 32},
        {"#+1A.-80", 25 * 32 + 16},
        {"#", std::nullopt},
        {"#.8", std::nullopt},
        {"#A.", std::nullopt},
        {"#G", std::nullopt},
        {"#1.2.3", std::nullopt},
        {"#10000000000000000", std::nullopt},
        {"#7FFFFFFFFFFFFFFF", INT64_MAX},
        {"#-8000000000000000", INT64_MIN},
        {"-12.5", -400},
        {"1e1", 320},
        {"0.015625", 1},
        {"-0.015625", -1},
        {"0.01", 0},
        {"1e300", INT64_MAX},
        {"-1e300", INT64_MIN},
        {"12,5", std::nullopt},
        {"nan", std::nullopt},
        {"", std::nullopt},
    };
    // Decimal numbers round to the nearest step, with halves away from zero: 0.015625 * 32 = 0.5
    // gives 1, and 0.01 * 32 = 0.32 gives 0. Values too large after scaling stop at the ends of
    // the 64-bit range, but hex digits that do not fit in 64 bits to begin with make the token
    // invalid.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(parse_xfl_edge_number(c.token), c.value);
    }
}

TEST(XflShapes, EdgeStringsMoveThePenAndAddEdges) {
    using Segments = std::vector<EdgeSegment>;
    // The fields of `EdgeSegment` are the curve flag, the control point, the start and the end. A
    // line leaves its control point at the default, and `quad` takes its points in drawing order
    // and reorders them.
    auto line = [](EdgePoint a, EdgePoint b) { return EdgeSegment{false, {}, a, b}; };
    auto quad = [](EdgePoint a, EdgePoint c, EdgePoint b) { return EdgeSegment{true, c, a, b}; };
    struct Case {
        const char* text;
        Segments segments;
        EdgePoint pen;
    } cases[] = {
        {"!1 2|3 4/5 6", {line({32, 64}, {96, 128}), line({96, 128}, {160, 192})}, {160, 192}},
        {"!1 2[3 4 5 6]7 8 9 10",
         {quad({32, 64}, {96, 128}, {160, 192}), quad({160, 192}, {224, 256}, {288, 320})},
         {288, 320}},
        // A move of three numbers is dropped: the line starts at the pen as it was.
        {"!10 20 30|40 50", {line({0, 0}, {1280, 1600})}, {1280, 1600}},
        {"!0 0S2|20 0", {line({0, 0}, {640, 0})}, {640, 0}},
        {"!0 0S12|1S3 2", {line({0, 0}, {32, 64})}, {32, 64}},
        {"[100 100", {}, {0, 0}},
        {"5 5|1 1", {line({0, 0}, {32, 32})}, {32, 32}},
        {"!1\t2\r\n|x 3 4", {line({32, 64}, {96, 128})}, {96, 128}},
        {"!#A.8 #-1|#FFFFFF.00 0", {line({321, -32}, {-32, 0})}, {-32, 0}},
        {"||!|", {}, {0, 0}},
        {"garbage!", {}, {0, 0}},
    };
    // A line needs two numbers and a curve four, so `[100 100` adds nothing and leaves the pen at
    // the origin. Numbers before the first command are dropped, as in `5 5|1 1`. An `S` with its
    // digits is skipped even between the two coordinates of a line, and an unknown character such
    // as `x` does not end the command it stands in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EdgeCollector edges;
        // Segments are only filed under a style in use, so one is set here. On the right side they
        // keep the direction in which they were walked, which lets the cases list them as written.
        edges.fill_right = 1;
        read_xfl_edges(edges, c.text);
        // The pen is compared apart from the segments because the next edge string of a shape
        // starts from it.
        EXPECT_EQ(edges.fills[1], c.segments);
        EXPECT_EQ(edges.pen, c.pen);
    }
}

TEST(XflShapes, OneElementPerFillStyleUsed) {
    // One context serves the whole test: ids continue from part to part, and the check at the end
    // covers the warnings of them all.
    XflContext c = context();
    auto out = shapes_of(c, dom_shape(solid_fill(1, "#FF0000"), "", edge(R"(fillStyle1="1")", kSquare)));
    ASSERT_EQ(out.size(), 1u);
    const Element& e = out[0];
    EXPECT_EQ(e.id, 100u);
    EXPECT_EQ(e.name, "");
    EXPECT_EQ(e.transform, Transform{});
    EXPECT_EQ(e.alpha, 1.0f);
    EXPECT_FALSE(e.tint || e.color);
    // The last line already returns to the start, and the contour still ends in an explicit close.
    EXPECT_EQ(shape(e).path,
              (Path{PathCmd::move_to(0, 0), PathCmd::line_to(100, 0), PathCmd::line_to(100, 100),
                    PathCmd::line_to(0, 100), PathCmd::line_to(0, 0), PathCmd::close()}));
    EXPECT_EQ(shape(e).fill, Paint::solid(kRed));
    EXPECT_FALSE(shape(e).stroke);
    EXPECT_EQ(shape(e).fill_rule, FillRule::EvenOdd);

    // Walked with the fill on the left: the contour reversed.
    out = shapes_of(c, dom_shape(solid_fill(1, "#FF0000"), "", edge(R"(fillStyle0="1")", kSquare)));
    ASSERT_EQ(out.size(), 1u);
    // Each segment is turned round where it stands in the list, then they are joined end to start.
    // The first one, now from (100, 0) to (0, 0), still leads, so the contour starts at (100, 0)
    // and not at the origin.
    EXPECT_EQ(shape(out[0]).path,
              (Path{PathCmd::move_to(100, 0), PathCmd::line_to(0, 0), PathCmd::line_to(0, 100),
                    PathCmd::line_to(100, 100), PathCmd::line_to(100, 0), PathCmd::close()}));

    // Two fills: by index, whatever the order of the styles; a fill without a style is black.
    out =
        shapes_of(c, dom_shape(solid_fill(2, "#00FF00") + solid_fill(1, "#FF0000") + solid_fill(1, "#0000FF"),
                               "", edge(R"(fillStyle0="3" fillStyle1="2")", kSquare)));
    // Three styles are listed but only fills 2 and 3 are used by the edge, so two elements come
    // out. Index 1, though defined twice, gives none.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(shape(out[0]).fill, Paint::solid({0, 255, 0, 255}));
    EXPECT_EQ(shape(out[1]).fill, Paint::solid(kBlack));
    EXPECT_EQ(out[0].id + 1, out[1].id);

    // The pen carries over from one edge to the next.
    out =
        shapes_of(c, dom_shape(solid_fill(1, "#FF0000"), "",
                               edge(R"(fillStyle1="1")", "!0 0|2000 0") + edge(R"(fillStyle1="1")", "|0 0")));
    ASSERT_EQ(out.size(), 1u);
    // A line out and the same line back enclose no area, yet they are kept as one closed contour.
    EXPECT_EQ(shape(out[0]).path, (Path{PathCmd::move_to(0, 0), PathCmd::line_to(100, 0),
                                        PathCmd::line_to(0, 0), PathCmd::close()}));
    // No edges, no elements.
    EXPECT_TRUE(shapes_of(c, dom_shape(solid_fill(1, "#FF0000"), "", "")).empty());
    // The call before has no edge at all; here there is an edge without an `edges` attribute,
    // which counts as an empty string.
    EXPECT_TRUE(shapes_of(c, dom_shape(solid_fill(1, "#FF0000"), "", R"(<Edge fillStyle1="1"/>)")).empty());
    // This also pins that falling back to black for a missing fill style happens without a
    // warning.
    EXPECT_TRUE(c.warnings.empty());
}

TEST(XflShapes, StrokeStyles) {
    // Draws one line of 32 pixels, 640 / 20, with the given stroke index and returns its style by
    // value, because the elements end with the call. An empty result gives a default style, so a
    // failed count is reported without reading an element that is not there.
    auto stroke_of = [](std::string_view styles, std::string_view line) {
        XflContext c = context();
        auto out =
            shapes_of(c, dom_shape("", styles, edge(fmt::format(R"(strokeStyle="{}")", line), "!0 0|640 0")));
        EXPECT_EQ(out.size(), 1u);
        EXPECT_TRUE(c.warnings.empty());
        return out.empty() ? StrokeStyle{} : *shape(out[0]).stroke;
    };
    // No style has index 3, so these are the defaults of a missing stroke style: black, one pixel
    // wide, with round caps and joins.
    StrokeStyle s = stroke_of("", "3");
    EXPECT_EQ(s.paint, Paint::solid(kBlack));
    EXPECT_EQ(s.width, 1);
    EXPECT_EQ(s.cap, LineCap::Round);
    EXPECT_EQ(s.join, LineJoin::Round);
    EXPECT_TRUE(s.dash.empty());
    EXPECT_EQ(s.taper, (std::array<double, 2>{1, 1}));

    struct Case {
        const char* style;
        LineCap cap;
        LineJoin join;
        double width;
        Rgba color;
    } cases[] = {
        {R"(<SolidStroke caps="none" joints="miter" weight="3"/>)", LineCap::Butt, LineJoin::Miter, 3,
         kBlack},
        {R"(<SolidStroke caps="square" joints="bevel" weight="0"/>)", LineCap::Square, LineJoin::Bevel, 0.1,
         kBlack},
        {R"(<SolidStroke caps="round" joints="Miter" weight="-4"/>)", LineCap::Round, LineJoin::Round, 0.1,
         kBlack},
        {R"(<DashedStroke weight="2.5"><fill><SolidColor color="#FF0000"/></fill></DashedStroke>)",
         LineCap::Round, LineJoin::Round, 2.5, kRed},
        {R"(<SolidStroke weight="x"><fill/></SolidStroke>)", LineCap::Round, LineJoin::Round, 1, kBlack},
    };
    // Widths have a floor of 0.1, which both 0 and -4 end up at, while a weight that is no number
    // gives the default of 1. Names are matched with their case, so `Miter` falls back to a round
    // join. An empty `fill` leaves the stroke black.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // The only style in the list carries index 2, so a lookup by position instead of index
        // would miss it.
        StrokeStyle s = stroke_of(fmt::format(R"(<StrokeStyle index="2">{}</StrokeStyle>)", c.style), "2");
        EXPECT_EQ(s.cap, c.cap);
        EXPECT_EQ(s.join, c.join);
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.paint, Paint::solid(c.color));
    }
    // A style without a stroke node is skipped: the index keeps the default.
    EXPECT_EQ(stroke_of(R"(<StrokeStyle index="1"/>)", "1").width, 1);

    // Strokes come after the fills, as one open path per style.
    XflContext c = context();
    // The edge with stroke 2 comes first in the XML, but the results are ordered by index: the
    // fill, then stroke 1, then stroke 2.
    auto out = shapes_of(c, dom_shape(solid_fill(1, "#FF0000"), "",
                                      edge(R"(fillStyle1="1" strokeStyle="2")", kSquare) +
                                          edge(R"(strokeStyle="1")", "!0 0|640 640")));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(shape(out[0]).fill && !shape(out[0]).stroke);
    EXPECT_EQ(shape(out[1]).path, (Path{PathCmd::move_to(0, 0), PathCmd::line_to(32, 32)}));
    EXPECT_EQ(shape(out[1]).fill_rule, FillRule::NonZero);
    // The square drawn as a stroke has one move and four lines. No close is added, unlike the
    // fill's contour of the same edges, which has six commands.
    EXPECT_EQ(shape(out[2]).path.size(), 5u);
    EXPECT_FALSE(shape(out[2]).fill);
}

TEST(XflShapes, Primitives) {
    XflContext c = context();
    // Sizes of primitives are in pixels, not twentieths, so the right edge is 10 + 100 = 110. The
    // radius of -80 gives 25, the most that fits a height of 50, so its sign does not count. All
    // corners share that radius, and the 3 for the bottom right has no effect.
    auto out = shapes_of(
        c, R"(<DOMRectangleObject x="10" y="20" objectWidth="100" objectHeight="50" topLeftRadius="-80"
                                 bottomRightRadius="3"><fill><SolidColor color="#FF0000"/></fill></DOMRectangleObject>)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].id, 100u);
    EXPECT_EQ(shape(out[0]).path, rounded_rect_path({10, 20, 110, 70}, 25));
    EXPECT_EQ(shape(out[0]).fill, Paint::solid(kRed));
    EXPECT_FALSE(shape(out[0]).stroke);
    EXPECT_EQ(shape(out[0]).fill_rule, FillRule::NonZero);

    out = shapes_of(
        c, R"(<DOMOvalObject objectWidth="40" objectHeight="20"><stroke><SolidStroke weight="2"/></stroke>
                          </DOMOvalObject>)");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(shape(out[0]).path, ellipse_path({0, 0, 40, 20}));
    // A missing `fill` node means no fill here, unlike a stroke node without a paint, which is
    // drawn black.
    EXPECT_FALSE(shape(out[0]).fill);
    ASSERT_TRUE(shape(out[0]).stroke);
    EXPECT_EQ(shape(out[0]).stroke->paint, Paint::solid(kBlack));
    EXPECT_EQ(shape(out[0]).stroke->width, 2);
    EXPECT_TRUE(c.warnings.empty());

    // A box whose numbers no outline could follow is kept within a billion pixels.
    out = shapes_of(
        c,
        R"(<DOMRectangleObject x="-1e300" objectWidth="1e308" objectHeight="1e308" topLeftRadius="1e308"/>)");
    ASSERT_EQ(out.size(), 1u);
    // Position and size are limited separately before they are added: the left edge becomes -1e9
    // and the width 1e9, so the right edge lands at 0.
    EXPECT_EQ(shape(out[0]).path, rounded_rect_path({-1e9, 0, 0, 1e9}, 1e9));
    // The number of path commands must not grow with the size of the box or its radius.
    EXPECT_LT(shape(out[0]).path.size(), 100u);
}

TEST(XflShapes, OvalArcsAndRingsAreWarnedOnce) {
    struct Case {
        const char* attributes;
        bool warned;
    } cases[] = {
        {R"(startAngle="0" endAngle="0" innerRadius="0")", false},
        {R"(startAngle="0" innerRadius="0.5")", true},
        {R"(endAngle="90")", true},
        {R"(startAngle="x" endAngle="-0")", false},
    };
    // One value other than zero among the angles and the inner radius is enough for the warning.
    // `x` is not a number and counts as 0, and `-0` equals 0, so the last case stays silent. The
    // path is the full ellipse either way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        XflContext ctx = context();
        auto out = shapes_of(
            ctx, fmt::format(R"(<DOMOvalObject objectWidth="10" objectHeight="10" {}/>)", c.attributes));
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(shape(out[0]).path, ellipse_path({0, 0, 10, 10}));
        EXPECT_EQ(warnings_of(ctx),
                  c.warned ? std::vector<std::string>{"Ellipsen-Bögen und -Ringe werden als volle "
                                                      "Ellipse importiert"}
                           : std::vector<std::string>{});
    }
}

TEST(XflShapes, FillDescriptions) {
    struct Case {
        const char* fill;
        Paint paint;
        bool warned = false;
    };
    // Expected gradients are written as the two ends of their axis, already in the shape's
    // coordinates.
    auto linear = [](Point a, Point b, std::vector<GradientStop> stops = {}) {
        return Paint(Paint::Linear{a, b, stops});
    };
    // A gradient's own axis reaches from -819.2 to 819.2, which is 16384 / 20. The matrix with a =
    // 0.5 and b = 0.25 turns its half into (409.6, 204.8) around (100, 50), and a radial fill
    // scaled by 0.1 gets the radius 81.92. Alpha is limited to 0 to 1 and rounded: 0.25 * 255 =
    // 63.75 gives 64. The last two digits of `#FF000080` have no effect. Stops keep their order
    // and ratios, even 1.5.
    const Case cases[] = {
        {R"(<SolidColor color="#00FF00" alpha="0.25"/>)", Paint::solid({0, 255, 0, 64})},
        {R"(<SolidColor/>)", Paint::solid(kBlack)},
        {R"(<SolidColor color="#FF000080" alpha="1.7"/>)", Paint::solid(kRed)},
        {R"(<LinearGradient/>)", linear({-819.2, 0}, {819.2, 0})},
        {R"(<LinearGradient><matrix><Matrix a="0.5" b="0.25" tx="100" ty="50"/></matrix>
              <GradientEntry ratio="0.8" color="#FF0000"/><GradientEntry ratio="0.2" alpha="0.5"/>
              <GradientEntry ratio="1.5" color="#0000FF" alpha="-1"/></LinearGradient>)",
         linear({100 - 409.6, 50 - 204.8}, {100 + 409.6, 50 + 204.8},
                {{0.8f, kRed}, {0.2f, {0, 0, 0, 128}}, {1.5f, {0, 0, 255, 0}}})},
        {R"(<RadialGradient focalPointRatio="0.5"><matrix><Matrix a="0.1" d="0.1" tx="5" ty="6"/></matrix>
            </RadialGradient>)",
         Paint(Paint::Radial{{5, 6}, 409.6 * 0.2, {}})},
        {R"(<BitmapFill bitmapPath="Bilder/a.png"><matrix><Matrix a="20" d="40" tx="3" ty="4"/></matrix></BitmapFill>)",
         Paint(Paint::Bitmap{4, {1, 0, 0, 2, 3, 4}, true})},
        {R"(<BitmapFill bitmapPath="Bilder/a.png" bitmapIsClipped="true"/>)",
         Paint(Paint::Bitmap{4, {0.05, 0, 0, 0.05, 0, 0}, false})},
        {R"(<BitmapFill bitmapPath="Bilder/a.png" bitmapIsClipped="TRUE"/>)",
         Paint(Paint::Bitmap{4, {0.05, 0, 0, 0.05, 0, 0}, true})},
        {R"(<BitmapFill bitmapPath="b.png"/>)", Paint::solid({128, 128, 128, 255}), true},
        {R"(<BitmapFill/>)", Paint::solid({128, 128, 128, 255}), true},
        {R"(<PatternFill color="#FF0000"/>)", Paint::solid({128, 128, 128, 255})},
    };
    // Bitmap matrices are divided by 20 except for their offset, so a = 20 becomes 1 and a missing
    // matrix gives 0.05. The last value of a bitmap paint is false only for the exact text `true`;
    // `TRUE` does not count. A bitmap path that is not found gives grey with a warning, an unknown
    // kind of fill the same grey without one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fill);
        XflContext ctx = context();
        // The reader looks up `bitmapPath` in this table and puts the id, 4, into the paint.
        // `b.png` is left out on purpose to reach the grey fallback.
        ctx.bitmaps = {{"Bilder/a.png", 4}};
        Xml xml(fmt::format("<FillStyle>{}</FillStyle>", c.fill));
        std::optional<Paint> paint = read_xfl_fills(ctx, xml.root());
        ASSERT_TRUE(paint);
        // Gradient coordinates are products of decimal fractions whose last bits depend on the
        // order of the arithmetic, so they are compared with the few units of tolerance of
        // `EXPECT_DOUBLE_EQ`. Solid and bitmap paints are compared exactly.
        if (const auto* r = paint->get<Paint::Radial>()) {
            EXPECT_DOUBLE_EQ(r->radius, c.paint.get<Paint::Radial>()->radius);
            EXPECT_EQ(r->center, c.paint.get<Paint::Radial>()->center);
        } else if (const auto* l = paint->get<Paint::Linear>()) {
            EXPECT_DOUBLE_EQ(l->start.x, c.paint.get<Paint::Linear>()->start.x);
            EXPECT_DOUBLE_EQ(l->start.y, c.paint.get<Paint::Linear>()->start.y);
            EXPECT_DOUBLE_EQ(l->end.x, c.paint.get<Paint::Linear>()->end.x);
            EXPECT_DOUBLE_EQ(l->end.y, c.paint.get<Paint::Linear>()->end.y);
            EXPECT_EQ(l->stops, c.paint.get<Paint::Linear>()->stops);
        } else {
            EXPECT_EQ(*paint, c.paint);
        }
        EXPECT_EQ(warnings_of(ctx),
                  c.warned ? std::vector<std::string>{"Bitmap-Füllung ohne Bild: grau dargestellt"}
                           : std::vector<std::string>{});
    }
    XflContext ctx = context();
    // A comment and plain text are child nodes too, but only an element can describe a paint.
    Xml empty("<FillStyle index=\"1\"><!-- none -->text</FillStyle>");
    EXPECT_FALSE(read_xfl_fills(ctx, empty.root()));
    // A fill style that gives no paint is skipped, so its index fills black.
    auto out = shapes_of(ctx, dom_shape(R"(<FillStyle index="1"/>)", "", edge(R"(fillStyle1="1")", kSquare)));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(shape(out[0]).fill, Paint::solid(kBlack));
}

// The element matrix moves the path points, and the paints and stroke widths with them: a rotated or scaled
// shape with a gradient keeps its gradient where the shape is.
TEST(XflShapes, TheElementMatrixMapsPathsPaintsAndStrokes) {
    // The order is a, b, c, d, tx, ty, with x' = a * x + c * y + tx and y' = b * x + d * y + ty.
    // The corner (100, 0) goes to (10, 220) and (0, 100) goes to (-190, 20).
    const Affine m{0, 2, -2, 0, 10, 20}; // a quarter turn, twice the size, then moved
    const std::string matrix =
        "<matrix><Matrix a=\"0\" b=\"2\" c=\"-2\" d=\"0\" tx=\"10\" ty=\"20\"/></matrix>";
    // Before the element matrix applies, this axis runs from 50 - 81.92 = -31.92 to 50 + 81.92 =
    // 131.92.
    const std::string gradient = R"(<LinearGradient><matrix><Matrix a="0.1" tx="50"/></matrix>
                                    <GradientEntry ratio="0"/><GradientEntry ratio="1" color="#FFFFFF"/></LinearGradient>)";
    XflContext c = context();
    c.bitmaps = {{"a", 4}};
    auto out = shapes_of(
        c, dom_shape(fmt::format(R"(<FillStyle index="1">{}</FillStyle>)", gradient),
                     R"(<StrokeStyle index="1"><SolidStroke weight="3"><fill><BitmapFill bitmapPath="a"/>
                                         </fill></SolidStroke></StrokeStyle>)",
                     edge(R"(fillStyle1="1" strokeStyle="1")", kSquare), matrix));
    ASSERT_EQ(out.size(), 2u);
    // The matrix is worked into the points, paints and widths, so the element's own transform must
    // stay at its default; otherwise the matrix would count twice.
    for (const Element& e : out)
        EXPECT_EQ(e.transform, Transform{});
    Path square{PathCmd::move_to(0, 0),   PathCmd::line_to(100, 0), PathCmd::line_to(100, 100),
                PathCmd::line_to(0, 100), PathCmd::line_to(0, 0),   PathCmd::close()};
    EXPECT_EQ(shape(out[0]).path, transform_path(square, m));
    const auto* linear = shape(out[0]).fill->get<Paint::Linear>();
    ASSERT_TRUE(linear);
    // Values missing from the gradient's matrix are those of the identity, so d is 1. The
    // gradient's matrix applies first and the element's second: the start (-819.2, 0) goes to
    // (-31.92, 0) and then to (10, -43.84).
    const Affine g{0.1, 0, 0, 1, 50, 0};
    EXPECT_EQ(linear->start, m.apply(g.apply({-819.2, 0})));
    EXPECT_EQ(linear->end, m.apply(g.apply({819.2, 0})));
    const StrokeStyle& stroke = *shape(out[1]).stroke;
    // The matrix doubles lengths in every direction, so a weight of 3 becomes 6.
    EXPECT_EQ(stroke.width, 6);
    EXPECT_EQ(stroke.paint, transform_paint(Paint(Paint::Bitmap{4, {0.05, 0, 0, 0.05, 0, 0}, true}), m));

    // A primitive the same way: a radial fill's centre moves, its radius scales.
    out =
        shapes_of(c, fmt::format(R"(<DOMOvalObject objectWidth="10" objectHeight="10">{}<fill><RadialGradient>
        <matrix><Matrix a="0.1" d="0.1"/></matrix></RadialGradient></fill><stroke><SolidStroke weight="0.5"/></stroke>
        </DOMOvalObject>)",
                                 matrix));
    // A primitive gives one element with both fill and stroke, where a `DOMShape` gives a separate
    // element for each style.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(shape(out[0]).path, transform_path(ellipse_path({0, 0, 10, 10}), m));
    const auto* radial = shape(out[0]).fill->get<Paint::Radial>();
    ASSERT_TRUE(radial);
    // The gradient is centred on the origin, which the element matrix moves to (10, 20). The
    // radius is 819.2 * 0.1 = 81.92, then doubled like the stroke width, 0.5 to 1.
    EXPECT_EQ(radial->center, (Point{10, 20}));
    EXPECT_DOUBLE_EQ(radial->radius, 2 * 81.92);
    EXPECT_EQ(shape(out[0]).stroke->width, 1);
}

TEST(XflShapes, ValuesPastTheDoubleRangeLoadBack) {
    // Finite numbers whose products overflow: whatever the import makes of them must save and load back.
    std::string huge =
        R"(<matrix><Matrix a="1e200" b="1e200" c="-1e200" d="1e300" tx="1e308" ty="-1e308"/></matrix>)";
    // The comparison after saving and loading happens inside `import_fla`. The huge matrix is put
    // on a shape, a symbol instance and a text, and the symbol needs both its `Include` entry and
    // its file in `LIBRARY` to be found.
    ImportResult r = import_fla(
        dom_document(
            "<symbols><Include href=\"S.xml\"/></symbols>" +
            one_frame_timelines(
                dom_shape(
                    R"(<FillStyle index="1"><RadialGradient><matrix><Matrix a="1e308" b="1e308"/></matrix>
                     </RadialGradient></FillStyle>)",
                    R"(<StrokeStyle index="1"><SolidStroke weight="1e308"/></StrokeStyle>)",
                    edge(R"(fillStyle1="1" strokeStyle="1")", "!#7FFFFFFFFFFFFFFF 0|1e300 1e300|0 0"), huge) +
                fmt::format(
                    R"(<DOMSymbolInstance libraryItemName="S">{}<filters><BlurFilter blurX="1e308" blurY="1e308"/>
                      </filters></DOMSymbolInstance><DOMStaticText left="1e308" width="1e308">{}</DOMStaticText>)",
                    huge, huge))),
        {{"LIBRARY/S.xml", bytes_of("<DOMSymbolItem name=\"S\"/>")}});
    // The shape gives two elements, its fill and its stroke; the symbol instance and the text give
    // one each. None may be dropped because of its numbers, and none of the limits applied on the
    // way raises a warning.
    EXPECT_EQ(r.document.root.layers.at(0).keyframes.at(0).elements.size(), 4u);
    EXPECT_TRUE(r.warnings.empty());
}

} // namespace
} // namespace qz::import::test
