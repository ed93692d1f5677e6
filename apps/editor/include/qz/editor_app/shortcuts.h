#pragma once
// The editor's whole keyboard vocabulary, read once per frame before any panel is drawn, in four tables:
// the test movie's keys, the commands that work even while a text field has the focus, the Ctrl
// shortcuts, and the plain keys (tool keys, playback, frames, arrows). Shortcuts are consumed from the
// frame's input, so a shorter one with the same key tested later does not see them; the Shift variant of a
// key is tested before the key alone. Plain keys count only when neither Ctrl, Alt nor the command key
// went down with them.

namespace qz::ui {
struct FrameContext;
}

namespace qz::editor_app {

struct EditorApp;

// Step 5 of the frame.
void read_keyboard_shortcuts(EditorApp& app, ui::FrameContext& ctx);

}  // namespace qz::editor_app
