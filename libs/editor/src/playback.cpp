// The stage playback's clock: frames advanced at the document's rate within the per-frame caps.

#include "qz/editor/editor_state.h"

#include <algorithm>
#include <cmath>

namespace qz::editor {

std::vector<std::uint32_t> EditorState::advance_playback(double dt) {
    std::vector<std::uint32_t> reached;
    if (!playing) {
        playback_time = 0;
        return reached;
    }
    // The frame time is a 32-bit float, as the toolkit reports it.
    playback_time += std::fmin(double(float(dt)), kMaxPlaybackTime);
    // fmax: a rate that is not a number counts as 1; an infinite one gives steps of 0, stopped by the cap.
    const double step = 1.0 / std::fmax(document.fps, 1.0);
    const std::uint64_t n = std::max<std::uint32_t>(frame_count(), 1);
    while (playback_time >= step) {
        if (reached.size() == std::size_t(kMaxPlaybackSteps)) {
            playback_time = 0;
            break;
        }
        playback_time -= step;
        current_frame = std::uint32_t((std::uint64_t(current_frame) + 1) % n);
        reached.push_back(current_frame);
    }
    selection.clear();
    return reached;
}

}  // namespace qz::editor
