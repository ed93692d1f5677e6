#pragma once
// Undo snapshots: immutable copies of a document that share what did not change. A snapshot shares with
// the one it was taken against every equal layer and, inside a changed layer, every equal top-level
// element; asset bytes are shared with the document itself. Taking one is the walk that compares the
// document with the previous snapshot, so an unchanged document costs one comparison and no copy.
//
// Equality is the value equality of the model: every field of every nested value, floats compared
// numerically (a NaN equals nothing, 0.0 equals −0.0), asset bytes first by buffer identity.

#include "qz/core/model.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace qz::editor {

// True when the two elements are equal in every field, children included (the panels detect edits by it).
bool elements_equal(const Element& a, const Element& b);

using ElementPtr = std::shared_ptr<const Element>;

// A keyframe whose `head.elements` is empty; its elements are `elements`.
struct SnapshotKeyframe {
    Keyframe head;
    std::vector<ElementPtr> elements;
};

// A layer whose `head.keyframes` is empty; its spans are `keyframes`.
struct SnapshotLayer {
    Layer head;
    std::vector<SnapshotKeyframe> keyframes;
};

using SnapshotLayerPtr = std::shared_ptr<const SnapshotLayer>;

struct SnapshotTimeline {
    std::vector<SnapshotLayerPtr> layers;
};

class Snapshot {
public:
    // An empty document's snapshot; allocates nothing.
    Snapshot() = default;

    // A snapshot sharing nothing but asset bytes with earlier ones.
    static Snapshot of(const Document& document);
    // A snapshot of `document` that shares every layer and element equal to one of `base`; `differs` is
    // set to whether the document differs from `base` at all.
    static Snapshot capture(const Document& document, const Snapshot& base, bool& differs);

    // The exact document the snapshot was taken of (asset bytes shared).
    Document to_document() const;

    // The estimated bytes this snapshot holds that it did not share with the one it was taken against.
    std::size_t own_bytes() const;

    // The stored form of the timeline a reference names (null when there is none), for inspection.
    const SnapshotTimeline* timeline(const TimelineRef& ref) const;
    // The stored assets list; equal lists stay one shared list.
    const std::vector<Asset>* assets() const;

private:
    struct Data;
    std::shared_ptr<const Data> data_;
};

}  // namespace qz::editor
