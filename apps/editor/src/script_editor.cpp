// The keyframe script editor: the syntax check with its per-thread engine and one-entry cache, and
// `script_code_editor`, which puts the error line above the highlighted code editor and runs the
// completion after it.

#include "qz/editor_app/script_editor.h"

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

#include <qz/runtime/script_api.h>
#include <qz/script/engine.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <memory>

namespace qz::editor_app {

// ---- syntax check ----------------------------------------------------------------------------------------

namespace {

struct SyntaxCache {
    bool valid = false;
    std::string text;
    SyntaxResult result;
};

thread_local SyntaxCache syntax_cache;
thread_local std::uint64_t parses = 0;

script::Engine& syntax_check_engine() {
    thread_local std::unique_ptr<script::Engine> engine = [] {
        auto e = std::make_unique<script::Engine>();
        // The movie's limits: a script the runtime compiles passes, and one it refuses is flagged.
        e->set_max_expr_depths(runtime::kMaxExprDepth, runtime::kMaxFnExprDepth);
        return e;
    }();
    return *engine;
}

}  // namespace

SyntaxResult check_script_syntax(std::string_view text) {
    ++parses;
    auto compiled = syntax_check_engine().compile(text);
    if (compiled) return std::nullopt;
    const script::ParseError& e = compiled.error();
    return ScriptSyntaxError{e.position.none() ? 1u : e.position.line, e.message};
}

std::optional<SyntaxResult> cached_syntax_check(std::string_view text) {
    if (!syntax_cache.valid || syntax_cache.text != text) return std::nullopt;
    return syntax_cache.result;
}

void store_syntax_check(std::string_view text, const SyntaxResult& result) {
    syntax_cache.valid = true;
    syntax_cache.text.assign(text);
    syntax_cache.result = result;
}

std::uint64_t syntax_checks_run() { return parses; }

// ---- the editor ------------------------------------------------------------------------------------------

bool script_code_editor(ui::FrameContext& ctx, const char* id, std::string& text) {
    // The text as it came in: what this frame types is checked in the next one.
    std::optional<SyntaxResult> cached = cached_syntax_check(text);
    if (!cached) {
        cached = check_script_syntax(text);
        store_syntax_check(text, *cached);
    }
    const SyntaxResult& error = *cached;
    if (error) {
        ui::TextStyle red;
        red.color = IM_COL32(255, 120, 110, 255);
        ui::label(fmt::format("⚠ {} {}: {}", tr("Zeile"), error->line, error->message), red);
    }

    const bool dark = style_is_dark();
    const std::optional<std::uint32_t> error_line = error ? std::optional(error->line) : std::nullopt;
    const ui::CodeEditorResult field =
        ui::code_editor(id, text, {ctx.fonts.mono11, kScriptPlaceholder, 18}, [&](std::string_view t) {
            return std::span<const ui::TextRun>(highlight_script(dark, error_line, t));
        });
    const bool inserted = script_completion(ctx, field, text);
    return field.changed || inserted;
}

}  // namespace qz::editor_app
