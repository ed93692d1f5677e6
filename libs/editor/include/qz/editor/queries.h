#pragma once
// Read-only queries the timeline and the panels run every frame to fill pickers, lists and menus, to
// collect frames for the frame clipboard, to find the stream sounds heard while scrubbing and the keyframe
// sounds the stage playback starts, and to draw the ease curve. Each returns a new list in the order of
// its source.

#include "qz/core/model.h"
#include "qz/editor/editor_state.h"

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qz::editor {

struct IdName {
    std::uint64_t id = 0;
    std::string name;
    bool operator==(const IdName&) const = default;
};

struct LibraryRow {
    std::string name;
    std::uint64_t id = 0;
    SymbolKind kind = SymbolKind::MovieClip;
    bool operator==(const LibraryRow&) const = default;
};

// A stream sound heard at a frame: which sound, how far into it (seconds) and how loud.
struct StreamCue {
    std::uint64_t asset = 0;
    double offset = 0;
    float volume = 1;
    bool operator==(const StreamCue&) const = default;
};

std::vector<IdName> image_asset_rows(const std::vector<Asset>& assets);
std::vector<IdName> sound_asset_rows(const std::vector<Asset>& assets);
// The first layer of `timeline` with the id, or null.
const Layer* find_layer(const Timeline& timeline, std::uint64_t id);
Layer* find_layer(Timeline& timeline, std::uint64_t id);

std::vector<IdName> guide_layer_rows(const std::vector<Layer>& layers);
std::vector<IdName> folder_layer_rows(const std::vector<Layer>& layers);
std::vector<IdName> symbol_rows(const std::vector<Symbol>& symbols);
std::vector<LibraryRow> library_rows(const std::vector<Symbol>& symbols);

// Ids of the layers that are not folders.
std::vector<std::uint64_t> content_layer_ids(const std::vector<Layer>& layers);
// Ids of the layers whose id is in the set, in timeline order.
std::vector<std::uint64_t> layers_with_ids(const std::vector<Layer>& layers, const std::set<std::uint64_t>& ids);

// The sound of each visible layer (first layer first) whose keyframe starting at `frame` has one.
std::vector<FrameSound> sounds_starting_at_frame(const std::vector<Layer>& layers, std::uint32_t frame);

// One cue per visible layer whose span at the frame has a Stream sound; the frame rate counts at least 1.
std::vector<StreamCue> stream_sounds_at_frame(const std::vector<Layer>& layers, std::uint32_t frame, double fps);

// For each id in order that names a layer of the timeline being edited other than a folder: its name and
// its spans over first … last.
std::vector<CopiedLayerFrames> collect_copied_frames(const std::vector<std::uint64_t>& ids, const EditorState& state,
                                                     std::uint32_t first, std::uint32_t last);

// The position of the first element of every span that holds elements.
std::vector<Point> first_element_positions(const std::vector<Keyframe>& keyframes);

// Screen points of the ease curve with the control points (x1, y1, x2, y2) in the rectangle min … max,
// one per index from `first` to `last` at progress index / 40, the eased value rising from the bottom.
std::vector<Point> ease_curve_points(std::uint32_t first, std::uint32_t last, const std::array<float, 4>& curve,
                                     Point min, Point max);

}  // namespace qz::editor
