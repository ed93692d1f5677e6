#pragma once
// The player's application object: at most one running movie (its document and a runtime built from a
// copy), driven once per UI frame: dropped files, the fullscreen keys, the letterboxed stage with pointer,
// keys, text, wheel and gamepads forwarded, fixed runtime steps at the movie's frame rate, the scripts'
// log lines and host requests, sound, and the frame drawn through the renderer. Without a movie the open
// screen shows instead.

#include "qz/player/start.h"

#include <qz/audio/audio_engine.h>
#include <qz/render/render_scene.h>
#include <qz/render/scene_renderer.h>
#include <qz/runtime/runtime.h>
#include <qz/ui/cursor.h>
#include <qz/ui/gamepad.h>
#include <qz/ui/scene_target.h>
#include <qz/ui/url.h>
#include <qz/ui/window.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>

namespace qz::player {

// The stage inside the central area: uniform scale and the stage rectangle (points), centred.
struct Letterbox {
    float scale = 1;
    ui::Point min, max;
};
// Scale = the smaller of the two side ratios (a ratio that is not a number is ignored), at least 0.01.
// Stage sides below 1 or not finite count as 1.
Letterbox letterbox(ui::Point area_min, ui::Point area_max, float stage_width, float stage_height);

inline constexpr double kMaxFrameTime = 0.25;  // seconds of frame time taken per frame
inline constexpr int kMaxStepsPerFrame = 4;

// Adds min(dt, 0.25) to the accumulator and runs `tick` once per 1 / max(fps, 1) seconds of it, at most
// four times (then the backlog is dropped). Returns the number of steps.
template <class Tick> int run_fixed_steps(double& accumulator, float dt, double fps, Tick&& tick);

class PlayerApp {
public:
    // The app's window texts follow `english`.
    PlayerApp(ui::Platform& platform, bool english);

    // Loads a movie from a file's bytes (see `load_movie_bytes`); on failure the error line is set and a
    // running movie keeps running.
    void load_into_app(const std::string& name, std::span<const std::uint8_t> bytes);
    // The same with the document already read (the start movie is read once, for the window size too).
    void load_into_app(const std::string& name, Result<Document> loaded);

    // One UI frame.
    void update(ui::FrameContext& ctx);

    struct Movie {
        Document document;  // declared first: the runtime goes first when a movie is dropped
        runtime::Runtime runtime;
    };
    Movie* movie() { return movie_ ? &*movie_ : nullptr; }
    const std::optional<std::string>& error_text() const { return error_text_; }
    std::optional<ui::Cursor> cursor_icon() const { return cursor_icon_; }
    bool has_gamepad_context() const { return gamepads_.has_value(); }

private:
    void movie_panel(ui::FrameContext& ctx);
    void open_screen(ui::FrameContext& ctx);
    // Keys, text, wheel and modifier transitions into the runtime's input; true when a key with a name
    // went down (not an auto-repeat).
    bool forward_input(const ui::FrameInput& input, ui::Modifiers modifiers);
    void poll_gamepads(ui::FrameInput& input);
    // Fullscreen, cursor and link requests; true when the movie asked to quit.
    bool apply_runtime_requests(ui::Platform& platform, bool user_action);
    void load_dropped_and_chosen(ui::FrameContext& ctx);

    ui::Platform& platform_;
    bool english_;
    std::optional<Movie> movie_;
    std::unique_ptr<ui::SceneTarget> scene_target_ = std::make_unique<ui::SceneTarget>();
    std::optional<audio::AudioEngine> audio_;
    std::optional<ui::GamepadContext> gamepads_;
    bool gamepad_tried_ = false;
    std::optional<ui::Cursor> cursor_icon_;
    render::RenderScene scene_;
    std::optional<std::string> error_text_;
    render::RenderCache render_cache_;
    double accumulator_ = 0;
    ui::Modifiers previous_modifiers_;
    ui::UrlGate url_gate_;
    bool user_action_pending_ = false;  // a press not yet seen by a runtime step
    std::optional<std::pair<float, ui::Rect>> painted_;  // pixels per point and area of the last picture
};

// The app with the start movie loaded (when there is one).
std::unique_ptr<PlayerApp> create_player_app(std::optional<StartMovie> start, ui::Platform& platform, bool english);

template <class Tick> int run_fixed_steps(double& accumulator, float dt, double fps, Tick&& tick) {
    accumulator += std::fmin(double(dt), kMaxFrameTime);
    double period = 1.0 / std::fmax(fps, 1.0);
    int steps = 0;
    while (accumulator >= period && steps < kMaxStepsPerFrame) {
        tick();
        accumulator -= period;
        ++steps;
    }
    if (steps == kMaxStepsPerFrame) accumulator = 0;
    return steps;
}

}  // namespace qz::player
