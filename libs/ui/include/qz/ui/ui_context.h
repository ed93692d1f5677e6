#pragma once
// What the widgets of one window share across frames: the fonts, a memory of values by widget id, the
// items the last frame drew (the test harness and the test script find widgets there by label or id), the
// file dialogs and the frame's input. The window loop and the test harness own one each and attach it to
// their toolkit context; widgets reach it through `ui_context()`.

#include "qz/ui/file_dialog.h"
#include "qz/ui/fonts.h"
#include "qz/ui/frame_input.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

typedef unsigned int ImGuiID;

namespace qz::ui {

class Platform;

// Values of any type kept under a widget id from frame to frame (open sections, drags, edit buffers).
class Memory {
public:
    // The value under `id` when it holds a T, else null.
    template <class T> T* get(ImGuiID id) {
        auto it = values_.find(id);
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // The value under `id`, first set to `initial` when there is none of type T.
    template <class T> T& get_or(ImGuiID id, T initial) {
        if (T* v = get<T>(id)) return *v;
        std::any& slot = values_[id];
        slot = std::move(initial);
        return *std::any_cast<T>(&slot);
    }
    template <class T> void set(ImGuiID id, T value) { values_[id] = std::move(value); }
    void remove(ImGuiID id) { values_.erase(id); }
    std::size_t size() const { return values_.size(); }

private:
    std::unordered_map<ImGuiID, std::any> values_;
};

enum class ItemKind : std::uint8_t {
    Label, Button, Selectable, Checkbox, Menu, MenuItem, Combo, Section, TextField, NumberField, Slider, Region,
    Other
};

// One widget as a frame drew it.
struct UiItem {
    ItemKind kind = ItemKind::Other;
    ImGuiID id = 0;
    std::string key;  // the whole label as the caller gave it, "##" part included
    Rect rect;
    bool selected = false;  // checked, selected or open
    std::uint32_t color = 0;  // the text colour the widget was drawn in, when it set one (IM_COL32 form)

    // The shown part of the label (before "##").
    std::string_view label() const { return std::string_view(key).substr(0, key.find("##")); }
};

// The items of one frame, in drawing order.
class ItemLog {
public:
    void clear() { count_ = 0; }
    // The next entry, holding whatever it held before: the caller sets every field.
    UiItem& add();
    std::size_t size() const { return count_; }
    const UiItem& operator[](std::size_t i) const { return items_[i]; }
    // The first item whose shown label is `label`, or whose key is it or ends in "##" followed by it.
    const UiItem* find(std::string_view label) const;
    std::vector<const UiItem*> find_all(std::string_view label) const;

private:
    std::vector<UiItem> items_;  // entries past `count_` keep their buffers for reuse
    std::size_t count_ = 0;
};

class UiContext {
public:
    UiContext() = default;
    UiContext(const UiContext&) = delete;
    UiContext& operator=(const UiContext&) = delete;

    UiFonts fonts;
    Memory memory;
    FileDialogs dialogs;

    // One toolkit frame, the same in the window loop and the test harness: a finished file dialog's answer
    // goes to its continuation; the input is fed to the toolkit (or withheld while a dialog takes it);
    // `draw` runs between the toolkit's NewFrame and Render with the input the application may see; the
    // dialogs are drawn over it. The caller's renderer draws the result (ImGui::GetDrawData()).
    template <class F> void run_frame(FrameInput& input, Platform& platform, F&& draw) {
        begin_frame(input, platform);
        draw(input);
        end_frame();
    }

    FrameInput& input() { return *input_; }
    Platform& platform() { return *platform_; }
    std::uint64_t frame_number() const { return frame_number_; }
    // The items being drawn and those of the frame before.
    ItemLog& items() { return items_; }
    const ItemLog& last_items() const { return last_items_; }
    // Whether a widget had the keyboard focus at the end of the previous frame (a text field was active):
    // the toolkit's WantTextInput, which it works out when a frame starts.
    bool keyboard_focus() const;
    // The click count of the primary button's latest release (2 for a double click).
    int last_release_clicks() const { return last_release_clicks_; }
    // The frame's typed or pasted text that the toolkit would drop (see `feed_toolkit`), in its form; the
    // active text field takes it.
    std::string take_typed() { return std::exchange(typed_, {}); }
    // Asks for one more frame at once (a layout that settles a frame late); the loop reads and clears it.
    void request_repaint() { repaint_ = true; }
    bool take_repaint() { return std::exchange(repaint_, false); }

private:
    void begin_frame(FrameInput& input, Platform& platform);
    void end_frame();
    FrameInput* input_ = nullptr;
    Platform* platform_ = nullptr;
    std::uint64_t frame_number_ = 0;
    ItemLog items_, last_items_;
    int last_release_clicks_ = 1;
    bool repaint_ = false;
    std::string clipboard_;
    std::string typed_;
};

// The context of the frame being drawn (the window's or the harness's).
UiContext& ui_context();
// Whether a widget has the keyboard focus: shortcuts and single keys are for the application only while
// none has.
inline bool widget_has_keyboard_focus() { return ui_context().keyboard_focus(); }

}  // namespace qz::ui
