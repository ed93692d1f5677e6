#pragma once
// The host of a playing movie inside a UI window, shared by the player and the editor's test movie: the
// stage region with the pointer mapped to stage pixels, keys, text, wheel, modifier edges and gamepads
// forwarded to the world, fixed runtime steps at the movie's frame rate, the movie's requests (cursor,
// link, fullscreen, quit), its sound, and its picture. The two hosts differ only in `MovieOptions` and in
// where they put the stage; the runtime and the document stay with the caller.

#include <qz/audio/audio_engine.h>
#include <qz/core/model.h>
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
#include <utility>
#include <vector>

namespace qz::movie {

// A stage side below 1 or not finite counts as 1.
inline float stage_side(double v) { return std::isfinite(v) && v >= 1 ? float(v) : 1.0f; }

// The stage inside an area: uniform scale and the stage rectangle (points), centred.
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
// four times (then the backlog is dropped). Returns the number of steps. A NaN accumulator runs none.
template <class Tick> int run_fixed_steps(double& accumulator, float dt, double fps, Tick&& tick);

// Where the two hosts part.
struct MovieOptions {
    const char* log_target = "qzplayer";  // where link decisions are logged
    // Keys named by a punctuation character ("/", ",") reach the movie (the player); else only letters,
    // digits and the named keys.
    bool punctuation_keys = true;
    bool fullscreen_requests = true;  // carried out; else dropped
    // Keys, text and wheel reach the movie only while the stage is hovered, holds the keyboard focus (a
    // press on it gave it, a press elsewhere or another active widget takes it) or the movie runs; else always.
    bool keys_need_stage = false;
    // Frames are asked for only at the next step (the player) or at once while running (the test movie).
    bool repaint_while_running = false;

    // The editor's test movie: no punctuation keys, fullscreen requests dropped, keys only to a hovered,
    // focused or running stage, frames asked for while running, links logged under "quorizel".
    static MovieOptions test_movie() {
        MovieOptions o;
        o.log_target = "quorizel";
        o.punctuation_keys = false;
        o.fullscreen_requests = false;
        o.keys_need_stage = true;
        o.repaint_while_running = true;
        return o;
    }
};

// The stage region: a fixed scale with the region exactly the stage's size at it (the test movie), or the
// stage letterboxed into the whole region (the player).
struct StagePlacement {
    ui::Point region;              // size of the region at the window's cursor, points
    std::optional<float> scale;    // none: letterbox into the region
};

// What one frame left for its host.
struct MovieFrame {
    int steps = 0;                        // runtime ticks of this frame
    bool quit = false;                    // the movie asked to quit
    std::vector<std::string> log_lines;   // the world's new lines, oldest first
    bool hovered = false;                 // the pointer is over the stage region
    // The picture was made anew (with a GPU: rasterised into the target); false when the last one stands,
    // between steps or after steps that left the scene, the pixel size and the background as they were.
    bool repainted = false;
};

class MovieView {
public:
    explicit MovieView(MovieOptions options = {}) : options_(options) {}

    // One UI frame inside the current window: places the stage region, forwards this frame's input (entries
    // marked consumed are skipped), ticks unless paused, carries out the requests, plays the sound and draws
    // the picture (without a GPU: the notice, or the dark-red stage when `no_gpu_notice` is empty).
    MovieFrame frame(ui::FrameContext& ctx, const Document& document, runtime::Runtime& runtime,
                     const StagePlacement& placement, const char* no_gpu_notice);

    // A new run: the old sounds stop, the gamepad context is made again on the next frame, the requested
    // cursor and the step backlog are forgotten. Pause, modifiers, cache and target stay.
    void restart();

    // The sound output, made on first need (libs/audio shares one mixer output between engines).
    audio::AudioEngine& audio();
    bool has_audio() const { return audio_.has_value(); }

    bool paused() const { return paused_; }
    void set_paused(bool paused);
    // One tick of a paused movie, shown in the frame that draws next.
    void request_single_step() { single_step_ = true; }

    std::optional<ui::Cursor> cursor_icon() const { return cursor_icon_; }
    bool has_gamepad_context() const { return gamepads_.has_value(); }
    bool stage_focused() const { return focused_; }
    double accumulator() const { return accumulator_; }

private:
    // Keys, text, wheel and modifier transitions; true when a key with a name went down (not a repeat).
    bool forward_keys(runtime::World& world, const ui::FrameInput& input);
    void poll_gamepads(runtime::World& world, ui::FrameInput& input);

    MovieOptions options_;
    std::unique_ptr<ui::SceneTarget> target_ = std::make_unique<ui::SceneTarget>();
    std::optional<audio::AudioEngine> audio_;
    std::optional<ui::GamepadContext> gamepads_;
    bool gamepads_tried_ = false;
    std::optional<ui::Cursor> cursor_icon_;
    render::RenderScene scene_;       // of the picture shown
    render::RenderScene next_scene_;  // built by the last step, compared with `scene_`
    render::RenderCache cache_;
    double accumulator_ = 0;
    ui::Modifiers previous_modifiers_;
    ui::UrlGate url_gate_;
    bool user_action_pending_ = false;  // a press not yet seen by a runtime step
    bool paused_ = false;
    bool single_step_ = false;
    bool focused_ = false;
    // What the picture shown was made for: pixels per point, area (points) and background.
    struct Painted {
        float pixels_per_point = 1;
        ui::Rect area;
        Rgba background;
    };
    std::optional<Painted> painted_;
};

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

}  // namespace qz::movie
