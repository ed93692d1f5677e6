/*
 * Builds test documents from the inside out: shapes, instances and text become elements, elements
 * go into keyframes, keyframes into layers, and layers into symbols or the root timeline.
 * doc_with_root joins these into a document and make_world starts a world on it. Ids are chosen by
 * the caller and nothing here checks them, so a test has to keep them distinct itself.
 */
#pragma once
// Small builders for the documents the runtime tests play.

#include "qz/core/model.h"
#include "qz/runtime/world.h"

#include <memory>
#include <string>
#include <vector>

namespace qz::runtime::test {

// Runs from (x0, y0) through the other corners and closes the path. Without `fill` the shape has
// no paint set here.
inline Shape rect_shape(double x0, double y0, double x1, double y1, bool fill = true) {
    Shape s;
    s.path = {PathCmd::move_to(x0, y0), PathCmd::line_to(x1, y0), PathCmd::line_to(x1, y1), PathCmd::line_to(x0, y1),
              PathCmd::close()};
    if (fill) s.fill = Paint::solid({255, 0, 0, 255});
    return s;
}

inline Element shape_el(std::uint64_t id, Shape s, std::string name = {}) {
    Element e;
    e.id = id;
    e.name = std::move(name);
    e.kind = std::move(s);
    return e;
}

// The symbol id is stored without a lookup, so a test can also place an instance of a symbol that
// does not exist.
inline Element instance_el(std::uint64_t id, std::uint64_t symbol, std::string name = {}, double x = 0, double y = 0,
                           std::uint32_t first_frame = 0, LoopMode mode = LoopMode::Loop) {
    Element e;
    e.id = id;
    e.name = std::move(name);
    e.transform.x = x;
    e.transform.y = y;
    e.kind = Instance{symbol, first_frame, mode};
    return e;
}

inline Element text_el(std::uint64_t id, std::string text, bool input, std::string name = {}) {
    Element e;
    e.id = id;
    e.name = std::move(name);
    TextBox t;
    t.text = std::move(text);
    t.size = 20;
    t.input = input;
    e.kind = std::move(t);
    return e;
}

// `start` counts from 0, and `duration` is a number of frames: key(0, 2) covers frames 0 and 1.
inline Keyframe key(std::uint32_t start, std::uint32_t duration, std::vector<Element> elements = {}) {
    Keyframe k;
    k.start = start;
    k.duration = duration;
    k.elements = std::move(elements);
    return k;
}

inline Layer layer(std::uint64_t id, std::vector<Keyframe> keys, std::string name = "Ebene 1") {
    Layer l;
    l.id = id;
    l.name = std::move(name);
    l.keyframes = std::move(keys);
    return l;
}

inline Symbol symbol(std::uint64_t id, std::string name, SymbolKind kind, std::vector<Layer> layers,
                     std::string linkage = {}) {
    Symbol s;
    s.id = id;
    s.name = std::move(name);
    s.kind = kind;
    s.timeline.layers = std::move(layers);
    s.linkage = std::move(linkage);
    return s;
}

// A symbol whose only content is a filled square of side `size` at the origin.
inline Symbol square_symbol(std::uint64_t id, std::string name, SymbolKind kind = SymbolKind::MovieClip,
                            double size = 10, std::uint32_t frames = 1) {
    // Layer and element ids are derived from the symbol's: symbol 2 gets layer 200 and element
    // 201. Hand-picked ids must stay clear of these.
    return symbol(id, std::move(name), kind, {layer(id * 100, {key(0, frames, {shape_el(id * 100 + 1, rect_shape(0, 0, size, size))})})});
}

inline Document doc_with_root(std::vector<Layer> layers, std::vector<Symbol> symbols = {}) {
    Document d;
    d.width = 400;
    d.height = 300;
    d.fps = 24;
    d.root.layers = std::move(layers);
    d.symbols = std::move(symbols);
    // Starts well above the small ids used in tests, so ids handed out from here do not meet them.
    d.next_id = 100000;
    return d;
}

// The document is moved into shared, constant storage, so the caller need not keep it alive.
inline std::shared_ptr<World> make_world(Document d) {
    return std::make_shared<World>(std::make_shared<const Document>(std::move(d)));
}

inline Asset sound_asset(std::uint64_t id, std::string name) {
    Asset a;
    a.id = id;
    a.name = std::move(name);
    a.kind = AssetKind::Sound{"wav", make_bytes({1, 2, 3})};
    return a;
}

}  // namespace qz::runtime::test
