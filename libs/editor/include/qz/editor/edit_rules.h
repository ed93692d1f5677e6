#pragma once
// Rules every editing command shares, also for the panels that write their copies back: which keyframe an
// edit of a frame changes, which numbers may enter the document and fresh ids for a copied timeline. How
// deep groups may nest is core's `group_depth`, which grouping and converting check themselves.

#include "qz/core/model.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qz::editor {

// The keyframe that an edit of what `layer` shows at `frame` changes, as its index: the span holding the
// frame when the frame is its first or it has no tween; otherwise (inside a tween, at or past the end) a
// keyframe made there first, holding what the frame showed.
std::size_t keyframe_for_edit(Layer& layer, std::uint32_t frame);

// True when every number of the element (and of its children) is finite. NaN never compares equal, so a
// document holding one would make every undo checkpoint a new step.
bool is_finite(const Element& element);
bool is_finite(const Transform& transform);
bool is_finite(const Paint& paint);

// Fresh ids for every element of the spans, children included, with one mapping for all of them, so that
// the spans still pair for tweens. Fails, changing nothing, when too few ids are left.
Result<void> renumber_elements(Document& document, std::vector<Keyframe>& keyframes);

// A copy of the timeline under fresh ids for every layer and element (children included, one mapping per
// layer so that its keyframes still pair for tweens); `parent` and `guide` follow their layers, links to
// layers outside the timeline are dropped. Fails, taking no id, when too few are left.
Result<Timeline> renumbered_timeline(Document& document, const Timeline& timeline);

}  // namespace qz::editor
