#pragma once
// Small builders for the editor tests: documents, layers, spans and elements made in code.

#include "qz/editor/editor_state.h"

#include "qz/core/json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz::editor::test {

inline Element square(std::uint64_t id, double x, double y, double size = 10) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    Shape s;
    s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(size, 0), PathCmd::line_to(size, size),
              PathCmd::line_to(0, size), PathCmd::close()};
    s.fill = Paint::solid({200, 0, 0, 255});
    e.kind = std::move(s);
    return e;
}

// A text box "Hallo" of size 20 at (x, y).
inline Element text_box(std::uint64_t id, double x = 0, double y = 0, Rgba color = {}) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    TextBox t;
    t.text = "Hallo";
    t.size = 20;
    t.color = color;
    e.kind = std::move(t);
    return e;
}

inline Element group_of(std::uint64_t id, std::vector<Element> children) {
    Element e;
    e.id = id;
    e.kind = Group{std::move(children)};
    return e;
}

inline Element instance_of(std::uint64_t id, std::uint64_t symbol, double x = 0, double y = 0) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    e.kind = Instance{symbol, 0, LoopMode::Loop};
    return e;
}

inline Keyframe span(std::uint32_t start, std::uint32_t duration, std::vector<Element> elements = {}) {
    Keyframe k;
    k.start = start;
    k.duration = duration;
    k.elements = std::move(elements);
    return k;
}

inline Keyframe tweened(std::uint32_t start, std::uint32_t duration, std::vector<Element> elements = {}) {
    Keyframe k = span(start, duration, std::move(elements));
    k.tween = TweenSpec{};
    return k;
}

inline Layer layer(std::uint64_t id, std::vector<Keyframe> keyframes, std::string name = "L") {
    Layer l;
    l.id = id;
    l.name = std::move(name);
    l.keyframes = std::move(keyframes);
    return l;
}

// A document whose main timeline holds the layers (top first); ids from 1000 on are free.
inline Document document_with(std::vector<Layer> layers) {
    Document d = Document::make(550, 400, 24);
    d.root.layers = std::move(layers);
    d.next_id = 1000;
    return d;
}

// A state on that document with the first layer current.
inline EditorState state_with(std::vector<Layer> layers) { return EditorState::make(document_with(std::move(layers))); }

inline Symbol symbol(std::uint64_t id, std::vector<Layer> layers, std::string name = "S") {
    Symbol s;
    s.id = id;
    s.name = std::move(name);
    s.timeline.layers = std::move(layers);
    return s;
}

// The ids of a keyframe's elements, in order.
inline std::vector<std::uint64_t> ids(const std::vector<Element>& elements) {
    std::vector<std::uint64_t> out;
    for (const Element& e : elements) out.push_back(e.id);
    return out;
}

inline std::vector<std::uint64_t> ids_of(const Keyframe& k) { return ids(k.elements); }

// The spans of a layer as (start, duration) pairs.
inline std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_of(const Layer& l) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const Keyframe& k : l.keyframes) out.emplace_back(k.start, k.duration);
    return out;
}

inline std::string json_of(const Document& d) { return write_document_json(d); }

// The first element with the id in any keyframe of the main timeline; none when there is none.
inline const Element* find_element(const Document& d, std::uint64_t id) {
    for (const Layer& l : d.root.layers)
        for (const Keyframe& k : l.keyframes)
            for (const Element& e : k.elements)
                if (e.id == id) return &e;
    return nullptr;
}
inline Element* find_element(Document& d, std::uint64_t id) {
    return const_cast<Element*>(find_element(static_cast<const Document&>(d), id));
}

}  // namespace qz::editor::test
