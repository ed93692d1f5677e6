// The timeline commands: frame and keyframe edits on the current layer, tweens, new layers and folders,
// deleting and reordering layers, copying, cutting, pasting, removing and reversing frame ranges, motion
// paths, and moving a layer into a folder. Refusals are silent.
//
// Sections: frame commands · layers · frame ranges · motion path · folders.

#include "state_p.h"

#include "qz/editor/edit_rules.h"
#include "qz/editor/queries.h"
#include "qz/editor/translation.h"

#include "qz/core/timeline_edit.h"
#include "qz/core/tween.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace qz::editor {

using namespace detail;

namespace {

// Carries out timeline edits, which timeline_layer_ops hands to one helper per kind of command.
// The helpers take their target from the current layer and current frame, or from the frame
// selection when a range is wanted, and refer to layers by id because inserting or erasing moves
// them in the list. Copying fills the frame clipboard, and pasting spreads its entries over the
// current layer and those after it. set_layer_parent works apart from the commands and takes both
// layers as arguments.
std::uint32_t saturate_u32(std::uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : std::uint32_t(v); }

// ---------------------------------------------------------------------------------------------------------
// Frame commands (0 to 6)

void frame_command(EditorState& s, TimelineOp op) {
    Layer* layer = find_layer(s.timeline_mut(), s.current_layer);
    if (!layer || layer->kind == LayerKind::Folder) return;
    const std::uint32_t f = s.current_frame;
    switch (op) {
    case TimelineOp::InsertFrame: insert_frames(*layer, f, 1); break;
    case TimelineOp::DropFrame: remove_frame(*layer, f); break;
    case TimelineOp::InsertKeyframe: insert_keyframe(*layer, f, false); break;
    case TimelineOp::InsertBlankKeyframe: insert_keyframe(*layer, f, true); break;
    case TimelineOp::ClearKeyframe: clear_keyframe(*layer, f); break;
    case TimelineOp::CreateTween:
    case TimelineOp::RemoveTween: {
        // Normalising may change the keyframe list, so it has to happen before the index is looked
        // up and k is bound.
        if (!is_normal_form(*layer)) layer->normalize_keyframes();
        auto i = keyframe_index_at(*layer, f);
        if (!i) return;
        Keyframe& k = layer->keyframes[*i];
        if (op == TimelineOp::RemoveTween) {
            k.tween.reset();
            break;
        }
        k.tween = TweenSpec{};
        // A tween on the last span has no keyframe to run to, so one is inserted on the span's
        // last frame: a span from 4 with duration 10 gets it at 13. A span of one frame has no
        // room for it.
        if (*i + 1 == layer->keyframes.size() && k.duration >= 2) {
            // The end keyframe closes the tween; with the span's tween copied it would start another.
            const std::size_t end = insert_keyframe(*layer, std::uint32_t(std::uint64_t(k.start) + k.duration - 1), false);
            // Reached by index, because the insertion may have moved the keyframes and left k
            // dangling.
            layer->keyframes[end].tween.reset();
        }
        break;
    }
    default: return;
    }
    s.validate_context();
}

// ---------------------------------------------------------------------------------------------------------
// Layers

void new_layer(EditorState& s, bool folder) {
    auto fresh = take_ids(s);
    if (!fresh) return;
    const std::uint64_t id = *fresh;
    Timeline& t = s.timeline_mut();
    // Only folders are told apart from the rest, so guide layers count as well: two normal layers
    // and a guide make the next layer number 4.
    const auto count = std::count_if(t.layers.begin(), t.layers.end(),
                                     [&](const Layer& l) { return (l.kind == LayerKind::Folder) == folder; });
    Layer layer = Layer::with_name(id, trf(folder ? "Ordner {}" : "Ebene {}", count + 1), folder ? 1 : t.frame_count());
    layer.kind = folder ? LayerKind::Folder : LayerKind::Normal;
    std::size_t at = 0;
    // A new layer goes into the current folder as its first member. Otherwise the newcomer lands
    // directly before the current layer under the same parent, which also holds for a new folder
    // made while a folder is current. Without a current layer it goes to the front, outside any
    // folder.
    if (auto i = layer_index(t, s.current_layer)) {
        const Layer& current = t.layers[*i];
        if (!folder && current.kind == LayerKind::Folder) {
            layer.parent = current.id;
            at = *i + 1;
        } else {
            layer.parent = current.parent;
            at = *i;
        }
    }
    t.layers.insert(t.layers.begin() + std::ptrdiff_t(at), std::move(layer));
    s.current_layer = id;
}

void delete_layer(EditorState& s) {
    const Timeline& t = s.current_timeline();
    const Layer* current = find_layer(t, s.current_layer);
    const bool others = std::any_of(t.layers.begin(), t.layers.end(), [&](const Layer& l) {
        return l.id != s.current_layer && l.kind != LayerKind::Folder;
    });
    // The last content layer stays; a folder can always go.
    if (!others && !(current && current->kind == LayerKind::Folder)) return;
    // Copied now, because current points into the list that is about to shrink.
    const std::optional<std::uint64_t> parent = current ? current->parent : std::nullopt;
    const std::uint64_t gone = s.current_layer;
    Timeline& tm = s.timeline_mut();
    for (Layer& l : tm.layers) {
        // Members of a deleted folder move up one level: when folder 7 inside folder 3 goes,
        // layers with parent 7 get parent 3. A layer guided by the deleted one loses its guide, so
        // neither link keeps naming a missing layer.
        if (l.parent == gone) l.parent = parent;
        if (l.guide == gone) l.guide.reset();
    }
    std::erase_if(tm.layers, [&](const Layer& l) { return l.id == gone; });
    s.validate_context();
}

// Swaps the layer with its neighbour in the flat list, where up means a lower index. Parents stay
// as they are, and at either end nothing moves.
void move_layer(EditorState& s, bool up) {
    Timeline& t = s.timeline_mut();
    auto i = layer_index(t, s.current_layer);
    if (!i) return;
    if (up && *i > 0) std::swap(t.layers[*i], t.layers[*i - 1]);
    if (!up && *i + 1 < t.layers.size()) std::swap(t.layers[*i], t.layers[*i + 1]);
}

// ---------------------------------------------------------------------------------------------------------
// Frame ranges

struct Range {
    std::vector<std::uint64_t> layers;
    std::uint32_t first = 0, last = 0;
    // Both ends count, so 3 to 7 is 5 frames. The sum is made in 64 bits, because a range from 0
    // to UINT32_MAX has one frame more than 32 bits can hold.
    std::uint64_t length() const { return std::uint64_t(last) - first + 1; }
};

// The frame selection, else the current layer at the current frame.
Range target_range(const EditorState& s) {
    // The anchor may lie after the end: anchor 9 and end 4 give the range 4 to 9.
    if (const auto& sel = s.frame_selection)
        return {sel->layers, std::min(sel->anchor, sel->end), std::max(sel->anchor, sel->end)};
    return {{s.current_layer}, s.current_frame, s.current_frame};
}

void copy_frames(EditorState& s) {
    const Range r = target_range(s);
    // The set forgets the order in which layers were selected, so that order cannot affect the
    // clipboard entries, which paste_frames matches to layers by position.
    const std::set<std::uint64_t> wanted(r.layers.begin(), r.layers.end());
    const auto ids = layers_with_ids(s.current_timeline().layers, wanted);
    s.status = trf("{} Bilder kopiert", r.length());
    s.frame_clipboard = FrameClipboard{collect_copied_frames(ids, s, r.first, r.last), r.length()};
}

void drop_frames(EditorState& s) {
    const Range r = target_range(s);
    for (std::uint64_t id : r.layers) {
        Layer* layer = find_layer(s.timeline_mut(), id);
        if (layer && layer->kind != LayerKind::Folder) remove_frames(*layer, r.first, r.last);
    }
    // The selection names frames that have just been taken out, so it must not outlive them.
    s.frame_selection.reset();
    s.validate_context();
}

// The spans of one clipboard entry for pasting into the layer at `target` of the timeline, where `pasted`
// stands in for the layers already pasted into: under fresh ids (one mapping for the whole entry, so its
// keyframes still pair for tweens) when another layer uses one of its ids. None when the ids run out.
std::optional<std::vector<Keyframe>> keyframes_for(EditorState& s, const Timeline& t, std::size_t target,
                                                   const std::map<std::size_t, Layer>& pasted,
                                                   std::vector<Keyframe> spans) {
    IdSet elsewhere;
    auto note = [&](const Element& e) { elsewhere.insert(e.id); };
    for (std::size_t i = 0; i < t.layers.size(); ++i) {
        // Ids found in the target itself are no clash, so frames pasted back into their own layer
        // can keep theirs.
        if (i == target) continue;
        auto p = pasted.find(i);
        // Layers pasted into earlier are read from their copies, since the timeline still shows
        // them without the ids this paste has brought in.
        for (const Keyframe& k : (p != pasted.end() ? p->second : t.layers[i]).keyframes)
            qz::detail::for_each_element_in(k.elements, note);
    }
    bool clash = false;
    auto check = [&](const Element& e) { clash = clash || elsewhere.contains(e.id); };
    for (const Keyframe& k : spans) qz::detail::for_each_element_in(k.elements, check);
    // One clash is enough to renumber the whole entry; without one the spans go in with the ids
    // they were copied with.
    if (clash)
        if (auto renumbered = renumber_elements(s.document, spans); !renumbered) {
            s.status = tr(renumbered.error().message);
            return std::nullopt;
        }
    return spans;
}

void paste_frames(EditorState& s) {
    if (!s.frame_clipboard || s.frame_clipboard->entries.empty()) return;
    const FrameClipboard clip = *s.frame_clipboard;
    std::vector<std::uint64_t> targets = content_layer_ids(s.current_timeline().layers);
    auto from = std::find(targets.begin(), targets.end(), s.current_layer);
    // Pasting starts at the current layer: with content layers 2, 5 and 8 and layer 5 current, the
    // targets are 5 and 8. When the current layer is not a content layer, such as a folder, all
    // content layers remain as targets.
    targets.erase(targets.begin(), from == targets.end() ? targets.begin() : from);
    const std::uint32_t f = s.current_frame;
    std::vector<std::uint64_t> pasted_ids;
    if (!targets.empty()) {
        // The layers are pasted into as copies and put in place together, so that ids running out on the
        // way change nothing; the ids taken so far go back.
        const std::uint64_t free_id = s.document.next_id;
        Timeline& t = s.timeline_mut();
        std::map<std::size_t, Layer> pasted;
        // Entries and targets pair up in order until either runs out, so a third entry is left
        // over when there are only two targets.
        for (std::size_t k = 0; k < targets.size() && k < clip.entries.size(); ++k) {
            auto i = layer_index(t, targets[k]);
            if (!i) continue;
            auto spans = keyframes_for(s, t, *i, pasted, clip.entries[k].keyframes);
            if (!spans) {
                // Nothing has been written to the timeline yet, so putting the counter back is
                // enough to free the ids taken for earlier entries.
                s.document.next_id = free_id;
                return;
            }
            auto p = pasted.try_emplace(*i, t.layers[*i]).first;
            qz::paste_frames(p->second, f, *spans, saturate_u32(clip.length));
            pasted_ids.push_back(targets[k]);
        }
        // The indices used as keys still fit, since no layer was inserted or erased while the
        // copies were made.
        for (auto& [i, layer] : pasted) t.layers[i] = std::move(layer);
    }
    // The last frame is inclusive: 5 frames pasted at frame 10 select 10 to 14.
    s.frame_selection = FrameSelection{std::move(pasted_ids), f, saturate_u32(std::uint64_t(f) + clip.length - 1)};
    s.validate_context();
}

void reverse_frames(EditorState& s) {
    const Range r = target_range(s);
    if (r.first == r.last) return;
    const std::uint64_t n = r.length();
    for (std::uint64_t id : r.layers) {
        Layer* layer = find_layer(s.timeline_mut(), id);
        if (!layer || layer->kind == LayerKind::Folder) continue;
        std::vector<Keyframe> spans = qz::copy_frames(*layer, r.first, r.last);
        for (Keyframe& k : spans) {
            // The copied starts count from the beginning of the range. Mirrored in 10 frames, a
            // span at 0 with duration 3 starts at 7, and one at 3 with duration 7 starts at 0.
            k.start = std::uint32_t(n - k.start - k.duration);
            // A tween runs from its keyframe to the next one, and after mirroring a different
            // keyframe follows.
            k.tween.reset();
        }
        // Mirroring turns the order of the spans round, so they are sorted by start again before
        // they are pasted.
        std::stable_sort(spans.begin(), spans.end(), [](const Keyframe& a, const Keyframe& b) { return a.start < b.start; });
        qz::paste_frames(*layer, r.first, spans, saturate_u32(n));
    }
    s.validate_context();
}

// ---------------------------------------------------------------------------------------------------------
// Motion path

void add_motion_path(EditorState& s) {
    const Timeline& t = s.current_timeline();
    const Layer* current = find_layer(t, s.current_layer);
    if (!current || current->kind == LayerKind::Folder) return;
    // Two ids in a row are needed: the first names the guide layer, the second the path element in
    // it.
    auto ids = take_ids(s, 2);
    if (!ids) return;
    const std::uint64_t guide = *ids;

    const std::vector<Point> points = first_element_positions(current->keyframes);
    Path path;
    const double d = points.size() >= 2 ? std::hypot(points.back().x - points.front().x, points.back().y - points.front().y) : 0;
    // Ends no more than 1 apart give no useful direction for a curve, so they get the default one,
    // as does a layer with fewer than two positions.
    if (points.size() >= 2 && d > 1) {
        const Point p = points.front(), q = points.back();
        // The control point lies 0.3 of the distance off the middle, towards smaller y. From (0,
        // 0) to (100, 0) it is (50, -30), and the curve itself reaches y -15.
        path = {PathCmd::move_to(p.x, p.y), PathCmd::quad_to((p.x + q.x) / 2, (p.y + q.y) / 2 - 0.3 * d, q.x, q.y)};
    } else {
        const Point c{s.document.width / 2, s.document.height / 2};
        // The default arc is centred on the document: at 550 by 400 it runs from (125, 200) to
        // (425, 200) with its control point at (275, 80).
        path = {PathCmd::move_to(c.x - 150, c.y), PathCmd::quad_to(c.x, c.y - 120, c.x + 150, c.y)};
    }
    Element e;
    e.id = guide + 1;
    Shape shape;
    shape.path = std::move(path);
    StrokeStyle stroke;
    stroke.paint = Paint::solid({46, 211, 200, 255});
    stroke.width = 2.0;
    shape.stroke = std::move(stroke);
    e.kind = std::move(shape);

    Layer layer = Layer::with_name(guide, fill_placeholders("{} – {}", {tr("Pfad"), current->name}), t.frame_count());
    layer.kind = LayerKind::Guide;
    // This is the last use of current, as the insertion below moves the layers it points into.
    layer.parent = current->parent;
    layer.keyframes[0].elements.push_back(std::move(e));

    const std::uint64_t id = s.current_layer;
    Timeline& tm = s.timeline_mut();
    // The guide goes directly before the layer it belongs to.
    const std::size_t at = layer_index(tm, id).value_or(0);
    tm.layers.insert(tm.layers.begin() + std::ptrdiff_t(at), std::move(layer));
    // Searched again by id, because the insertion has shifted the layer.
    if (Layer* l = find_layer(tm, id)) l->guide = guide;
    s.status = tr("Bewegungspfad angelegt: Pfad mit der Unterauswahl (A) bearbeiten, Tween auf der Ebene erstellen.");
}

}  // namespace

void EditorState::timeline_layer_ops(TimelineOp op) {
    switch (op) {
    case TimelineOp::InsertFrame:
    case TimelineOp::DropFrame:
    case TimelineOp::InsertKeyframe:
    case TimelineOp::InsertBlankKeyframe:
    case TimelineOp::ClearKeyframe:
    case TimelineOp::CreateTween:
    case TimelineOp::RemoveTween: frame_command(*this, op); break;
    case TimelineOp::NewLayer: new_layer(*this, false); break;
    case TimelineOp::NewFolder: new_layer(*this, true); break;
    case TimelineOp::DeleteLayer: delete_layer(*this); break;
    case TimelineOp::LayerUp: move_layer(*this, true); break;
    case TimelineOp::LayerDown: move_layer(*this, false); break;
    case TimelineOp::CopyFrames: copy_frames(*this); break;
    case TimelineOp::CutFrames:
        // Copying has to come first: both steps take their range from the frame selection, which
        // drop_frames clears.
        copy_frames(*this);
        drop_frames(*this);
        break;
    case TimelineOp::PasteCopiedFrames: paste_frames(*this); break;
    case TimelineOp::DropFrames: drop_frames(*this); break;
    case TimelineOp::ReverseRange: reverse_frames(*this); break;
    case TimelineOp::AddMotionPath: add_motion_path(*this); break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Folders

void EditorState::set_layer_parent(std::uint64_t layer, std::uint64_t folder) {
    if (layer == folder) return;
    const Timeline& t = current_timeline();
    if (!find_layer(t, folder) || !find_layer(t, layer)) return;
    // A folder cannot go into itself or its own subtree. Each step moves one layer up, so a walk longer
    // than the list has met a cycle.
    std::uint64_t up = folder;
    for (std::size_t step = 0; step <= t.layers.size(); ++step) {
        if (up == layer) return;
        const Layer* l = find_layer(t, up);
        if (!l || !l->parent) break;
        up = *l->parent;
    }
    Timeline& tm = timeline_mut();
    auto i = layer_index(tm, layer);
    if (!i) return;
    Layer moved = std::move(tm.layers[*i]);
    tm.layers.erase(tm.layers.begin() + std::ptrdiff_t(*i));
    moved.parent = folder;
    // After the folder and the run of its direct members, as its last one.
    std::size_t at = std::min<std::size_t>(1, tm.layers.size());
    // Looked up after the erase, which may have shifted the folder: with the layer at 0 and the
    // folder at 2, the folder is now at 1 and the search for the end of its members starts at 2.
    if (auto f = layer_index(tm, folder)) {
        at = *f + 1;
        while (at < tm.layers.size() && tm.layers[at].parent == folder) ++at;
    }
    tm.layers.insert(tm.layers.begin() + std::ptrdiff_t(at), std::move(moved));
}

}  // namespace qz::editor
