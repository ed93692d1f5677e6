#pragma once
// A real window for the benchmarks of a whole frame; the program ends when none can be opened.

#include <qz/ui/window.h>

#include <fmt/format.h>

#include <cstdlib>
#include <memory>

namespace qz::bench {

inline std::unique_ptr<ui::Window> open_window(const char* title, int w, int h, int idle_wait_ms) {
    ui::WindowOptions o;
    o.title = title;
    o.width = w;
    o.height = h;
    o.idle_wait_ms = idle_wait_ms;
    auto window = ui::Window::create(o);
    if (!window) {
        fmt::print(stderr, "no window: {}\n", window.error().to_string());
        std::exit(1);
    }
    return std::move(*window);
}

}  // namespace qz::bench
