// The stage canvas's view rules: fitting, zooming about a point, guide positions, ruler steps, the lines of
// an axis and the onion-skin frames.

#include "qz/editor_app/canvas_view.h"

#include "editor_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qz::editor_app {
namespace {

// Pins down the arithmetic of the canvas view with tables of worked cases, calling the functions
// directly, without an application object or frames. Fitting and zooming change two values
// together, the zoom and the pan of an EditorState; a stage point p appears on the canvas at pan +
// zoom × p. fit_view also carries memory from call to call in a CanvasState, so the resize test
// makes its calls on one state and one canvas, and their order matters. The guide, ruler, axis and
// onion-skin functions are checked by their return values alone.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The size is written straight into the fields, so that zero, negative and not-a-number stages can
// be tried too.
editor::EditorState state_of(double w, double h) {
    Document d = editor::test::document_with({editor::test::layer(1, {editor::test::span(0, 1)})});
    d.width = w;
    d.height = h;
    return editor::EditorState::make(d);
}

TEST(Fitting, TheStageIsFittedAndCentred) {
    struct Case {
        const char* name;
        double w, h;            // the document
        float area_w, area_h;   // the stage area
        float zoom;
    };
    // A margin of 30 stays free on each side, so 800 × 600 leaves 740 × 540 to fit into. 740 / 550
    // is 1.345 and 540 / 400 is 1.35; the smaller is taken, or the stage would be too wide.
    const Case cases[] = {
        {"550 × 400 in 800 × 600", 550, 400, 800, 600, std::fmin(740.0f / 550, 540.0f / 400)},
        {"a tiny stage stops at 4", 10, 10, 800, 600, 4},
        {"a huge one at 0.05", 1e6, 1e6, 800, 600, 0.05f},
        {"a stage of 0 × 0 stops at 4", 0, 0, 800, 600, 4},
        {"a negative stage at 0.05", -5, -5, 800, 600, 0.05f},
        {"a stage of 1e308 at 0.05", 1e308, 1e308, 800, 600, 0.05f},
        {"a stage that is not a number at 0.05", kNaN, kNaN, 800, 600, 0.05f},
        {"an area of 1 × 100,000 is not fitted", 550, 400, 1, 100'000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor::EditorState s = state_of(c.w, c.h);
        CanvasState canvas;
        fit_view(s, canvas, c.area_w, c.area_h);
        EXPECT_FLOAT_EQ(s.zoom, c.zoom);
        EXPECT_TRUE(std::isfinite(s.pan.first) && std::isfinite(s.pan.second));
        EXPECT_LE(std::fabs(s.pan.first), kMaxPan);
        // Exact centring is compared just for moderate sizes; the other rows need a finite pan,
        // within kMaxPan in x. For 550 × 400 the fitted width is 740, so the pan is (800 − 740) /
        // 2 = 30.
        if (c.area_w > 10 && std::isfinite(c.w) && std::fabs(c.w) < 1e6) {
            EXPECT_FLOAT_EQ(s.pan.first, float((c.area_w - c.w * s.zoom) / 2));
            EXPECT_FLOAT_EQ(s.pan.second, float((c.area_h - c.h * s.zoom) / 2));
        }
        // A request outlives a call that could not fit, as in the last row, where the area is 1
        // wide.
        EXPECT_EQ(s.fit_requested, !(c.area_w > 10 && c.area_h > 10));
    }
}

// The stage size plays no part here: zoom 0.5 is raised to 1, zoom 3 is kept, and the pan is half
// the area, which puts the origin in the middle.
TEST(Fitting, InsideASymbolTheZoomIsAtLeastOneAndTheOriginCentred) {
    for (float zoom : {0.5f, 3.0f}) {
        editor::EditorState s = state_of(550, 400);
        s.edit_path = {7};
        s.zoom = zoom;
        CanvasState canvas;
        fit_view(s, canvas, 800, 600);
        EXPECT_EQ(s.zoom, std::fmax(zoom, 1.0f));
        EXPECT_EQ(s.pan, (std::pair<float, float>{400, 300}));
    }
}

TEST(Fitting, ARequestWaitsForAnAreaLargeEnough) {
    editor::EditorState s = state_of(550, 400);
    CanvasState canvas;
    fit_view(s, canvas, 10, 600);
    EXPECT_TRUE(s.fit_requested);
    EXPECT_EQ(s.zoom, 1);
    // The limit is exclusive: a width of 10 is still too small, 11 is fitted.
    fit_view(s, canvas, 11, 600);
    EXPECT_FALSE(s.fit_requested);
    EXPECT_LT(s.zoom, 1);
}

TEST(Fitting, ResizesRefitUntilTheZoomChanges) {
    editor::EditorState s = state_of(550, 400);
    CanvasState canvas;
    fit_view(s, canvas, 800, 600);
    const float first = s.zoom;
    fit_view(s, canvas, 800.5f, 600);  // within a point: no refit
    EXPECT_EQ(s.zoom, first);
    // The fit now gives 940 / 550 = 1.71 instead of 1.345.
    fit_view(s, canvas, 1000, 800);
    EXPECT_GT(s.zoom, first);
    EXPECT_TRUE(canvas.auto_fit);

    // One wheel step ends automatic fitting; so does a zoom set from outside.
    zoom_about(s, canvas, 100, 100, std::exp(0.0025 * 50));
    const float zoomed = s.zoom;
    // A refit to 700 × 500 would give 440 / 400 = 1.1, so the unchanged zoom shows that none took
    // place.
    fit_view(s, canvas, 700, 500);
    EXPECT_EQ(s.zoom, zoomed);
    EXPECT_FALSE(canvas.auto_fit);

    // The area is the same as in the call before, so it is the request that brings the fit and
    // turns automatic fitting on again.
    s.fit_requested = true;
    fit_view(s, canvas, 700, 500);
    EXPECT_TRUE(canvas.auto_fit);
    s.zoom = 2;  // the zoom control
    // Nothing announces the zoom control's change; fit_view has to notice by itself that the zoom
    // is no longer the one it set.
    fit_view(s, canvas, 900, 500);
    EXPECT_FALSE(canvas.auto_fit);
    EXPECT_EQ(s.zoom, 2);
}

TEST(ZoomAbout, KeepsThePointAndClamps) {
    struct Case {
        const char* name;
        float zoom;
        double factor;
        float expected;
    };
    const Case cases[] = {
        {"in by 2", 1, 2, 2},
        {"out by 0.5", 1, 0.5, 0.5},
        {"held at 64", 50, 2, 64},
        {"held at 0.02", 0.03f, 0.5, 0.02f},
        {"a factor that is not a number does nothing", 1, kNaN, 1},
        {"an infinite factor does nothing", 1, kInf, 1},
        {"a factor of 0 does nothing", 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor::EditorState s = state_of(550, 400);
        s.zoom = c.zoom;
        s.pan = {40, 40};
        CanvasState canvas;
        // The stage point under (240, 140) before the zoom.
        const double sx = (240 - 40) / double(c.zoom), sy = (140 - 40) / double(c.zoom);
        zoom_about(s, canvas, 240, 140, c.factor);
        EXPECT_FLOAT_EQ(s.zoom, c.expected);
        // Keeping the point means pan = 240 − zoom × sx. From zoom 1 to 2, sx is 200 and the pan
        // goes from 40 to −160. From 50, held at 64, sx is 4 and the pan becomes −16: it has to
        // follow the clamped zoom, not the 100 asked for.
        EXPECT_NEAR(s.pan.first + s.zoom * sx, 240, 1e-3);
        EXPECT_NEAR(s.pan.second + s.zoom * sy, 140, 1e-3);
    }
}

TEST(RepairView, MendsAViewThatIsNotFinite) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        float zoom;
        std::pair<float, float> pan;
        float zoom_after;
        std::pair<float, float> pan_after;
    };
    // Zoom and pan are mended separately. A zoom that is zero, negative or not finite becomes 1,
    // others are clamped to 0.02 to 64. One pan coordinate that is not finite resets both to 40;
    // finite ones are clamped to ±kMaxPan.
    const Case cases[] = {
        {0, {1, 2}, 1, {1, 2}},         {-3, {1, 2}, 1, {1, 2}},      {nan, {1, 2}, 1, {1, 2}},
        {inf, {1, 2}, 1, {1, 2}},       {2, {nan, 2}, 2, {40, 40}},   {2, {1, -inf}, 2, {40, 40}},
        {2, {1e30f, -1e30f}, 2, {kMaxPan, -kMaxPan}}, {1e30f, {1, 2}, 64, {1, 2}}, {1e-30f, {1, 2}, 0.02f, {1, 2}},
    };
    for (const Case& c : cases) {
        editor::EditorState s = state_of(550, 400);
        s.zoom = c.zoom;
        s.pan = c.pan;
        repair_view(s);
        EXPECT_EQ(s.zoom, c.zoom_after);
        EXPECT_EQ(s.pan, c.pan_after);
    }
}

TEST(GuidePosition, RoundsOrSnapsToTheGrid) {
    struct Case {
        double v;
        bool snap;
        double grid;
        std::optional<double> expected;
    };
    // 30 / 20 = 1.5 rounds to 2 and gives 40; halves go away from zero, so −30 gives −40. A grid
    // that is zero, negative or not finite falls back to whole numbers, and a position that is not
    // finite gives no guide. 1e308 / 1e-300 overflows, so that position comes back unchanged.
    const Case cases[] = {
        {29, true, 20, 20},     {31, true, 20, 40},     {30.5, false, 20, 31},  {-30.5, false, 20, -31},
        {30, true, 20, 40},     {-30, true, 20, -40},   {12.4, true, 0, 12},    {12.4, true, -5, 12},
        {12.6, true, kNaN, 13}, {12.6, true, kInf, 13}, {kNaN, false, 20, {}},  {kInf, true, 20, {}},
        {1e308, true, 1e-300, 1e308},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(guide_position(c.v, c.snap, c.grid), c.expected);
    }
}

TEST(RulerStep, FirstStepOfFiftyPoints) {
    // Step × zoom must reach 50: at 0.99 a step of 50 spans 49.5, so 100 is taken. At 0.001 even
    // 5000 spans just 5, and the largest step stands.
    const std::pair<float, double> cases[] = {{50, 1}, {49, 2}, {1, 50}, {0.99f, 100}, {0.5f, 100}, {0.49f, 200},
                                              {0.01f, 5000}, {0.001f, 5000}, {64, 1}};
    for (auto [zoom, step] : cases) EXPECT_EQ(ruler_step(zoom), step) << zoom;
}

TEST(AxisLines, FromTheFloorUpToTheEndAndNeverMoreThanTheCap) {
    // −25 / 20 = −1.25 is floored to −2, so the first line, −40, lies before the range. The line
    // after 40 would be 60, past the end at 50.
    AxisLines l = axis_lines(-25, 50, 20);
    EXPECT_EQ(l.first, -40);
    EXPECT_EQ(l.count, 5);  // −40, −20, 0, 20, 40
    EXPECT_EQ(l.at(4), 40);
    // Too many lines in a finite range are cut at the cap; an endless range, as in the next line,
    // gives none at all.
    EXPECT_EQ(axis_lines(0, 1e9, 1).count, kMaxAxisLines);
    EXPECT_EQ(axis_lines(0, kInf, 1).count, 0);
    EXPECT_EQ(axis_lines(kNaN, 10, 1).count, 0);
    EXPECT_EQ(axis_lines(0, 10, 0).count, 0);
    EXPECT_EQ(axis_lines(10, 0, 1).count, 0);
}

TEST(OnionFrames, NeighboursThatExistInTheirOrder) {
    using F = std::vector<OnionFrame>;
    // On either side the farther, fainter neighbour comes before the nearer one. The second
    // argument is the frame count, so frame 9 of 10 has nothing after it.
    EXPECT_EQ(onion_frames(5, 10), (F{{3, 0.12f}, {4, 0.25f}, {7, 0.12f}, {6, 0.25f}}));
    EXPECT_EQ(onion_frames(0, 10), (F{{2, 0.12f}, {1, 0.25f}}));
    EXPECT_EQ(onion_frames(9, 10), (F{{7, 0.12f}, {8, 0.25f}}));
    EXPECT_EQ(onion_frames(1, 2), (F{{0, 0.25f}}));
    EXPECT_EQ(onion_frames(0, 1), F{});
    // Near the end of the frame numbers nothing wraps round to frame 0 or 1.
    const std::uint32_t last = std::numeric_limits<std::uint32_t>::max();
    // In 32 bits last − 1 + 2 wraps to 0, which is below the count and would pass for an existing
    // frame.
    EXPECT_EQ(onion_frames(last - 1, last), (F{{last - 3, 0.12f}, {last - 2, 0.25f}}));
    EXPECT_EQ(onion_frames(last, last), (F{{last - 2, 0.12f}, {last - 1, 0.25f}}));
}

}  // namespace
}  // namespace qz::editor_app
