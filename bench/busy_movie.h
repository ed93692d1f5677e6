/*
 * Builds one document in memory and returns it by value. Everything random comes from a generator
 * with a fixed seed, so repeated calls give the same movie. Both variants draw the same numbers in
 * the same order and differ just in the keyframes of their layers.
 */
#pragma once
// The benchmarks' busy movie: 550 × 400 at 24 fps, 200 shapes with linear gradients, each on its own layer
// and tweened across 48 frames; or, still, each shown where the tween starts for all 48 frames.

#include <qz/core/model.h>

#include <fmt/format.h>

#include <random>

namespace qz::bench {

inline Document busy_movie(bool still = false) {
    Document d = Document::make(550, 400, 24);
    d.root.layers.clear();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> x(0, 550), y(0, 400), r(10, 40);
    std::uniform_int_distribution<int> c(0, 255);
    std::uint64_t id = 10;
    for (int i = 0; i < 200; ++i) {
        double radius = r(rng);
        Shape s;
        // Two cubics with control points at the radius bulge to three quarters of it: a radius of
        // 40 gives a shape 80 wide and 60 high.
        s.path = {PathCmd::move_to(-radius, 0), PathCmd::cubic_to(-radius, -radius, radius, -radius, radius, 0),
                  PathCmd::cubic_to(radius, radius, -radius, radius, -radius, 0), PathCmd::close()};
        Rgba a{std::uint8_t(c(rng)), std::uint8_t(c(rng)), std::uint8_t(c(rng)), 255};
        Rgba b{std::uint8_t(c(rng)), std::uint8_t(c(rng)), std::uint8_t(c(rng)), 200};
        s.fill = Paint(Paint::Linear{{-radius, 0}, {radius, 0}, {{0, a}, {1, b}}});
        Layer layer = Layer::with_name(++id, fmt::format("Ebene {}", i), 48);
        std::uint64_t element = ++id;
        auto keyframe = [&](std::uint32_t start, std::uint32_t duration, double px, double py) {
            Keyframe k;
            k.start = start;
            k.duration = duration;
            Element e;
            e.id = element;
            e.transform.x = px;
            e.transform.y = py;
            e.kind = s;
            k.elements.push_back(e);
            return k;
        };
        double px = x(rng), py = y(rng);
        if (still) {
            layer.keyframes = {keyframe(0, 48, px, py)};
        } else {
            // The end position mirrors the start through the centre of the stage: (100, 50) moves
            // to (450, 350).
            layer.keyframes = {keyframe(0, 47, px, py), keyframe(47, 1, 550 - px, 400 - py)};
            layer.keyframes[0].tween = TweenSpec{};
        }
        d.root.layers.push_back(std::move(layer));
    }
    // Each round uses two ids, 11 and 12 first, so the last is 410 and the next free one 411.
    d.next_id = id + 1;
    return d;
}

}  // namespace qz::bench
