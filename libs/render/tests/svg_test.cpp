// The SVG frame writer: exact texts where the format fixes them, and well-formed XML for any input.

#include "qz/render/svg.h"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <pugixml.hpp>

using namespace qz;
using namespace qz::render;

namespace {

// Written out, this path reads M0 0L10 0L10 10L0 10Z, the text that the exact comparisons below
// contain.
Path square() {
    return {PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10), PathCmd::line_to(0, 10),
            PathCmd::close()};
}

// Passing nullopt as the fill gives a shape with a stroke alone, so its attributes can be checked
// by themselves.
RenderItem::Shape shape_with(std::optional<Paint> fill, std::optional<StrokeStyle> stroke = std::nullopt,
                             FillRule rule = FillRule::NonZero) {
    RenderItem::Shape s;
    s.shape = Shape{square(), std::move(fill), std::move(stroke), rule};
    return s;
}

// Width and height differ, so swapping them would show in the expected texts.
Document doc() {
    Document d = Document::make(100, 50, 24);
    d.background = {255, 255, 255, 255};
    return d;
}

// The text between the end of <defs>…</defs> and </svg>.
std::string body_of(const std::string& svg) {
    // 7 is the length of the closing tag. Searching for </svg> from the back also cuts off the
    // line feed behind it.
    auto a = svg.find("</defs>") + 7;
    return svg.substr(a, svg.rfind("</svg>") - a);
}

std::string defs_of(const std::string& svg) {
    auto a = svg.find("<defs>") + 6;
    return svg.substr(a, svg.find("</defs>") - a);
}

pugi::xml_document parse(const std::string& svg) {
    pugi::xml_document x;
    // A parse error is reported with its offset and the whole text, but does not stop the test.
    // The checks that follow then fail on an incomplete tree.
    auto r = x.load_string(svg.c_str());
    EXPECT_TRUE(r) << r.description() << " at " << r.offset << ": " << svg;
    return x;
}

}  // namespace

TEST(Svg, Numbers) {
    // At most three decimals, without trailing zeros. −0.0001 rounds to zero and must lose its
    // sign too, and NaN and infinity, which SVG has no notation for, become 0.
    struct {
        double v;
        const char* text;
    } cases[] = {{1, "1"}, {0.5, "0.5"}, {2.25, "2.25"}, {1.0 / 3, "0.333"}, {1234.5678, "1234.568"},
                 {-0.0001, "0"}, {-2.5, "-2.5"}, {NAN, "0"}, {INFINITY, "0"}};
    for (auto& c : cases) EXPECT_EQ(svg_number(c.v), c.text) << c.v;
}

TEST(Svg, EscapeDropsWhatXmlForbids) {
    // The apostrophe may stay, because attribute values are written in double quotes.
    EXPECT_EQ(svg_escape("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
    // The length is given because the text contains a zero byte that would otherwise end it. Of
    // the control characters here, the tab is the one XML permits, so it is kept.
    EXPECT_EQ(svg_escape(std::string("x\x01\x1f\ty\0z", 7)), "x\tyz");
    // A byte that is not valid UTF-8 is replaced by U+FFFD. A validly encoded character that XML
    // forbids is dropped instead, as the next check shows.
    EXPECT_EQ(svg_escape("\xff"), "\xef\xbf\xbd");
    EXPECT_EQ(svg_escape("\xef\xbf\xbe"), "");  // U+FFFE
}

TEST(Svg, EmptyFrame) {
    Document d = doc();
    EXPECT_EQ(write_svg_frame(d, {}, false),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
              "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"100\" height=\"50\" viewBox=\"0 0 100 50\">"
              "<defs></defs></svg>\n");
    // An opaque background is written without fill-opacity.
    EXPECT_EQ(body_of(write_svg_frame(d, {}, true)), "<rect width=\"100\" height=\"50\" fill=\"#ffffff\"/>");
}

TEST(Svg, SolidFillOpacity) {
    auto s = shape_with(Paint::solid({255, 0, 0, 128}), std::nullopt, FillRule::EvenOdd);
    // Both alphas go into one attribute: 128 / 255 × 0.5 = 0.251.
    s.alpha = 0.5f;
    EXPECT_EQ(body_of(write_svg_frame(doc(), {s}, false)),
              "<path transform=\"matrix(1 0 0 1 0 0)\" d=\"M0 0L10 0L10 10L0 10Z\" fill=\"#ff0000\" "
              "fill-opacity=\"0.251\" fill-rule=\"evenodd\"/>");
}

TEST(Svg, StrokeDashes) {
    // The same rule as in the scene renderer: the dash unit is the width but at least 1. The
    // stroke itself is still written with its real width of 0.5.
    for (auto [w, expected] : {std::pair{0.5, "4 2"}, std::pair{3.0, "12 6"}}) {
        StrokeStyle st;
        st.paint = Paint::solid({0, 0, 255, 255});
        st.width = w;
        st.dash = {4, 2};
        st.cap = LineCap::Square;
        st.join = LineJoin::Bevel;
        std::string body = body_of(write_svg_frame(doc(), {shape_with(std::nullopt, st)}, false));
        EXPECT_NE(body.find(fmt::format("stroke-width=\"{}\" stroke-linecap=\"square\" stroke-linejoin=\"bevel\" "
                                        "stroke-dasharray=\"{}\"/>",
                                        svg_number(w), expected)),
                  std::string::npos)
            << body;
    }
}

TEST(Svg, TextLines) {
    TextBox box;
    box.text = "eins\nzwei";
    box.size = 20;
    box.color = {0, 128, 0, 255};
    box.align = TextAlign::Center;
    box.bold = true;
    RenderItem::Text t;
    t.text = box;
    // Baselines lie at 0.9 of the size and then 1.2 further per line, so size 20 gives 18 and 42.
    // Centring is left to text-anchor, with x at the origin.
    EXPECT_EQ(body_of(write_svg_frame(doc(), {t}, false)),
              "<text transform=\"matrix(1 0 0 1 0 0)\" font-family=\"Ubuntu, sans-serif\" font-size=\"20\" "
              "fill=\"#008000\" fill-opacity=\"1\" text-anchor=\"middle\" font-weight=\"bold\">"
              "<tspan x=\"0\" y=\"18\">eins</tspan><tspan x=\"0\" y=\"42\">zwei</tspan></text>");
}

TEST(Svg, IdsAndSingleFilter) {
    Paint lin(Paint::Linear{{0, 0}, {10, 0}, {{0, {255, 0, 0, 255}}, {1, {0, 0, 255, 128}}}});
    RenderItem::GroupBegin g;
    g.scale = 2;
    g.blend = BlendMode::Multiply;
    g.filters.push_back(Filter::DropShadow{{0, 0, 0, 255}, 4, 4, 6, 1});
    std::string svg = write_svg_frame(doc(), {shape_with(lin), shape_with(lin), shape_with(lin), g, RenderItem::GroupEnd{}},
                                      false);
    std::string defs = defs_of(svg);
    // One counter serves gradients and filters alike, so after g1 to g3 the filter is f4. Equal
    // paints are not shared; each use writes its own gradient.
    for (const char* id : {"id=\"g1\"", "id=\"g2\"", "id=\"g3\"", "id=\"f4\""}) EXPECT_NE(defs.find(id), std::string::npos);
    // The group scale of 2 turns the offset 4 into 8. The deviation is half the scaled blur: 6 × 2
    // / 2 = 6.
    EXPECT_NE(defs.find("<feDropShadow dx=\"8\" dy=\"8\" stdDeviation=\"6\" flood-color=\"#000000\" "
                        "flood-opacity=\"1\" result=\"r0\"/>"),
              std::string::npos);
    EXPECT_NE(defs.find("<stop offset=\"1\" stop-color=\"#0000ff\" stop-opacity=\"0.502\"/>"), std::string::npos);
    EXPECT_NE(svg.find("<g style=\"mix-blend-mode:multiply\" filter=\"url(#f4)\"></g>"), std::string::npos);
}

TEST(Svg, SeveralFiltersAreMergedUnderTheContent) {
    RenderItem::GroupBegin g;
    g.filters = {Filter::DropShadow{{0, 0, 0, 255}, 2, 2, 4, 1}, Filter::Glow{{255, 255, 0, 255}, 6, 2},
                 Filter::Blur{1}, Filter::Blur{3}};
    std::string svg = write_svg_frame(doc(), {g, shape_with(Paint::solid({1, 2, 3, 255})), RenderItem::GroupEnd{}}, false);
    auto x = parse(svg);
    pugi::xml_node filter = x.child("svg").child("defs").child("filter");
    std::vector<std::string> merged;
    for (pugi::xml_node n : filter.child("feMerge").children("feMergeNode")) merged.push_back(n.attribute("in").value());
    // Four filters give three results, as both blurs go into r2. feMerge paints its inputs in
    // order, so the blurred content comes last and lies on top.
    EXPECT_EQ(merged, (std::vector<std::string>{"r0", "r1", "r2"}));
    // Every shadow starts from the content's alpha; the content blur adds the radii.
    int from_alpha = 0;
    for (pugi::xml_node n : filter.children("feGaussianBlur")) {
        if (std::string(n.attribute("in").value()) == "SourceAlpha") ++from_alpha;
        else EXPECT_STREQ(n.attribute("stdDeviation").value(), "2");
    }
    EXPECT_EQ(from_alpha, 2);
    // "in" keeps the flood colour just where the blurred alpha is, which gives the glow its shape.
    EXPECT_STREQ(filter.find_child_by_attribute("feComposite", "result", "r1").attribute("operator").value(), "in");
    // The glow has a strength of 2, but an opacity above 1 has no meaning, so it is written as 1.
    EXPECT_STREQ(filter.find_child_by_attribute("feFlood", "result", "c1").attribute("flood-opacity").value(), "1");
}

TEST(Svg, BitmapsAndPatterns) {
    Document d = doc();
    AssetKind::Image good;
    good.width = 2;
    good.height = 1;
    // Two pixels of 4 bytes each. The bad image below keeps this size with 7 bytes, one too few.
    good.data = make_bytes({255, 0, 0, 255, 0, 0, 255, 255});
    AssetKind::Image bad = good;
    bad.data = make_bytes(Bytes(7));
    d.assets.push_back(Asset{5, "gut", AssetKind(good)});
    d.assets.push_back(Asset{6, "kaputt", AssetKind(bad)});
    RenderItem::Bitmap b5, b6;
    b5.asset = 5;
    b5.alpha = 0.5f;
    b6.asset = 6;
    auto tiled = shape_with(Paint(Paint::Bitmap{5, {1, 0, 0, 1, 0, 0}, true}));
    auto once = shape_with(Paint(Paint::Bitmap{5, {1, 0, 0, 1, 0, 0}, false}));
    auto grey = shape_with(Paint(Paint::Bitmap{6, {1, 0, 0, 1, 0, 0}, false}));
    std::string svg = write_svg_frame(d, {b5, b6, tiled, once, grey}, false);
    auto x = parse(svg);
    pugi::xml_node root = x.child("svg");
    auto images = root.children("image");
    // Just direct children of the root are counted, so images inside patterns do not matter here.
    // Asset 6 leaves no element.
    ASSERT_EQ(std::distance(images.begin(), images.end()), 1);
    pugi::xml_node image = root.child("image");
    EXPECT_STREQ(image.attribute("width").value(), "2");
    EXPECT_STREQ(image.attribute("opacity").value(), "0.5");
    // Searching backwards from position 0 tests for a prefix. iVBOR is how the PNG signature
    // begins in base64.
    EXPECT_EQ(std::string(image.attribute("xlink:href").value()).rfind("data:image/png;base64,iVBOR", 0), 0u);
    pugi::xml_node p1 = root.child("defs").find_child_by_attribute("pattern", "id", "p1");
    pugi::xml_node p2 = root.child("defs").find_child_by_attribute("pattern", "id", "p2");
    // With repeat, the tile is exactly the image, 2 × 1, so that copies join without gaps.
    EXPECT_STREQ(p1.attribute("width").value(), "2");
    EXPECT_STREQ(p1.attribute("height").value(), "1");
    // Without repeat the tile reaches past the 10 × 10 shape on every side.
    EXPECT_GE(std::stod(p2.attribute("width").value()), 22);
    // The fallback for an unusable bitmap paint is the same mid grey as in the scene renderer.
    EXPECT_NE(svg.find("fill=\"#808080\""), std::string::npos);
}

TEST(Svg, ClipsAndUnbalancedEnds) {
    // The first end has nothing to close and must not write a tag. The ClipEnd arrives while a
    // group is open inside the clip, yet each opened element has to be closed exactly once, the
    // inner one first.
    std::string svg = write_svg_frame(
        doc(), {RenderItem::GroupEnd{}, RenderItem::ClipBegin{square()}, RenderItem::GroupBegin{}, RenderItem::ClipEnd{}},
        false);
    EXPECT_EQ(defs_of(svg), "<clipPath id=\"c1\"><path d=\"M0 0L10 0L10 10L0 10Z\"/></clipPath>");
    EXPECT_EQ(body_of(svg), "<g clip-path=\"url(#c1)\"><g></g></g>");
}

TEST(Svg, HostileTextStaysWellFormed) {
    TextBox box;
    // Contains two control characters, a byte that cannot occur in UTF-8, the first half of a
    // two-byte character, and ]]>, which XML does not allow unescaped in text.
    box.text = std::string("<b>&\"\x01\x0b\xff\xc3 ]]>\n", 14);
    box.font = "Evil\" onload=\"x<&";
    box.size = 12;
    box.color = {0, 0, 0, 255};
    RenderItem::Text t;
    t.text = box;
    std::string svg = write_svg_frame(doc(), {t}, true);
    auto x = parse(svg);
    pugi::xml_node text = x.child("svg").child("text");
    // The parser undoes the escaping. Getting the font name back whole shows that its quote did
    // not end the attribute.
    EXPECT_STREQ(text.attribute("font-family").value(), "Evil\" onload=\"x<&, sans-serif");
    // The control characters are gone and the two broken bytes have become one U+FFFD each. The
    // line feed ended the line, so it is not part of the first tspan.
    EXPECT_EQ(std::string(text.child("tspan").child_value()), "<b>&\"\xef\xbf\xbd\xef\xbf\xbd ]]>");
}
