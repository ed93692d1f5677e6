#pragma once
// Playing the edited timeline on the stage: `EditorState::advance_playback` moves the current frame, and
// the sounds of the keyframes it reaches start here. Stopping silences the sounds this playback started.

namespace qz::editor_app {

struct EditorApp;

// Step 6 of the frame, given the frame's time in seconds. Asks for the next frame at once while playing
// (the caller's repaint request).
void advance_stage_playback(EditorApp& app, double dt, bool& repaint);

}  // namespace qz::editor_app
