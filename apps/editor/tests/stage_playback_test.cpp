// The stage playback in the editor's frame: its repaint request and the keyframe sounds it starts and
// stops (the clock itself is tested with the editor's model).

#include "editor_fixture.h"
#include "editor_test_util.h"

#include "qz/editor_app/stage_playback.h"

#include <qz/examples/sounds.h>

#include <thread>

namespace qz::editor_app::test {
namespace {

using editor::test::layer;
using editor::test::span;

Keyframe with_sound(Keyframe k, std::uint64_t asset, SoundSync sync = SoundSync::Event, float volume = 1) {
    k.sound = FrameSound{asset, sync, 3, volume};
    return k;
}

class Playback : public EditorFixture {
protected:
    // A timeline of `frames` frames at `fps`.
    void use(double fps, std::vector<Layer> layers) {
        Document d = editor::test::document_with(std::move(layers));
        d.fps = fps;
        d.assets.push_back({900, "zack.wav", AssetKind::Sound{"wav", std::make_shared<const Bytes>(examples::build_example_wav(
                                                                       examples::synth_example_sound()))}});
        state().open_document(std::move(d), "Spiel.qzd");
        state().playing = true;
    }
    // Steps of the playback with UI frames of `dt` seconds; the frame reached after each.
    std::vector<std::uint32_t> run(int frames, double dt) {
        std::vector<std::uint32_t> out;
        for (int i = 0; i < frames; ++i) {
            bool repaint = false;
            advance_stage_playback(*app, dt, repaint);
            EXPECT_TRUE(repaint);
            out.push_back(state().current_frame);
        }
        return out;
    }
};

TEST_F(Playback, StoppedPlaybackClearsItsTimeAndPlayingEmptiesTheSelection) {
    use(10, {layer(1, {span(0, 3, {editor::test::square(5, 0, 0)})})});
    state().selection = {5};
    run(1, 0.05);
    EXPECT_TRUE(state().selection.empty());
    EXPECT_GT(state().playback_time, 0);
    state().playing = false;
    bool repaint = false;
    advance_stage_playback(*app, 0.05, repaint);
    EXPECT_FALSE(repaint);
    EXPECT_EQ(state().playback_time, 0);
    // Starting again goes on from the current frame, with the time that was left dropped.
    state().playing = true;
    state().current_frame = 1;
    EXPECT_EQ(run(1, 0.05), std::vector<std::uint32_t>{1});
    EXPECT_EQ(run(1, 0.05), std::vector<std::uint32_t>{2});
}

TEST_F(Playback, KeyframeSoundsStartOnceEachAndStopWithThePlayback) {
    use(10, {layer(1, {span(0, 2), with_sound(span(2, 2), 900)}), layer(2, {span(0, 2), with_sound(span(2, 2), 900)}),
             layer(3, {span(0, 2), with_sound(span(2, 2), 900, SoundSync::Stop)})});
    run(1, 0.1);
    EXPECT_TRUE(app->playback_sound_ids.empty());
    EXPECT_FALSE(app->audio);  // no sound yet, no engine
    run(1, 0.1);
    ASSERT_TRUE(app->audio);
    ASSERT_EQ(app->playback_sound_ids.size(), 2u);  // both layers, in order; the stop sound starts nothing
    EXPECT_EQ(app->playback_sound_ids[0], std::uint64_t(1) << 48);
    EXPECT_EQ(app->playback_sound_ids[1], (std::uint64_t(1) << 48) + 1);
    for (std::uint64_t id : app->playback_sound_ids) {
        EXPECT_TRUE(app->audio->is_playing(id));
        EXPECT_EQ(app->audio->playing().at(id).plays_left, 0u);  // once, whatever the loop count
    }

    // Stopping silences exactly these sounds at the next frame.
    state().playing = false;
    std::vector<std::uint64_t> started = app->playback_sound_ids;
    bool repaint = false;
    advance_stage_playback(*app, 0.01, repaint);
    EXPECT_TRUE(app->playback_sound_ids.empty());
    for (std::uint64_t id : started) EXPECT_FALSE(app->audio->is_playing(id));
}

TEST_F(Playback, ASoundThatEndedDropsOutAtTheNextFrameWithSounds) {
    // A one-frame timeline starts the sound of frame 0 at every step.
    use(10, {layer(1, {with_sound(span(0, 1), 900)})});
    run(1, 0.1);
    ASSERT_EQ(app->playback_sound_ids.size(), 1u);
    const std::uint64_t first = app->playback_sound_ids[0];
    // The sound lasts 0.22 s; wait until the engine says it ended.
    for (int i = 0; i < 300 && app->audio->is_playing(first); ++i) {
        app->audio->update(state().document);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(app->audio->is_playing(first));
    run(1, 0.1);
    ASSERT_EQ(app->playback_sound_ids.size(), 1u);
    EXPECT_EQ(app->playback_sound_ids[0], first + 1);
}

}  // namespace
}  // namespace qz::editor_app::test
