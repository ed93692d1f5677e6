// The updates and about windows.

#include "qz/editor_app/info_windows.h"

#include "qz/editor_app/build_settings.h"
#include "qz/editor_app/dialog_windows.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/translation.h"

#include <qz/ui/platform.h>
#include <qz/ui/ui_text.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <string>

namespace qz::editor_app {

// Shows the updates and about windows and picks the download address out of the update text. The
// updates window is open as long as the state holds a text; if the last line of that text is an
// https address, a button opens it in the browser. The about window hangs on a plain flag instead.
// The returned address is a view into the argument, so the text must outlive it.
std::optional<std::string_view> download_address(std::string_view text) {
    // A final break, its carriage return included, starts no line of its own.
    if (text.ends_with('\n')) {
        text.remove_suffix(1);
        if (text.ends_with('\r')) text.remove_suffix(1);
    }
    // Without a break rfind() gives npos and the whole text counts as the last line.
    const std::size_t start = text.rfind('\n');
    std::string_view last = start == std::string_view::npos ? text : text.substr(start + 1);
    // The line must begin with exactly this lower-case scheme. Leading blanks or plain http give
    // no address, and then no download button appears.
    if (!last.starts_with("https://")) return std::nullopt;
    return last;
}

// Returns true when the window should close: after OK, or after the download page was opened.
// SameLine() belongs to the optional button, so OK starts its own line when there is no address.
bool dialog_updates(std::string_view text, ui::Platform& platform) {
    ui::label(text);
    bool close = false;
    if (std::optional<std::string_view> address = download_address(text)) {
        if (ui::button(tr("Download-Seite öffnen")).clicked) {
            platform.open_url(std::string(*address));
            close = true;
        }
        ImGui::SameLine();
    }
    if (ui::button(tr("OK")).clicked) close = true;
    return close;
}

std::string_view link_label(std::string_view address) {
    if (std::size_t scheme = address.find("://"); scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
    if (address.ends_with('/')) address.remove_suffix(1);
    return address;
}

void dialog_about(ui::Platform& platform) {
    ui::heading(tr("Quorizel"));
    ui::label("Version 0.2.0");
    ui::label(tr("2D-Animationen und kleine interaktive Filme gestalten"));
    // ImGui hides the part after "##" but uses it for the button's identity.
    const std::string link = std::string(link_label(kProductPage)) + "##product_page";
    ui::ButtonStyle style;
    style.frame = false;
    style.text_color = ImGui::GetColorU32(ImGuiCol_ButtonActive);
    if (ui::button(link.c_str(), style).clicked)
        platform.open_url(std::string(kProductPage));
    // Refers to the item drawn last, so it must stay directly behind the button.
    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ui::weak(tr("Gemacht von den Quorizel-Entwicklern"));
    ui::label(tr("Gebaut in C++ auf quelloffenen Bibliotheken"));
}

void updates_window(EditorApp& app, ui::FrameContext& ctx) {
    editor::EditorState& s = app.state;
    if (!s.update_text) return;
    bool close = false;
    // A copy: the window may empty the field it shows.
    const std::string text = *s.update_text;
    if (begin_dialog(tr("Updates"), "updates", DialogFrame::Fixed)) close = dialog_updates(text, ctx.platform);
    ImGui::End();
    // Emptying the field is what closes the window; it waits until End() has completed the
    // drawing.
    if (close) s.update_text.reset();
}

void about_window(EditorApp& app, ui::FrameContext& ctx) {
    editor::EditorState& s = app.state;
    if (!s.show_about) return;
    const std::string title = std::string(tr("Über Quorizel")) + "###about";
    // ImGui clears show_about itself when the close button is clicked, so no write-back is needed.
    if (ImGui::Begin(ui::to_ui(title), &s.show_about, ImGuiWindowFlags_NoCollapse)) dialog_about(ctx.platform);
    ImGui::End();
}

}  // namespace qz::editor_app
