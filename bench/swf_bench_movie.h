/*
 * Builds the whole movie in memory from one generator with a fixed seed, so each run measures the
 * same content. The 10,000 shapes are added first and the frames after them, because a placement
 * names its shape by id and the shape must be defined by then. Each frame's tags are closed by
 * show_frame, and the writer handed back has already been ended.
 */
#pragma once
// The generated 20 MB SWF movie of the SWF benchmarks: 10,000 DefineShape tags of about 100 edges each and
// 2,000 frames of 300 moving placements.

#include "swf_writer.h"

#include <cstdint>
#include <random>
#include <vector>

namespace qz::swf::testing {

// Shapes draw their edges half from a few shared outlines and half at random, placements move
// smoothly; zlib brings the file down to about three quarters of its size.
inline MovieWriter generate_bench_movie() {
    std::mt19937 rng(7);
    // A range of 4000 gives rng() % 8001, so 0 to 8000, and then -4000 to 4000. The cast must come
    // before the subtraction, which would wrap in unsigned arithmetic.
    auto delta = [&](int range) { return int32_t(rng() % (2 * range + 1)) - range; };
    auto random_edge = [&]() -> ShapeRecord {
        if (rng() % 3 == 0) return StraightEdge{delta(60000), delta(60000)};
        return CurvedEdge{delta(60000), delta(60000), delta(60000), delta(60000)};
    };
    std::vector<std::vector<ShapeRecord>> outlines(16);
    for (auto& o : outlines)
        for (int e = 0; e < 100; ++e)
            o.push_back(random_edge());

    MovieWriter m;
    m.frame_count = 2000;
    for (uint16_t id = 1; id <= 10000; ++id) {
        DefineShape s;
        s.version = 3;
        s.id = id;
        s.bounds = {-20000, 20000, -20000, 20000};
        FillStyle solid;
        solid.color = {uint8_t(id), uint8_t(id >> 8), 128, 255};
        FillStyle gradient;
        gradient.type = FillType::LinearGradient;
        gradient.matrix = {1 << 14, 1 << 14, 300, -300, delta(4000), delta(4000)};
        gradient.gradient.records = {{0, {255, 0, 0, 255}}, {128, {0, 255, 0, 128}}, {255, {0, 0, 255, 255}}};
        LineStyle line;
        line.width = 20;
        s.styles.fills = {solid, gradient};
        s.styles.lines = {line};
        StyleChange start;
        start.move_to = Point{delta(20000), delta(20000)};
        start.fill1 = 1;
        start.line = 1;
        s.records.push_back(start);
        const auto& outline = outlines[id % outlines.size()];
        for (int e = 0; e < 100; ++e) {
            // Shapes 1, 17 and 33 share outline 1: their even edges are equal and their odd ones
            // differ.
            s.records.push_back(e % 2 ? random_edge() : outline[size_t(e)]);
            if (e == 50) {
                StyleChange change;
                change.fill0 = 2;
                s.records.push_back(change);
            }
        }
        m.add(s);
    }
    // Every frame moves 300 placements and replaces one.
    for (int frame = 0; frame < 2000; ++frame) {
        for (uint16_t depth = 1; depth <= 300; ++depth) {
            PlaceObject p;
            p.version = 2;
            p.depth = depth;
            p.move = frame > 0;
            if (frame == 0) p.character_id = depth;
            // Wraps at 4096: depth 10 has turn 3810 in frame 100 and 84 in frame 110, where the
            // scale is 65536 + 672.
            int32_t turn = (frame * 37 + depth * 11) % 4096;
            p.matrix = Matrix{65536 + turn * 8,         65536 + turn * 8, turn, -turn,
                              depth * 400 + frame * 20, depth * 200};
            if (depth % 10 == 0)
                p.color_transform = ColorTransform{256, 256, 256, int16_t(frame % 256), 0, 0, 0, 0};
            m.add(p);
        }
        RemoveObject remove;
        remove.version = 2;
        // Depths 400 to 419 take turns, clear of the moving 1 to 300. From frame 20 on, each
        // removal takes out the placement made 20 frames earlier.
        remove.depth = uint16_t(400 + frame % 20);
        m.add(remove);
        PlaceObject fresh;
        fresh.version = 2;
        fresh.depth = remove.depth;
        fresh.character_id = uint16_t(1 + frame % 10000);
        fresh.matrix = Matrix{};
        m.add(fresh);
        m.show_frame();
    }
    return m.end();
}

} // namespace qz::swf::testing
