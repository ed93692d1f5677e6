// The stage playback's keyframe sounds, started as its clock reaches their frames.

#include "qz/editor_app/stage_playback.h"

#include "qz/editor_app/editor_app.h"

#include <qz/editor/queries.h>

namespace qz::editor_app {

// Moves the playback clock on by `dt` and, for the frames the clock reports as reached, starts the
// edited timeline's keyframe sounds under fresh engine ids, leaving out `Stop` entries. The ids
// are kept in `playback_sound_ids`, so that the first call after playing has ended can stop what
// still sounds.
void advance_stage_playback(EditorApp& app, double dt, bool& repaint) {
    editor::EditorState& s = app.state;
    if (!s.playing) {
        s.advance_playback(dt);
        if (!app.playback_sound_ids.empty()) {
            if (app.audio)
                for (std::uint64_t id : app.playback_sound_ids) app.audio->stop(id);
            app.playback_sound_ids.clear();
        }
        return;
    }

    for (std::uint32_t frame : s.advance_playback(dt)) {
        std::vector<FrameSound> sounds = editor::sounds_starting_at_frame(s.current_timeline().layers, frame);
        if (sounds.empty()) continue;
        audio::AudioEngine& engine = app.audio_engine();
        for (const FrameSound& sound : sounds) {
            if (sound.sync == SoundSync::Stop) continue;
            std::uint64_t id = engine.next_editor_sound_id();
            engine.play(s.document, id, sound.asset, sound.volume, 1);
            app.playback_sound_ids.push_back(id);
        }
        // Ids of sounds that have ended are dropped here, so the list stays short over a long
        // playback.
        std::erase_if(app.playback_sound_ids, [&](std::uint64_t id) { return !engine.is_playing(id); });
    }
    repaint = true;
}

}  // namespace qz::editor_app
