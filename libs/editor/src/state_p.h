#pragma once
// Helpers the command files share: layer lookups, the layers and ids the stage shows, the context reset,
// the edited symbol and the refusals every command gives the same way.

#include "qz/editor/editor_state.h"
#include "qz/editor/queries.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qz::editor::detail {

using IdSet = std::unordered_set<std::uint64_t>;

inline IdSet id_set(const std::vector<std::uint64_t>& ids) { return IdSet(ids.begin(), ids.end()); }

using qz::editor::find_layer;
std::optional<std::size_t> layer_index(const Timeline& timeline, std::uint64_t id);

// The first layer of each id of a timeline, as `find_layer` finds it, in constant time: a search per item
// or per parent link would make thousands of layers quadratic.
class LayersById {
public:
    explicit LayersById(const Timeline& timeline);
    const Layer* find(std::uint64_t id) const {
        auto it = by_id_.find(id);
        return it == by_id_.end() ? nullptr : it->second;
    }

private:
    std::unordered_map<std::uint64_t, const Layer*> by_id_;
};

// The layers that contribute to the stage, bottom first: no folders, no layer inside a hidden folder.
std::vector<const Layer*> stage_layers(const Timeline& timeline);

// One element the stage shows, as `StageItem` lists it, without a copy.
struct StageElement {
    std::uint64_t layer = 0;  // the id of the layer that holds it
    const Element* element = nullptr;
};

// The items of `EditorState::stage_items` in the same order, for reading: an element shown as stored is
// referred to where it lies in the document, the in-between elements of a tweened span are kept here. Valid
// only while the document is unchanged; what edits the document while it walks the items takes the copies
// of `stage_items`.
class StageElements {
public:
    StageElements(const Timeline& timeline, std::uint32_t frame);
    explicit StageElements(const EditorState& state) : StageElements(state.current_timeline(), state.current_frame) {}
    StageElements(const StageElements&) = delete;
    StageElements& operator=(const StageElements&) = delete;

    std::size_t size() const { return items_.size(); }
    const StageElement& operator[](std::size_t i) const { return items_[i]; }
    const StageElement* begin() const { return items_.data(); }
    const StageElement* end() const { return items_.data() + items_.size(); }

private:
    std::vector<StageElement> items_;
    // Each tweened span's elements: the list grows by moving them, which keeps every element in place.
    std::vector<std::vector<Element>> tweened_;
};

// Calls fn(layer id, element id) for every element the stage shows at the frame, in stage order, without
// copying: a layer shows the ids of the span holding the frame, tweened or not.
template <class Fn> void for_each_shown_id(const Timeline& timeline, std::uint32_t frame, Fn&& fn);

// Frame 0, nothing selected, playback stopped, the first layer current, a fit requested, no text edited.
void reset_context(EditorState& state);

// The symbol being edited: the last of the edit path, else a symbol edit target.
std::optional<std::uint64_t> edited_symbol(const EditorState& state);

// True, with the message, when an instance of `symbol` may not go into the timeline being edited.
bool refuse_nesting(EditorState& state, std::uint64_t symbol);

// The message `add_element` refuses the layer with: a folder, a locked or a hidden layer; none when the
// layer takes new elements.
std::optional<std::string_view> drawing_refusal(const Layer& layer);
// True when `add_element` would refuse a new element on the layer: silently when the timeline being edited
// has no such layer, else with the message in `status`. Commands that remove elements before they add
// new ones ask first, so that a refusal loses nothing.
bool layer_refuses(EditorState& state, std::uint64_t layer);

// Where a command shows why it refused: the status line, or the error window (for files brought in).
enum class Refusal : std::uint8_t { Status, ErrorWindow };

// The first of `count` ids taken for a command; none, with the message where `shown` says, when fewer are
// left. Commands take every id they need before they change anything, so that a refusal changes nothing.
std::optional<std::uint64_t> take_ids(EditorState& state, std::uint64_t count = 1,
                                      Refusal shown = Refusal::Status);

// ---------------------------------------------------------------------------------------------------------

template <class Fn> void for_each_shown_id(const Timeline& timeline, std::uint32_t frame, Fn&& fn) {
    for (const Layer* layer : stage_layers(timeline))
        for (const Keyframe& k : layer->keyframes)
            if (k.start <= frame && frame < std::uint64_t(k.start) + k.duration) {
                for (const Element& e : k.elements) fn(layer->id, e.id);
                break;
            }
}

}  // namespace qz::editor::detail
