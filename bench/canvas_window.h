#pragma once
// The stage canvas alone in a window of `width` × `height` points at the top-left corner, without padding:
// what the canvas benchmarks draw each frame in place of the whole editor.

#include <qz/editor_app/editor_app.h>
#include <qz/editor_app/stage_canvas.h>
#include <qz/ui/window.h>

#include <imgui.h>

namespace qz::bench {

inline void canvas_window(editor_app::EditorApp& app, ui::FrameContext& ctx, float width, float height) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({width, height});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::Begin("bench_stage", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    editor_app::stage_canvas(app, ctx);
    ImGui::End();
}

}  // namespace qz::bench
