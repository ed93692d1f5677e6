#pragma once
// The kinds of menu entry every menu body draws. Texts arrive translated.

#include <qz/ui/widgets.h>

#include <imgui.h>
#include <imgui_internal.h>

namespace qz::editor_app {

// A button entry: true in the frame it is clicked; the toolkit then closes the open menu chain.
inline bool entry(const char* label, bool enabled = true) { return ui::menu_item(label, enabled).clicked; }

// A button entry with a hover text.
inline bool entry(const char* label, const char* hover, bool enabled = true) {
    const bool clicked = ui::menu_item(label, enabled).clicked;
    ui::hover_text(hover);
    return clicked;
}

// A check box entry over `value`: a click toggles it and leaves the menu open. True when it changed.
inline bool check_entry(const char* label, bool& value) {
    // The toolkit's menu items close their popup unless told not to.
    ImGui::PushItemFlag(ImGuiItemFlags_SelectableDontClosePopup, true);
    const bool clicked = ui::menu_item(label, true, value).clicked;
    ImGui::PopItemFlag();
    if (clicked) value = !value;
    return clicked;
}

// A submenu: `body` draws its entries while it is open.
template <class F> void submenu(const char* label, F&& body, bool enabled = true) {
    if (!ui::begin_menu(label, enabled).open) return;
    body();
    ui::end_menu();
}

}  // namespace qz::editor_app
