// XFL shapes and fills: the two primitives (oval, rectangle), "DOMShape" with its numbered fill and stroke
// styles and edge strings, and the fill descriptions. Edge strings give twips; their numbers are kept in
// 1/32 twips, so that end points match exactly when the edges are joined, and come out in pixels at 1/640.
//
// Sections: fills · primitives · edge strings · DOMShape.

#include "xfl_import.h"

#include <qz/core/geom.h>
#include <qz/core/shape.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace qz::import {
namespace {

// One pixel is 20 twips and each twip 32 units, so an edge number of 20 is kept as 640 units and
// comes out as exactly 1 pixel.
constexpr double kEdgeScale = 1.0 / 640;
// Stands in for fills that cannot be drawn as described: a bitmap that was not imported or a fill
// element of an unknown name.
constexpr Rgba kGrey{128, 128, 128, 255};
constexpr Rgba kBlack{0, 0, 0, 255};

// A primitive's box is kept within ±1e9 pixels: its outline takes curves in proportion to the sixth root
// of its radius, and a radius of 1e300 would ask for 65,536 of them per element.
constexpr double kMaxPrimitiveExtent = 1e9;

// Stops keep the order of the file and are not sorted here. The alpha has to be set after the
// colour, because xfl_color returns 255 whatever the text says.
std::vector<GradientStop> gradient_stops(pugi::xml_node gradient) {
    std::vector<GradientStop> stops;
    xfl_each_child(gradient, "GradientEntry", [&](pugi::xml_node entry) {
        Rgba color = xfl_color(entry, "color");
        color.a = xfl_alpha(entry, "alpha");
        stops.push_back({float(xfl_number(entry, "ratio", 0)), color});
    });
    return stops;
}

// The base that stroke_style overwrites, and also the whole style of edges whose stroke index has
// no entry in the shape.
StrokeStyle default_stroke() {
    StrokeStyle stroke;
    stroke.paint = Paint::solid(kBlack);
    stroke.width = 1;
    return stroke;
}

// The style of a stroke node (the element inside a "stroke" or a "StrokeStyle"): its fill, or black, and
// its weight, at least 0.1.
StrokeStyle stroke_style(XflContext& c, pugi::xml_node stroke) {
    StrokeStyle style = default_stroke();
    if (std::optional<Paint> paint = read_xfl_fills(c, xfl_child(stroke, "fill")))
        style.paint = std::move(*paint);
    // A missing weight gives 1, while 0 and negative weights become 0.1. The floor applies before
    // the element matrix, so a weight of 0 under a scale of 0.5 ends as 0.05.
    style.width = std::fmax(xfl_number(stroke, "weight", 1), 0.1);
    return style;
}

// Passes over text and comments between the tags. An empty node gives an empty node, so callers
// can hand in the result of a failed xfl_child lookup unchecked.
pugi::xml_node first_element(pugi::xml_node node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element) return child;
    return {};
}

// Paints and strokes under the element matrix: gradients and bitmaps follow the path, widths scale.
Paint mapped(const Paint& paint, const Affine& m) {
    return transform_paint(paint, m);
}
StrokeStyle mapped(StrokeStyle style, const Affine& m) {
    style.paint = transform_paint(style.paint, m);
    // A stroke has a single width, so a matrix that stretches the axes unequally is reduced to one
    // factor.
    style.width *= m.scale_factor();
    return style;
}

// Takes the id at the call, so ids follow the order in which callers append elements. Path and
// paints must already be mapped by the element matrix, since the element's own transform is left
// alone.
Element shape_element(XflContext& c, Path path, std::optional<Paint> fill, std::optional<StrokeStyle> stroke,
                      FillRule rule) {
    Element e;
    e.id = c.take_id();
    e.kind = Shape{std::move(path), std::move(fill), std::move(stroke), rule};
    return e;
}

} // namespace

// ---- fills ----

std::optional<Paint> read_xfl_fills(XflContext& c, pugi::xml_node holder) {
    // Only the first element counts. No element means no paint at all, which callers treat
    // differently from the grey of an unknown fill.
    pugi::xml_node f = first_element(holder);
    if (!f) return std::nullopt;
    std::string_view tag = xfl_local_name(f);
    if (tag == "SolidColor") {
        Rgba color = xfl_color(f, "color");
        color.a = xfl_alpha(f, "alpha");
        return Paint::solid(color);
    }
    if (tag == "LinearGradient") {
        // The axis is a fixed segment along x, placed by the gradient's matrix. With a = 0.1, b =
        // 0 and tx = 50 it runs from x = -31.92 to x = 131.92.
        Affine g = parse_xfl_matrix(f);
        return Paint(Paint::Linear{g.apply({-819.2, 0}), g.apply({819.2, 0}), gradient_stops(f)});
    }
    if (tag == "RadialGradient") {
        Affine g = parse_xfl_matrix(f);
        // The paint holds a circle, so this is 819.2 times the mean length of the two matrix axes.
        // With a = 0.1, d = 0.2 and no skew the radius is 122.88. Taking lengths keeps it
        // unchanged under rotation.
        double radius = 409.6 * (std::hypot(g.a, g.b) + std::hypot(g.c, g.d));
        return Paint(Paint::Radial{{g.e, g.f}, radius, gradient_stops(f)});
    }
    if (tag == "BitmapFill") {
        auto it = c.bitmaps.find(xfl_text(f, "bitmapPath"));
        if (it == c.bitmaps.end()) {
            c.warn("Bitmap-Füllung ohne Bild: grau dargestellt");
            return Paint::solid(kGrey);
        }
        Affine g = parse_xfl_matrix(f);
        // The four linear parts are divided by 20 and the offset is not: a = 20 becomes a scale of
        // 1, while tx = 50 stays 50. The last value is true unless the attribute reads exactly
        // "true", so a missing one counts as not clipped.
        return Paint(Paint::Bitmap{it->second,
                                   {0.05 * g.a, 0.05 * g.b, 0.05 * g.c, 0.05 * g.d, g.e, g.f},
                                   !xfl_flag(f, "bitmapIsClipped", "true")});
    }
    return Paint::solid(kGrey);
}

// ---- primitives ----

namespace {

void read_primitive(XflContext& c, pugi::xml_node node, const Affine& m, std::vector<Element>& out) {
    auto extent = [&](const char* name) {
        return std::clamp(xfl_number(node, name, 0), -kMaxPrimitiveExtent, kMaxPrimitiveExtent);
    };
    double x = extent("x"), y = extent("y"), w = extent("objectWidth"), h = extent("objectHeight");
    Box box{x, y, x + w, y + h};
    Path path;
    if (xfl_local_name(node) == "DOMOvalObject") {
        // Zero, missing and unreadable values pass silently. One other value is enough for the
        // warning, so the loop stops there.
        for (const char* name : {"startAngle", "endAngle", "innerRadius"}) {
            if (std::optional<double> value = parse_xfl_number(node.attribute(name).value());
                value && *value != 0) {
                c.warn("Ellipsen-Bögen und -Ringe werden als volle Ellipse importiert");
                break;
            }
        }
        path = ellipse_path(box);
    } else {
        // The top left radius serves all corners, and its sign is dropped: -8 rounds like 8.
        path = rounded_rect_path(box, std::abs(extent("topLeftRadius")));
    }
    // The outline is mapped after it is built, because a rotated or skewed box could no longer be
    // described by its two corners.
    path = transform_path(path, m);

    std::optional<Paint> fill;
    if (pugi::xml_node holder = xfl_child(node, "fill"))
        if (std::optional<Paint> paint = read_xfl_fills(c, holder)) fill = mapped(*paint, m);
    std::optional<StrokeStyle> stroke;
    if (pugi::xml_node stroke_node = first_element(xfl_child(node, "stroke")))
        stroke = mapped(stroke_style(c, stroke_node), m);
    out.push_back(shape_element(c, std::move(path), std::move(fill), std::move(stroke), FillRule::NonZero));
}

} // namespace

// ---- edge strings ----

namespace {

// A signed hexadecimal integer: an optional sign, then digits; none when empty, malformed or past 64 bits.
std::optional<std::int64_t> hex_integer(std::string_view text) {
    bool negative = text.starts_with('-');
    if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char ch : text) {
        int digit = ch >= '0' && ch <= '9'   ? ch - '0'
                    : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
                    : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
                                             : -1;
        // Tested before the shift, which would otherwise push the top four bits out unnoticed.
        // Sixteen significant digits still fit.
        if (digit < 0 || value > (UINT64_MAX >> 4)) return std::nullopt;
        value = value << 4 | std::uint64_t(digit);
    }
    // The negative side reaches one further, to -2^63. Negating in unsigned arithmetic below keeps
    // that value from overflowing.
    if (value > (negative ? std::uint64_t(INT64_MAX) + 1 : std::uint64_t(INT64_MAX))) return std::nullopt;
    return negative ? std::int64_t(0 - value) : std::int64_t(value);
}

// Twips × 32, rounded half away from zero, saturated.
std::int64_t edge_units(double twips) {
    double v = std::round(twips * 32);
    if (std::isnan(v)) return 0;
    // Casting a double outside the 64-bit range is undefined, so the limits are compared as
    // doubles first. The bound is 2^63 itself because INT64_MAX has no exact double.
    if (v >= 9223372036854775808.0) return INT64_MAX;
    if (v <= -9223372036854775808.0) return INT64_MIN;
    return std::int64_t(v);
}

bool separator(char ch) {
    return ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ';
}
bool command(char ch) {
    return ch == '!' || ch == '|' || ch == '/' || ch == '[' || ch == ']';
}

} // namespace

// Both notations end in the same units: "10.5" and "#A.80" each give 336. The digits after the
// point count 1/256 steps and are no hexadecimal fraction, so "#A.8" is 10 + 8/256 and gives 321.
std::optional<std::int64_t> parse_xfl_edge_number(std::string_view token) {
    if (!token.starts_with('#')) {
        std::optional<double> value = parse_xfl_number(token);
        if (!value) return std::nullopt;
        return edge_units(*value);
    }
    std::string_view body = token.substr(1);
    std::size_t point = body.find('.');
    std::string_view whole = body.substr(0, point);
    std::optional<std::int64_t> integer = hex_integer(whole);
    std::optional<std::int64_t> fraction =
        hex_integer(point == std::string_view::npos ? "0" : body.substr(point + 1));
    if (!integer || !fraction) return std::nullopt;
    double value = double(*integer);
    // Six digits and more hold a 24-bit two's complement number.
    if (whole.size() >= 6 && *integer >= 0x800000) value = double(*integer - 0x1000000);
    return edge_units(value + double(*fraction) / 256);
}

// A command is carried out only when the next one or the end of the text shows that its numbers
// are complete. In "!0 0|20 0" the "|" performs the move and the end of the text draws the line.
void read_xfl_edges(EdgeCollector& edges, std::string_view text) {
    char pending = 0; // the command whose numbers are being collected
    std::int64_t numbers[4];
    std::size_t count = 0; // may pass 4: such a command is dropped
    // A command with the wrong count of numbers is dropped whole and leaves the pen where it was.
    // Edges pass only their control and end points, as the start is the collector's pen. A move
    // also closes the stroke run, so that the next edge does not join the line before it.
    auto complete = [&] {
        if ((pending == '!') && count == 2) {
            edges.pen = {numbers[0], numbers[1]};
            edges.run_open = false;
        } else if ((pending == '|' || pending == '/') && count == 2) {
            edges.add_edge(std::nullopt, {numbers[0], numbers[1]});
        } else if ((pending == '[' || pending == ']') && count == 4) {
            edges.add_edge(EdgePoint{numbers[0], numbers[1]}, {numbers[2], numbers[3]});
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        char ch = text[i];
        if (separator(ch)) {
            ++i;
        } else if (ch == 'S') {
            // The pending command stays open across this, so in "!0 0S2|20 0" the move still takes
            // effect at the "|".
            ++i;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
        } else if (command(ch)) {
            complete();
            pending = ch;
            count = 0;
            ++i;
        } else {
            // The first character is none of the stop characters, so the token is never empty and
            // the loop always advances.
            std::size_t end = i;
            while (end < text.size() && !separator(text[end]) && text[end] != 'S' && !command(text[end]))
                ++end;
            std::optional<std::int64_t> number = parse_xfl_edge_number(text.substr(i, end - i));
            i = end;
            // An unreadable number is not counted, which leaves its command one short and normally
            // drops it. Numbers ahead of the first command are ignored.
            if (!number || !pending) continue;
            // Counting goes on past the array without storing, so that a surplus is noticed but
            // never written out of bounds.
            if (count < 4) numbers[count] = *number;
            ++count;
        }
    }
    complete();
}

// ---- DOMShape ----

namespace {

// Styles are gathered by index first, then all edges are sorted into one collector, and only then
// are elements made. Fills are appended before strokes, so outlines follow the areas they border.
void read_dom_shape(XflContext& c, pugi::xml_node node, const Affine& m, std::vector<Element>& out) {
    std::map<std::uint32_t, Paint> fills;
    xfl_each_child(xfl_child(node, "fills"), "FillStyle", [&](pugi::xml_node style) {
        // A repeated index keeps the later style, and a missing one counts as 0. A style without a
        // fill element is not entered, so edges that use it fall back to black.
        if (std::optional<Paint> paint = read_xfl_fills(c, style))
            fills.insert_or_assign(xfl_count(style, "index"), std::move(*paint));
    });
    std::map<std::uint32_t, StrokeStyle> strokes;
    xfl_each_child(xfl_child(node, "strokes"), "StrokeStyle", [&](pugi::xml_node style) {
        pugi::xml_node stroke = first_element(style);
        if (!stroke) return;
        StrokeStyle s = stroke_style(c, stroke);
        // Caps and joints sit on the inner stroke element, the index on the "StrokeStyle" around
        // it. Missing or unknown words give round ends and corners.
        std::string_view caps = stroke.attribute("caps").value(), joints = stroke.attribute("joints").value();
        s.cap = caps == "none" ? LineCap::Butt : caps == "square" ? LineCap::Square : LineCap::Round;
        s.join = joints == "miter" ? LineJoin::Miter : joints == "bevel" ? LineJoin::Bevel : LineJoin::Round;
        strokes.insert_or_assign(xfl_count(style, "index"), std::move(s));
    });

    // Shared by all "Edge" nodes, since the outline of one fill may be spread over several of
    // them.
    EdgeCollector edges;
    xfl_each_child(xfl_child(node, "edges"), "Edge", [&](pugi::xml_node edge) {
        // The styles must be set before the string is read, because its edges are filed under
        // them. Closing the run starts a new stroke line for each node, while the pen carries
        // over.
        edges.fill_left = xfl_count(edge, "fillStyle0");
        edges.fill_right = xfl_count(edge, "fillStyle1");
        edges.line = xfl_count(edge, "strokeStyle");
        edges.run_open = false;
        if (pugi::xml_attribute text = edge.attribute("edges")) read_xfl_edges(edges, text.value());
    });

    for (const auto& [index, list] : edges.fills) {
        Path path = transform_path(edges_to_path(list, kEdgeScale), m);
        auto style = fills.find(index);
        Paint paint = style != fills.end() ? style->second : Paint::solid(kBlack);
        // Even-odd filling leaves holes open whichever way their outlines run.
        out.push_back(shape_element(c, std::move(path), mapped(paint, m), std::nullopt, FillRule::EvenOdd));
    }
    for (const auto& [index, runs] : edges.strokes) {
        Path path = transform_path(stroke_edges_to_path(runs, kEdgeScale), m);
        auto style = strokes.find(index);
        StrokeStyle stroke = style != strokes.end() ? style->second : default_stroke();
        out.push_back(
            shape_element(c, std::move(path), std::nullopt, mapped(std::move(stroke), m), FillRule::NonZero));
    }
}

} // namespace

// Every name other than "DOMShape" is read as a primitive, and there anything but an oval becomes
// a rectangle, so callers must pass shape nodes only.
void read_xfl_shape(XflContext& c, pugi::xml_node node, const Affine& m, std::vector<Element>& out) {
    if (xfl_local_name(node) == "DOMShape") {
        read_dom_shape(c, node, m, out);
    } else {
        read_primitive(c, node, m, out);
    }
}

} // namespace qz::import
