// The per-window state of the widgets and its attachment to the toolkit context.

#include "qz/ui/ui_context.h"

#include "qz/ui/platform.h"
#include "qz/ui/ui_text.h"

#include <imgui.h>

#include <cassert>

namespace qz::ui {

// Brackets each toolkit frame: begin_frame routes the input past the file dialogs, feeds ImGui,
// hooks up the clipboard and opens the frame, and end_frame draws the dialogs and renders. In
// between, widgets find their context through ui_context(), which reads the pointer begin_frame
// left in the ImGui user data, and enter themselves in the item log. The log has two buffers
// swapped at the end of the frame, so the finished frame's items stay readable while the next one
// is built.
UiItem& ItemLog::add() {
    if (count_ == items_.size()) items_.emplace_back();
    return items_[count_++];
}

namespace {

bool matches(const UiItem& item, std::string_view label) {
    if (item.label() == label || item.key == label) return true;
    // Matches the part after "##" too: for label "Save" and key "File##Save", 10 - 4 - 2 puts the
    // separator at offset 4. The size test before it keeps that subtraction from wrapping.
    return item.key.size() >= label.size() + 2 && item.key.ends_with(label) &&
           std::string_view(item.key).substr(item.key.size() - label.size() - 2, 2) == "##";
}

}  // namespace

const UiItem* ItemLog::find(std::string_view label) const {
    for (std::size_t i = 0; i < count_; ++i)
        if (matches(items_[i], label)) return &items_[i];
    return nullptr;
}

std::vector<const UiItem*> ItemLog::find_all(std::string_view label) const {
    std::vector<const UiItem*> out;
    for (std::size_t i = 0; i < count_; ++i)
        if (matches(items_[i], label)) out.push_back(&items_[i]);
    return out;
}

void UiContext::begin_frame(FrameInput& input, Platform& platform) {
    // Read before the routing below, which may withhold the events.
    for (const InputEvent& e : input.events)
        if (const auto* b = e.get<PointerButtonEvent>(); b && b->button == 1 && !b->down) last_release_clicks_ = b->clicks;
    typed_.clear();
    switch (dialogs.begin_frame(platform)) {
    case FileDialogs::InputRoute::Application: feed_toolkit(ImGui::GetIO(), input, &typed_); break;
    case FileDialogs::InputRoute::Nobody:
        // The order decides who goes without: withheld first, the toolkit gets only what is left;
        // withheld after feeding, as for Browser, only the application does.
        withhold_input(input);
        feed_toolkit(ImGui::GetIO(), input, &typed_);
        break;
    case FileDialogs::InputRoute::Browser:
        feed_toolkit(ImGui::GetIO(), input, &typed_);
        withhold_input(input);
        break;
    }
    input_ = &input;
    platform_ = &platform;
    ++frame_number_;
    items_.clear();
    ImGuiIO& io = ImGui::GetIO();
    io.UserData = this;
    // Copies out of the toolkit carry its private-use points; the clipboard gets the real characters.
    io.ClipboardUserData = this;
    io.SetClipboardTextFn = [](void* user, const char* text) {
        static_cast<UiContext*>(user)->platform().set_clipboard_text(from_ui(text ? text : ""));
    };
    io.GetClipboardTextFn = [](void* user) -> const char* {
        // The toolkit drops private-use characters when it pastes: text that needs them is inserted by the
        // active field itself, like typed text of that kind.
        auto* self = static_cast<UiContext*>(user);
        std::string text = self->platform().clipboard_text();
        if (needs_ui_mapping(text)) {
            self->typed_ += to_ui_string(text);
            self->clipboard_.clear();
        } else {
            self->clipboard_ = std::move(text);
        }
        return self->clipboard_.c_str();
    };
    ImGui::NewFrame();
}

void UiContext::end_frame() {
    dialogs.draw();
    ImGui::Render();
    std::swap(items_, last_items_);
    items_.clear();
    // Pointers from to_ui may point into these copies, so they are dropped only after rendering.
    end_ui_text_frame();
}

bool UiContext::keyboard_focus() const { return ImGui::GetIO().WantTextInput; }

UiContext& ui_context() {
    void* user = ImGui::GetIO().UserData;
    assert(user && "no UiContext is attached to this frame");
    return *static_cast<UiContext*>(user);
}

}  // namespace qz::ui
