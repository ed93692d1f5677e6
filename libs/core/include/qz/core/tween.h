#pragma once
// Keyframe spans and tween evaluation: what a layer shows at a frame, with classic and shape tweens,
// easing, spins, colour and filter interpolation, shape morphs and motion guides. Every result is a new
// value owned by the caller; nothing is cached between calls.
//
// The span normal form and the frame count are `Layer::normalize_keyframes` and `Timeline::frame_count`
// of the model.

#include "qz/core/curve.h"
#include "qz/core/model.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qz {

// The end of a layer's last span (start + duration, saturated to 32 bits); 0 without keyframes.
std::uint32_t layer_end(const Layer& layer);

// Index of the first span that contains `frame` (`Layer::keyframe_index_at`).
std::optional<std::size_t> keyframe_index_at(const Layer& layer, std::uint32_t frame);

// True when span `index` has a tween, is not the last span and the next span starts exactly at its end.
bool is_tweened_span(const Layer& layer, std::size_t index);

// The elements shown at `frame`, tweens applied, along `guide` when given (`Layer::elements_at`).
std::vector<Element> elements_at(const Layer& layer, std::uint32_t frame, const curve::CurvePath* guide = nullptr);

// `elements_at` with the layer's motion guide of the same timeline (`Timeline::layer_elements_at`).
std::vector<Element> layer_elements_at(const Timeline& timeline, const Layer& layer, std::uint32_t frame);

// The path of the first shape on layer `guide_layer` at `frame` (clamped to its end), in the timeline's space.
std::optional<curve::CurvePath> guide_path_at(const Timeline& timeline, std::uint64_t guide_layer, std::uint32_t frame);

// The eased t in f32: the cubic `curve` (by 40 bisection steps) when set, else the `ease` amount (`TweenSpec::ease`).
float ease(const TweenSpec& tween, float t);

// One result per start element: paired by id, unmatched shapes by position, the rest copied.
std::vector<Element> interpolate_elements(const std::vector<Element>& start, const std::vector<Element>& end, float t,
                                          std::int32_t spins, bool orient, const curve::CurvePath* guide);

// a → b at t: transform (rotation the short way plus `spins` turns), alpha, tint, colour, filters, shape, text.
Element interpolate_element(const Element& a, const Element& b, float t, std::int32_t spins);

// The shape morph: path by `morph_path`, paints and stroke interpolated, presence switching at t = 1.
Shape lerp_shape(const Shape& a, const Shape& b, float t);

// Coordinate-wise when the command structures agree, else through `match_contours`.
Path morph_path(const Path& a, const Path& b, double t);

// Both paths rebuilt as Catmull-Rom loops of resampled, area-sorted, aligned subpaths of equal structure.
std::pair<Path, Path> match_contours(const Path& a, const Path& b);

// Same variant: numbers lerped, colour by the channel rule; else a while t < 1, b from t ≥ 1.
Filter lerp_filter(const Filter& a, const Filter& b, float t);

// Places `r` on `path` at t (run backwards when a starts nearer its end); with `orient`, turns it along it.
void follow_guide_path(Element& r, const Element& a, const curve::CurvePath& path, float t, bool orient);

}  // namespace qz
