#pragma once
// Hit tests and bounds in an element's own coordinate space: whether a point touches a shape, the boxes
// of shapes and elements, the distance from a point to an outline, and the process-wide text-measuring
// hook through which the renderer lends its text layout to the box of text elements.

#include "qz/core/curve.h"
#include "qz/core/model.h"

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

namespace qz {

// Most work one `element_bounds` call does: each element visited counts one, each path command of a shape
// and each 64 bytes of a text one more. Beyond it nothing more is measured, so that a symbol placing itself
// several times, or many copies of a long path, cannot make the walk exponential or slow.
inline constexpr std::uint64_t kBoundsElementBudget = 1'000'000;

// The tight box of a path's segments, curves included; (0, 0, 0, 0) without segments.
Box path_bounds(const Path& path);

// The tight box widened by half the stroke width; (0, 0, 0, 0) for an empty path (`Shape::bounds`).
Box shape_bounds(const Shape& shape);

// Inside the fill (every subpath closed, as it is filled), or within tol (plus half the stroke width) of
// the outline (`Shape::hit_test`).
bool shape_hit_test(const Shape& shape, double x, double y, double tol);

// Distance from `p` to the nearest segment (curves within 0.1); infinite without segments.
double distance_to_path(const Path& path, Point p);

// The box of an element in its own space; instances below depth 32 only (`Document::element_bounds`).
// Each (symbol, frame) inside it is measured once (see `BoundsMeasure`).
Box element_bounds(const Document& doc, const Element& element, std::uint32_t depth = 0);

// `element_bounds` for one document measured again and again (a running movie's, every frame): what an
// instance measures depends only on its symbol, its first frame and its depth, so each such box is measured
// once. The document must not change while the cache is used with it; another document, or the text hook
// being set in between, starts the cache afresh. Boxes the element budget cut short are not kept.
class BoundsCache {
public:
    Box element_bounds(const Document& doc, const Element& element, std::uint32_t depth = 0);

private:
    friend struct BoundsWalk;
    friend class BoundsMeasure;
    void use_for(const Document& doc);
    struct Key {
        std::uint64_t symbol = 0;
        std::uint32_t first_frame = 0;
        std::uint32_t depth = 0;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<std::uint64_t>()(k.symbol * 0x9E3779B97F4A7C15ull ^
                                              (std::uint64_t(k.first_frame) << 8) ^ k.depth);
        }
    };
    const Document* doc_ = nullptr;
    bool measured_ = false;  // the text hook was set when the boxes were taken
    std::unordered_map<Key, Box, KeyHash> instances_;
};

// The boxes of many elements of one document under one element budget shared by all of them, so that a
// selection of many copies of a self-placing symbol costs one budget rather than one per copy. Boxes of
// instances already measured are reused, those the budget cut short too, so every copy gets the same box.
// The document must not change while it is measured.
class BoundsMeasure {
public:
    explicit BoundsMeasure(const Document& doc) : doc_(doc) { cache_.use_for(doc); }
    Box element_bounds(const Element& element, std::uint32_t depth = 0);
    // What is left of the shared budget.
    std::uint64_t budget_left() const { return budget_; }

private:
    const Document& doc_;
    BoundsCache cache_;
    std::uint64_t budget_ = kBoundsElementBudget;
};


// The box of a text box: measured by the hook when set, else estimated from its lines and size.
Box text_bounds(const TextBox& text);

// Laid-out width and height of a text box.
using TextMeasureFn = std::function<std::pair<double, double>(const TextBox&)>;

// Fills the process-wide hook the first time; later calls leave it unchanged. Safe from any thread.
void set_text_measure_hook(TextMeasureFn fn);

}  // namespace qz
