#pragma once
// The building blocks both example builders share: colours, circles, strokes, shape, text and instance
// elements, library symbols and sound assets. Every id is drawn from the document's `next_id`, so the
// order of the calls decides the ids.

#include <qz/core/model.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qz::examples::detail {

// An opaque colour from 0xRRGGBB.
constexpr Rgba rgb(std::uint32_t hex) {
    return {std::uint8_t(hex >> 16), std::uint8_t(hex >> 8), std::uint8_t(hex), 255};
}

std::uint64_t take_id(Document& doc);

// A closed circle of four cubic quarter arcs from (cx + r, cy) through increasing angles.
Path circle_path(double cx, double cy, double r);

// A solid stroke with round caps and mitred joins.
StrokeStyle stroke(Rgba color, double width);

Paint linear(Point start, Point end, Rgba from, Rgba to);
Paint radial(Point center, double radius, Rgba from, Rgba to);

// A shape element with a fresh id; no stroke when `line` is none.
Element shape_element(Document& doc, Path path, std::optional<Paint> fill, std::optional<StrokeStyle> line = {});
// An unfilled line from `a` to `b`.
Element line_element(Document& doc, Point a, Point b, Rgba color, double width);
// A bold text box in the built-in font with automatic width, placed at (x, y).
Element text_element(Document& doc, std::string text, double size, Rgba color, TextAlign align, double x,
                     double y, std::string name = {});
// An instance (first frame 0, looping) of `symbol` at (x, y).
Element instance_element(Document& doc, std::uint64_t symbol, std::string name, double x = 0, double y = 0);

// Appends a movie clip whose one layer "Ebene 1" holds `elements` in one frame; takes the symbol id, then
// the layer id, and returns the symbol id.
std::uint64_t add_example_symbol(Document& doc, std::string name, std::string linkage, std::vector<Element> elements);

// A layer of one empty frame with a fresh id; it takes its id before the elements the caller puts into it.
Layer example_layer(Document& doc, std::string name);

// Appends a WAV sound asset with a fresh id.
void add_wav_asset(Document& doc, std::string name, Bytes wav);

// `Document::make` for the stage both examples use, without its default layer.
Document example_document(Rgba background);

}  // namespace qz::examples::detail
