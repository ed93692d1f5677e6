#pragma once
// Edit operations on the keyframe spans of one layer: keyframes and blank keyframes, inserting and
// removing frames, moving and clearing a keyframe, copying and pasting a range of frames.
//
// Every operation keeps the span normal form (`Layer::normalize_keyframes`). A layer that is not in normal
// form (a document that skipped the fix-up) is normalised first, so that each operation has a defined
// result. Frames are u32; a layer never grows past the frame 2^32 − 1 (its end stays at most 2^32).
// Elements "baked" at a frame are `elements_at` without a motion guide: tweens applied, guides not.

#include "qz/core/model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz {

// True when the spans are sorted, gap-free from frame 0 and have no zero durations.
bool is_normal_form(const Layer& layer);

// Makes a keyframe start at `frame` and returns its index. Inside a span, the span is split and the new
// keyframe starts from the baked elements (none with `blank`) and the span's tween; at an existing start,
// `blank` only empties its elements; past the end, the layer is extended to a new keyframe (frame, 1)
// holding the elements of the last frame (none with `blank`).
std::size_t insert_keyframe(Layer& layer, std::uint32_t frame, bool blank);

// Removes one frame: the span holding it shrinks (or goes when it had one frame, unless it is the only
// one) and later keyframes move one frame earlier.
void remove_frame(Layer& layer, std::uint32_t frame);

// Removes the frames first … last (inclusive); nothing when first > last or first lies past the end. A
// layer left without keyframes gets one blank keyframe (0, 1).
void remove_frames(Layer& layer, std::uint32_t first, std::uint32_t last);

// Inserts `count` frames into the span holding `frame`; past the end, extends the layer to end at frame + 1.
void insert_frames(Layer& layer, std::uint32_t frame, std::uint32_t count);

// Moves the keyframe starting at `from` towards `to`, within its neighbours (the last keyframe may move
// any distance later, taking the layer's end with it). False when nothing moved.
bool move_keyframe(Layer& layer, std::uint32_t from, std::uint32_t to);

// Removes the keyframe starting at `frame`, merging its frames into the one before; the first keyframe
// only loses its elements and script.
void clear_keyframe(Layer& layer, std::uint32_t frame);

// The keyframes of frames first … last with starts relative to `first`; a span cut at the front starts
// from the baked elements at `first`. Empty when first > last or first lies past the end.
std::vector<Keyframe> copy_frames(const Layer& layer, std::uint32_t first, std::uint32_t last);

// Replaces the frames at … at + length − 1 by `keyframes` (starts relative to `at`), extending the layer
// when it is shorter. Nothing when length is 0.
void paste_frames(Layer& layer, std::uint32_t at, const std::vector<Keyframe>& keyframes, std::uint32_t length);

}  // namespace qz
