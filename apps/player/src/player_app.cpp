// The player's frame: dropped and chosen files, the fullscreen keys, the movie panel (letterbox,
// pointer, fixed steps, log, requests, sound, picture) and loading.

#include "qz/player/player_app.h"

#include <qz/core/files.h>
#include <qz/core/project_file.h>
#include <qz/log/log.h>
#include <qz/ui/key_names.h>

#include <imgui.h>

#include <utility>

namespace qz::player {

Letterbox letterbox(ui::Point a, ui::Point b, float w, float h) {
    auto side = [](float v) { return std::isfinite(v) && v >= 1 ? v : 1.0f; };
    w = side(w);
    h = side(h);
    float s = std::fmax(std::fmin((b.x - a.x) / w, (b.y - a.y) / h), 0.01f);
    ui::Point c{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    return {s, {c.x - w * s * 0.5f, c.y - h * s * 0.5f}, {c.x + w * s * 0.5f, c.y + h * s * 0.5f}};
}

PlayerApp::PlayerApp(ui::Platform& platform, bool english) : platform_(platform), english_(english) {}

std::unique_ptr<PlayerApp> create_player_app(std::optional<StartMovie> start, ui::Platform& platform, bool english) {
    auto app = std::make_unique<PlayerApp>(platform, english);
    if (start) app->load_into_app(start->name, load_start_movie(*start));
    return app;
}

void PlayerApp::load_into_app(const std::string& name, std::span<const std::uint8_t> bytes) {
    load_into_app(name, load_movie_bytes(name, bytes));
}

void PlayerApp::load_into_app(const std::string& name, Result<Document> loaded) {
    if (!loaded) {
        error_text_ = name + ": " + loaded.error().to_string();
        return;
    }
    std::string title = movie_stem(name);
    platform_.set_title(title);
    if (audio_) audio_->stop_all();
    Document document = std::move(*loaded);
    runtime::Runtime runtime = runtime::Runtime::create(document, title);
    gamepads_.reset();
    gamepad_tried_ = false;
    cursor_icon_.reset();
    painted_.reset();
    movie_.reset();
    movie_.emplace(Movie{std::move(document), std::move(runtime)});
    error_text_.reset();
}

void PlayerApp::load_dropped_and_chosen(ui::FrameContext& ctx) {
    for (const ui::InputEvent& e : ctx.input.events) {
        const auto* drop = e.get<ui::DropEvent>();
        if (!drop) continue;
        auto bytes = qz::read_regular_file(drop->path);
        if (!bytes) continue;
        load_into_app(qz::file_name_of(drop->path).value_or("film.qzd"), *bytes);
    }
    // The dialog runs beside the window; what it chose loads in the frame its answer arrives.
    if (auto answer = platform_.poll_file_dialog(); answer && answer->path) {
        if (auto bytes = qz::read_regular_file(*answer->path))
            load_into_app(qz::file_name_of(*answer->path).value_or(""), *bytes);
    }
}

void PlayerApp::update(ui::FrameContext& ctx) {
    load_dropped_and_chosen(ctx);

    bool toggle = ctx.input.key_pressed(SDLK_F11);
    if (!toggle)
        for (const ui::InputEvent& e : ctx.input.events)
            if (const auto* k = e.get<ui::KeyEvent>();
                k && k->down && (k->keycode == SDLK_RETURN || k->keycode == SDLK_KP_ENTER) && k->modifiers.alt)
                toggle = true;
    if (toggle) platform_.set_fullscreen(!platform_.fullscreen());

    const ImGuiViewport* view = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(view->Pos);
    ImGui::SetNextWindowSize(view->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 255));
    ImGui::Begin("##player", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
    if (movie_) movie_panel(ctx);
    else open_screen(ctx);
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
}

void PlayerApp::movie_panel(ui::FrameContext& ctx) {
    static const auto logger = qz::log::get("qzplayer");
    Movie& m = *movie_;
    const Document& doc = m.document;
    runtime::World& world = *m.runtime.world;
    runtime::InputState& in = world.input;
    ui::FrameInput& input = ctx.input;

    ImVec2 origin = ImGui::GetCursorScreenPos();
    ImVec2 size = ImGui::GetContentRegionAvail();
    ImGui::InvisibleButton("##stage", {std::fmax(size.x, 1.0f), std::fmax(size.y, 1.0f)});
    bool hovered = ImGui::IsItemHovered();
    bool pressed_here = ImGui::IsItemActive();
    Letterbox lb = letterbox({origin.x, origin.y}, {origin.x + size.x, origin.y + size.y}, float(doc.width),
                             float(doc.height));
    auto to_stage = [&](ui::Point p) {
        in.mouse_x = (double(p.x) - lb.min.x) / lb.scale;
        in.mouse_y = (double(p.y) - lb.min.y) / lb.scale;
    };
    auto set_down = [&](bool down) {
        if (down && !in.mouse_down) in.mouse_pressed = true;
        if (!down && in.mouse_down) in.mouse_released = true;
        in.mouse_down = down;
    };

    bool counted_press = false;
    for (const ui::InputEvent& e : input.events) {
        const auto* b = e.get<ui::PointerButtonEvent>();
        if (!b || b->button != 1) continue;
        bool inside = b->position.x >= lb.min.x && b->position.x <= lb.max.x && b->position.y >= lb.min.y &&
                      b->position.y <= lb.max.y;
        if (b->down && !inside) continue;  // presses count on the stage only, releases anywhere
        counted_press |= b->down;
        to_stage(b->position);
        set_down(b->down);
    }
    bool down = false;
    if (input.pointer) {
        to_stage(*input.pointer);
        down = input.primary_down && pressed_here;
    }
    set_down(down);

    bool key_press = forward_input(input, input.modifiers);
    if (counted_press || key_press) user_action_pending_ = true;
    poll_gamepads(input);
    if (hovered && cursor_icon_) platform_.set_cursor(*cursor_icon_);

    int steps = run_fixed_steps(accumulator_, float(input.dt), doc.fps, [&] { m.runtime.tick(); });
    // A link may open in answer to a press only in the steps that saw the press.
    bool user_action = steps > 0 && user_action_pending_;
    if (steps > 0) user_action_pending_ = false;

    for (std::string& line : std::exchange(world.log_lines, {}))
        if (logger->should_log(qz::log::Level::info)) logger->info("{}", line);

    if (apply_runtime_requests(platform_, user_action)) platform_.request_close();

    if (!audio_) audio_.emplace();
    audio_->apply_commands(doc, std::exchange(world.sound_commands, {}));
    for (std::uint64_t id : audio_->update(doc)) world.tracked_sounds.erase(id);

    // Only the part of the stage inside the window is rendered: a stage far larger than the window (the scale
    // stops at 0.01) would otherwise rasterise a huge texture every frame.
    ui::Point v0{std::fmax(lb.min.x, origin.x), std::fmax(lb.min.y, origin.y)};
    ui::Point v1{std::fmin(lb.max.x, origin.x + size.x), std::fmin(lb.max.y, origin.y + size.y)};
    ui::Rect visible{v0, v1};
    // The picture changes only with a step or a new view; between steps the last texture is shown again.
    bool fresh = steps > 0 || !painted_ || painted_->first != ctx.pixels_per_point || painted_->second != visible;
    if (fresh) {
        std::vector<RenderItem> items = world.render_list();
        scene_.reset();
        double s = double(lb.scale) * ctx.pixels_per_point;
        double ppp = ctx.pixels_per_point;
        Affine view{s, 0, 0, s, -(double(v0.x) - lb.min.x) * ppp, -(double(v0.y) - lb.min.y) * ppp};
        render::SceneRenderer::render_frame(scene_, doc, items, view, render_cache_, true);
        painted_.emplace(ctx.pixels_per_point, visible);
    }
    if (ctx.gpu) {
        if (v1.x > v0.x && v1.y > v0.y) {
            if (fresh) scene_target_->paint(scene_, visible, render::Color::from_rgba(doc.background));
            else scene_target_->show(visible);
        }
    } else {
        const char* notice = english_ ? "No GPU renderer available" : "Kein GPU-Renderer verfügbar";
        ImFont* font = ImGui::GetFont();
        ImVec2 text = font->CalcTextSizeA(18, 1e9f, 0, notice);
        ImVec2 c{(lb.min.x + lb.max.x) * 0.5f, (lb.min.y + lb.max.y) * 0.5f};
        ImGui::GetWindowDrawList()->AddText(font, 18, {c.x - text.x * 0.5f, c.y - text.y * 0.5f},
                                            IM_COL32(255, 0, 0, 255), notice);
    }
    // The next frame when the next step is due (or on input): frames between steps would show the same picture.
    ctx.repaint_after = std::fmax(0.0, 1.0 / std::fmax(doc.fps, 1.0) - accumulator_);
}

bool PlayerApp::forward_input(const ui::FrameInput& input, ui::Modifiers modifiers) {
    runtime::World& world = *movie_->runtime.world;
    runtime::InputState& in = world.input;
    bool key_press = false;
    for (const ui::InputEvent& e : input.events) {
        if (const auto* t = e.get<ui::TextEvent>()) {
            in.typed_text += t->text;
        } else if (const auto* k = e.get<ui::KeyEvent>()) {
            if (!k->repeat) {
                if (auto name = ui::key_name(k->keycode)) {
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
    transition("shift", modifiers.shift, previous_modifiers_.shift);
    transition("ctrl", modifiers.ctrl, previous_modifiers_.ctrl);
    transition("alt", modifiers.alt, previous_modifiers_.alt);
    previous_modifiers_ = modifiers;
    return key_press;
}

void PlayerApp::poll_gamepads(ui::FrameInput& input) {
    if (!gamepad_tried_) {
        gamepad_tried_ = true;
        if (auto pads = ui::GamepadContext::open()) gamepads_.emplace(std::move(*pads));
    }
    if (!gamepads_) return;
    runtime::World& world = *movie_->runtime.world;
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

bool PlayerApp::apply_runtime_requests(ui::Platform& platform, bool user_action) {
    runtime::HostRequests r = movie_->runtime.world->take_requests();
    if (r.fullscreen) platform.set_fullscreen(*r.fullscreen);
    if (r.cursor) cursor_icon_ = ui::cursor_for_request(*r.cursor);
    if (r.open_url) ui::open_requested_url(platform, url_gate_, *r.open_url, user_action, "qzplayer");
    return r.quit;
}

}  // namespace qz::player
