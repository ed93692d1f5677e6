#pragma once
// The keyframe script editor: `script_code_editor` (the code editor widget over a script, with the syntax
// check's error line above it), the highlighter that colours it, the completion of script-function names
// under the cursor, and the script window's pieces (the host that writes edits into the keyframe, the
// template menu and the cheat sheet).
//
// Sections: syntax check · highlighting · completion · the editor · the script window.

#include <qz/ui/code_editor.h>
#include <qz/ui/window.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef unsigned int ImGuiID;

namespace qz::editor {
struct EditorState;
}

namespace qz::editor_app {

struct EditorApp;

// ---- syntax check ----------------------------------------------------------------------------------------

struct ScriptSyntaxError {
    std::uint32_t line = 1;  // from 1; 1 when the engine names no position
    std::string message;     // the engine's own text
    bool operator==(const ScriptSyntaxError&) const = default;
};
using SyntaxResult = std::optional<ScriptSyntaxError>;

// Parses the whole text with this thread's engine (nothing registered, a movie's expression depths), so it
// refuses exactly what a movie's compile refuses. Nothing runs.
SyntaxResult check_script_syntax(std::string_view text);
// The cached result when `text` equals the cached text byte for byte; none on a miss.
std::optional<SyntaxResult> cached_syntax_check(std::string_view text);
void store_syntax_check(std::string_view text, const SyntaxResult& result);
// Parses done by `check_script_syntax` on this thread (the tests count them).
std::uint64_t syntax_checks_run();

// ---- highlighting ----------------------------------------------------------------------------------------

enum class ScriptClass : std::uint8_t { Default, String, Comment, Number, Keyword, Function };

struct ScriptToken {
    std::size_t begin = 0, end = 0;  // bytes
    ScriptClass cls = ScriptClass::Default;
    bool operator==(const ScriptToken&) const = default;
};

// The scanner's tokens, covering the text in order.
std::vector<ScriptToken> script_tokens(std::string_view text);
// A class's colour (IM_COL32) in the dark or the light palette.
std::uint32_t script_class_color(bool dark, ScriptClass cls);
// The error line's background (premultiplied, IM_COL32).
std::uint32_t script_error_background(bool dark);
// The runs of the text: each token split at line feeds, the line feed a run of its own, every piece on
// its line's background (the error line's tint, else none). Kept for the last (dark, error line, text) of
// this thread; the reference is valid until the next call.
const std::vector<ui::TextRun>& highlight_script(bool dark, std::optional<std::uint32_t> error_line,
                                                 std::string_view text);

// ---- completion ------------------------------------------------------------------------------------------

struct CompletionEntry {
    const char* name;       // inserted: lower-case ASCII letters, digits and "_"
    const char* signature;  // the hover text, German only
};
// The 120 script functions, in their fixed order.
std::span<const CompletionEntry> script_completion_table();
// Entries whose name starts with `word` and is not equal to it, in table order.
std::vector<const CompletionEntry*> completion_prefix_matches(std::span<const CompletionEntry> table, std::string_view word);
// Appends the entries whose name contains `word` without starting with it, in table order.
void completion_contains_matches(std::span<const CompletionEntry> table, std::string_view word,
                                 std::vector<const CompletionEntry*>& list);

// The word before a cursor (a byte offset): from where the walk back over word characters stops.
struct CompletionWord {
    std::size_t begin = 0;  // bytes
    std::string_view word;
};
CompletionWord completion_word(std::string_view text, std::size_t cursor);
// At most 8 suggestions for a word: none for fewer than 2 characters, else the prefix matches and then the
// contains matches of the Unicode lower-cased word.
std::vector<const CompletionEntry*> completion_suggestions(std::string_view word);

// The completion step after the field: the popup under the cursor, Ctrl+Space and clicks inserting a
// name. True when it changed the text.
bool script_completion(ui::FrameContext& ctx, const ui::CodeEditorResult& field, std::string& text);

// ---- the editor ------------------------------------------------------------------------------------------

inline constexpr const char* kScriptPlaceholder = "// z.B. stop();";

// The script of one keyframe in the code editor `id` (from the toolkit's id stack): the error line of
// the text as it came in, the highlighted field and its completion. True when the text changed.
bool script_code_editor(ui::FrameContext& ctx, const char* id, std::string& text);

// ---- the script window -----------------------------------------------------------------------------------

struct ScriptSnippet {
    const char* label;  // German, shown through `tr`
    const char* text;   // inserted as it stands, ending with one line feed
};
// The eleven templates of "➕ Vorlage einfügen", in menu order.
std::span<const ScriptSnippet> script_snippets();
// The cheat sheet in the interface language.
std::string_view script_cheat_sheet_text(bool english);

// Appends a template to the script of the keyframe `keyframe` of layer `layer` in the current timeline,
// on a line of its own; false (nothing changed) when either is gone.
bool append_snippet(editor::EditorState& state, std::uint64_t layer, std::size_t keyframe, std::string_view snippet);

// The editor on a working copy of a keyframe's script; an edit is written back while the layer and the
// keyframe exist.
void script_editor_host(ui::FrameContext& ctx, editor::EditorState& state, std::uint64_t layer, std::size_t keyframe,
                        std::string& buffer);
// The body of the template menu.
void script_snippet_menu(editor::EditorState& state, std::uint64_t layer, std::size_t keyframe);
// The cheat sheet's column body.
void script_cheat_sheet(ui::FrameContext& ctx);

// The window's title with its constant id: the current layer's name and the current frame, counted from 1.
std::string script_window_title(const editor::EditorState& state);
// The script window (F9), drawn while `EditorState::script_window_open` is set.
void script_window(EditorApp& app, ui::FrameContext& ctx);

}  // namespace qz::editor_app
