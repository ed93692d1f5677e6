// The stage playback: frames advanced at the document's rate within the per-frame caps, the wrap at the
// end, and the keyframe sounds it starts and stops.

#include "editor_fixture.h"
#include "editor_test_util.h"

#include "qz/editor_app/stage_playback.h"

#include <qz/examples/sounds.h>

#include <cmath>
#include <limits>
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

TEST_F(Playback, FramesAdvanceAtTheDocumentsRateWithinTheCaps) {
    const struct {
        const char* name;
        double fps;
        int ui_frames;
        double dt;
        std::uint32_t frame;
    } cases[] = {
        {"a stall of 2 s at 24 fps advances 0.25 s", 24, 1, 2.0, 6},
        {"1000 fps: 60 steps a frame", 1000, 2, 0.25, 120},
        {"an infinite rate stops at 60 steps", std::numeric_limits<double>::infinity(), 1, 1.0 / 60, 60},
        {"a rate below 1 counts as 1", 0.5, 4, 0.25, 1},
        {"a rate that is not a number counts as 1", std::nan(""), 4, 0.25, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.fps, {layer(1, {span(0, 1000)})});
        EXPECT_EQ(run(c.ui_frames, c.dt).back(), c.frame);
        EXPECT_LT(state().playback_time, 1.0 / std::fmax(c.fps, 1.0) + 1e-9);
    }
    // After the cap the backlog is dropped, not carried into the next frame.
    use(std::numeric_limits<double>::infinity(), {layer(1, {span(0, 1000)})});
    run(1, 1);
    EXPECT_EQ(state().playback_time, 0);
}

TEST_F(Playback, At24FpsAUiFrameOf60HzAdvancesEverySecondOrThirdFrame) {
    use(24, {layer(1, {span(0, 1000)})});
    std::vector<std::uint32_t> frames = run(60, 1.0 / 60);
    EXPECT_EQ(frames.back(), 24u);
    std::uint32_t last = 0;
    int since = 0;
    for (std::uint32_t f : frames) {
        ++since;
        if (f == last) continue;
        EXPECT_EQ(f, last + 1);
        EXPECT_TRUE(since == 2 || since == 3) << since;
        last = f;
        since = 0;
    }
}

TEST_F(Playback, TheLastFrameIsFollowedByTheFirst) {
    use(10, {layer(1, {span(0, 3)})});
    EXPECT_EQ(run(4, 0.1), (std::vector<std::uint32_t>{1, 2, 0, 1}));
    // Past the end (Period goes there): the next step wraps too.
    state().current_frame = 7;
    EXPECT_EQ(run(1, 0.1), std::vector<std::uint32_t>{2});
}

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

TEST_F(Playback, TheSoundsStartingAtAFrame) {
    Layer hidden = layer(3, {with_sound(span(0, 5), 903)});
    hidden.visible = false;
    const std::vector<Layer> layers = {
        layer(1, {with_sound(span(0, 2), 901), with_sound(span(2, 3), 911, SoundSync::Stop)}),
        layer(2, {span(0, 1), with_sound(span(1, 4), 902, SoundSync::Stream, 0.5f)}),
        hidden,
    };
    const struct {
        std::uint32_t frame;
        std::vector<std::uint64_t> assets;
    } cases[] = {{0, {901}}, {1, {902}}, {2, {911}}, {3, {}}, {9, {}}};
    for (const auto& c : cases) {
        std::vector<std::uint64_t> got;
        for (const FrameSound& s : sounds_starting_at_frame(layers, c.frame)) got.push_back(s.asset);
        EXPECT_EQ(got, c.assets) << "frame " << c.frame;
    }
    EXPECT_EQ(sounds_starting_at_frame(layers, 1)[0].volume, 0.5f);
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
