// The library panel: header, rows, preview upkeep, action row; the sort and the use counts behind them.

#include "qz/editor_app/library.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/library_drag.h"
#include "qz/editor_app/menu_actions.h"
#include "qz/editor_app/panel_widgets.h"
#include "qz/editor_app/translation.h"

#include <qz/core/text.h>
#include <qz/editor/edit_rules.h>
#include <qz/ui/layout.h>
#include <qz/ui/widgets.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace qz::editor_app {

namespace {

// Draws the library panel and carries out its actions on symbols, images and sounds. Each frame
// library_list rebuilds the rows from the document, sorts the symbols, draws the list and then the
// buttons for the selected item. The selection lives in the editor state, the running sound
// preview in the interface memory, from which it is loaded before the list and stored after the
// buttons. Deleting is offered for items with a use count of zero, and that count includes names
// found in script strings, which is why a small script scanner sits here.
const char* kind_mark(SymbolKind kind) {
    switch (kind) {
    case SymbolKind::Graphic: return "🖼";
    case SymbolKind::Button: return "🔘";
    case SymbolKind::MovieClip: break;
    }
    // Movie clips leave the switch by break and get this mark, as does any value outside the
    // enumeration.
    return "🎞";
}

// The toolkit id of a row: its kind's word and the full 64-bit id.
struct IdScope {
    // Two levels keep rows apart: a symbol and an asset with the same number differ by the word.
    // The number goes in as text because ImGui's integer overload takes an int and would cut a
    // 64-bit id.
    IdScope(const char* word, std::uint64_t id) {
        ImGui::PushID(word);
        ImGui::PushID(std::to_string(id).c_str());
    }
    // Takes back both levels on every way out of the row's block, so the id stack stays balanced.
    ~IdScope() {
        ImGui::PopID();
        ImGui::PopID();
    }
    // A copy would pop the same two levels a second time.
    IdScope(const IdScope&) = delete;
    IdScope& operator=(const IdScope&) = delete;
};

// The row just drawn carries `item` while it is dragged.
void drag_source(const editor::LibraryItem& item, std::string_view shown) {
    // Attaches to the item drawn last, so call it right after the row. EndDragDropSource() is due
    // only if the begin call returned true.
    if (ImGui::BeginDragDropSource()) {
        offer_library_item(item);
        ui::label(shown);
        ImGui::EndDragDropSource();
    }
}

// A tooltip that also shows over a disabled item.
void hover_text_even_disabled(std::string_view text) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ImGui::BeginTooltip();
    ui::label(text);
    ImGui::EndTooltip();
}

// The -1 for any other character is what ends a run of hex digits in the scanner.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Every literal of every keyframe script in the document, in no particular order.
template <class Fn> void for_each_script_literal(const Document& document, Fn&& fn) {
    // A literal that occurs twice is reported twice, so the use counts below count occurrences and
    // not scripts.
    for (const Timeline* t : document.timelines())
        for (const Layer& layer : t->layers)
            for (const Keyframe& k : layer.keyframes)
                if (!k.script.empty())
                    for (const std::string& literal : script_string_literals(k.script)) fn(literal);
}

// (x, y) for a placement: the stage centre in a scene, the origin inside a symbol.
std::pair<double, double> place_point(const editor::EditorState& state) {
    if (!state.edit_path.empty()) return {0, 0};
    return {state.document.width / 2, state.document.height / 2};
}

void duplicate_symbol(editor::EditorState& state, std::uint64_t original_id) {
    const Symbol* found = state.document.find_symbol(original_id);
    if (!found) return;
    // Works on a copy, because adding the new symbol to the list can move its elements and leave
    // the found pointer dangling.
    const Symbol original = *found;
    // The copy's own id first, then fresh ids for its layers and elements, so the two never share one.
    Symbol copy;
    copy.kind = original.kind;
    copy.name = trf("{} Kopie", original.name);
    Timeline timeline = original.timeline;
    auto id = state.document.take_ids(1);
    // Nothing was taken from the document at this point, so the failure is reported without
    // marking a change.
    if (!id) {
        state.status = std::string(tr(id.error().message));
        return;
    }
    auto renumbered = editor::renumbered_timeline(state.document, timeline);
    if (!renumbered) {
        state.status = std::string(tr(renumbered.error().message));
        state.pending_change = true;  // the id taken stays taken
        return;
    }
    copy.id = *id;
    copy.timeline = std::move(*renumbered);
    state.document.symbols.push_back(std::move(copy));
    state.library_selection = editor::LibraryItem::symbol(*id);
    state.pending_change = true;
}

void stop_preview_of(std::optional<SoundPreview>& preview, std::optional<audio::AudioEngine>& engine,
                     std::uint64_t asset) {
    // Acts only if the preview belongs to this asset; another sound being previewed plays on.
    if (!preview || preview->asset != asset) return;
    if (engine) engine->stop(preview->playing_id);
    preview.reset();
}

void symbol_actions(editor::EditorState& state, std::uint64_t id) {
    const std::uint32_t uses = symbol_use_count(state.document, id);
    ui::Row row("##libactions", ui::Row::Direction::LeftToRightWrapped);
    row.item([&] {
        if (ui::button(tr("Platzieren")).clicked) {
            auto [x, y] = place_point(state);
            state.place_symbol(id, x, y);
        }
    });
    row.item([&] {
        if (ui::button(tr("Bearbeiten")).clicked) state.enter_symbol(id);
    });
    row.item([&] {
        if (ui::button(tr("Duplizieren")).clicked) duplicate_symbol(state, id);
    });
    row.item([&] {
        // Disabled while the symbol is in use, and the click is checked against the count again
        // below. The tooltip then tells how many uses stand in the way.
        ImGui::BeginDisabled(uses != 0);
        const bool clicked = ui::button(tr("Löschen")).clicked;
        ImGui::EndDisabled();
        if (uses != 0) hover_text_even_disabled(trf("Wird {}× verwendet", uses));
        if (clicked && uses == 0) {
            std::erase_if(state.document.symbols, [&](const Symbol& s) { return s.id == id; });
            state.library_selection.reset();
            state.pending_change = true;
            state.validate_context();
        }
    });
}

void asset_actions(editor::EditorState& state, const Asset& asset, std::optional<SoundPreview>& preview,
                   std::optional<audio::AudioEngine>& engine) {
    // These values are read before anything is erased. The asset reference points into the
    // document's list, and erase_if moves elements while it compares, so comparing with asset.id
    // there could see a different id halfway through.
    const std::uint64_t id = asset.id;
    const bool sound = asset.sound() != nullptr;
    const bool image = asset.image() != nullptr;
    const std::uint32_t uses = library_asset_use_count(state.document, id);
    // A sound is attached to the current keyframe, an image is placed on the stage; an asset that
    // is neither gets just the delete button.
    if (sound) {
        if (ui::button(tr("Auf Schlüsselbild")).clicked) state.attach_sound(id);
        ui::hover_text(tr("Diesen Sound dem aktuellen Bild der aktuellen Ebene zuweisen"));
    } else if (image) {
        if (ui::button(tr("Platzieren")).clicked) {
            auto [x, y] = place_point(state);
            state.place_bitmap(id, x, y);
        }
    }
    ImGui::SameLine();
    ImGui::BeginDisabled(uses != 0);
    const bool clicked = ui::button(tr("Löschen")).clicked;
    ImGui::EndDisabled();
    if (clicked && uses == 0) {
        // A sound being previewed would otherwise go on playing with no button left to stop it.
        stop_preview_of(preview, engine, id);
        std::erase_if(state.document.assets, [&](const Asset& a) { return a.id == id; });
        state.library_selection.reset();
        state.pending_change = true;
    }
}

}  // namespace

// ---- rules ---------------------------------------------------------------------------------------------

void sort_library_rows(std::vector<editor::LibraryRow>& rows) {
    std::vector<std::pair<std::string, editor::LibraryRow>> keyed;
    keyed.reserve(rows.size());
    // std::move is only a cast here: the lower-case key is computed from the name before
    // emplace_back builds the pair and takes the row over. Each key is thus computed once, not at
    // every comparison.
    for (editor::LibraryRow& r : rows) keyed.emplace_back(unicode_lower(r.name), std::move(r));
    // std::string's ordering compares char, which may be signed: compare the bytes unsigned.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        // Example: "Zebra" sorts behind "apfel" because the keys are lower case. An "ä" starts
        // with byte 0xC3 and comes after "z", 0x7A; as a signed char it would be negative and come
        // first. Names with equal keys, such as "Ball" and "ball", keep their previous order.
        return std::lexicographical_compare(a.first.begin(), a.first.end(), b.first.begin(), b.first.end(),
                                            [](char x, char y) { return std::uint8_t(x) < std::uint8_t(y); });
    });
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = std::move(keyed[i].second);
}

// Walks the script once and returns the decoded contents of its strings in order, duplicates
// included. Comments and character literals are recognised just to be skipped, so a quote inside
// them does not open a string. An unterminated string yields what was read up to the end. The
// index may then step past the end by one or so, which each loop's own bound check absorbs.
std::vector<std::string> script_string_literals(std::string_view s) {
    std::vector<std::string> out;
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = s[i];
        if (c == '/' && i + 1 < n && s[i + 1] == '/') {
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            // Block comments nest; an open one runs to the end.
            std::size_t depth = 1;
            i += 2;
            while (i < n && depth > 0) {
                if (s[i] == '/' && i + 1 < n && s[i + 1] == '*') ++depth, i += 2;
                else if (s[i] == '*' && i + 1 < n && s[i + 1] == '/') --depth, i += 2;
                else ++i;
            }
        } else if (c == '\'') {
            // Skips a character literal, an escape counting as two characters. A stray apostrophe
            // stops at the line's end, so it cannot swallow the rest of the script.
            ++i;
            while (i < n && s[i] != '\'' && s[i] != '\n') i += s[i] == '\\' ? 2 : 1;
            ++i;
        } else if (c == '"') {
            std::string value;
            ++i;
            while (i < n && s[i] != '"') {
                // A backslash that is the very last character has nothing to escape and is kept as
                // it is.
                if (s[i] != '\\' || i + 1 >= n) {
                    value += s[i++];
                    continue;
                }
                const char e = s[i + 1];
                i += 2;
                // Number of hex digits the escape may have; 0 means an ordinary one-character
                // escape.
                std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
                if (digits) {
                    std::uint32_t code = 0;
                    std::size_t k = 0;
                    // Stops early at the first non-hex character: "\x4g" gives code 4 and leaves
                    // the g as normal text. Eight digits at most still fit into 32 bits.
                    for (; k < digits && i + k < n && hex_value(s[i + k]) >= 0; ++k) code = code * 16 + hex_value(s[i + k]);
                    i += k;
                    // The code is a character, not a byte: "\xE9" adds the two UTF-8 bytes C3 A9.
                    // Surrogates and codes above the Unicode range add nothing.
                    if (code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)) append_utf8(value, char32_t(code));
                } else {
                    // Any other escaped character stands for itself, which covers the quote and
                    // the backslash.
                    value += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                }
            }
            ++i;
            out.push_back(std::move(value));
        } else if (c == '`') {
            // Verbatim: no escapes, two back-ticks stand for one.
            std::string value;
            ++i;
            while (i < n) {
                // A doubled back-tick adds one and goes on; a single one ends the string. `a``b`
                // gives a`b.
                if (s[i] == '`') {
                    if (i + 1 < n && s[i + 1] == '`') {
                        value += '`';
                        i += 2;
                        continue;
                    }
                    break;
                }
                value += s[i++];
            }
            ++i;
            out.push_back(std::move(value));
        } else if (c == '#') {
            // Raw strings #"…"#, ##"…"##: no escapes.
            std::size_t hashes = 0;
            while (i + hashes < n && s[i + hashes] == '#') ++hashes;
            // Hashes without a quote behind them are no string, as in Rhai's object maps "#{ … }",
            // and are stepped over together.
            if (i + hashes >= n || s[i + hashes] != '"') {
                i += hashes;
                continue;
            }
            // The end needs as many hashes as the start, so in ##"a"#b"## the inner "# belongs to
            // the text and the result is a"#b.
            const std::string close = "\"" + std::string(hashes, '#');
            const std::size_t start = i + hashes + 1;
            const std::size_t end = s.find(close, start);
            out.emplace_back(s.substr(start, (end == std::string_view::npos ? n : end) - start));
            i = end == std::string_view::npos ? n : end + close.size();
        } else {
            ++i;
        }
    }
    return out;
}

// Adds the placed instances and the script strings that name the symbol. Zero is what enables
// deletion in symbol_actions.
std::uint32_t symbol_use_count(const Document& document, std::uint64_t symbol) {
    std::uint32_t count = 0;
    document.for_each_element([&](const Element& e) {
        if (const Instance* inst = e.get<Instance>(); inst && inst->symbol == symbol) ++count;
    });
    const Symbol* s = document.find_symbol(symbol);
    // An id without a symbol, or a symbol with neither linkage nor name, cannot be matched in
    // scripts, so the placed instances are the whole count.
    if (!s || (s->linkage.empty() && s->name.empty())) return count;
    // Scripts create symbols by linkage or by name.
    for_each_script_literal(document, [&](const std::string& literal) {
        // The whole literal must match, with case. It counts once even if linkage and name are the
        // same, and whatever the script does with it: a trace("ball") also keeps a symbol named
        // "ball" from being deleted.
        if ((!s->linkage.empty() && literal == s->linkage) || (!s->name.empty() && literal == s->name)) ++count;
    });
    return count;
}

std::uint32_t library_asset_use_count(const Document& document, std::uint64_t asset) {
    std::uint32_t count = document.asset_use_count(asset);
    const Asset* a = document.find_asset(asset);
    if (!a || !a->sound()) return count;
    for_each_script_literal(document, [&](const std::string& literal) {
        // The document resolves the literal to a sound, and it counts if that is this very asset.
        // Images return above, with the document's own count alone.
        if (const Asset* found = document.find_sound(literal); found && found->id == asset) ++count;
    });
    return count;
}

// ---- the panel -----------------------------------------------------------------------------------------

void library_slot(EditorApp& app, ui::FrameContext&) { library_list(app.state, app.audio); }

void sound_preview_buttons(std::optional<SoundPreview>& preview, std::uint64_t asset, std::string_view name,
                           std::optional<audio::AudioEngine>& engine, const Document& document,
                           std::optional<editor::LibraryItem>& selection, bool selected) {
    // Taken before the click is handled, since the handling clears the preview and the later test
    // still needs to know whether this sound was the one playing.
    const bool playing = preview && preview->asset == asset;
    if (ui::button(playing ? "⏹" : "▶").clicked) {
        // The audio engine is created at the first click on a preview button, so until then it can
        // be empty.
        if (!engine) engine.emplace();
        // Any running preview stops first, which leaves at most one. A click on the playing sound
        // ends there; a click on another one goes on to start it and remembers its playing id for
        // the later stop.
        if (preview) {
            engine->stop(preview->playing_id);
            preview.reset();
        }
        if (!playing) {
            const std::uint64_t id = engine->next_editor_sound_id();
            engine->play(document, id, asset, 1.0f, 1);
            preview = SoundPreview{asset, id};
        }
    }
    ui::hover_text(tr("Vorhören"));
    ImGui::SameLine();
    if (sound_name_button(selected, name).clicked) selection = editor::LibraryItem::asset(asset);
    drag_source(editor::LibraryItem::asset(asset), name);
    ui::hover_text(tr("Auf die Bühne ziehen: Sound kommt auf das aktuelle Schlüsselbild"));
}

void library_panel(const std::vector<editor::LibraryRow>& symbols, const std::vector<editor::IdName>& images,
                   const std::vector<editor::IdName>& sounds, editor::EditorState& state,
                   std::optional<SoundPreview>& preview, std::optional<audio::AudioEngine>& engine) {
    if (symbols.empty() && images.empty() && sounds.empty()) {
        ui::weak(tr("Leer. Elemente markieren und F8 drücken, um ein Symbol zu erstellen."));
        return;
    }
    // A copy, so a click in this frame does not change the highlight of symbol and image rows
    // drawn after it; they show the new selection in the next frame.
    const std::optional<editor::LibraryItem> selection = state.library_selection;
    for (const editor::LibraryRow& row : symbols) {
        const editor::LibraryItem item = editor::LibraryItem::symbol(row.id);
        const IdScope scope("lib", row.id);
        const std::string shown = std::string(kind_mark(row.kind)) + " " + row.name;
        const ui::Resp r = ui::selectable(shown.c_str(), selection == item);
        drag_source(item, shown);
        if (r.clicked) state.library_selection = item;
        // The rows are a snapshot taken before drawing, so the symbol is looked up again before it
        // is opened.
        if (r.double_clicked && state.document.find_symbol(row.id)) state.enter_symbol(row.id);
        ui::hover_text(tr("Auf die Bühne ziehen zum Platzieren, Doppelklick zum Bearbeiten"));
    }
    for (const editor::IdName& image : images) {
        const editor::LibraryItem item = editor::LibraryItem::asset(image.id);
        const IdScope scope("asset", image.id);
        const std::string shown = "🖼 " + image.name;
        const ui::Resp r = ui::selectable(shown.c_str(), selection == item);
        drag_source(item, shown);
        if (r.clicked) state.library_selection = item;
    }
    for (const editor::IdName& sound : sounds) {
        const IdScope scope("sound", sound.id);
        sound_preview_buttons(preview, sound.id, sound.name, engine, state.document, state.library_selection,
                              state.library_selection == editor::LibraryItem::asset(sound.id));
    }
}

void library_list(editor::EditorState& state, std::optional<audio::AudioEngine>& engine) {
    // Header: the title, and at the right end the new-symbol button.
    ui::strong(tr("Bibliothek"));
    ImGui::SameLine();
    {
        ui::Row row("##libheader", ui::Row::Direction::RightToLeft);
        row.item([&] {
            if (ui::button("➕").clicked) {
                // Success is read from the list growing: if new_symbol adds nothing, the old
                // selection stays.
                const std::size_t before = state.document.symbols.size();
                new_symbol(state);
                if (state.document.symbols.size() > before)
                    state.library_selection = editor::LibraryItem::symbol(state.document.symbols.back().id);
            }
            ui::hover_text(tr("Neues leeres Symbol"));
        });
    }

    // Built after the header button, so a symbol just created already has its row in this frame.
    std::vector<editor::LibraryRow> symbols = editor::library_rows(state.document.symbols);
    sort_library_rows(symbols);
    const std::vector<editor::IdName> images = editor::image_asset_rows(state.document.assets);
    const std::vector<editor::IdName> sounds = editor::sound_asset_rows(state.document.assets);

    // Preview upkeep: a sound that ended or never started turns its button back this frame.
    ui::Memory& memory = ui::ui_context().memory;
    // Keyed by the name alone, not the window: one preview for the whole editor.
    const ImGuiID preview_id = ImHashStr("sound_preview");
    // A working copy for this frame: the list and the action buttons change it, and the last line
    // stores it again. An early return added in between would lose those changes.
    std::optional<SoundPreview> preview = memory.get_or<std::optional<SoundPreview>>(preview_id, std::nullopt);
    if (engine && preview && engine->playback_state(preview->playing_id) == audio::PlaybackState::Stopped)
        preview.reset();

    // Leaves 60 pixels for the separator and the action row. With 50 available the difference is
    // -10 and becomes 1, because ImGui reads a zero or negative child height as relative to the
    // remaining space.
    const float height = std::fmax(ImGui::GetContentRegionAvail().y - 60, 1.0f);
    if (ImGui::BeginChild("lib", {0, height}))
        library_panel(symbols, images, sounds, state, preview, engine);
    ImGui::EndChild();

    ImGui::Separator();
    // The selection is read after the list was drawn, so a click there changes the buttons at
    // once. It may name an item that no longer exists; the lookups then draw no buttons.
    if (state.library_selection) {
        const editor::LibraryItem item = *state.library_selection;
        if (item.kind == editor::LibraryItem::Kind::Symbol) {
            if (state.document.find_symbol(item.id)) symbol_actions(state, item.id);
        } else if (const Asset* a = state.document.find_asset(item.id)) {
            asset_actions(state, *a, preview, engine);
        }
    }
    // Stored after the buttons too, so that a preview stopped by deleting its sound does not come
    // back in the next frame.
    memory.set(preview_id, preview);
}

}  // namespace qz::editor_app
