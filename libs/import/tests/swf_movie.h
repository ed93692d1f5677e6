#pragma once
// Helpers of the SWF import tests: movies built with the parser's test writer, imported, and looked at
// by name.

#include "swf_writer.h"

#include "swf_import.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qz::import::test {

using namespace qz::swf::testing;
namespace swf = qz::swf;

inline ImportResult import_movie(const MovieWriter& movie) {
    auto r = import_swf(movie.fws());
    EXPECT_TRUE(r) << r.error().to_string();
    return r ? std::move(*r) : ImportResult{};
}

// A square of `size` twips at the origin, filled with `color`, as DefineShape3.
inline swf::DefineShape square(std::uint16_t id, swf::Rgba color = {255, 0, 0, 255},
                               std::int32_t size = 200) {
    swf::DefineShape s;
    s.version = 3;
    s.id = id;
    s.bounds = {0, size, 0, size};
    swf::FillStyle fill;
    fill.color = color;
    s.styles.fills = {fill};
    swf::StyleChange start;
    start.move_to = swf::Point{0, 0};
    start.fill1 = 1;
    s.records = {start, swf::StraightEdge{size, 0}, swf::StraightEdge{0, size}, swf::StraightEdge{-size, 0},
                 swf::StraightEdge{0, -size}};
    return s;
}

inline swf::PlaceObject place(std::uint16_t depth, std::uint16_t character, swf::Matrix matrix = {}) {
    swf::PlaceObject p;
    p.version = 2;
    p.depth = depth;
    p.character_id = character;
    p.matrix = matrix;
    return p;
}

// A change of the entry at a depth (the move flag alone).
inline swf::PlaceObject move_to(std::uint16_t depth, swf::Matrix matrix) {
    swf::PlaceObject p;
    p.version = 2;
    p.depth = depth;
    p.move = true;
    p.matrix = matrix;
    return p;
}

inline swf::Matrix translate(std::int32_t x, std::int32_t y) {
    swf::Matrix m;
    m.translate_x = x;
    m.translate_y = y;
    return m;
}

inline const Symbol* symbol_named(const Document& d, std::string_view name) {
    for (const Symbol& s : d.symbols)
        if (s.name == name) return &s;
    ADD_FAILURE() << "no symbol " << name;
    return nullptr;
}

inline std::vector<std::string> layer_names(const Timeline& t) {
    std::vector<std::string> names;
    for (const Layer& l : t.layers)
        names.push_back(l.name);
    return names;
}

using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>; // start, duration

inline Spans spans(const Layer& layer) {
    Spans out;
    for (const Keyframe& k : layer.keyframes)
        out.emplace_back(k.start, k.duration);
    return out;
}

// The element ids of each keyframe of a layer (0 for an empty keyframe).
inline std::vector<std::uint64_t> element_ids(const Layer& layer) {
    std::vector<std::uint64_t> ids;
    for (const Keyframe& k : layer.keyframes)
        ids.push_back(k.elements.empty() ? 0 : k.elements.front().id);
    return ids;
}

inline std::vector<std::string> warnings(std::initializer_list<const char*> texts) {
    return {texts.begin(), texts.end()};
}

} // namespace qz::import::test
