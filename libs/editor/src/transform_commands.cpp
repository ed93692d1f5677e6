// Commands that change every selected element at once, through the one operation that finds them in the
// keyframes the keyframe rule chooses: transforms from the selection tool, flips, rotation, reset, nudge.

#include "state_p.h"

#include "qz/editor/edit_rules.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace qz::editor {

using namespace detail;

namespace {

// Calls edit(element) for every selected element in the keyframe each layer showing one at the current
// frame gets by the keyframe rule; locked layers are passed over.
template <class Edit> void for_each_selected_element(EditorState& s, Edit&& edit) {
    const IdSet selected = id_set(s.selection);
    std::vector<std::uint64_t> layers;
    for_each_shown_id(s.current_timeline(), s.current_frame, [&](std::uint64_t layer, std::uint64_t id) {
        if (selected.contains(id)) layers.push_back(layer);
    });
    std::sort(layers.begin(), layers.end());
    layers.erase(std::unique(layers.begin(), layers.end()), layers.end());
    for (std::uint64_t id : layers) {
        Layer* layer = find_layer(s.timeline_mut(), id);
        if (!layer || layer->locked) continue;
        for (Element& e : layer->keyframes[keyframe_for_edit(*layer, s.current_frame)].elements)
            if (selected.contains(e.id)) edit(e);
    }
}

// The transform edit of every selected element, undone for an element it would leave not finite.
template <class Edit> void edit_transforms(EditorState& s, Edit&& edit) {
    for_each_selected_element(s, [&](Element& e) {
        const Transform before = e.transform;
        edit(e.transform);
        if (!is_finite(e.transform)) e.transform = before;
    });
}

}  // namespace

void EditorState::edit_selected_elements(const std::function<void(Element&)>& edit) {
    for_each_selected_element(*this, [&](Element& e) {
        Element before = e;
        edit(e);
        if (!is_finite(e)) e = std::move(before);
    });
}

void EditorState::apply_transforms(const std::vector<std::pair<std::uint64_t, Transform>>& transforms) {
    std::unordered_map<std::uint64_t, const Transform*> by_id;
    for (const auto& [id, t] : transforms)
        if (is_finite(t)) by_id.try_emplace(id, &t);
    for_each_selected_element(*this, [&](Element& e) {
        if (auto it = by_id.find(e.id); it != by_id.end()) e.transform = *it->second;
    });
}

void EditorState::flip_horizontal() {
    edit_transforms(*this, [](Transform& t) { t.scale_x = -t.scale_x; });
}

void EditorState::flip_vertical() {
    edit_transforms(*this, [](Transform& t) { t.scale_y = -t.scale_y; });
}

void EditorState::rotate_90() {
    edit_transforms(*this, [](Transform& t) { t.rotation += 90; });
}

void EditorState::reset_transform() {
    edit_transforms(*this, [](Transform& t) {
        t.scale_x = 1;
        t.scale_y = 1;
        t.rotation = 0;
        t.skew_x = 0;
    });
}

void EditorState::nudge(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    edit_transforms(*this, [&](Transform& t) {
        t.x += dx;
        t.y += dy;
    });
}

}  // namespace qz::editor
