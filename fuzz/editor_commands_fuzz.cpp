// A small document built from the input bytes (every layer kind and flag, cyclic parent and guide links,
// nested groups, self-containing symbols, instances of missing symbols, frames near 2^32, now and then no
// more than a few free ids) and a run of editor commands and undo checkpoints read from the rest. After
// every command each id in use stays below `next_id`, after every repair the state's invariants hold, no
// number that is not finite reaches the document, and undoing everything gives the first document back.

#include "qz/editor/edit_rules.h"
#include "qz/editor/editor_state.h"
#include "qz/editor/queries.h"

#include "fuzz_document.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unordered_set>

namespace {

using namespace qz;
using namespace qz::editor;
using namespace qz::fuzz;

// Each step may add two undo entries (a command and a checkpoint), so the history never reaches its cap.
constexpr int kMaxSteps = 99;
// Breaking apart instances of a symbol that holds two of itself doubles them with every step; a run stops
// there rather than spend its time on copies.
constexpr std::size_t kMaxElements = 20'000;

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

EditTarget any_target(Input& in) {
    switch (in.u8() % 3) {
    case 0: return EditTarget::root();
    case 1: return EditTarget::symbol(10 + in.u8() % 5);
    default: return EditTarget::scene(in.flag(2) ? in.id() : 100 + in.u8() % 40);
    }
}

std::uint64_t any_layer(Input& in, const EditorState& s) {
    const auto& layers = s.current_timeline().layers;
    if (layers.empty() || in.flag(6)) return in.u8() % 3 == 0 ? 0 : in.id();
    return layers[in.u8() % layers.size()].id;
}

void check_invariants(const EditorState& s) {
    const Document& d = s.document;
    if (s.edit_target.kind != TimelineRef::Kind::Root && !d.timeline(s.edit_target)) fail("stale edit target");
    if (!s.edit_path.empty() && !d.find_symbol(s.edit_path.back())) fail("stale edit path");
    const Timeline& t = s.current_timeline();
    // Only when no id is left for its first layer may the timeline stay empty.
    if (t.layers.empty()) {
        if (d.next_id != kNoFreeId) fail("edited timeline without layers");
        if (s.current_layer != 0) fail("a current layer in an empty timeline");
        if (!s.selection.empty()) fail("a selection in an empty timeline");
        return;
    }
    bool found = false;
    for (const Layer& l : t.layers) found = found || l.id == s.current_layer;
    if (!found) fail("current layer not in the edited timeline");
    std::unordered_set<std::uint64_t> shown;
    for (const StageItem& item : s.stage_items()) shown.insert(item.element.id);
    for (std::uint64_t id : s.selection)
        if (!shown.contains(id)) fail("selected element not on the stage");
}

std::size_t element_count(const Document& d) {
    std::size_t n = 0;
    d.for_each_element([&](const Element&) { ++n; });
    return n;
}

bool has_empty_timeline(const Document& d) {
    for (const Timeline* t : d.timelines())
        if (t->layers.empty()) return true;
    return false;
}

void run_command(Input& in, EditorState& s) {
    switch (in.u8() % 40) {
    case 0: s.validate_context(); check_invariants(s); break;
    case 1: s.undo_checkpoint(in.flag(4)); break;
    case 2:
    case 3: {
        // Only a step that restored a document repairs the context. Redo keeps an uncommitted change in
        // place of the last checkpoint (the first document could be lost that way), so commit it first; a
        // commit empties the redo stack without a repair.
        std::size_t redo = s.redo_stack.size();
        if (in.flag(2)) {
            s.undo();
        } else {
            s.undo_checkpoint(s.pointer_held);
            redo = s.redo_stack.size();
            s.redo();
        }
        if (s.redo_stack.size() != redo) check_invariants(s);
        break;
    }
    case 4: s.pointer_held = in.flag(3); break;
    case 5: s.current_frame = in.frame(); break;
    case 6: s.current_layer = any_layer(in, s); break;
    case 7: {
        s.selection.clear();
        for (const StageItem& item : s.stage_items())
            if (in.flag(2)) s.selection.push_back(item.element.id);
        if (in.flag(4)) s.selection.push_back(in.id());
        break;
    }
    case 8: s.select_all(); break;
    case 9: s.enter_symbol(10 + in.u8() % 5); break;
    case 10: s.leave_symbols(in.u8() % 3); break;
    case 11: s.add_scene(); break;
    case 12: s.move_scene(any_target(in), int(in.u8() % 5) - 2); break;
    case 13: s.delete_scene(any_target(in)); break;
    case 14: s.edit_target = any_target(in); break;
    case 15: {
        // As a drawing tool would: the element's fresh ids are taken, or it is not drawn.
        std::uint64_t next = s.document.next_id;
        Element e = make_element(in, next, 0);
        if (!s.document.take_ids(next - s.document.next_id)) break;
        s.pending_change = true;
        s.add_element(std::move(e));
        break;
    }
    case 16: s.delete_selection(); break;
    case 17: s.arrange(ArrangeStep(int(in.u8() % 5) - 2)); break;
    case 18: s.group(); break;
    case 19: s.ungroup(); break;
    case 20:
        // Parts grow with instances times symbol size (up to a million); small documents keep runs fast.
        if (element_count(s.document) < 200) s.break_apart();
        break;
    case 21: s.convert_to_symbol("Neu", SymbolKind(in.u8() % 3)); break;
    case 22: s.place_symbol(10 + in.u8() % 5, in.any_number(), in.any_number()); break;
    case 23: s.copy(); break;
    case 24: s.paste(in.flag(2)); break;
    case 25: s.attach_sound(50 + in.u8() % 3); break;
    case 26: {
        const LibraryItem item = in.flag(2) ? LibraryItem::symbol(10 + in.u8() % 5) : LibraryItem::asset(50 + in.u8() % 3);
        s.drop_library_item(item, in.any_number(), in.any_number());
        break;
    }
    case 27: s.combine_shapes(CombineOp(in.u8() % 6)); break;
    case 28: {
        const double x = in.coord(), y = in.coord();
        const std::optional<std::uint64_t> only = in.flag(3) ? std::optional(s.current_layer) : std::nullopt;
        s.erase(box_path(x, y, x + 1 + in.u8() % 60, y + 1 + in.u8() % 60), only);
        break;
    }
    case 29: {
        std::vector<std::pair<std::uint64_t, Transform>> list;
        for (std::uint64_t id : s.selection)
            list.emplace_back(id, Transform{in.any_number(), in.coord(), 1, double(in.u8() % 3), in.coord(), 0});
        s.apply_transforms(list);
        break;
    }
    case 30: s.flip_horizontal(); break;
    case 31: s.flip_vertical(); break;
    case 32: s.rotate_90(); break;
    case 33: s.reset_transform(); break;
    case 34: s.nudge(in.any_number(), in.any_number()); break;
    case 35: s.timeline_layer_ops(TimelineOp(in.u8() % 20)); break;
    case 36: s.set_layer_parent(any_layer(in, s), any_layer(in, s)); break;
    case 37:
        if (in.flag(3)) s.frame_selection.reset();
        else s.frame_selection = FrameSelection{{any_layer(in, s), any_layer(in, s)}, in.frame(), in.frame()};
        break;
    case 38: {
        const float alpha = in.flag(3) ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
        const double dx = in.any_number();
        s.edit_selected_elements([&](Element& e) {
            e.alpha = alpha;
            if (Shape* shape = e.get<Shape>(); shape && !shape->path.empty()) shape->path[0].v[0] += dx;
        });
        break;
    }
    default: {
        // The panels' read-only queries.
        const Timeline& t = s.current_timeline();
        (void)selected_bounds(s.selected_items(), s);
        (void)stream_sounds_at_frame(t.layers, s.current_frame, s.document.fps);
        (void)first_element_positions(t.layers.empty() ? std::vector<Keyframe>{} : t.layers[0].keyframes);
        (void)s.frame_count();
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const Document first = make_document(in);
    EditorState s = EditorState::make(first);
    if (in.flag(3)) s.edit_target = any_target(in);
    if (in.flag(3)) s.edit_path = {std::uint64_t(10 + in.u8() % 5)};
    if (in.flag(4)) s.current_layer = 0;
    if (in.flag(4)) s.selection = {in.id(), in.id()};

    for (int step = 0; step < kMaxSteps && !in.empty() && element_count(s.document) < kMaxElements; ++step) {
        run_command(in, s);
        // An id at or past `next_id` (the largest one handed out, or a counter that wrapped) keeps a saved
        // project from opening again.
        if (s.document.max_id() >= s.document.next_id) fail("an id in use is not below next_id");
        if (in.flag(3)) s.undo_checkpoint(s.pointer_held);
    }
    if (!all_finite(s.document)) fail("a number that is not finite reached the document");

    s.pointer_held = false;
    s.undo_checkpoint(false);
    for (std::size_t n = s.undo_stack.size() + 1; n > 0 && !s.undo_stack.empty(); --n) s.undo();
    if (!s.undo_stack.empty()) fail("undo did not go back step by step");
    s.validate_context();
    check_invariants(s);
    // A repair of an empty timeline on the way back (a new layer) is part of the restored state.
    if (!has_empty_timeline(first) && !(s.document == first)) fail("undoing everything did not give the first document");
    return 0;
}
