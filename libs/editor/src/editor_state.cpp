// The state's construction and replacement, the timeline being edited, the repair step, and the helpers
// the command files share.

#include "state_p.h"

#include "qz/editor/translation.h"

#include <algorithm>

namespace qz::editor {

// The first match wins, so a duplicated id resolves to the earlier layer. The pointer refers into
// timeline.layers and dangles once that vector grows or is reordered, so look the layer up again
// after such a change.
const Layer* find_layer(const Timeline& timeline, std::uint64_t id) {
    for (const Layer& l : timeline.layers)
        if (l.id == id) return &l;
    return nullptr;
}

Layer* find_layer(Timeline& timeline, std::uint64_t id) {
    for (Layer& l : timeline.layers)
        if (l.id == id) return &l;
    return nullptr;
}

namespace detail {

std::optional<std::size_t> layer_index(const Timeline& timeline, std::uint64_t id) {
    for (std::size_t i = 0; i < timeline.layers.size(); ++i)
        if (timeline.layers[i].id == id) return i;
    return std::nullopt;
}

// try_emplace keeps the first layer of a duplicated id, the same answer find_layer gives. The map
// stores pointers into timeline.layers and must not outlive a change to that vector.
LayersById::LayersById(const Timeline& timeline) {
    by_id_.reserve(timeline.layers.size());
    for (const Layer& l : timeline.layers) by_id_.try_emplace(l.id, &l);
}

// Lists the non-folder layers from the last in the vector to the first, leaving out those with a
// hidden ancestor. A layer's own visible flag is not tested here, so a caller that cares has to
// check it.
std::vector<const Layer*> stage_layers(const Timeline& timeline) {
    // Ancestors examined per layer; a cycle of parents ends the walk with the layer shown.
    constexpr int kMaxAncestors = 32;
    std::vector<const Layer*> out;
    out.reserve(timeline.layers.size());
    // Made at the first parent link: a timeline without folders needs none.
    std::optional<LayersById> by_id;
    auto find_parent = [&](std::uint64_t id) -> const Layer* {
        if (!by_id) by_id.emplace(timeline);
        return by_id->find(id);
    };
    // The test reads i before decrementing it, so the body sees size - 1 down to 0 and an empty
    // list is skipped without unsigned wrap-around.
    for (std::size_t i = timeline.layers.size(); i-- > 0;) {
        const Layer& layer = timeline.layers[i];
        if (layer.kind == LayerKind::Folder) continue;
        bool shown = true;
        std::optional<std::uint64_t> up = layer.parent;
        for (int step = 0; up && step < kMaxAncestors; ++step) {
            const Layer* parent = find_parent(*up);
            // A parent id that names no layer ends the walk, and the layer counts as shown.
            if (!parent) break;
            if (!parent->visible) {
                shown = false;
                break;
            }
            up = parent->parent;
        }
        if (shown) out.push_back(&layer);
    }
    return out;
}

// Set edit_path and edit_target before calling this, because the new current layer is taken from
// the timeline they name. Layer id 0 stands for no current layer.
void reset_context(EditorState& state) {
    state.current_frame = 0;
    state.selection.clear();
    state.playing = false;
    const Timeline& t = state.current_timeline();
    state.current_layer = t.layers.empty() ? 0 : t.layers.front().id;
    state.fit_requested = true;
    state.editing_text.reset();
}

// The edit path takes precedence over the edit target, in the same order as edit_key; no value
// means that no symbol is being edited.
std::optional<std::uint64_t> edited_symbol(const EditorState& state) {
    if (!state.edit_path.empty()) return state.edit_path.back();
    if (state.edit_target.kind == TimelineRef::Kind::Symbol) return state.edit_target.id;
    return std::nullopt;
}

// Placing a symbol that already holds the edited one would close a loop: while A is edited and B
// contains A, putting B into A is refused. With no symbol being edited there is nothing to loop
// back to.
bool refuse_nesting(EditorState& state, std::uint64_t symbol) {
    auto edited = edited_symbol(state);
    if (!edited || !state.document.symbol_contains(symbol, *edited)) return false;
    state.status = tr("Ein Symbol kann sich nicht selbst enthalten");
    return true;
}

// The folder test comes first, so a locked folder reports the folder message rather than the
// locked one.
std::optional<std::string_view> drawing_refusal(const Layer& layer) {
    if (layer.kind == LayerKind::Folder) return tr("In einen Ebenenordner kann nicht gezeichnet werden");
    if (layer.locked || !layer.visible) return tr("Ebene ist gesperrt oder ausgeblendet");
    return std::nullopt;
}

// A missing layer refuses too, but leaves the status as it was.
bool layer_refuses(EditorState& state, std::uint64_t id) {
    const Layer* layer = find_layer(state.current_timeline(), id);
    if (!layer) return true;
    if (auto message = drawing_refusal(*layer)) {
        state.status = *message;
        return true;
    }
    return false;
}

std::optional<std::uint64_t> take_ids(EditorState& state, std::uint64_t count, Refusal shown) {
    auto first = state.document.take_ids(count);
    if (first) return *first;
    if (shown == Refusal::Status) state.status = tr(first.error().message);
    else state.error_text = std::string(tr(first.error().message));
    return std::nullopt;
}

}  // namespace detail

using namespace detail;

EditorState EditorState::make(Document document) {
    EditorState s;
    // The snapshot and the first layer's id are read here because the document is moved away
    // further down.
    s.last_snapshot = Snapshot::of(document);
    s.current_layer = document.root.layers.empty() ? 0 : document.root.layers.front().id;
    s.document = std::move(document);
    return s;
}

// Replaces the whole state, carrying over only the settings copied below; a field not named here
// starts from its default. A new setting that should outlive the open document has to join this
// list.
void EditorState::open_document(Document doc, std::string name) {
    EditorState next = make(std::move(doc));
    next.file_name = std::move(name);
    next.tool = tool;
    next.fill_color = fill_color;
    next.stroke_color = stroke_color;
    next.stroke_width = stroke_width;
    next.grid_size = grid_size;
    next.show_grid = show_grid;
    next.snap_to_grid = snap_to_grid;
    next.show_rulers = show_rulers;
    next.show_guides = show_guides;
    next.snap_to_guides = snap_to_guides;
    next.lock_guides = lock_guides;
    next.snap_to_objects = snap_to_objects;
    // The pointer did not move because another document opened.
    next.pointer_held = pointer_held;
    *this = std::move(next);
}

namespace {

// The timeline the state names: the last symbol of the edit path, else the edit target.
EditTarget edit_key(const EditorState& s) {
    return s.edit_path.empty() ? s.edit_target : EditTarget::symbol(s.edit_path.back());
}

}  // namespace

// A key that names no timeline falls back to the root, so the reference can be read even before
// validate_context has repaired the path.
const Timeline& EditorState::current_timeline() const {
    const Timeline* t = document.timeline(edit_key(*this));
    return t ? *t : document.root;
}

// The change is flagged before the caller has altered anything, so code that only reads must go
// through current_timeline().
Timeline& EditorState::timeline_mut() {
    pending_change = true;
    // With the path cleared, edit_key names the edit target instead, which is why the lookup is
    // repeated.
    if (!document.timeline(edit_key(*this))) edit_path.clear();
    Timeline* t = document.timeline(edit_key(*this));
    return t ? *t : document.root;
}

std::uint32_t EditorState::frame_count() const { return current_timeline().frame_count(); }

// The order matters: target and path are repaired first because current_timeline() depends on
// them, then an empty timeline gets a layer, and only then are the current layer and the selection
// checked against the result.
void EditorState::validate_context() {
    if (edit_target.kind != TimelineRef::Kind::Root && !document.timeline(edit_target)) edit_target = EditTarget::root();
    while (!edit_path.empty() && !document.find_symbol(edit_path.back())) edit_path.pop_back();
    // Without a free id the timeline stays empty and no layer is current; the commands find none to change.
    if (current_timeline().layers.empty())
        if (auto id = document.take_ids())
            timeline_mut().layers.push_back(Layer::with_name(*id, std::string(tr("Ebene 1")), 1));
    const Timeline& t = current_timeline();
    if (!find_layer(t, current_layer)) current_layer = t.layers.empty() ? 0 : t.layers.front().id;
    if (selection.empty()) return;
    IdSet shown;
    for_each_shown_id(t, current_frame, [&](std::uint64_t, std::uint64_t id) { shown.insert(id); });
    std::erase_if(selection, [&](std::uint64_t id) { return !shown.contains(id); });
}

}  // namespace qz::editor
