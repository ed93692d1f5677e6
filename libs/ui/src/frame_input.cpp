// SDL events into the frame's input record, and the toolkit fed from that record.

#include "qz/ui/frame_input.h"

#include "qz/ui/ui_text.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace qz::ui {

// Collects SDL events into a per-frame record, answers questions about it, and feeds it to Dear
// ImGui. InputCollector::add appends the events it handles in arrival order and updates the
// lasting state: modifiers, pointer, buttons and held keys. take then hands the record out and
// starts the next one from that state, without the events. Queries that scan events skip consumed
// ones, while feed_toolkit reads them whether consumed or not.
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
    // A press sets the flag. A release clears it unless the key on the other side is still held:
    // letting go of left Shift with KMOD_RSHIFT set keeps shift true, and a stale KMOD_LSHIFT in
    // the same event is ignored.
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

// SDL numbers left, middle, right as 1, 2, 3, while ImGui's order is left, right, middle as 0, 1,
// 2. Other buttons give -1, which must not be used as an index.
int button_index(int button) { return button == 1 ? 0 : button == 3 ? 1 : button == 2 ? 2 : -1; }

bool is_letter_or_digit(SDL_Keycode k) { return (k >= SDLK_a && k <= SDLK_z) || (k >= SDLK_0 && k <= SDLK_9); }

}  // namespace

// Looks at the keys held after the last added event, so a key pressed and released within the
// frame is not found here; key_pressed finds it.
bool FrameInput::key_held(SDL_Keycode key) const {
    return std::any_of(keys_down.begin(), keys_down.end(), [&](const HeldKey& h) { return h.keycode == key; });
}

// Consumes every matching press in the frame, repeats included, so several presses give a single
// true and a second call with the same arguments gives false. The super modifier is not compared.
bool FrameInput::consume_shortcut(Modifiers want, SDL_Keycode key) {
    // Letters and digits need shift and alt exactly as wanted, so Ctrl+Shift+S does not trigger
    // Ctrl+S. For other keys extra shift or alt is accepted, so Ctrl with SDLK_EQUALS also matches
    // while Shift is held, but a wanted shift or alt must be there.
    bool exact = is_letter_or_digit(key);
    bool found = false;
    for (InputEvent& e : events) {
        const KeyEvent* k = e.get<KeyEvent>();
        if (!k || e.consumed || !k->down || k->keycode != key) continue;
        const Modifiers& m = k->modifiers;
        bool match = m.ctrl == want.ctrl && (exact ? m.shift == want.shift && m.alt == want.alt
                                                   : (m.shift || !want.shift) && (m.alt || !want.alt));
        if (match) e.consumed = found = true;
    }
    return found;
}

Point FrameInput::scroll_delta() const {
    // Ctrl as it stands at the frame's end gives all of the frame's wheel movement to zoom_delta;
    // the two never both use it.
    if (modifiers.ctrl) return {};
    Point d;
    for (const InputEvent& e : events)
        if (const auto* w = e.get<WheelEvent>(); w && !e.consumed) {
            float sign = w->flipped ? -1.0f : 1.0f;
            d.x += sign * w->x * kWheelPoints;
            d.y += sign * w->y * kWheelPoints;
        }
    return d;
}

float FrameInput::zoom_delta() const {
    if (!modifiers.ctrl) return 1;
    float points = 0;
    for (const InputEvent& e : events)
        if (const auto* w = e.get<WheelEvent>(); w && !e.consumed) points += (w->flipped ? -w->y : w->y) * kWheelPoints;
    // The exponential turns added points into multiplied factors: 200 points give about 2.718,
    // -200 about 0.368, and together they cancel to 1.
    return std::exp(points / 200.0f);
}

// Ignores modifiers and leaves the event unconsumed, so asking again gives the same answer.
bool FrameInput::key_pressed(SDL_Keycode key, bool with_repeats) const {
    for (const InputEvent& e : events)
        if (const KeyEvent* k = e.get<KeyEvent>(); k && !e.consumed && k->down && k->keycode == key &&
                                                    (with_repeats || !k->repeat))
            return true;
    return false;
}

// By default SDL follows the closing of the last window with SDL_QUIT, so a frame may hold two
// CloseEvents; the request stands until both are consumed.
bool FrameInput::has_close_request() const {
    for (const InputEvent& e : events)
        if (e.get<CloseEvent>() && !e.consumed) return true;
    return false;
}

// Returns whether the event was recognised; on false the record is unchanged.
bool InputCollector::add(const SDL_Event& ev) {
    auto push = [&](InputEventData d) { frame_.events.push_back({std::move(d), false}); };
    switch (ev.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        Modifiers m = modifiers_after(ev.key);
        bool down = ev.type == SDL_KEYDOWN;
        push(KeyEvent{ev.key.keysym.sym, ev.key.keysym.scancode, m, down, ev.key.repeat != 0});
        frame_.modifiers = m;
        // Removing the scancode before adding it keeps one entry per physical key, even when
        // presses repeat. Matching by scancode also clears the entry if the keycode changed
        // between press and release, as after a layout switch.
        std::erase_if(frame_.keys_down, [&](const HeldKey& h) { return h.scancode == ev.key.keysym.scancode; });
        if (down) frame_.keys_down.push_back({ev.key.keysym.sym, ev.key.keysym.scancode});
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
        // Keeps the shift within 0 to 31, since a shift outside the 32-bit width is undefined.
        // Button 3 uses bit 2, the value 4.
        if (ev.button.button >= 1 && ev.button.button <= 32) {
            std::uint32_t bit = std::uint32_t(1) << (ev.button.button - 1);
            frame_.buttons_down = down ? frame_.buttons_down | bit : frame_.buttons_down & ~bit;
        }
        frame_.primary_down = frame_.button_held(1);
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
            // With no pointer, feed_toolkit reports the mouse as absent. Held buttons stay as they
            // are.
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
            // SDL leaves freeing the dropped path to the receiver. The caller must not read
            // ev.drop.file afterwards or add the same event again.
            SDL_free(ev.drop.file);
        }
        return true;
    case SDL_CONTROLLERDEVICEADDED:
        // For an added device SDL puts a device index in which; the other controller events carry
        // an instance id. GamepadContext::handle relies on this difference.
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

// Events and dt are left out, so an event is seen in one frame only while held keys and buttons
// last across frames.
FrameInput FrameInput::carried_over() const {
    FrameInput next;
    next.modifiers = modifiers;
    next.pointer = pointer;
    next.primary_down = primary_down;
    next.buttons_down = buttons_down;
    next.keys_down = keys_down;
    return next;
}

FrameInput InputCollector::take(double dt) {
    FrameInput out = std::move(frame_);
    out.dt = dt;
    // Assigning a fresh record also replaces the moved-from frame_, which must not be relied on
    // before this.
    frame_ = out.carried_over();
    return out;
}

// Call it before ImGui::NewFrame, which reads these fields. A null held_text sends all text to
// ImGui; otherwise text may be appended to it, and earlier content is kept.
void feed_toolkit(ImGuiIO& io, const FrameInput& input, std::string* held_text) {
    // ImGui takes -FLT_MAX as no mouse position.
    io.MousePos = input.pointer ? ImVec2{input.pointer->x, input.pointer->y} : ImVec2{-FLT_MAX, -FLT_MAX};
    // Buttons and keys as they stand at the frame's end, plus those that went down in it.
    for (int i = 0; i < 3; ++i) io.MouseDown[i] = false;
    std::fill(std::begin(io.KeysDown), std::end(io.KeysDown), false);
    auto key_down = [&](SDL_Scancode sc) {
        if (sc > SDL_SCANCODE_UNKNOWN && sc < IM_ARRAYSIZE(io.KeysDown)) io.KeysDown[sc] = true;
    };
    for (int b : {1, 2, 3})
        if (input.button_held(b)) io.MouseDown[button_index(b)] = true;
    for (const HeldKey& k : input.keys_down) key_down(k.scancode);
    // Decided over all events before any text is delivered: if only the last piece needs mapping,
    // the earlier ones must go to held_text as well.
    bool hold = false;
    for (const InputEvent& e : input.events) {
        // ImGui sees one button state per frame, so a click begun and ended within the frame would
        // be lost without this. The next call clears it again.
        if (const auto* b = e.get<PointerButtonEvent>(); b && b->down)
            if (int i = button_index(b->button); i >= 0) io.MouseDown[i] = true;
        if (const auto* k = e.get<KeyEvent>(); k && k->down) {
            key_down(k->scancode);
            // A press right after a press and release in the frame before would look held.
            if (!k->repeat && k->scancode > SDL_SCANCODE_UNKNOWN && k->scancode < IM_ARRAYSIZE(io.KeysDown))
                io.KeysDownDuration[k->scancode] = -1.0f;
        }
        if (const auto* t = e.get<TextEvent>(); t && held_text && needs_ui_mapping(t->text)) hold = true;
    }
    for (const InputEvent& e : input.events) {
        if (const auto* w = e.get<WheelEvent>()) {
            io.MouseWheel += w->flipped ? -w->y : w->y;
            // The horizontal sign is the reverse of the vertical one: an unflipped x of 1 adds -1
            // here.
            io.MouseWheelH += w->flipped ? w->x : -w->x;
        } else if (const auto* t = e.get<TextEvent>()) {
            // All of the frame's text is held together, so its characters keep their order.
            if (hold) *held_text += to_ui_string(t->text);
            else io.AddInputCharactersUTF8(to_ui(t->text));
        }
    }
    // Modifiers as at the frame's end, or as held for a key pressed in it (Ctrl+C within one frame).
    Modifiers m = input.modifiers;
    for (const InputEvent& e : input.events)
        if (const auto* k = e.get<KeyEvent>(); k && k->down) {
            m.shift |= k->modifiers.shift;
            m.ctrl |= k->modifiers.ctrl;
            m.alt |= k->modifiers.alt;
            m.super |= k->modifiers.super;
        }
    io.KeyShift = m.shift;
    io.KeyCtrl = m.ctrl;
    io.KeyAlt = m.alt;
    io.KeySuper = m.super;
    // ImGui requires a positive DeltaTime after its first frame, so a zero or negative dt becomes
    // 0.0001 seconds.
    io.DeltaTime = input.dt > 0 ? float(input.dt) : 1e-4f;
}

// Tells ImGui which KeysDown entry stands for each key it knows. The values must be scancodes
// because feed_toolkit indexes KeysDown by scancode.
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
    // ImGui's text fields use these letters for select all, copy, paste, cut, redo and undo.
    io.KeyMap[ImGuiKey_A] = SDL_SCANCODE_A;
    io.KeyMap[ImGuiKey_C] = SDL_SCANCODE_C;
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.KeyMap[ImGuiKey_X] = SDL_SCANCODE_X;
    io.KeyMap[ImGuiKey_Y] = SDL_SCANCODE_Y;
    io.KeyMap[ImGuiKey_Z] = SDL_SCANCODE_Z;
}

}  // namespace qz::ui
