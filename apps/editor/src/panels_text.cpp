// The text section of the element properties: the text, its rows, and the styled ranges of the characters
// selected on the stage.

#include "panels_p.h"

#include "qz/editor_app/properties_panel.h"
#include "qz/editor_app/property_widgets.h"

#include <qz/core/text.h>
#include <qz/editor/editor_state.h>
#include <qz/editor/text_spans.h>

#include <algorithm>

namespace qz::editor_app {

using namespace panels;

namespace {

// Edits a text box in place, from the whole text down to a range of characters. text_section draws
// the text field and trims the spans after a change, then the common rows, and last whatever suits
// the stage selection: the range editor, a summary of the spans or a hint. The range editor works
// on a copied TextSpan whose unset fields fall back to the box's values, and the copy is stored
// only when an override was edited. Ranges count characters, and their end is excluded.
ImFont* bold_font() { return ui::ui_context().fonts.bold; }
ImFont* italic_font() { return ui::ui_context().fonts.italic; }

// The toggle of a range's override: shows the override when set, else the text box's value; a click sets
// the override to the opposite of what it showed.
bool override_toggle(const char* label, std::optional<bool>& value, bool fallback, ImFont* font) {
    bool shown = value.value_or(fallback);
    if (!toggle(label, shown, font, nullptr)) return false;
    // The override stays set even when it now equals the text box's value: two clicks on an unset
    // toggle leave an explicit value, not an unset one.
    value = shown;
    return true;
}

// One row editing the overrides of the selection [start, end); `changed` is set by an edited override.
void style_range_editor(TextSpan& range, const TextBox& text, std::vector<TextSpan>& spans, bool& changed,
                        std::uint64_t start, std::uint64_t end) {
    // Uses |= because a short-circuiting || would skip drawing the toggle once changed is true.
    changed |= override_toggle(tr("B"), range.bold, text.bold, bold_font());
    ImGui::SameLine();
    changed |= override_toggle(tr("I"), range.italic, text.italic, italic_font());
    ImGui::SameLine();
    Rgba color = range.color.value_or(text.color);
    if (rgba_edit("##rangecolor", color)) {
        range.color = color;
        changed = true;
    }
    ImGui::SameLine();
    double size = range.size.value_or(text.size);
    if (ui::number_field("##rangesize", size, field(1, 1000, 1, 60)).changed) {
        range.size = size;
        changed = true;
    }
    ImGui::SameLine();
    // Removes each span that overlaps the selection, even partly: for [2, 5) a span [4, 8) goes as
    // a whole, while [5, 8) stays. changed is not set here, so the caller does not store the range
    // again.
    if (ui::button(tr("Zurücksetzen")).clicked)
        std::erase_if(spans, [&](const TextSpan& s) { return s.start < end && start < s.end; });
}

void spans_summary(std::vector<TextSpan>& spans) {
    ui::weak(trf("{} formatierte Abschnitte", spans.size()));
    ImGui::SameLine();
    if (ui::button(tr("Alle entfernen")).clicked) spans.clear();
}

}  // namespace

void text_properties(TextBox& text) {
    row("Schrift", [&] { font_combo(text.font, "##elfont", 150); });
    row("Größe", [&] {
        ui::number_field("##textsize", text.size, field(1, 1000, 1, 60));
        ImGui::SameLine();
        toggle(tr("B"), text.bold, bold_font(), "Fett");
        ImGui::SameLine();
        toggle(tr("I"), text.italic, italic_font(), "Kursiv");
    });
    row("Farbe", [&] { rgba_edit("##textcolor", text.color); });
    row("Ausrichtung", [&] {
        static constexpr const char* kAligns[] = {"⬅", "↔", "➡"};
        for (std::size_t i = 0; i < 3; ++i) {
            if (i > 0) ImGui::SameLine();
            // The button's index is cast to TextAlign, so kAligns must keep the order of the enum.
            if (ui::selectable(kAligns[i], std::size_t(text.align) == i, {22, 0}).clicked) text.align = TextAlign(i);
        }
    });
    row("Umbruchbreite", [&] {
        ui::number_field("##textwrap", text.width, field(0, 10000, 1, 80));
        ui::hover_text(tr("0 = kein Umbruch"));
    });
    row("Eingabefeld", [&] {
        ui::checkbox(tr("im Film bearbeitbar"), text.input);
        ui::hover_text(tr("Spieler können hineinklicken und tippen. Script: obj.text, obj.on_change(|t| ...), "
                          "obj.on_submit(|t| ...)"));
    });
}

namespace panels {

void text_section(const editor::EditorState& state, std::uint64_t element_id, TextBox& text) {
    ui::label(tr("Text"));
    ui::TextFieldOptions o;
    o.multiline = true;
    o.size = {float(std::fmax(ImGui::GetContentRegionAvail().x, 40.0f)), ImGui::GetTextLineHeight() * 3 + 8};
    // A shortened text can leave spans reaching past its end, so they are clamped before anything
    // below reads them.
    if (ui::text_field("##eltext", text.text, o).changed) editor::clamp_spans(text);
    if (ui::begin_grid("##textprops", {8, 4}, 2)) {
        text_properties(text);
        ui::end_grid();
    }

    // The in-place editor's selection, kept inside the text (it may still name a longer text).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> selection;
    // A selection counts only when the text being edited on the stage is this element's.
    if (state.editing_text == element_id && state.text_selection) {
        // The length is in characters, not bytes, to match the selection: "ä" takes two bytes but
        // counts as one.
        const std::uint64_t length = utf8_length(text.text);
        const auto [s, e] = *state.text_selection;
        // With six characters left, a selection 3..10 shrinks to 3..6, and 8..10 becomes 6..6,
        // which is empty and dropped.
        const std::uint64_t start = std::min(s, length), end = std::min(e, length);
        if (start < end) selection = std::pair{start, end};
    }
    if (selection) {
        const std::uint64_t start = selection->first, end = selection->second;
        ImGui::Separator();
        // Shown counting from 1 with the end included, so the range [0, 3) reads 1 – 3.
        ui::strong(trf("Auswahl formatieren (Zeichen {} – {})", start + 1, end));
        TextSpan range;
        // Starts from the overrides of a span that covers the whole selection; among several the
        // last one in the list wins. Spans that cover only part of it are ignored, so the row then
        // shows the text box's values.
        for (const TextSpan& s : text.spans)
            if (s.start <= start && s.end >= end) range = s;
        // The copied span may be wider, so it is cut down to the selection before it is edited.
        range.start = start;
        range.end = end;
        bool changed = false;
        style_range_editor(range, text, text.spans, changed, start, end);
        if (changed) {
            // An earlier span of exactly this range is replaced; otherwise a drag on the size
            // field would add one per change. A wider span stays: editing [2, 5) inside [0, 9)
            // keeps it and appends [2, 5), which the lookup above then finds last.
            std::erase_if(text.spans, [&](const TextSpan& s) { return s.start == start && s.end == end; });
            text.spans.push_back(range);
        }
    } else if (!text.spans.empty()) {
        spans_summary(text.spans);
    } else {
        ui::TextStyle hint;
        hint.weak = true;
        hint.wrap = true;
        ui::label(tr("Tipp: Text auf der Bühne doppelklicken und Zeichen markieren, um sie einzeln zu formatieren."),
                  hint);
    }
}

}  // namespace panels

}  // namespace qz::editor_app
