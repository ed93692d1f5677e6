#pragma once
// The headless harness every editor test draws with: a toolkit context without window, backend or GPU,
// the real font atlas, the fake platform and its clock, and frames stepped with synthetic `FrameInput`.
// The widgets of the last frame are found by label or id (ui_context.h); the input helpers place the
// pointer, press and release buttons and keys the way a user would, one step per frame.

#include <qz/ui/frame_input.h>
#include <qz/ui/testing/events.h>
#include <qz/ui/platform.h>
#include <qz/ui/ui_context.h>
#include <qz/ui/window.h>

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct ImGuiContext;

namespace qz::ui::testing {

class UiHarness {
public:
    using FrameFn = std::function<void(FrameContext&)>;

    // `symbol_font`: Symbola as fontconfig finds it unless the test passes another (or none).
    explicit UiHarness(FrameFn fn = {}, Point size = {1280, 800});
    UiHarness(FrameFn fn, Point size, const std::optional<std::filesystem::path>& symbol_font);
    ~UiHarness();
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    void set_frame(FrameFn fn) { fn_ = std::move(fn); }
    // One frame with the input queued so far, `dt` seconds of the fake clock after the previous one.
    void frame(double dt = 1.0 / 60);
    void frames(int count, double dt = 1.0 / 60);

    // Input for the next frame. The held state (pointer, buttons, keys, modifiers) carries on.
    FrameInput& next() { return next_; }
    void move(Point p);
    void leave();  // the pointer leaves the window
    void press(int button = 1, int clicks = 1);
    void release(int button = 1, int clicks = 1);
    void key_down(SDL_Keycode key, Modifiers mods = {}, bool repeat = false);
    void key_up(SDL_Keycode key, Modifiers mods = {});
    // Down and up within the same frame.
    void tap(SDL_Keycode key, Modifiers mods = {});
    void type(std::string text);
    void wheel(float notches_y, float notches_x = 0);
    void drop(std::string path);
    void close_request();
    void set_modifiers(Modifiers mods) { next_.modifiers = mods; }

    // Steps of several frames, as a user does them: the pointer arrives, the button goes down, then up.
    void click(Point p, int button = 1);
    void double_click(Point p);
    void drag(Point from, Point to, int steps = 4, int button = 1);
    // A value typed into the drag field at `p`: Ctrl+click makes it a text field, Ctrl+A selects its text,
    // `text` replaces it and Enter ends the edit.
    void type_number(Point p, std::string text);
    // The same on the centre of the last frame's item with this label or id; false when there is none.
    bool click(std::string_view label, int button = 1);
    bool double_click(std::string_view label);

    const UiItem* find(std::string_view label) const { return ui_.last_items().find(label); }
    std::vector<const UiItem*> find_all(std::string_view label) const { return ui_.last_items().find_all(label); }
    bool shows(std::string_view label) const { return find(label) != nullptr; }
    // The bounds of the last frame's vertices in this colour (IM_COL32 form), read from the toolkit's draw
    // data, which stays valid until the next frame; none when nothing was drawn in it. For what a frame
    // paints without a widget of its own (a filled area in place of a picture).
    std::optional<Rect> drawn_bounds(std::uint32_t color) const;

    UiContext& ui() { return ui_; }
    FakePlatform platform;
    // What the last frame asked of the loop.
    bool repaint_requested = false;
    std::optional<double> repaint_after;

private:
    void init(Point size, const std::optional<std::filesystem::path>& symbol_font);
    FrameFn fn_;
    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_ = nullptr;
    UiContext ui_;
    FrameInput next_;
};

}  // namespace qz::ui::testing
