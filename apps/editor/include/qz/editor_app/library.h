#pragma once
// The library panel: a header with the new-symbol button, the rows of every symbol (sorted by name), image
// and sound of the document, each a drag source for the stage, the sound rows' preview buttons, and the
// action row of the selected entry. Rows, sort and use counts are rebuilt every frame; nothing is cached.

#include <qz/audio/audio_engine.h>
#include <qz/core/model.h>
#include <qz/editor/editor_state.h>
#include <qz/editor/queries.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

// The sound being previewed and the id the engine plays it under; kept in UI memory under "sound_preview".
struct SoundPreview {
    std::uint64_t asset = 0;
    std::uint64_t playing_id = 0;
    bool operator==(const SoundPreview&) const = default;
};

// The library slot: `library_list` over the app's state and audio engine slot.
void library_slot(EditorApp& app, ui::FrameContext& ctx);
// Header, rows in the scroll area "lib", separator, action row. `engine` is made on the first preview click.
void library_list(editor::EditorState& state, std::optional<audio::AudioEngine>& engine);
// The rows (or the empty text when there are none).
void library_panel(const std::vector<editor::LibraryRow>& symbols, const std::vector<editor::IdName>& images,
                   const std::vector<editor::IdName>& sounds, editor::EditorState& state,
                   std::optional<SoundPreview>& preview, std::optional<audio::AudioEngine>& engine);
// One sound row: "▶"/"⏹", then the draggable name.
void sound_preview_buttons(std::optional<SoundPreview>& preview, std::uint64_t asset, std::string_view name,
                           std::optional<audio::AudioEngine>& engine, const Document& document,
                           std::optional<editor::LibraryItem>& selection, bool selected);

// ---- rules (pure) --------------------------------------------------------------------------------------

// By name lower-cased (full mapping) and compared as bytes, a prefix first; equal names keep their order.
void sort_library_rows(std::vector<editor::LibraryRow>& rows);
// The values of the double-quoted, raw and back-ticked string literals of a script, escapes decoded;
// comments and character literals are skipped.
std::vector<std::string> script_string_literals(std::string_view script);
// Instances of the symbol (once per keyframe, into groups, every timeline) plus the script literals that
// name it by linkage or name.
std::uint32_t symbol_use_count(const Document& document, std::uint64_t symbol);
// `Document::asset_use_count` plus, for a sound, the script literals that `find_sound` maps to it.
std::uint32_t library_asset_use_count(const Document& document, std::uint64_t asset);

}  // namespace qz::editor_app
