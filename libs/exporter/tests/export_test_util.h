#pragma once
// Documents made in code for the export tests, and small pixel helpers.

#include <qz/core/model.h>

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace qz::exporter::test {

inline Element rect(std::uint64_t id, double x, double y, double w, double h, Rgba color) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    Shape s;
    s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(w, 0), PathCmd::line_to(w, h), PathCmd::line_to(0, h),
              PathCmd::close()};
    s.fill = Paint::solid(color);
    e.kind = std::move(s);
    return e;
}

inline Keyframe frame_span(std::uint32_t start, std::uint32_t duration, std::vector<Element> elements = {}) {
    Keyframe k;
    k.start = start;
    k.duration = duration;
    k.elements = std::move(elements);
    return k;
}

// The colour that frame i of `striped_movie` fills its stage with.
inline Rgba stripe_color(std::uint32_t i) { return {std::uint8_t(40 * i), std::uint8_t(255 - 30 * i), 100, 255}; }

// A 40 × 30 movie of `frames` one-frame keyframes, each covering the stage with `stripe_color(i)`.
inline Document striped_movie(std::uint32_t frames, double fps = 24) {
    Document d = Document::make(40, 30, fps);
    Layer& l = d.root.layers.at(0);
    l.keyframes.clear();
    for (std::uint32_t i = 0; i < frames; ++i)
        l.keyframes.push_back(frame_span(i, 1, {rect(100 + i, 0, 0, 40, 30, stripe_color(i))}));
    d.next_id = 1000;
    return d;
}

inline std::array<std::uint8_t, 4> pixel_at(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t x,
                                            std::uint32_t y) {
    const std::uint8_t* p = &rgba[(std::size_t(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Peak signal-to-noise ratio over the RGB channels of two equally sized RGBA images.
inline double psnr_rgb(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (int k = 0; k < 3; ++k) {
            double d = double(a[i + k]) - double(b[i + k]);
            sum += d * d;
            ++n;
        }
    if (sum == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(n)));
}

}  // namespace qz::exporter::test
