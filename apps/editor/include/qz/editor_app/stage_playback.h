#pragma once
// Playing the edited timeline on the stage: while `EditorState::playing` is set the current frame advances
// at the document's frame rate, wrapping at the end, and the sounds of the keyframes it reaches start.
// No scripts run. Stopping silences the sounds this playback started.

#include <qz/core/model.h>

#include <cstdint>
#include <vector>

namespace qz::editor_app {

struct EditorApp;

// Frame time taken per UI frame, and the most frames advanced in one (0.25 s at 240 fps); past that the
// backlog is dropped, so that no frame rate makes a UI frame spin.
inline constexpr double kMaxPlaybackTime = 0.25;
inline constexpr int kMaxPlaybackSteps = 60;

// The sound of each visible layer (first layer first) whose keyframe starting at `frame` has one.
std::vector<FrameSound> sounds_starting_at_frame(const std::vector<Layer>& layers, std::uint32_t frame);

// Step 6 of the frame, given the frame's time in seconds. Asks for the next frame at once while playing
// (the caller's repaint request).
void advance_stage_playback(EditorApp& app, double dt, bool& repaint);

}  // namespace qz::editor_app
