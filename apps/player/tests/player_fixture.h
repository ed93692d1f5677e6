#pragma once
// Small movies built in code, temporary folders, a capture of the log records, and the in-process
// harness: the player app in a real window on SDL's offscreen driver, with the fake platform and clock.

#include "temp_dir.h"

#include <qz/core/project_file.h>
#include <qz/log/log.h>
#include <qz/player/player_app.h>
#include <qz/ui/testing/events.h>
#include <qz/ui/window.h>

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace qz::player::test {

namespace fs = std::filesystem;

// A stage with a background and one filled rectangle; `script` runs on the first frame.
inline Document box_movie(double width, double height, std::string script = {}, double fps = 10,
                          Rgba background = {0, 0, 255, 255}, Rgba box = {255, 0, 0, 255}, double box_w = 50,
                          double box_h = 25) {
    Document d = Document::make(width, height, fps);
    d.background = background;
    Element e;
    e.id = 50;
    e.name = "box";
    Shape s;
    s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(box_w, 0), PathCmd::line_to(box_w, box_h),
              PathCmd::line_to(0, box_h), PathCmd::close()};
    s.fill = Paint::solid(box);
    e.kind = s;
    Keyframe& k = d.root.layers[0].keyframes[0];
    k.elements.push_back(e);
    k.script = std::move(script);
    return d;
}

inline Bytes project_bytes(const Document& d) {
    auto bytes = save_project(d);
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : Bytes{};
}

using qz::test::TempDir;

// The messages of every record written while it lives, as "target: text".
class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<Sink>()) { qz::log::add_sink(sink_); }
    ~LogCapture() { qz::log::remove_sink(sink_); }
    std::vector<std::string> lines(const std::string& target) const {
        std::vector<std::string> out;
        for (const auto& [t, text] : sink_->copy())
            if (t == target) out.push_back(text);
        return out;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        std::vector<std::pair<std::string, std::string>> records;
        void sink_it_(const spdlog::details::log_msg& m) override {
            records.emplace_back(std::string(m.logger_name.begin(), m.logger_name.end()),
                                 std::string(m.payload.begin(), m.payload.end()));
        }
        void flush_() override {}
        std::vector<std::pair<std::string, std::string>> copy() {
            std::lock_guard lock(mutex_);
            return records;
        }
    };
    std::shared_ptr<Sink> sink_;
};

class PlayerHarness : public ::testing::Test {
protected:
    void open(int width = 400, int height = 400, bool english = false, bool opengl = true) {
        qz::log::init("info,qz_runtime::world=warn");
        ui::WindowOptions o;
        o.width = width;
        o.height = height;
        o.idle_wait_ms = 0;
        o.accept_drops = true;
        o.opengl = opengl;
        ui::testing::ignore_driver_focus_events();  // before the window, so that its first events are filtered too
        auto w = ui::Window::create(o);
        ASSERT_TRUE(w) << w.error().to_string();
        window = std::move(*w);
        window->set_capture(true);
        app = std::make_unique<PlayerApp>(platform, english);
        frame(0);  // starts the window's clock: later frames last exactly their `dt`
        // SDL may report a pointer position of its own when the window appears; the tests place the pointer.
        push(ui::testing::window_event(SDL_WINDOWEVENT_LEAVE));
        frame(0);
    }
    void load(const Document& d, const std::string& name = "box.qzd") { app->load_into_app(name, project_bytes(d)); }
    // One frame after `dt` seconds of the fake clock.
    void frame(double dt = 0.1) {
        platform.clock += dt;
        window->frame(platform, [&](ui::FrameContext& ctx) {
            app->update(ctx);
        });
    }
    static void push(SDL_Event e) { SDL_PushEvent(&e); }
    static void key(SDL_Keycode sym, bool down, Uint16 mod = 0, bool repeat = false) {
        push(ui::testing::key_event(sym, down, mod, repeat));
    }
    static void move_to(int x, int y) { push(ui::testing::motion_event(x, y)); }
    static void button(bool down, int x, int y) { push(ui::testing::button_event(down, x, y)); }
    static void drop(const fs::path& path) { push(ui::testing::drop_event(path.native())); }
    // Pointer over (x, y) for a frame, pressed in the next and released in the one after.
    void click(int x, int y) {
        move_to(x, y);
        frame();
        move_to(x, y);
        button(true, x, y);
        frame();
        button(false, x, y);
        frame();
    }
    // 0xRRGGBB of the last frame.
    std::uint32_t pixel(int x, int y) const {
        const auto& f = window->last_frame();
        const std::uint8_t* p = &f[(std::size_t(y) * std::size_t(window->frame_width()) + std::size_t(x)) * 4];
        return std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2];
    }
    // The centre of the pixels of this colour in the last frame (the open button), or none.
    std::optional<std::pair<int, int>> find_colour(std::uint32_t rgb, int tolerance = 3) const;
    runtime::World& world() { return *app->movie()->runtime.world; }

    ui::FakePlatform platform;
    std::unique_ptr<ui::Window> window;
    std::unique_ptr<PlayerApp> app;
};

inline std::optional<std::pair<int, int>> PlayerHarness::find_colour(std::uint32_t rgb, int tolerance) const {
    long sx = 0, sy = 0, n = 0;
    auto near = [&](std::uint32_t a) {
        for (int shift : {16, 8, 0})
            if (std::abs(int((a >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) > tolerance) return false;
        return true;
    };
    for (int y = 0; y < window->frame_height(); ++y)
        for (int x = 0; x < window->frame_width(); ++x)
            if (near(pixel(x, y))) sx += x, sy += y, ++n;
    if (n == 0) return std::nullopt;
    return std::pair{int(sx / n), int(sy / n)};
}

// ImGui's dark button colour over the black window.
inline constexpr std::uint32_t kButtonColour = 0x1A3C64;

}  // namespace qz::player::test
