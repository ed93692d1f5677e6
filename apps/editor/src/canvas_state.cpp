// The stage canvas's state at start.

#include "qz/editor_app/canvas_state.h"

#include <atomic>

namespace qz::editor_app {

CanvasState CanvasState::make() {
    static std::atomic<std::uint64_t> next_view{1};
    CanvasState c;
    c.render_cache = std::make_unique<render::RenderCache>();
    c.view_id = next_view++;
    return c;
}

}  // namespace qz::editor_app
