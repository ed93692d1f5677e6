// The shared movie host: stage placement, pointer, keys and gamepads into the world, fixed steps, the
// movie's requests, sound and the picture, in that order within a frame.

#include "qz/movie/movie_view.h"

#include <qz/ui/key_names.h>
#include <qz/ui/widgets.h>

#include <imgui.h>

#include <cctype>

namespace qz::movie {

Letterbox letterbox(ui::Point a, ui::Point b, float w, float h) {
    w = stage_side(w);
    h = stage_side(h);
    float s = std::fmax(std::fmin((b.x - a.x) / w, (b.y - a.y) / h), 0.01f);
    ui::Point c{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    return {s, {c.x - w * s * 0.5f, c.y - h * s * 0.5f}, {c.x + w * s * 0.5f, c.y + h * s * 0.5f}};
}

audio::AudioEngine& MovieView::audio() {
    if (!audio_) audio_.emplace();
    return *audio_;
}

void MovieView::set_paused(bool paused) {
    paused_ = paused;
    if (audio_) audio_->set_paused(paused);
}

void MovieView::restart() {
    if (audio_) audio_->stop_all();
    gamepads_.reset();
    gamepads_tried_ = false;
    cursor_icon_.reset();
    painted_.reset();
    accumulator_ = 0;
    single_step_ = false;
    user_action_pending_ = false;
}

MovieFrame MovieView::frame(ui::FrameContext& ctx, const Document& doc, runtime::Runtime& rt,
                            const StagePlacement& placement, const char* no_gpu_notice) {
    MovieFrame out;
    runtime::World& world = *rt.world;
    runtime::InputState& in = world.input;
    ui::FrameInput& input = ctx.input;

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const ui::Point region{std::fmax(placement.region.x, 1.0f), std::fmax(placement.region.y, 1.0f)};
    const bool other_active = ImGui::IsAnyItemActive();
    ui::Resp r = ui::interact("##stage", region);
    const bool pressed_here = ImGui::IsItemActive();
    out.hovered = r.hovered;
    Letterbox lb;
    if (placement.scale) {
        lb.scale = *placement.scale;
        lb.min = {origin.x, origin.y};
        lb.max = {origin.x + stage_side(doc.width) * lb.scale, origin.y + stage_side(doc.height) * lb.scale};
    } else {
        lb = letterbox({origin.x, origin.y}, {origin.x + region.x, origin.y + region.y}, float(doc.width),
                       float(doc.height));
    }

    // Pointer: presses count on the stage only (edges included), releases anywhere, in their order, so a
    // click within one frame gives the next tick both edges.
    auto to_stage = [&](ui::Point p) {
        in.mouse_x = (double(p.x) - lb.min.x) / lb.scale;
        in.mouse_y = (double(p.y) - lb.min.y) / lb.scale;
    };
    auto set_down = [&](bool down) {
        if (down && !in.mouse_down) in.mouse_pressed = true;
        if (!down && in.mouse_down) in.mouse_released = true;
        in.mouse_down = down;
    };
    bool counted_press = false, press_elsewhere = false;
    for (const ui::InputEvent& e : input.events) {
        if (e.consumed) continue;
        const auto* b = e.get<ui::PointerButtonEvent>();
        if (!b || b->button != 1) continue;
        bool inside = b->position.x >= lb.min.x && b->position.x <= lb.max.x && b->position.y >= lb.min.y &&
                      b->position.y <= lb.max.y;
        if (b->down && !inside) {
            press_elsewhere = true;
            continue;
        }
        counted_press |= b->down;
        to_stage(b->position);
        set_down(b->down);
    }
    if (input.pointer) {
        to_stage(*input.pointer);
        set_down(input.primary_down && pressed_here);
    } else if (!input.primary_down) {
        set_down(false);
    }
    // The stage's keyboard focus: a press on it takes it, a press elsewhere or another widget's gives it up.
    if (counted_press) focused_ = true;
    else if (press_elsewhere || (other_active && !pressed_here)) focused_ = false;

    bool keys = !options_.keys_need_stage || r.hovered || focused_ || !paused_;
    bool key_press = keys && forward_keys(world, input);
    if (!keys) previous_modifiers_ = input.modifiers;
    if (counted_press || key_press) user_action_pending_ = true;
    poll_gamepads(world, input);
    if (r.hovered && cursor_icon_) ctx.platform.set_cursor(*cursor_icon_);

    auto tick = [&] { runtime::tick(rt); };
    if (!paused_) out.steps = run_fixed_steps(accumulator_, float(input.dt), doc.fps, tick);
    else if (std::exchange(single_step_, false)) tick(), out.steps = 1;
    // A link may open in answer to a press only in the steps that saw the press.
    bool user_action = out.steps > 0 && user_action_pending_;
    if (out.steps > 0) user_action_pending_ = false;

    out.log_lines = std::exchange(world.log_lines, {});

    runtime::HostRequests req = world.take_requests();
    if (req.fullscreen && options_.fullscreen_requests) ctx.platform.set_fullscreen(*req.fullscreen);
    if (req.cursor) cursor_icon_ = ui::cursor_for_request(*req.cursor);
    if (req.open_url) ui::open_requested_url(ctx.platform, url_gate_, *req.open_url, user_action, options_.log_target);
    out.quit = req.quit;

    audio::AudioEngine& engine = audio();
    engine.apply_commands(doc, std::exchange(world.sound_commands, {}));
    for (std::uint64_t id : engine.update(doc)) world.tracked_sounds.erase(id);

    // Only the part of the stage inside the region is rendered: a stage far larger than the region would
    // otherwise rasterise a huge texture every frame.
    ui::Point v0{std::fmax(lb.min.x, origin.x), std::fmax(lb.min.y, origin.y)};
    ui::Point v1{std::fmin(lb.max.x, origin.x + region.x), std::fmin(lb.max.y, origin.y + region.y)};
    ui::Rect visible{v0, v1};
    // The picture changes only with a step or a new view; between steps the last texture is shown again.
    // It is rasterised again only when the scene, the pixel size or the background changed: a movie that
    // stands still costs its steps and the scene, not the rasterising.
    const Painted view_now{ctx.pixels_per_point, visible, doc.background};
    bool repaint = !painted_ || !(painted_->pixels_per_point == view_now.pixels_per_point &&
                                  painted_->area == view_now.area && painted_->background == view_now.background);
    if (out.steps > 0 || repaint) {
        std::vector<RenderItem> items = world.render_list();
        next_scene_.reset();
        double s = double(lb.scale) * ctx.pixels_per_point;
        double ppp = ctx.pixels_per_point;
        Affine view{s, 0, 0, s, -(double(v0.x) - lb.min.x) * ppp, -(double(v0.y) - lb.min.y) * ppp};
        render::SceneRenderer::render_frame(next_scene_, doc, items, view, cache_, true);
        if (repaint || !(next_scene_ == scene_)) {
            std::swap(scene_, next_scene_);
            repaint = true;
        }
        painted_ = view_now;
    }
    out.repainted = repaint;
    if (ctx.gpu) {
        if (v1.x > v0.x && v1.y > v0.y) {
            if (repaint) target_->paint(scene_, visible, render::Color::from_rgba(doc.background));
            else target_->show(visible);
        }
    } else if (no_gpu_notice && *no_gpu_notice) {
        ImFont* font = ImGui::GetFont();
        ImVec2 text = font->CalcTextSizeA(18, 1e9f, 0, no_gpu_notice);
        ImVec2 c{(lb.min.x + lb.max.x) * 0.5f, (lb.min.y + lb.max.y) * 0.5f};
        ImGui::GetWindowDrawList()->AddText(font, 18, {c.x - text.x * 0.5f, c.y - text.y * 0.5f},
                                            IM_COL32(255, 0, 0, 255), no_gpu_notice);
    } else {
        ImGui::GetWindowDrawList()->AddRectFilled({v0.x, v0.y}, {v1.x, v1.y}, IM_COL32(139, 0, 0, 255));
    }

    if (options_.repaint_while_running) {
        if (!paused_) ctx.request_repaint();
    } else if (!paused_) {
        // The next frame when the next step is due (or on input): frames between steps show the same picture.
        ctx.repaint_after = std::fmax(0.0, 1.0 / std::fmax(doc.fps, 1.0) - accumulator_);
    }
    return out;
}

bool MovieView::forward_keys(runtime::World& world, const ui::FrameInput& input) {
    runtime::InputState& in = world.input;
    bool key_press = false;
    for (const ui::InputEvent& e : input.events) {
        if (e.consumed) continue;
        if (const auto* t = e.get<ui::TextEvent>()) {
            in.typed_text += t->text;
        } else if (const auto* k = e.get<ui::KeyEvent>()) {
            if (!k->repeat) {
                auto name = ui::key_name(k->keycode);
                if (name && !options_.punctuation_keys && name->size() == 1 &&
                    !std::isalnum(static_cast<unsigned char>((*name)[0])))
                    name.reset();
                if (name) {
                    world.set_key(*name, k->down);
                    key_press |= k->down;
                }
            } else if (k->down && k->keycode == SDLK_BACKSPACE) {
                // A held Backspace deletes again in a focused text field; held sets stay as they are.
                in.key_events.push_back("backspace");
            }
        } else if (const auto* w = e.get<ui::WheelEvent>()) {
            in.wheel += double(w->y) * 50.0 * (w->flipped ? -1.0 : 1.0);
        }
    }
    auto transition = [&](const char* name, bool now, bool before) {
        if (now != before) world.set_key(name, now);
    };
    transition("shift", input.modifiers.shift, previous_modifiers_.shift);
    transition("ctrl", input.modifiers.ctrl, previous_modifiers_.ctrl);
    transition("alt", input.modifiers.alt, previous_modifiers_.alt);
    previous_modifiers_ = input.modifiers;
    return key_press;
}

void MovieView::poll_gamepads(runtime::World& world, ui::FrameInput& input) {
    if (!gamepads_tried_) {
        gamepads_tried_ = true;
        if (auto pads = ui::GamepadContext::open()) gamepads_.emplace(std::move(*pads));
    }
    if (!gamepads_) return;
    using K = ui::GamepadEvent::Kind;
    for (const ui::GamepadEvent& e : gamepads_->handle(input)) {
        switch (e.kind) {
        case K::ButtonDown: world.set_gamepad_button(e.name, true); break;
        case K::ButtonUp: world.set_gamepad_button(e.name, false); break;
        case K::Axis:
            world.input.pad_axes[e.name] = e.value;
            world.input.pad_connected = true;
            break;
        case K::Connected: world.input.pad_connected = true; break;
        case K::Disconnected: world.input.pad_connected = e.any_connected; break;
        }
    }
}

}  // namespace qz::movie
