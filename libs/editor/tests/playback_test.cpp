// The stage playback's clock: frames advanced at the document's rate within the per-frame caps and the
// wrap at the end; and the keyframe sounds that start at a frame.

#include "editor_test_util.h"

#include "qz/editor/queries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qz::editor {
namespace {

using namespace test;

Keyframe with_sound(Keyframe k, std::uint64_t asset, SoundSync sync = SoundSync::Event, float volume = 1) {
    k.sound = FrameSound{asset, sync, 3, volume};
    return k;
}

class Playback : public ::testing::Test {
protected:
    EditorState s;

    // A timeline of `frames` frames at `fps`.
    void use(double fps, std::vector<Layer> layers) {
        Document d = document_with(std::move(layers));
        d.fps = fps;
        s.open_document(std::move(d), "Spiel.qzd");
        s.playing = true;
    }
    // Steps of the playback with UI frames of `dt` seconds; the frame reached after each.
    std::vector<std::uint32_t> run(int frames, double dt) {
        std::vector<std::uint32_t> out;
        for (int i = 0; i < frames; ++i) {
            const std::vector<std::uint32_t> reached = s.advance_playback(dt);
            if (!reached.empty()) EXPECT_EQ(reached.back(), s.current_frame);
            out.push_back(s.current_frame);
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
        EXPECT_LT(s.playback_time, 1.0 / std::fmax(c.fps, 1.0) + 1e-9);
    }
    // After the cap the backlog is dropped, not carried into the next frame.
    use(std::numeric_limits<double>::infinity(), {layer(1, {span(0, 1000)})});
    run(1, 1);
    EXPECT_EQ(s.playback_time, 0);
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
    s.current_frame = 7;
    EXPECT_EQ(run(1, 0.1), std::vector<std::uint32_t>{2});
}

TEST_F(Playback, StoppedItDropsItsTimeAndReachesNothing) {
    use(10, {layer(1, {span(0, 3, {square(5, 0, 0)})})});
    s.selection = {5};
    EXPECT_TRUE(s.advance_playback(0.05).empty());
    EXPECT_TRUE(s.selection.empty());  // playing empties the selection, also before a frame is reached
    EXPECT_GT(s.playback_time, 0);
    s.playing = false;
    s.selection = {5};
    EXPECT_TRUE(s.advance_playback(1).empty());
    EXPECT_EQ(s.playback_time, 0);
    EXPECT_EQ(s.current_frame, 0u);
    EXPECT_EQ(s.selection, std::vector<std::uint64_t>{5});
}

TEST(PlaybackSounds, TheSoundsStartingAtAFrame) {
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
        for (const FrameSound& sound : sounds_starting_at_frame(layers, c.frame)) got.push_back(sound.asset);
        EXPECT_EQ(got, c.assets) << "frame " << c.frame;
    }
    EXPECT_EQ(sounds_starting_at_frame(layers, 1)[0].volume, 0.5f);
}

}  // namespace
}  // namespace qz::editor
