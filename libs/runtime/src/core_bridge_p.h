#pragma once
// The geometry-core services the world uses: the display-list walk, element bounds, stroke outlines and the
// intersection of outlines. Where the core does not offer one yet, a STAND-IN of our own (core_standins.cpp)
// with the same declaration takes its place; each disappears by itself once the core header exists.

#include "qz/core/affine.h"
#include "qz/core/curve.h"
#include "qz/core/model.h"
#include "qz/core/render_item.h"

#include <cstdint>
#include <span>
#include <vector>

#if __has_include("qz/core/display.h")
#include "qz/core/display.h"
#define QZ_RUNTIME_HAVE_DISPLAY 1
#else
#define QZ_RUNTIME_HAVE_DISPLAY 0
namespace qz {
// STAND-IN for qz/core/display.h (same declarations).
inline constexpr std::uint32_t kMaxTimelineDepth = 48;
class DisplayVisitor {
public:
    virtual ~DisplayVisitor() = default;
    virtual std::uint32_t instance_frame(const Instance& instance, const Symbol& symbol, std::uint32_t offset) = 0;
    virtual bool enter_element(std::uint64_t, Element&, const DrawState&) { return true; }
    virtual void leave_element(std::uint64_t, const Element&) {}
    virtual void end_timeline(const Document&, const DrawState&, std::vector<RenderItem>&, std::uint32_t) {}
    virtual void begin_timeline(const Document&, const DrawState&, std::vector<RenderItem>&, std::uint32_t) {}
    virtual bool wants_element_items() { return false; }
    virtual void element_items(std::uint64_t, const Element&, std::span<const RenderItem>) {}
};
void build_timeline_items(const Document& document, const Timeline& timeline, std::uint32_t frame,
                          const DrawState& parent, bool edit_mode, DisplayVisitor& visitor,
                          std::vector<RenderItem>& items, std::uint32_t depth);
void build_element_items(const Document& document, const Element& element, std::uint32_t offset,
                         const DrawState& parent, bool edit_mode, DisplayVisitor& visitor,
                         std::vector<RenderItem>& items, std::uint32_t depth);
DrawState compose_draw_state(const DrawState& parent, const Element& element);
}  // namespace qz
#endif

#if __has_include("qz/core/bounds.h")
#include "qz/core/bounds.h"
#define QZ_RUNTIME_HAVE_BOUNDS 1
#else
#define QZ_RUNTIME_HAVE_BOUNDS 0
namespace qz {
// STAND-IN for qz/core/bounds.h: the box of an element in its own space.
Box element_bounds(const Document& doc, const Element& element, std::uint32_t depth = 0);
}  // namespace qz
#endif

#if __has_include("qz/core/stroke.h")
#include "qz/core/stroke.h"
#define QZ_RUNTIME_HAVE_STROKE 1
#else
#define QZ_RUNTIME_HAVE_STROKE 0
namespace qz {
// STAND-IN for qz/core/stroke.h: the area a stroke covers, for filling with the non-zero rule.
Path stroke_outline(const Path& path, const StrokeStyle& style);
}  // namespace qz
#endif

#if __has_include("qz/core/boolean.h")
#include "qz/core/boolean.h"
#define QZ_RUNTIME_HAVE_BOOLEAN 1
#else
#define QZ_RUNTIME_HAVE_BOOLEAN 0
#endif

namespace qz::runtime::detail {
// The absolute area of the intersection of two paths under the non-zero rule (square units).
double intersection_area(const Path& a, const Path& b);
}  // namespace qz::runtime::detail
