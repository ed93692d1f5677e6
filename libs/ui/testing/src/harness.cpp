// The headless harness: a toolkit context with the real atlas and no renderer, driven by synthetic input.

#include "qz/ui/testing/harness.h"

#include <qz/ui/fonts.h>

#include <imgui.h>

#include <cmath>
#include <cstdint>

namespace qz::ui::testing {

// Steps a windowless ImGui context through frames fed from a queue of synthetic input. The input
// helpers only append events to the pending input and update its held state; frame() consumes that
// input, seeds the next one from it and runs the test's frame function. The gestures chain these
// helpers with a frame between the steps, so that widgets meet each change of state on its own.
// Lookups by label and the drawn bounds read what the last frame left behind, so a frame has to
// run before them.
SDL_Scancode default_scancode(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return SDL_Scancode(SDL_SCANCODE_A + (key - SDLK_a));
    // Zero is not in this range: its keycode comes before that of 1, but its scancode comes after
    // that of 9.
    if (key >= SDLK_1 && key <= SDLK_9) return SDL_Scancode(SDL_SCANCODE_1 + (key - SDLK_1));
    // Keys without a character, such as the arrows, carry their scancode in the keycode plus this
    // one bit, so clearing it gives the scancode back.
    if (key & SDLK_SCANCODE_MASK) return SDL_Scancode(key & ~SDLK_SCANCODE_MASK);
    switch (key) {
    case SDLK_0: return SDL_SCANCODE_0;
    case SDLK_RETURN: return SDL_SCANCODE_RETURN;
    case SDLK_ESCAPE: return SDL_SCANCODE_ESCAPE;
    case SDLK_BACKSPACE: return SDL_SCANCODE_BACKSPACE;
    case SDLK_TAB: return SDL_SCANCODE_TAB;
    case SDLK_SPACE: return SDL_SCANCODE_SPACE;
    case SDLK_DELETE: return SDL_SCANCODE_DELETE;
    case SDLK_MINUS: return SDL_SCANCODE_MINUS;
    case SDLK_EQUALS: return SDL_SCANCODE_EQUALS;
    case SDLK_LEFTBRACKET: return SDL_SCANCODE_LEFTBRACKET;
    case SDLK_RIGHTBRACKET: return SDL_SCANCODE_RIGHTBRACKET;
    case SDLK_BACKSLASH: return SDL_SCANCODE_BACKSLASH;
    case SDLK_SEMICOLON: return SDL_SCANCODE_SEMICOLON;
    case SDLK_QUOTE: return SDL_SCANCODE_APOSTROPHE;
    case SDLK_BACKQUOTE: return SDL_SCANCODE_GRAVE;
    case SDLK_COMMA: return SDL_SCANCODE_COMMA;
    case SDLK_PERIOD: return SDL_SCANCODE_PERIOD;
    case SDLK_SLASH: return SDL_SCANCODE_SLASH;
    default: return SDL_SCANCODE_UNKNOWN;
    }
}

UiHarness::UiHarness(FrameFn fn, Point size) : fn_(std::move(fn)) { init(size, find_symbol_font()); }

UiHarness::UiHarness(FrameFn fn, Point size, const std::optional<std::filesystem::path>& symbol_font)
    : fn_(std::move(fn)) {
    init(size, symbol_font);
}

void UiHarness::init(Point size, const std::optional<std::filesystem::path>& symbol_font) {
    previous_ = ImGui::GetCurrentContext();
    context_ = ImGui::CreateContext();
    // CreateContext leaves an already current context current, so the new one has to be selected
    // before its settings are touched.
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Without a file name ImGui neither loads nor saves window layout, so one run cannot influence
    // the next.
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    io.DisplaySize = {size.x, size.y};
    set_imgui_key_map(io);
    ui_.fonts = build_ui_fonts(*io.Fonts, symbol_font);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the atlas, which ImGui needs before its first frame; the pixels
    // themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::intptr_t(1)));
    ImGui::StyleColorsDark();
}

UiHarness::~UiHarness() {
    ImGui::DestroyContext(context_);
    // Harnesses that overlap must end in reverse order of creation, since the context restored
    // here has to be still alive.
    ImGui::SetCurrentContext(previous_ != context_ ? previous_ : nullptr);
}

void UiHarness::frame(double dt) {
    ImGui::SetCurrentContext(context_);
    platform.clock += dt;
    // The queue is emptied before the frame function runs, so input it queues itself lands in the
    // following frame.
    FrameInput input = std::move(next_);
    next_ = input.carried_over();
    input.dt = dt;
    FrameContext ctx{input, platform, ui_, false, 1, ui_.fonts, false, std::nullopt};
    ui_.run_frame(input, platform, [&](FrameInput&) {
        ImGui::PushFont(ui_.fonts.body);
        if (fn_) fn_(ctx);
        ImGui::PopFont();
    });
    repaint_requested = ctx.repaint || ui_.take_repaint();
    repaint_after = ctx.repaint_after;
}

void UiHarness::frames(int count, double dt) {
    for (int i = 0; i < count; ++i) frame(dt);
}

void UiHarness::move(Point p) {
    next_.events.push_back({PointerMoveEvent{p}});
    next_.pointer = p;
}

void UiHarness::leave() {
    next_.events.push_back({PointerLeaveEvent{}});
    next_.pointer.reset();
}

void UiHarness::press(int button, int clicks) {
    next_.events.push_back({PointerButtonEvent{button, true, next_.pointer.value_or(Point{}), clicks}});
    // Button n is bit n - 1: button 3 sets 0b100. Buttons therefore start at 1.
    next_.buttons_down |= std::uint32_t(1) << (button - 1);
    next_.primary_down = next_.button_held(1);
}

void UiHarness::release(int button, int clicks) {
    next_.events.push_back({PointerButtonEvent{button, false, next_.pointer.value_or(Point{}), clicks}});
    next_.buttons_down &= ~(std::uint32_t(1) << (button - 1));
    next_.primary_down = next_.button_held(1);
}

void UiHarness::key_down(SDL_Keycode key, Modifiers mods, bool repeat) {
    SDL_Scancode sc = default_scancode(key);
    next_.events.push_back({KeyEvent{key, sc, mods, true, repeat}});
    next_.modifiers = mods;
    // A repeat belongs to a key already held, so it adds no second entry.
    if (!repeat) next_.keys_down.push_back({key, sc});
}

void UiHarness::key_up(SDL_Keycode key, Modifiers mods) {
    next_.events.push_back({KeyEvent{key, default_scancode(key), mods, false, false}});
    next_.modifiers = mods;
    std::erase_if(next_.keys_down, [&](const HeldKey& h) { return h.keycode == key; });
}

void UiHarness::tap(SDL_Keycode key, Modifiers mods) {
    // key_down and key_up both overwrite the held modifiers; restoring them keeps what
    // set_modifiers had set.
    Modifiers before = next_.modifiers;
    key_down(key, mods);
    key_up(key, mods);
    next_.modifiers = before;
}

void UiHarness::type(std::string text) { next_.events.push_back({TextEvent{std::move(text)}}); }

void UiHarness::wheel(float notches_y, float notches_x) {
    next_.events.push_back({WheelEvent{notches_x, notches_y, false}});
}

void UiHarness::drop(std::string path) { next_.events.push_back({DropEvent{std::move(path)}}); }

void UiHarness::close_request() { next_.events.push_back({CloseEvent{}}); }

void UiHarness::click(Point p, int button) {
    move(p);
    frame();
    press(button);
    frame();
    release(button);
    frame();
}

void UiHarness::double_click(Point p) {
    click(p);
    // The second press follows the first by two frames, about 33 ms on the fake clock.
    press(1, 2);
    frame();
    release(1, 2);
    frame();
}

void UiHarness::drag(Point from, Point to, int steps, int button) {
    move(from);
    frame();
    press(button);
    frame();
    for (int i = 1; i <= steps; ++i) {
        // With 4 steps from x = 0 to x = 100 the pointer stops at 25, 50, 75 and 100, so the
        // release happens at the end point.
        float t = float(i) / float(steps);
        move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        frame();
    }
    release(button);
    frame();
}

void UiHarness::type_number(Point p, std::string text) {
    const Modifiers ctrl{false, true, false, false};
    const Modifiers before = next_.modifiers;
    set_modifiers(ctrl);
    click(p);
    // Ctrl has to stay held through all three frames of the click, so it is put back only now.
    set_modifiers(before);
    frame();
    tap(SDLK_a, ctrl);
    frame();
    type(std::move(text));
    frame();
    tap(SDLK_RETURN);
    frames(2);
}

bool UiHarness::click(std::string_view label, int button) {
    const UiItem* item = find(label);
    if (!item) return false;
    // The centre is passed by value; the item belongs to the last frame's list and must not be
    // used once click() has run new frames.
    click(item->rect.center(), button);
    return true;
}

std::optional<Rect> UiHarness::drawn_bounds(std::uint32_t color) const {
    // Draw data belongs to the current context, so this harness's own is selected for the reading
    // and the caller's put back.
    ImGuiContext* current = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(context_);
    std::optional<Rect> out;
    if (const ImDrawData* data = ImGui::GetDrawData())
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer) {
                if (v.col != color) continue;
                // The first match seeds the box and later ones widen it: (10, 20) and (50, 5) give
                // (10, 5) to (50, 20).
                if (!out) out = Rect{{v.pos.x, v.pos.y}, {v.pos.x, v.pos.y}};
                out->min = {std::fmin(out->min.x, v.pos.x), std::fmin(out->min.y, v.pos.y)};
                out->max = {std::fmax(out->max.x, v.pos.x), std::fmax(out->max.y, v.pos.y)};
            }
    ImGui::SetCurrentContext(current);
    return out;
}

bool UiHarness::double_click(std::string_view label) {
    const UiItem* item = find(label);
    if (!item) return false;
    double_click(item->rect.center());
    return true;
}

}  // namespace qz::ui::testing
