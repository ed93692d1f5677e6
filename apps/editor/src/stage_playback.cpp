// The stage playback and its keyframe sounds.

#include "qz/editor_app/stage_playback.h"

#include "qz/editor_app/editor_app.h"

#include <cmath>

namespace qz::editor_app {

std::vector<FrameSound> sounds_starting_at_frame(const std::vector<Layer>& layers, std::uint32_t frame) {
    std::vector<FrameSound> sounds;
    for (const Layer& layer : layers) {
        if (!layer.visible) continue;
        for (const Keyframe& k : layer.keyframes) {
            if (k.start != frame) continue;
            if (k.sound) sounds.push_back(*k.sound);
            break;
        }
    }
    return sounds;
}

void advance_stage_playback(EditorApp& app, double dt, bool& repaint) {
    editor::EditorState& s = app.state;
    if (!s.playing) {
        s.playback_time = 0;
        if (!app.playback_sound_ids.empty()) {
            if (app.audio)
                for (std::uint64_t id : app.playback_sound_ids) app.audio->stop(id);
            app.playback_sound_ids.clear();
        }
        return;
    }

    // The frame time is a 32-bit float, as the toolkit reports it.
    s.playback_time += std::fmin(double(float(dt)), kMaxPlaybackTime);
    // fmax: a rate that is not a number counts as 1; an infinite one gives steps of 0, stopped by the cap.
    const double step = 1.0 / std::fmax(s.document.fps, 1.0);
    const std::uint64_t n = std::max<std::uint32_t>(s.frame_count(), 1);
    std::vector<std::uint32_t> reached;
    while (s.playback_time >= step) {
        if (reached.size() == std::size_t(kMaxPlaybackSteps)) {
            s.playback_time = 0;
            break;
        }
        s.playback_time -= step;
        s.current_frame = std::uint32_t((std::uint64_t(s.current_frame) + 1) % n);
        reached.push_back(s.current_frame);
    }

    for (std::uint32_t frame : reached) {
        std::vector<FrameSound> sounds = sounds_starting_at_frame(s.current_timeline().layers, frame);
        if (sounds.empty()) continue;
        audio::AudioEngine& engine = app.audio_engine();
        for (const FrameSound& sound : sounds) {
            if (sound.sync == SoundSync::Stop) continue;
            std::uint64_t id = engine.next_editor_sound_id();
            engine.play(s.document, id, sound.asset, sound.volume, 1);
            app.playback_sound_ids.push_back(id);
        }
        std::erase_if(app.playback_sound_ids, [&](std::uint64_t id) { return !engine.is_playing(id); });
    }
    s.selection.clear();
    repaint = true;
}

}  // namespace qz::editor_app
