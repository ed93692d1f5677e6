#pragma once
// The display list of a frame: one frame of one timeline turned into the flat, ordered list of render
// items that the renderer and the SVG writer draw. Layers, masks, groups and symbol instances are resolved
// recursively, tweens applied, and transforms and colour effects accumulated into every item. A caller
// steers the walk through a `DisplayVisitor`.
//
// Edit mode (the editor) honours layer visibility, outline flags and folders and draws guide layers; play
// mode (a running movie) ignores all of these and leaves guide layers out.
//
// Items refer to the shapes and texts they draw rather than copy them: to those of the document and of the
// timeline a list is built from, which must therefore outlive the list unchanged until its frame is drawn,
// and to the interpolated and changed elements of the frame, which the items keep alive themselves. Only
// an element handed to `build_element_items` by its caller is copied from.

#include "qz/core/model.h"
#include "qz/core/render_item.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qz {

// Timelines nested deeper than this (counting every group and instance level) are left out, which also
// ends the recursion of a symbol that contains an instance of itself.
inline constexpr std::uint32_t kMaxTimelineDepth = 48;

// Most units of work one walk does, so that what a frame costs to build, draw and write is bounded by the
// work itself rather than by a count of items. Every timeline, layer and element visited costs one unit; an
// item costs sixteen, and one more for each path command it carries (each once for a fill, twice for a
// stroke), each gradient stop and dash entry, each byte of its text and each of its text spans, or each of
// its filters; every 384 pixels of the stage an item may cover, and of a bitmap's image, cost one more; and
// inside a filtered group everything costs as many times over as the filters will draw it
// (`filter_replays`). Past the budget nothing more is added (open groups and clips are still closed, and
// every entered element is still left) and a warning is logged once per document, so that a symbol placing
// itself twice cannot take 2^48 steps and a thousand instances of a thousand instances of a big shape
// cannot take minutes. A walk started from inside a visitor hook shares the budget of the walk that called
// the hook.
inline constexpr std::uint64_t kDisplayWorkBudget = 4'000'000;

// Most path commands the clip of one mask layer gathers, and most units of work building the mask's content
// may take; the mask's shapes past either are left out of the clip (and a warning is logged once per
// document), and the layers it masks are still drawn.
inline constexpr std::uint64_t kMaxClipCommands = 20'000;
inline constexpr std::uint64_t kMaskWorkLimit = 4 * kMaxClipCommands;

// The element a visitor is handed on entering it: the walk's (the document's, or interpolated for the
// frame), copied on the first `edit`, so that elements no visitor changes are drawn without a copy.
class VisitedElement {
public:
    explicit VisitedElement(const Element& element) : element_(&element) {}
    const Element& operator*() const { return *element_; }
    const Element* operator->() const { return element_; }
    // The element to change: what the visitor changes is what gets drawn.
    Element& edit() {
        if (!copy_) {
            copy_ = std::make_shared<Element>(*element_);
            element_ = copy_.get();
        }
        return *copy_;
    }
    // The copy `edit` made; none while the element is unchanged.
    const std::shared_ptr<Element>& copy() const { return copy_; }

private:
    const Element* element_;
    std::shared_ptr<Element> copy_;
};

// The hooks of a walk, called synchronously in walk order: for a timeline `begin_timeline`, then for each
// drawn element `enter_element`, everything nested, `wants_element_items` / `element_items` and
// `leave_element`, and last `end_timeline`.
class DisplayVisitor {
public:
    virtual ~DisplayVisitor() = default;

    // The frame of the symbol's timeline that an instance shows; `offset` counts the frames since the start
    // of the keyframe span that holds the instance.
    virtual std::uint32_t instance_frame(const Instance& instance, const Symbol& symbol, std::uint32_t offset) = 0;
    // Before each top-level element of a layer; the visitor changes it through `VisitedElement::edit`.
    // False skips it (no items, no `leave_element`).
    virtual bool enter_element(std::uint64_t layer, VisitedElement& element, const DrawState& state);
    // After the items of an entered element.
    virtual void leave_element(std::uint64_t layer, const Element& element);
    // After the last layer of a timeline; may append items of its own.
    virtual void end_timeline(const Document& document, const DrawState& state, std::vector<RenderItem>& items,
                              std::uint32_t depth);
    // Before the first layer of a timeline; may append items of its own.
    virtual void begin_timeline(const Document& document, const DrawState& state, std::vector<RenderItem>& items,
                                std::uint32_t depth);
    // Asked after each entered element's items: whether `element_items` wants them.
    virtual bool wants_element_items();
    // The items that one entered element appended, valid for the call only.
    virtual void element_items(std::uint64_t layer, const Element& element, std::span<const RenderItem> items);
};

// Instance frame rules. n is the frame count of the symbol's timeline, s = first_frame + offset (wrapping):
// Loop s mod n, PlayOnce min(s, n − 1), SingleFrame min(first_frame, n − 1); buttons always show frame 0.

// The editor's still stage: movie clips stand on min(first_frame, n − 1), graphics follow their loop mode.
std::uint32_t instance_frame_static(const Instance& instance, const Symbol& symbol, std::uint32_t offset);
// Playing: movie clips and graphics follow their loop mode.
std::uint32_t instance_frame_animated(const Instance& instance, const Symbol& symbol, std::uint32_t offset);

class StaticVisitor : public DisplayVisitor {
public:
    std::uint32_t instance_frame(const Instance& instance, const Symbol& symbol, std::uint32_t offset) override {
        return instance_frame_static(instance, symbol, offset);
    }
};

class AnimatedVisitor : public DisplayVisitor {
public:
    std::uint32_t instance_frame(const Instance& instance, const Symbol& symbol, std::uint32_t offset) override {
        return instance_frame_animated(instance, symbol, offset);
    }
};

// The items of `frame` of `timeline` in edit mode from the identity state, with `AnimatedVisitor` when
// `animate` is set and `StaticVisitor` otherwise.
std::vector<RenderItem> display_list(const Document& document, const Timeline& timeline, std::uint32_t frame,
                                     bool animate);

// Appends the items of all layers of the timeline at the frame, bottom layer first; nothing at all beyond
// `kMaxTimelineDepth`.
void build_timeline_items(const Document& document, const Timeline& timeline, std::uint32_t frame,
                          const DrawState& parent, bool edit_mode, DisplayVisitor& visitor,
                          std::vector<RenderItem>& items, std::uint32_t depth);

// Appends the items of one layer of `timeline` at the frame.
void build_layer_items(const Document& document, const Timeline& timeline, const Layer& layer, std::uint32_t frame,
                       const DrawState& state, bool edit_mode, DisplayVisitor& visitor, std::vector<RenderItem>& items,
                       std::uint32_t depth);

// Appends the items of one element drawn in `parent`; `offset` counts the frames since its span's start.
// The element is the caller's: what the items draw of it is copied (what they draw of the symbols it
// places is not).
void build_element_items(const Document& document, const Element& element, std::uint32_t offset,
                         const DrawState& parent, bool edit_mode, DisplayVisitor& visitor,
                         std::vector<RenderItem>& items, std::uint32_t depth);

// The state an element is drawn in: its matrix after the parent's, its tint and colour transform before the
// parent's colour effect, alpha multiplied (unclamped).
DrawState compose_draw_state(const DrawState& parent, const Element& element);

}  // namespace qz
