/*
 * Builds the pieces the example projects are put together from: paths, paints, elements, symbols,
 * sound assets and the document that holds them. Whatever needs an id draws it from the document's
 * next_id counter, so the order of the calls decides the ids. Elements are returned by value and
 * belong to no layer until the caller places them, while symbols and sounds are appended to the
 * document at once. Add a symbol before its instances, since they refer to it by the id it
 * returns.
 */
#include "example_parts_p.h"

#include <qz/core/shape.h>

namespace qz::examples::detail {

std::uint64_t take_id(Document& doc) { return doc.next_id++; }

Path circle_path(double cx, double cy, double r) {
    // Distance of the control points from the ends of each quarter arc, which makes a cubic curve
    // follow a circle closely. A radius of 100 gives about 55.19.
    const double k = 0.551915024494 * r;
    return {
        PathCmd::move_to(cx + r, cy),
        PathCmd::cubic_to(cx + r, cy + k, cx + k, cy + r, cx, cy + r),
        PathCmd::cubic_to(cx - k, cy + r, cx - r, cy + k, cx - r, cy),
        PathCmd::cubic_to(cx - r, cy - k, cx - k, cy - r, cx, cy - r),
        PathCmd::cubic_to(cx + k, cy - r, cx + r, cy - k, cx + r, cy),
        PathCmd::close(),
    };
}

StrokeStyle stroke(Rgba color, double width) {
    StrokeStyle s;
    s.paint = Paint::solid(color);
    s.width = width;
    s.cap = LineCap::Round;
    s.join = LineJoin::Miter;
    return s;
}

Paint linear(Point start, Point end, Rgba from, Rgba to) {
    return Paint(Paint::Linear{start, end, {{0.0f, from}, {1.0f, to}}});
}

Paint radial(Point center, double radius, Rgba from, Rgba to) {
    return Paint(Paint::Radial{center, radius, {{0.0f, from}, {1.0f, to}}});
}

Element shape_element(Document& doc, Path path, std::optional<Paint> fill, std::optional<StrokeStyle> line) {
    Element e;
    e.id = take_id(doc);
    e.kind = Shape{std::move(path), std::move(fill), std::move(line), FillRule::NonZero};
    return e;
}

Element line_element(Document& doc, Point a, Point b, Rgba color, double width) {
    return shape_element(doc, {PathCmd::move_to(a.x, a.y), PathCmd::line_to(b.x, b.y)}, std::nullopt,
                         stroke(color, width));
}

Element text_element(Document& doc, std::string text, double size, Rgba color, TextAlign align, double x,
                     double y, std::string name) {
    Element e;
    e.id = take_id(doc);
    e.name = std::move(name);
    e.transform.x = x;
    e.transform.y = y;
    TextBox box;
    box.text = std::move(text);
    box.size = size;
    box.color = color;
    box.align = align;
    box.bold = true;
    e.kind = std::move(box);
    return e;
}

// Stores the symbol id as given, without looking it up in the document.
Element instance_element(Document& doc, std::uint64_t symbol, std::string name, double x, double y) {
    Element e;
    e.id = take_id(doc);
    e.name = std::move(name);
    e.transform.x = x;
    e.transform.y = y;
    e.kind = Instance{symbol, 0, LoopMode::Loop};
    return e;
}

std::uint64_t add_example_symbol(Document& doc, std::string name, std::string linkage, std::vector<Element> elements) {
    // The symbol's id is taken before its layer's, and the elements passed in already have theirs.
    // With next_id at 6, the symbol gets 6 and the layer 7.
    std::uint64_t id = take_id(doc);
    Layer layer = example_layer(doc, "Ebene 1");
    layer.keyframes[0].elements = std::move(elements);
    Symbol symbol;
    symbol.id = id;
    symbol.name = std::move(name);
    symbol.kind = SymbolKind::MovieClip;
    symbol.timeline.layers.push_back(std::move(layer));
    symbol.linkage = std::move(linkage);
    doc.symbols.push_back(std::move(symbol));
    return id;
}

// The length of 1 gives the layer a first keyframe, which add_example_symbol fills without
// checking.
Layer example_layer(Document& doc, std::string name) { return Layer::with_name(take_id(doc), std::move(name), 1); }

void add_wav_asset(Document& doc, std::string name, Bytes wav) {
    Asset asset;
    asset.id = take_id(doc);
    asset.name = std::move(name);
    asset.kind = AssetKind::Sound{"wav", make_bytes(std::move(wav))};
    doc.assets.push_back(std::move(asset));
}

Document example_document(Rgba background) {
    Document doc = Document::make(800, 480, 30);
    // Drops the layers a new document starts with, so the root holds just what the example adds.
    doc.root.layers.clear();
    doc.background = background;
    return doc;
}

}  // namespace qz::examples::detail
