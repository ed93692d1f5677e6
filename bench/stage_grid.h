#pragma once
// The stage the editor's tool benchmarks work on: wavy filled polygons (radius r, every other vertex 2
// units farther out) on a grid of 45 units, `columns` wide, all on one layer of a 2000 × 2000 document.

#include "qz/editor/editor_state.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

namespace qz::bench {

inline Element grid_polygon(std::uint64_t id, double x, double y, int segments, double r) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    Shape s;
    for (int i = 0; i < segments; ++i) {
        const double a = 2 * std::numbers::pi * i / segments, ri = r + 2 * (i % 2);
        s.path.push_back(i == 0 ? PathCmd::move_to(ri, 0) : PathCmd::line_to(ri * std::cos(a), ri * std::sin(a)));
    }
    s.path.push_back(PathCmd::close());
    s.fill = Paint::solid({200, 80, 40, 255});
    e.kind = std::move(s);
    return e;
}

// `count` polygons with ids from 100, the first at (30, 30); each gets `stroke` when given.
inline editor::EditorState grid_stage(int count, int columns, int segments, double r,
                                      const std::optional<StrokeStyle>& stroke = std::nullopt) {
    Document d = Document::make(2000, 2000, 24);
    Layer l;
    l.id = 1;
    l.name = "L";
    Keyframe k;
    k.duration = 1;
    for (int i = 0; i < count; ++i) {
        k.elements.push_back(grid_polygon(100 + i, 30 + (i % columns) * 45, 30 + (i / columns) * 45, segments, r));
        k.elements.back().get<Shape>()->stroke = stroke;
    }
    l.keyframes.push_back(std::move(k));
    d.root.layers.push_back(std::move(l));
    d.next_id = 100'000;
    return editor::EditorState::make(std::move(d));
}

}  // namespace qz::bench
