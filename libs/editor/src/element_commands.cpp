// Adding, deleting, selecting and arranging elements: the commands every other stage command is built
// from. Each changes one keyframe per layer, chosen by the keyframe rule.

#include "state_p.h"

#include "qz/editor/edit_rules.h"

#include "qz/core/tween.h"

#include <algorithm>

namespace qz::editor {

using namespace detail;

namespace {

// The span the layer shows at the frame, or null.
const Keyframe* shown_span(const Layer& layer, std::uint32_t frame) {
    auto i = keyframe_index_at(layer, frame);
    return i ? &layer.keyframes[*i] : nullptr;
}

// The commands below ask this first, so a layer showing none of the ids is never handed to
// keyframe_for_edit.
bool shows_any(const Layer& layer, std::uint32_t frame, const IdSet& ids) {
    const Keyframe* k = shown_span(layer, frame);
    return k && std::any_of(k->elements.begin(), k->elements.end(), [&](const Element& e) { return ids.contains(e.id); });
}

}  // namespace

bool EditorState::add_element(Element element) {
    // This first lookup is read-only so that a refusal does not set pending_change, which
    // timeline_mut() would do.
    const Layer* layer = find_layer(current_timeline(), current_layer);
    if (!layer) return false;
    if (auto message = drawing_refusal(*layer)) {
        status = *message;
        return false;
    }
    Layer* target = find_layer(timeline_mut(), current_layer);
    if (!target) return false;
    const std::size_t k = keyframe_for_edit(*target, current_frame);
    // The id has to be read before the element is moved into the keyframe.
    selection = {element.id};
    target->keyframes[k].elements.push_back(std::move(element));
    return true;
}

void EditorState::delete_selection() {
    if (selection.empty()) return;
    // The ids are copied because the selection is emptied before the layers are walked. Elements
    // on locked layers stay in place but leave the selection as well.
    const IdSet taken = id_set(selection);
    selection.clear();
    for (Layer& layer : timeline_mut().layers) {
        if (layer.locked || !shows_any(layer, current_frame, taken)) continue;
        std::erase_if(layer.keyframes[keyframe_for_edit(layer, current_frame)].elements,
                      [&](const Element& e) { return taken.contains(e.id); });
    }
}

void EditorState::select_all() {
    const Timeline& t = current_timeline();
    const IdSet editable = id_set(editable_layer_ids(t.layers));
    selection.clear();
    for_each_shown_id(t, current_frame, [&](std::uint64_t layer, std::uint64_t id) {
        if (editable.contains(layer)) selection.push_back(id);
    });
}

// A later position in the list is nearer the front. Elements move only within their own layer's
// keyframe, never across layers.
void EditorState::arrange(ArrangeStep step) {
    const IdSet chosen = id_set(selection);
    auto selected = [&](const Element& e) { return chosen.contains(e.id); };
    for (Layer& layer : timeline_mut().layers) {
        if (!shows_any(layer, current_frame, chosen) || layer.locked) continue;
        std::vector<Element>& list = layer.keyframes[keyframe_for_edit(layer, current_frame)].elements;
        const std::size_t n = list.size();
        if (step == ArrangeStep::Forward) {
            // Running from the end moves each selected element at most one place and keeps
            // neighbours in order. With A and B selected in A B C, B passes C first, giving A C B,
            // then A passes C, giving C A B.
            for (std::size_t i = n; i-- > 1;)
                if (selected(list[i - 1]) && !selected(list[i])) std::swap(list[i - 1], list[i]);
        } else if (step == ArrangeStep::ToFront) {
            // The partition puts the unselected elements first, and its stability keeps the order
            // inside both groups.
            std::stable_partition(list.begin(), list.end(), [&](const Element& e) { return !selected(e); });
        } else if (step == ArrangeStep::ToBack) {
            std::stable_partition(list.begin(), list.end(), selected);
        } else {
            // The mirror image of Forward, running from the start: with B and C selected in A B C,
            // the steps give B A C and then B C A. A selected element already at the back stays
            // there.
            for (std::size_t j = 1; j < n; ++j)
                if (selected(list[j]) && !selected(list[j - 1])) std::swap(list[j - 1], list[j]);
        }
    }
}

}  // namespace qz::editor
