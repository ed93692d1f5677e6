// The export size, the range, the stem and names, and the frame loop with and without scripts.

#include "export_test_util.h"

#include <qz/exporter/frames.h>
#include <qz/exporter/names.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qz::exporter {
namespace {

using test::pixel_at;
using test::stripe_color;
using test::striped_movie;

// Checks the naming, size and range helpers with plain values, then the frame loop with small
// movies built in code. Most loop tests go through capture(), which copies each delivered frame so
// that single pixels can be compared. Striped movies give each timeline frame its own colour, so
// one pixel tells which frame was rendered. The remaining tests use their own sinks to count
// calls, return an error, or prove that no frame arrives.
TEST(ExportNames, StemDropsEveryTrailingQzdAndSequenceNamesHaveFourDigits) {
    EXPECT_EQ(export_stem("Willkommen.qzd"), "Willkommen");
    EXPECT_EQ(export_stem("a.qzd.qzd"), "a");
    EXPECT_EQ(export_stem("Film"), "Film");
    EXPECT_EQ(export_stem("x.qzd.png"), "x.qzd.png");
    EXPECT_EQ(sequence_file_name("Film", 1), "Film_0001.png");
    EXPECT_EQ(sequence_file_name("Film", 5), "Film_0005.png");
    EXPECT_EQ(sequence_file_name("Film", 10000), "Film_10000.png");
}

TEST(ExportSizes, ScaleRoundsHalfAwayFromZeroAndSaturates) {
    struct Case {
        // Fractional and non-finite sizes are possible because the document stores its sides as
        // doubles.
        double w, h;
        float scale;
        ExportSize size;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Any side that comes out below 1, or is NaN, becomes 1. At the other end 1e9 × 8 = 8e9 is
    // more than 32 bits hold, so it stops at 4294967295 instead of wrapping.
    for (const Case& c : std::initializer_list<Case>{
             {550, 400, 0.5f, {275, 200}},
             {1, 1, 0.1f, {1, 1}},          // rounds to 0: 1
             {0, 0, 1, {1, 1}},
             {nan, 400, 1, {1, 400}},
             {5, 3, 0.5f, {3, 2}},           // 2.5 and 1.5 round away from zero
             {1e9, 1e9, 8, {4294967295u, 4294967295u}},
         }) {
        Document d = Document::make(100, 100, 24);
        // Set after make(), so the zero and NaN sides reach export_size exactly as listed.
        d.width = c.w;
        d.height = c.h;
        EXPECT_EQ(export_size(d, c.scale), c.size) << c.w << " × " << c.h << " at " << c.scale;
    }
    // The limit is inclusive, and one side above it is enough to fail: 8193 × 10 is refused
    // although its area is small.
    EXPECT_TRUE(size_fits({8192, 8192}));
    EXPECT_FALSE(size_fits({8193, 10}));
    EXPECT_EQ(size_too_large_text({8193, 10}), "Exportgröße 8193 × 10 px ist zu groß – höchstens 8192 px je Seite");
}

// Frame numbers start at 1 and both ends count, so 95000 to 99999 is 99999 - 95000 + 1 = 5000
// frames. A last frame below the first is treated as the first: 7 to 3 is frame 7 alone. The
// widest range must give its count without wrapping to 0.
TEST(ExportRanges, FirstZeroIsOneAndLastBelowFirstGivesOneFrame) {
    EXPECT_EQ(frame_range(0, 0).first, 1u);
    EXPECT_EQ(frame_range(0, 0).count(), 1u);
    EXPECT_EQ(frame_range(7, 3).count(), 1u);
    EXPECT_EQ(frame_range(95000, 99999).count(), 5000u);
    EXPECT_EQ(frame_range(1, std::numeric_limits<std::uint32_t>::max()).count(), 4294967295u);
}

// The movie has a single frame while the range starts at 95000, so it is the length of the range
// that is limited, not its position. Frames past the end of the timeline are still delivered.
TEST(FrameLoop, RangeOfMoreThan5000FramesIsRefusedBeforeAnyFrame) {
    Document d = striped_movie(1);
    int frames = 0;
    FrameSettings s;
    // Shrinks the 40 × 30 stage to 4 × 3 pixels, which keeps 5000 rendered frames cheap.
    s.scale = 0.1f;
    s.first_frame = 95000;
    // Both ends count, so this asks for 5001 frames, one more than allowed.
    s.last_frame = 95000 + 5000;
    s.run_scripts = false;
    auto sink = [&](std::span<const std::uint8_t>, ExportSize, std::uint32_t) -> Result<void> {
        ++frames;
        return {};
    };
    auto refused = run_frame_loop(d, s, sink);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kRangeTooLong);
    // The refusal has to come before the first render, not after 5000 frames have already gone to
    // the sink.
    EXPECT_EQ(frames, 0);

    // One frame fewer is exactly the limit and must run to its end.
    s.last_frame = 95000 + 4999;
    auto done = run_frame_loop(d, s, sink);
    ASSERT_TRUE(done) << done.error().to_string();
    EXPECT_EQ(*done, 5000u);
    EXPECT_EQ(frames, 5000);
}

// Frame i of the captured range, as the loop hands it over.
std::vector<std::vector<std::uint8_t>> capture(const Document& d, FrameSettings s) {
    std::vector<std::vector<std::uint8_t>> out;
    auto r = run_frame_loop(d, s, [&](std::span<const std::uint8_t> rgba, ExportSize, std::uint32_t i) -> Result<void> {
        // The size before the append is the index expected next: it runs from 0 without gaps,
        // whatever the first frame of the range is.
        EXPECT_EQ(i, out.size());
        // Copied because the span only views pixels that belong to the loop.
        out.emplace_back(rgba.begin(), rgba.end());
        return {};
    });
    EXPECT_TRUE(r) << r.error().to_string();
    return out;
}

// The settings count frames from 1 and the timeline from 0, so first_frame 3 must show
// stripe_color(2), which is (80, 195, 100), followed by stripe_color(3), (120, 165, 100). Drawing
// with and without the script runtime has to agree on this offset.
TEST(FrameLoop, RangeFromThreeShowsTimelineFrameTwoFirstWithAndWithoutScripts) {
    Document d = striped_movie(5);
    for (bool scripts : {false, true}) {
        FrameSettings s;
        s.first_frame = 3;
        s.last_frame = 4;
        s.run_scripts = scripts;
        auto frames = capture(d, s);
        ASSERT_EQ(frames.size(), 2u);
        auto want = stripe_color(2), next = stripe_color(3);
        EXPECT_EQ(pixel_at(frames[0], 40, 20, 15), (std::array<std::uint8_t, 4>{want.r, want.g, want.b, 255})) << scripts;
        EXPECT_EQ(pixel_at(frames[1], 40, 20, 15), (std::array<std::uint8_t, 4>{next.r, next.g, next.b, 255})) << scripts;
    }
    // A script that stops the movie on its first frame proves that the runtime plays it: every capture
    // then shows frame 0.
    d.root.layers[0].keyframes[0].script = "stop();";
    // run_scripts keeps its default here. If the script did not run, frame 3 would show
    // stripe_color(2) instead of stripe_color(0).
    FrameSettings s;
    s.first_frame = 3;
    s.last_frame = 3;
    auto frames = capture(d, s);
    auto first = stripe_color(0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(pixel_at(frames[0], 40, 20, 15), (std::array<std::uint8_t, 4>{first.r, first.g, first.b, 255}));
}

// The blue guide layer covers the left half of the stage and the hidden red layer the right half,
// so each sampled pixel answers for one layer.
TEST(FrameLoop, WithoutScriptsHiddenLayersAreLeftOutAndGuideLayersDrawn) {
    Document d = Document::make(40, 30, 24);
    d.root.layers.clear();
    Layer guide = Layer::make(1);
    guide.kind = LayerKind::Guide;
    guide.keyframes = {test::frame_span(0, 1, {test::rect(10, 0, 0, 20, 30, {0, 0, 255, 255})})};
    Layer hidden = Layer::make(2);
    hidden.visible = false;
    hidden.keyframes = {test::frame_span(0, 1, {test::rect(11, 20, 0, 20, 30, {255, 0, 0, 255})})};
    d.root.layers = {guide, hidden};
    d.next_id = 100;
    FrameSettings s;
    s.run_scripts = false;
    auto frames = capture(d, s);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(pixel_at(frames[0], 40, 5, 15), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    // White is the background showing through; red here would mean that the hidden layer was
    // drawn.
    EXPECT_EQ(pixel_at(frames[0], 40, 35, 15), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

// The green rectangle covers x from 0 to 19, so x = 5 is drawn and x = 35 is not. Drawn pixels
// must be the same in both modes.
TEST(FrameLoop, TransparencyLeavesUndrawnPixelsClearAndTheBackgroundOtherwise) {
    Document d = Document::make(40, 30, 24);
    d.background = {10, 20, 30, 255};
    d.root.layers[0].keyframes = {test::frame_span(0, 1, {test::rect(10, 0, 0, 20, 30, {0, 200, 0, 255})})};
    d.next_id = 100;
    for (bool transparent : {false, true}) {
        FrameSettings s;
        s.transparent = transparent;
        s.run_scripts = false;
        auto frames = capture(d, s);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(pixel_at(frames[0], 40, 5, 5), (std::array<std::uint8_t, 4>{0, 200, 0, 255}));
        // Undrawn pixels must have zero colour as well as zero alpha, with no trace of the
        // background left in them.
        auto empty = transparent ? std::array<std::uint8_t, 4>{0, 0, 0, 0} : std::array<std::uint8_t, 4>{10, 20, 30, 255};
        EXPECT_EQ(pixel_at(frames[0], 40, 35, 5), empty) << transparent;
    }
}

// The second of four frames is refused. A count that stays at 2 shows that the loop asked for no
// further frame, and the sink's message must come back unchanged.
TEST(FrameLoop, SinkErrorsStopTheLoopAndRangeBytesAreWholeFrames) {
    Document d = striped_movie(4);
    FrameSettings s;
    s.last_frame = 4;
    s.scale = 0.5f;
    int calls = 0;
    auto r = render_frame_range(d, s, [&](std::span<const std::uint8_t> bytes) -> Result<void> {
        // Half of 40 × 30 is 20 × 15, so each call must bring 1200 bytes, one complete frame.
        EXPECT_EQ(bytes.size(), 20u * 15 * 4);
        if (++calls == 2) return fail("voll");
        return {};
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "voll");
    EXPECT_EQ(calls, 2);
}

TEST(FrameLoop, SizesAboveTheRendererLimitNeverReachTheSink) {
    Document d = striped_movie(1);
    // Only the width passes the limit; the height stays at 30, as the expected message shows.
    d.width = 8193;
    FrameSettings s;
    auto r = run_frame_loop(d, s, [](std::span<const std::uint8_t>, ExportSize, std::uint32_t) -> Result<void> {
        // The error alone would not prove the order of events, so a single sink call fails the
        // test as well.
        ADD_FAILURE() << "a frame reached the sink";
        return {};
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, size_too_large_text({8193, 30}));
}

}  // namespace
}  // namespace qz::exporter
