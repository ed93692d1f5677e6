// The properties panel: its scroll area, and the dispatcher that shows the element part by the number of
// selected items, the keyframe part of the current layer and frame, and the symbol or document part, each
// of the last two edited on copies that are written back only when they differ.

#include "panels_p.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/form_windows.h"
#include "qz/editor_app/properties_panel.h"
#include "qz/editor_app/property_widgets.h"

#include <qz/editor/queries.h>

#include <cmath>
#include <unordered_map>

namespace qz::editor_app {

using namespace panels;

namespace {

// What the keyframe sections edit of a span; the script is only read.
struct KeyframeFields {
    std::string label;
    std::optional<TweenSpec> tween;
    // All three members are copies, so the rows can write into them while the document keeps its
    // own values until keyframe_part decides at its end.
    std::optional<FrameSound> sound;

    static KeyframeFields of(const Keyframe& k) { return {k.label, k.tween, k.sound}; }
    // Compares just what the rows can change, so a difference in the span's elements or script
    // never counts as an edit.
    bool same_as(const Keyframe& k) const { return label == k.label && tween == k.tween && sound == k.sound; }
    // NaN never compares equal to itself, so a copy holding one would differ from its span in each
    // frame and be written again and again. The sound volume is tested before the early return for
    // a missing tween, since a span can have a sound without a tween.
    bool finite() const {
        if (sound && !std::isfinite(sound->volume)) return false;
        if (!tween) return true;
        if (!std::isfinite(tween->ease)) return false;
        if (tween->curve)
            for (float v : *tween->curve)
                if (!std::isfinite(v)) return false;
        return true;
    }
};

// A same-id shape in the next span whose path has another structure: a shape tween morphs them.
bool shapes_differ(const Keyframe& span, const Keyframe& next) {
    // Indexes the next span's shapes by element id. With a duplicate id try_emplace keeps the
    // first one met, and elements that are not shapes are left out.
    std::unordered_map<std::uint64_t, const Shape*> later;
    for (const Element& e : next.elements)
        if (const Shape* s = e.get<Shape>()) later.try_emplace(e.id, s);
    for (const Element& e : span.elements) {
        const Shape* s = e.get<Shape>();
        if (!s) continue;
        auto it = later.find(e.id);
        if (it == later.end()) continue;
        const Path &a = s->path, &b = it->second->path;
        if (a.size() != b.size()) return true;
        // Only the verbs are compared, not the coordinates: a path whose points merely moved has
        // the same structure, while a line replaced by a curve at the same position makes the two
        // differ. The sizes are already equal here, so b[i] stays in range.
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].verb != b[i].verb) return true;
    }
    return false;
}

// Looks up the layer and span under the playhead, lets the rows edit a copy, and writes that copy
// back at the end. Without a current layer it draws nothing; with a layer but no span at this
// frame it draws one line saying so.
void keyframe_part(editor::EditorState& state) {
    const Timeline& timeline = state.current_timeline();
    const Layer* layer = nullptr;
    for (const Layer& l : timeline.layers)
        if (l.id == state.current_layer) {
            layer = &l;
            break;
        }
    if (!layer) return;
    const std::uint64_t frame = state.current_frame;
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < layer->keyframes.size() && !index; ++i) {
        const Keyframe& k = layer->keyframes[i];
        // A span covers a half-open range: start 4 with duration 3 holds frames 4, 5 and 6, and
        // frame 7 belongs to whatever follows. Start is widened first so the sum is formed in 64
        // bits. The loop condition ends the search at the first hit.
        if (k.start <= frame && frame < std::uint64_t(k.start) + k.duration) index = i;
    }
    if (!index) {
        ui::label(trf("Ebene „{}“ – kein Bild an Position {}", layer->name, frame + 1));
        return;
    }
    const Keyframe& span = layer->keyframes[*index];
    const Keyframe* next = *index + 1 < layer->keyframes.size() ? &layer->keyframes[*index + 1] : nullptr;
    // Frames are stored from 0 and shown from 1. The heading names the span's first frame, not the
    // playhead: at frame 6 of a span starting at 4 it reads 5.
    ui::strong(trf("Bild {} · Ebene „{}“", std::uint64_t(span.start) + 1, layer->name));
    // True only when the next span begins exactly where this one stops. With start 4 and duration
    // 3 a neighbour at 7 counts, one at 9 leaves a gap and does not.
    const bool has_end = next && next->start == std::uint64_t(span.start) + span.duration;

    KeyframeFields copy = KeyframeFields::of(span);
    if (ui::begin_grid("##kfprops", {8, 4}, 2)) {
        keyframe_properties(copy.tween, copy.label, has_end, layer->guide.has_value());
        ui::end_grid();
    }
    // Tests the copy's tween, not the span's, so the hint follows a tween switched on or off by
    // the rows just above in the same frame.
    if (copy.tween && next && shapes_differ(span, *next))
        ui::weak(tr("Form-Tween: unterschiedliche Formen werden automatisch ineinander überblendet."));
    const std::vector<editor::IdName> sounds = editor::sound_asset_rows(state.document.assets);
    // A span that already has a sound keeps this section even when the document has no sound
    // assets to list.
    if (!sounds.empty() || copy.sound) {
        if (ui::begin_grid("##kfsound", {8, 4}, 2)) {
            keyframe_sound(copy.sound, sounds);
            ui::end_grid();
        }
    }
    script_summary_button(span.script, state.script_window_open);

    // Leaves before timeline_mut is called, so a frame without edits never asks for write access.
    // A non-finite value discards the whole copy, including a label typed in the same frame.
    if (copy.same_as(span) || !copy.finite()) return;
    // The id and index are taken as plain values because the write below searches the mutable
    // timeline afresh instead of relying on the pointers found through the const one. The index is
    // checked against that layer's keyframes again.
    const std::uint64_t layer_id = layer->id;
    const std::size_t at = *index;
    for (Layer& l : state.timeline_mut().layers)
        if (l.id == layer_id && at < l.keyframes.size()) {
            Keyframe& k = l.keyframes[at];
            // Moving out of the copy inside a loop is fine only because the break ends it after
            // the first matching layer.
            k.label = std::move(copy.label);
            k.tween = copy.tween;
            k.sound = copy.sound;
            break;
        }
}

void symbol_part(editor::EditorState& state) {
    // Needs a non-empty edit path, since back() on an empty one is undefined; properties_panel
    // checks this before calling.
    const std::uint64_t id = state.edit_path.back();
    const Symbol* symbol = state.document.find_symbol(id);
    if (!symbol) return;
    ui::strong(tr("Symbol"));
    std::string name = symbol->name, linkage = symbol->linkage;
    SymbolKind kind = symbol->kind;
    if (ui::begin_grid("##symprops", {8, 4}, 2)) {
        symbol_properties(name, kind, linkage);
        ui::end_grid();
    }
    if (name == symbol->name && kind == symbol->kind && linkage == symbol->linkage) return;
    // Not checked for null: the same id was found above, and symbol_properties has touched nothing
    // but the local copies since.
    Symbol* target = state.document.find_symbol(id);
    target->name = std::move(name);
    target->kind = kind;
    target->linkage = std::move(linkage);
    state.pending_change = true;
}

void document_part(editor::EditorState& state) {
    ui::strong(tr("Dokument"));
    Document& d = state.document;
    bool changed = false;
    double width = d.width, height = d.height, fps = d.fps;
    Rgba background = d.background;
    if (ui::begin_grid("##docprops", {8, 4}, 2)) {
        document_properties(changed, width, height, fps, background);
        ui::end_grid();
    }
    // Here the flag raised by the rows decides, not a comparison with the document. One non-finite
    // number drops all four values of this frame, so the document never takes over half an edit.
    if (!changed || !std::isfinite(width) || !std::isfinite(height) || !std::isfinite(fps)) return;
    d.width = width;
    d.height = height;
    d.fps = fps;
    d.background = background;
    state.pending_change = true;
}

}  // namespace

void properties_scroll(EditorApp& app, ui::FrameContext&) {
    // Every frame: only the selected elements are copied.
    const std::vector<editor::StageItem> items = app.state.selected_items();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // ImGui reads a child size of zero or less as relative to the space left, so the lower bound
    // of 64 keeps a tiny or collapsed panel at a real size.
    if (ImGui::BeginChild("props", {std::fmax(room.x, 64.0f), std::fmax(room.y, 64.0f)}))
        properties_panel(items, app.state);
    // Called whatever BeginChild returned: ImGui requires the pair even when the child is clipped
    // and its content skipped.
    ImGui::EndChild();
}

void properties_panel(const std::vector<editor::StageItem>& selected, editor::EditorState& state) {
    if (selected.size() == 1) {
        // The element part runs first and may change the state, for example by entering a symbol.
        // The parts below therefore read the timeline and edit path from the state themselves
        // rather than being handed them.
        element_properties(state, selected.front().element);
    } else if (selected.size() > 1) {
        ui::heading(trf("{} Elemente", selected.size()));
        align_panel(selected, state);
        // The style section starts from the first selected element's alpha as a percentage, so 0.5
        // is passed as 50, even when the others differ.
        element_style_section(double(selected.front().element.alpha) * 100, state);
    }
    ImGui::Separator();
    keyframe_part(state);
    ImGui::Separator();
    if (!state.edit_path.empty()) symbol_part(state);
    else document_part(state);
}

void document_properties(bool& changed, double& width, double& height, double& fps, Rgba& background) {
    row("Bühne", [&] {
        const ui::NumberOptions side = field(1, 8192, 1, 70);
        // The compound assignment evaluates its right side even if the flag is already set, so
        // each field is still drawn; a short-circuiting "or" would make fields vanish after an
        // edit.
        changed |= ui::number_field("##docwidth", width, side).changed;
        ImGui::SameLine();
        ui::label("×");
        ImGui::SameLine();
        changed |= ui::number_field("##docheight", height, side).changed;
    });
    row("Bildrate", [&] { changed |= ui::number_field("##docfps", fps, field(1, 240, 1, 90, " fps")).changed; });
    row("Hintergrund", [&] { changed |= rgba_edit("##docbackground", background); });
}

// Reports no change flag; symbol_part finds edits by comparing the three values with the symbol.
void symbol_properties(std::string& name, SymbolKind& kind, std::string& linkage) {
    row("Name", [&] { ui::text_field("##symname", name); });
    row("Typ", [&] { symbol_kind_combo("##symkind", kind); });
    row("Verknüpfung", [&] {
        ui::TextFieldOptions o;
        o.hint = tr("Name für create()");
        ui::text_field("##symlinkage", linkage, o);
    });
}

}  // namespace qz::editor_app
