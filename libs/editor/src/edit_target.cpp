// Moving between timelines: entering and leaving symbols in place, and the scene commands that change
// the order and number of scenes (the main scene is position 0, the extra scenes follow).

#include "state_p.h"

#include "qz/editor/translation.h"

#include <algorithm>

namespace qz::editor {

using namespace detail;

// Switches which timeline is being edited and adds, reorders or deletes scenes. edit_target names
// the timeline to start from and edit_path the symbols entered from there, innermost last. Each
// completed operation ends with reset_context, once path and target are set. The scene commands
// also set pending_change and clear edit_path, and those that need ids take them before touching
// the document, so a refusal leaves its scenes as they were.
void EditorState::enter_symbol(std::uint64_t symbol) {
    if (!document.find_symbol(symbol)) return;
    edit_path.push_back(symbol);
    reset_context(*this);
}

void EditorState::edit_timeline(EditTarget target) {
    edit_path.clear();
    edit_target = target;
    reset_context(*this);
}

void EditorState::leave_symbols(std::size_t count) {
    // A count beyond the depth is capped, otherwise the unsigned subtraction would wrap: depth 2
    // and count 5 give size 0.
    edit_path.resize(edit_path.size() - std::min(count, edit_path.size()));
    reset_context(*this);
}

void EditorState::add_scene() {
    auto first = take_ids(*this, 2);
    if (!first) return;
    const std::uint64_t id = *first, layer = *first + 1;
    Scene scene;
    scene.id = id;
    // The main scene counts as number one, so a scene added while scenes is empty is numbered 2.
    scene.name = trf("Szene {}", document.scenes.size() + 2);
    scene.timeline.layers.push_back(Layer::with_name(layer, std::string(tr("Ebene 1")), 1));
    document.scenes.push_back(std::move(scene));
    pending_change = true;
    edit_path.clear();
    edit_target = EditTarget::scene(id);
    reset_context(*this);
}

void EditorState::move_scene(EditTarget target, std::int32_t offset) {
    if (target.kind == TimelineRef::Kind::Symbol) return;
    std::vector<Scene>& scenes = document.scenes;
    std::size_t from = 0;
    if (target.kind == TimelineRef::Kind::Scene) {
        auto it = std::find_if(scenes.begin(), scenes.end(), [&](const Scene& s) { return s.id == target.id; });
        if (it == scenes.end()) return;
        from = std::size_t(it - scenes.begin()) + 1;
    }
    const std::int64_t to = std::int64_t(from) + offset;
    if (to < 0 || to > std::int64_t(scenes.size())) return;
    // The main scene has no id of its own: moved among the extra scenes it needs one.
    std::optional<std::uint64_t> fresh;
    if ((from == 0) != (to == 0)) {
        fresh = take_ids(*this);
        if (!fresh) return;
    }

    // The scene order with the main scene at position 0; it has no id of its own.
    std::vector<std::pair<std::optional<std::uint64_t>, Scene>> order;
    order.reserve(scenes.size() + 1);
    order.emplace_back(std::nullopt, Scene{0, std::move(document.root_name), std::move(document.root)});
    for (Scene& s : scenes) order.emplace_back(s.id, std::move(s));
    // The two scenes trade places and those between stay put. With from 0 and to 1, the former
    // main scene lands at position 1 without an id and receives fresh below, while the promoted
    // scene's id is dropped.
    std::swap(order[from], order[std::size_t(to)]);

    document.root_name = std::move(order[0].second.name);
    document.root = std::move(order[0].second.timeline);
    scenes.clear();
    for (std::size_t i = 1; i < order.size(); ++i) {
        Scene s = std::move(order[i].second);
        s.id = order[i].first ? *order[i].first : *fresh;
        scenes.push_back(std::move(s));
    }
    pending_change = true;
    edit_path.clear();
    edit_target = to == 0 ? EditTarget::root() : EditTarget::scene(scenes[std::size_t(to) - 1].id);
    reset_context(*this);
}

void EditorState::delete_scene(EditTarget target) {
    if (target.kind == TimelineRef::Kind::Symbol) return;
    if (target.kind == TimelineRef::Kind::Root) {
        // Without extra scenes nothing could take the main scene's place, so it stays. Otherwise
        // the first extra scene becomes the main one and gives up its id.
        if (document.scenes.empty()) return;
        Scene first = std::move(document.scenes.front());
        document.scenes.erase(document.scenes.begin());
        document.root = std::move(first.timeline);
        document.root_name = std::move(first.name);
    } else {
        std::erase_if(document.scenes, [&](const Scene& s) { return s.id == target.id; });
    }
    pending_change = true;
    edit_path.clear();
    edit_target = EditTarget::root();
    reset_context(*this);
}

}  // namespace qz::editor
