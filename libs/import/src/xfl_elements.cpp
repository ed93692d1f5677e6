// XFL elements: one element node into document elements. Shapes go to the shape reader; groups are
// flattened into their members; symbol instances carry loop, first frame, colour effect, blend mode and
// filters; bitmap instances and the three kinds of text field become bitmaps and text boxes.

#include "xfl_import.h"

#include <qz/core/color.h>
#include <qz/core/geom.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz::import {
namespace {

// The 64 is fixed text, while read_element tests kMaxXflGroupDepth; change both together.
constexpr const char* kGroupsTooDeep = "Gruppen tiefer als 64 Ebenen wurden ausgelassen";

// Ids come from the same counter in the context that numbers assets, symbols and scenes. The
// readers below call this after their library lookup, so a dropped instance uses up no id.
Element make_element(XflContext& c) {
    Element e;
    e.id = c.take_id();
    return e;
}

// c.bitmaps is filled by read_bitmaps before timelines are read. An instance whose item is not in
// it is dropped without a warning here; read_bitmaps has already warned about images it could not
// read.
void read_bitmap_instance(XflContext& c, pugi::xml_node node, const Affine& m, std::vector<Element>& out) {
    auto it = c.bitmaps.find(xfl_text(node, "libraryItemName"));
    if (it == c.bitmaps.end()) return;
    Element e = make_element(c);
    e.transform = from_affine(m);
    e.kind = Bitmap{it->second};
    out.push_back(std::move(e));
}

// The "Color" of a "color": alpha, tint, and brightness or the channel multipliers and offsets.
void read_color_effect(pugi::xml_node color, Element& e) {
    e.alpha = float(xfl_number(color, "alphaMultiplier", 1.0));
    // A tint with amount 0 is left unset. If the amount is positive but the colour cannot be
    // parsed, opaque black is used.
    if (float amount = float(xfl_number(color, "tintMultiplier", 0)); amount > 0) {
        std::optional<Rgba> tint = parse_hex_color(color.attribute("tintColor").value());
        e.tint = Tint{tint.value_or(Rgba{0, 0, 0, 255}), amount};
    }
    if (float brightness = float(xfl_number(color, "brightness", 0)); brightness != 0) {
        float b = std::clamp(brightness, -1.0f, 1.0f);
        // Positive brightness moves the channels towards white, negative towards black: 0.4 gives
        // a multiplier of 0.6 and an offset of 102, -0.4 gives 0.6 and no offset.
        float mul = 1 - std::abs(b), add = b > 0 ? 255 * b : 0;
        e.color = ColorTransform{{mul, mul, mul}, {add, add, add}};
    }
    ColorTransform channels{
        {float(xfl_number(color, "redMultiplier", 1)), float(xfl_number(color, "greenMultiplier", 1)),
         float(xfl_number(color, "blueMultiplier", 1))},
        {float(xfl_number(color, "redOffset", 0)), float(xfl_number(color, "greenOffset", 0)),
         float(xfl_number(color, "blueOffset", 0))}};
    // Channel values that differ from the default replace a brightness transform set above; the
    // two are not combined. Absent attributes read as 1 and 0 and leave the brightness in place.
    if (channels != ColorTransform{}) e.color = channels;
}

BlendMode blend_mode(std::string_view value) {
    static constexpr std::pair<std::string_view, BlendMode> modes[] = {
        {"multiply", BlendMode::Multiply},     {"screen", BlendMode::Screen},
        {"overlay", BlendMode::Overlay},       {"darken", BlendMode::Darken},
        {"lighten", BlendMode::Lighten},       {"add", BlendMode::Add},
        {"difference", BlendMode::Difference}, {"hardlight", BlendMode::HardLight},
    };
    // A missing attribute arrives as an empty string, matches no name and so falls through to
    // Normal, as does an unknown mode, without a warning.
    for (auto [name, mode] : modes)
        if (name == value) return mode;
    return BlendMode::Normal;
}

void read_filters(XflContext& c, pugi::xml_node filters, Element& e) {
    for (pugi::xml_node f = filters.first_child(); f; f = f.next_sibling()) {
        if (f.type() != pugi::node_element) continue;
        std::string_view tag = xfl_local_name(f);
        // One radius serves both axes, so the two are averaged: blurX 4 and blurY 8 give 6.
        double blur = (xfl_number(f, "blurX", 5) + xfl_number(f, "blurY", 5)) / 2;
        float strength = float(xfl_number(f, "strength", 1));
        Rgba color = xfl_color(f, "color");
        // Opacity is stored in an attribute of its own and replaces the alpha that came with the
        // parsed colour.
        color.a = xfl_alpha(f, "alpha");
        if (tag == "DropShadowFilter") {
            double angle = xfl_number(f, "angle", 45) * std::numbers::pi / 180;
            double distance = xfl_number(f, "distance", 5);
            // Angle and distance become an x and y offset: the defaults, 45 degrees and 5, give
            // about 3.54 each way.
            e.filters.push_back(Filter::DropShadow{color, distance * std::cos(angle),
                                                   distance * std::sin(angle), blur, strength});
        } else if (tag == "GlowFilter") {
            e.filters.push_back(Filter::Glow{color, blur, strength});
        } else if (tag == "BlurFilter") {
            e.filters.push_back(Filter::Blur{blur});
        } else {
            // An unknown filter costs a warning, but the element and its other filters are kept.
            c.warn(fmt::format("Filter {} wird nicht importiert", tag));
        }
    }
}

// Symbols are found by library name. register_symbols has entered them before timelines are read,
// so an instance may refer to a symbol whose include comes later in the document.
void read_symbol_instance(XflContext& c, pugi::xml_node node, const Affine& m, std::vector<Element>& out) {
    std::string item = xfl_text(node, "libraryItemName");
    auto it = c.symbols.find(item);
    if (it == c.symbols.end()) {
        c.warn(fmt::format("Symbol \"{}\" fehlt in der Bibliothek", item));
        return;
    }
    std::string_view loop = node.attribute("loop").value();
    Instance instance;
    instance.symbol = it->second;
    // Other values, a missing attribute included, mean Loop.
    instance.loop_mode = loop == "play once"      ? LoopMode::PlayOnce
                         : loop == "single frame" ? LoopMode::SingleFrame
                                                  : LoopMode::Loop;
    Element e = make_element(c);
    instance.first_frame = xfl_count(node, "firstFrame");
    e.name = xfl_text(node, "name");
    e.transform = from_affine(m);
    e.kind = instance;
    if (pugi::xml_node color = xfl_child(xfl_child(node, "color"), "Color")) read_color_effect(color, e);
    e.blend = blend_mode(node.attribute("blendMode").value());
    read_filters(c, xfl_child(node, "filters"), e);
    out.push_back(std::move(e));
}

// Joins the text of the runs into one box with a single style, taken from the first run that has
// attributes; differing styles of later runs are lost.
void read_text_field(XflContext& c, pugi::xml_node node, const Affine& m, std::vector<Element>& out) {
    TextBox box;
    pugi::xml_node attributes;
    xfl_each_child(xfl_child(node, "textRuns"), "DOMTextRun", [&](pugi::xml_node run) {
        if (pugi::xml_node characters = xfl_child(run, "characters")) box.text += xfl_node_text(characters);
        if (!attributes) attributes = xfl_child(xfl_child(run, "textAttrs"), "DOMTextAttrs");
    });
    std::replace(box.text.begin(), box.text.end(), '\r', '\n');
    // These values stay when no run has attributes; otherwise the block below overwrites them.
    box.size = 12;
    box.color = {0, 0, 0, 255};
    if (attributes) {
        box.size = xfl_number(attributes, "size", 12);
        box.color = xfl_color(attributes, "fillColor");
        box.color.a = xfl_alpha(attributes, "alpha");
        std::string_view alignment = attributes.attribute("alignment").value();
        box.align = alignment == "center"  ? TextAlign::Center
                    : alignment == "right" ? TextAlign::Right
                                           : TextAlign::Left;
        box.font = xfl_text(attributes, "face");
    }
    // width keeps the value from the file because the anchor below needs it even where box.width
    // becomes 0. With left 10 and width 100, the text starts at 12 when left-aligned, 60 when
    // centred and 108 when right-aligned.
    double width = xfl_number(node, "width", 0), left = xfl_number(node, "left", 0);
    // Auto-expanding fields get width 0, and so do fields with a missing, zero or negative width;
    // the negated comparison also catches NaN.
    box.width = xfl_flag(node, "autoExpand", "true") || !(width > 0) ? 0 : width;
    // Where the box's text starts inside the field: the field's inner margin of 2 pixels.
    double x = box.align == TextAlign::Center  ? left + width / 2
               : box.align == TextAlign::Right ? left + width - 2
                                               : left + 2;
    Element e = make_element(c);
    e.name = xfl_text(node, "name");
    // The offset lies in the field's own space, so the matrix acts on it too: at a scale of 2, the
    // 2-pixel margin becomes 4.
    e.transform = from_affine(m * Affine::translate(x, 2));
    e.kind = std::move(box);
    out.push_back(std::move(e));
}

// Dispatches on the tag name and appends to the shared list. Groups recurse with the same list, so
// their members take the group's place in document order.
void read_element(XflContext& c, pugi::xml_node node, std::vector<Element>& out, int depth) {
    Affine m = parse_xfl_matrix(node);
    std::string_view tag = xfl_local_name(node);
    if (tag == "DOMShape" || tag == "DOMOvalObject" || tag == "DOMRectangleObject") {
        read_xfl_shape(c, node, m, out);
    } else if (tag == "DOMGroup") {
        // The group's own matrix is not applied: each member is placed by its own.
        pugi::xml_node members = xfl_child(node, "members");
        // Tested before the depth, so a group without members gives no warning even at the limit.
        if (!members) return;
        // Top-level nodes have depth 0. A group at the limit is dropped with its whole content,
        // which bounds the recursion on deeply nested input.
        if (depth == kMaxXflGroupDepth) {
            c.warn(kGroupsTooDeep);
            return;
        }
        for (pugi::xml_node member = members.first_child(); member; member = member.next_sibling())
            if (member.type() == pugi::node_element) read_element(c, member, out, depth + 1);
    } else if (tag == "DOMStaticText" || tag == "DOMDynamicText" || tag == "DOMInputText") {
        read_text_field(c, node, m, out);
    } else if (tag == "DOMSymbolInstance") {
        read_symbol_instance(c, node, m, out);
    } else if (tag == "DOMBitmapInstance") {
        read_bitmap_instance(c, node, m, out);
    } else {
        // An unknown element is skipped with a warning and its siblings are still read.
        c.warn(fmt::format("Element-Typ {} wird nicht unterstützt", tag));
    }
}

} // namespace

// Defaults are the identity's entries, so a matrix that has just tx="5" is a pure shift by 5, and
// a node without a matrix is left in place.
Affine parse_xfl_matrix(pugi::xml_node node) {
    pugi::xml_node matrix = xfl_child(xfl_child(node, "matrix"), "Matrix");
    if (!matrix) return Affine::identity();
    return {xfl_number(matrix, "a", 1), xfl_number(matrix, "b", 0),  xfl_number(matrix, "c", 0),
            xfl_number(matrix, "d", 1), xfl_number(matrix, "tx", 0), xfl_number(matrix, "ty", 0)};
}

// Appends to the list without clearing it. One node may add no element, when it is dropped, or
// several, when it is a group.
void read_xfl_elements(XflContext& c, pugi::xml_node node, std::vector<Element>& out) {
    read_element(c, node, out, 0);
}

} // namespace qz::import
