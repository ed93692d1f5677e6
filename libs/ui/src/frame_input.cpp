// SDL events into the frame's input record, and the toolkit fed from that record.

#include "qz/ui/frame_input.h"

#include <imgui.h>

#include <cfloat>

namespace qz::ui {

Modifiers modifiers_from(std::uint16_t mod) {
    return {(mod & KMOD_SHIFT) != 0, (mod & KMOD_CTRL) != 0, (mod & KMOD_ALT) != 0, (mod & KMOD_GUI) != 0};
}

namespace {

// SDL reports a modifier key's own event with the state before (release) or after (press) depending on
// the source; the key itself decides its bit, so real and synthetic events agree.
Modifiers modifiers_after(const SDL_KeyboardEvent& k) {
    Modifiers m = modifiers_from(k.keysym.mod);
    bool down = k.type == SDL_KEYDOWN;
    SDL_Keycode sym = k.keysym.sym;
    auto side = [&](SDL_Keycode left, SDL_Keycode right, int left_bit, int right_bit, bool& flag) {
        if (sym == left) flag = down || (k.keysym.mod & right_bit);
        if (sym == right) flag = down || (k.keysym.mod & left_bit);
    };
    side(SDLK_LSHIFT, SDLK_RSHIFT, KMOD_LSHIFT, KMOD_RSHIFT, m.shift);
    side(SDLK_LCTRL, SDLK_RCTRL, KMOD_LCTRL, KMOD_RCTRL, m.ctrl);
    side(SDLK_LALT, SDLK_RALT, KMOD_LALT, KMOD_RALT, m.alt);
    side(SDLK_LGUI, SDLK_RGUI, KMOD_LGUI, KMOD_RGUI, m.super);
    return m;
}

int button_index(int button) { return button == 1 ? 0 : button == 3 ? 1 : button == 2 ? 2 : -1; }

}  // namespace

bool FrameInput::key_pressed(SDL_Keycode key, bool with_repeats) const {
    for (const InputEvent& e : events)
        if (const KeyEvent* k = e.get<KeyEvent>(); k && !e.consumed && k->down && k->keycode == key &&
                                                    (with_repeats || !k->repeat))
            return true;
    return false;
}

bool FrameInput::has_close_request() const {
    for (const InputEvent& e : events)
        if (e.get<CloseEvent>() && !e.consumed) return true;
    return false;
}

bool InputCollector::add(const SDL_Event& ev) {
    auto push = [&](InputEventData d) { frame_.events.push_back({std::move(d), false}); };
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        Modifiers m = modifiers_after(ev.key);
        push(KeyEvent{ev.key.keysym.sym, ev.key.keysym.scancode, m, ev.type == SDL_KEYDOWN, ev.key.repeat != 0});
        frame_.modifiers = m;
        return true;
    }
    case SDL_TEXTINPUT: push(TextEvent{ev.text.text}); return true;
    case SDL_MOUSEMOTION: {
        Point p{float(ev.motion.x), float(ev.motion.y)};
        push(PointerMoveEvent{p});
        frame_.pointer = p;
        return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        bool down = ev.type == SDL_MOUSEBUTTONDOWN;
        Point p{float(ev.button.x), float(ev.button.y)};
        push(PointerButtonEvent{ev.button.button, down, p, ev.button.clicks});
        frame_.pointer = p;
        if (int i = button_index(ev.button.button); i >= 0) {
            buttons_down_[i] = down;
            if (down) pressed_in_frame_[i] = true;
        }
        frame_.primary_down = buttons_down_[0];
        return true;
    }
    case SDL_MOUSEWHEEL: {
        bool flipped = ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
        push(WheelEvent{ev.wheel.preciseX, ev.wheel.preciseY, flipped});
        return true;
    }
    case SDL_WINDOWEVENT:
        if (ev.window.event == SDL_WINDOWEVENT_LEAVE) {
            push(PointerLeaveEvent{});
            frame_.pointer.reset();
            return true;
        }
        if (ev.window.event == SDL_WINDOWEVENT_CLOSE) {
            push(CloseEvent{});
            return true;
        }
        return false;
    case SDL_QUIT: push(CloseEvent{}); return true;
    case SDL_DROPFILE:
        if (ev.drop.file) {
            push(DropEvent{ev.drop.file});
            SDL_free(ev.drop.file);
        }
        return true;
    case SDL_CONTROLLERDEVICEADDED:
        push(ControllerEvent{ControllerEvent::Kind::Added, ev.cdevice.which, 0, false, 0});
        return true;
    case SDL_CONTROLLERDEVICEREMOVED:
        push(ControllerEvent{ControllerEvent::Kind::Removed, ev.cdevice.which, 0, false, 0});
        return true;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        push(ControllerEvent{ControllerEvent::Kind::Button, ev.cbutton.which, ev.cbutton.button,
                             ev.type == SDL_CONTROLLERBUTTONDOWN, 0});
        return true;
    case SDL_CONTROLLERAXISMOTION:
        push(ControllerEvent{ControllerEvent::Kind::Axis, ev.caxis.which, ev.caxis.axis, false, ev.caxis.value});
        return true;
    default: return false;
    }
}

FrameInput InputCollector::take(double dt) {
    FrameInput out = std::move(frame_);
    out.dt = dt;
    frame_ = FrameInput{};
    frame_.modifiers = out.modifiers;
    frame_.pointer = out.pointer;
    frame_.primary_down = out.primary_down;
    // The latches of this frame were read by `feed` before; the next frame starts from the held state.
    for (int i = 0; i < 3; ++i) pressed_in_frame_[i] = false;
    return out;
}

void InputCollector::feed(ImGuiIO& io, const FrameInput& input) const {
    io.MousePos = input.pointer ? ImVec2{input.pointer->x, input.pointer->y} : ImVec2{-FLT_MAX, -FLT_MAX};
    bool latched[3] = {false, false, false};
    for (const InputEvent& e : input.events)
        if (const auto* b = e.get<PointerButtonEvent>(); b && b->down)
            if (int i = button_index(b->button); i >= 0) latched[i] = true;
    for (int i = 0; i < 3; ++i) io.MouseDown[i] = latched[i] || buttons_down_[i];
    for (const InputEvent& e : input.events) {
        if (const auto* w = e.get<WheelEvent>()) {
            io.MouseWheel += w->flipped ? -w->y : w->y;
            io.MouseWheelH += w->flipped ? w->x : -w->x;
        } else if (const auto* k = e.get<KeyEvent>()) {
            if (k->scancode > SDL_SCANCODE_UNKNOWN && k->scancode < IM_ARRAYSIZE(io.KeysDown))
                io.KeysDown[k->scancode] = k->down;
        } else if (const auto* t = e.get<TextEvent>()) {
            io.AddInputCharactersUTF8(t->text.c_str());
        }
    }
    io.KeyShift = input.modifiers.shift;
    io.KeyCtrl = input.modifiers.ctrl;
    io.KeyAlt = input.modifiers.alt;
    io.KeySuper = input.modifiers.super;
    io.DeltaTime = input.dt > 0 ? float(input.dt) : 1e-4f;
}

void set_imgui_key_map(ImGuiIO& io) {
    io.KeyMap[ImGuiKey_Tab] = SDL_SCANCODE_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = SDL_SCANCODE_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = SDL_SCANCODE_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = SDL_SCANCODE_UP;
    io.KeyMap[ImGuiKey_DownArrow] = SDL_SCANCODE_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = SDL_SCANCODE_PAGEUP;
    io.KeyMap[ImGuiKey_PageDown] = SDL_SCANCODE_PAGEDOWN;
    io.KeyMap[ImGuiKey_Home] = SDL_SCANCODE_HOME;
    io.KeyMap[ImGuiKey_End] = SDL_SCANCODE_END;
    io.KeyMap[ImGuiKey_Insert] = SDL_SCANCODE_INSERT;
    io.KeyMap[ImGuiKey_Delete] = SDL_SCANCODE_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = SDL_SCANCODE_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = SDL_SCANCODE_SPACE;
    io.KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
    io.KeyMap[ImGuiKey_Escape] = SDL_SCANCODE_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = SDL_SCANCODE_KP_ENTER;
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

}  // namespace qz::ui
