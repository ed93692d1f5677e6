/*
 * Checks hit tests on shapes and the bounding boxes of shapes, texts, groups and symbol instances.
 * The helpers assemble small documents from elements, spans, layers and symbols, and expected
 * boxes follow from squares placed by hand. Several tests build symbols that contain themselves or
 * fan out widely, to show that depth limits and a shared work budget keep measuring finite. The
 * last test compares the cache with uncached calls. The text measure hook belongs to the whole
 * process, so tests that set it do so in a child process.
 */
#include "qz/core/bounds.h"
#include "qz/core/element_edit.h"

#include "qz/core/geom.h"
#include "qz/core/shape.h"

#include "geom_test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

using namespace qz;

// Gives the shape an opaque fill and leaves its stroke unset, so hits and boxes come from the fill
// and the outline alone.
Shape filled(Path p, FillRule rule = FillRule::NonZero) {
    Shape s;
    s.path = std::move(p);
    s.fill = Paint::solid({0, 0, 0, 255});
    s.fill_rule = rule;
    return s;
}

TEST(HitTest, FilledSquare) {
    Shape sq = filled(test::square(0, 0, 10));
    // The tolerance is inclusive: (12, 5) lies exactly 2 from the right side and hits with 2 but
    // not with 1.9. With tolerance 0 a corner still hits, while half a unit outside misses. A NaN
    // coordinate misses whatever the tolerance.
    struct Case {
        double x, y, tol;
        bool hit;
    } cases[] = {{5, 5, 0, true}, {12, 5, 2, true}, {12, 5, 1.9, false}, {70, 5, 2, false}, {-0.5, 5, 0, false},
                 {0, 0, 0, true}, {NAN, 5, 100, false}};
    for (const Case& c : cases) EXPECT_EQ(shape_hit_test(sq, c.x, c.y, c.tol), c.hit) << c.x << "," << c.y;
}

TEST(HitTest, EvenOddAndNonZero) {
    Path twice = test::square(0, 0, 10);
    Path again = test::square(0, 0, 10);
    twice.insert(twice.end(), again.begin(), again.end());
    // The centre has winding number 2, so EvenOdd counts it as outside, and the outline 5 away is
    // beyond the tolerance of 1.
    EXPECT_FALSE(shape_hit_test(filled(twice, FillRule::EvenOdd), 5, 5, 1));
    EXPECT_TRUE(shape_hit_test(filled(twice, FillRule::EvenOdd), 5, 5, 5));  // within tol of the outline
    EXPECT_TRUE(shape_hit_test(filled(twice, FillRule::NonZero), 5, 5, 0));
}

TEST(HitTest, OpenSubpathsFillAsClosed) {
    // The renderer closes M L L for filling; the hit test must agree.
    Path open{PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10)};
    // The implied closing line is the diagonal from (10, 10) to (0, 0). Point (2, 8) lies on its
    // far side, about 4.2 away, while (8, 2) is inside the triangle.
    EXPECT_FALSE(shape_hit_test(filled(open), 2, 8, 0.5));
    EXPECT_TRUE(shape_hit_test(filled(open), 8, 2, 0));
}

TEST(HitTest, StrokeOnlyAndNeither) {
    Shape s;
    s.path = test::square(0, 0, 10);
    s.stroke = StrokeStyle{Paint::solid({}), 4, LineCap::Round, LineJoin::Round, {}, {1, 1}};
    EXPECT_FALSE(shape_hit_test(s, 5, 5, 1));
    // A stroke of width 4 hits up to 2 + 1 from the outline: 1.5 away hits, and 3.5 away misses.
    // The middle is 5 away and there is no fill to catch it.
    EXPECT_TRUE(shape_hit_test(s, 11.5, 5, 1));
    EXPECT_FALSE(shape_hit_test(s, 13.5, 5, 1));
    Shape bare;
    bare.path = test::square(0, 0, 10);
    // With neither fill nor stroke the bare outline can still be picked within the tolerance, but
    // the inside cannot.
    EXPECT_TRUE(shape_hit_test(bare, 10.5, 5, 1));
    EXPECT_FALSE(shape_hit_test(bare, 5, 5, 1));
}

TEST(HitTest, CurvedFill) {
    Shape c = filled(ellipse_path({0, 0, 100, 100}));
    EXPECT_TRUE(shape_hit_test(c, 50, 50, 0));
    EXPECT_TRUE(shape_hit_test(c, 50, 0.5, 0));
    // The curve is a circle of radius 50 around (50, 50). Point (5, 5) is inside its box but about
    // 63.6 from the centre, so a test of the box alone would wrongly hit.
    EXPECT_FALSE(shape_hit_test(c, 5, 5, 0));
    EXPECT_TRUE(shape_hit_test(c, 50, -1.9, 2));
    EXPECT_FALSE(shape_hit_test(c, 50, -2.3, 2));
}

// Awkward shapes probed over a grid around them, each answer a digit and each row of probes one word (both
// tolerances, 0 then 2, rows from the top): the expected answers were taken
// from the hit test before it tested the box ahead of counting crossings, and must stay as they were.
TEST(HitTest, AwkwardShapesAnswerAsBefore) {
    using P = PathCmd;
    // These shapes have no fill, so a hit inside the outline has to come from the width of the
    // stroke.
    auto stroked = [](Path p, double width) {
        Shape s;
        s.path = std::move(p);
        s.stroke = StrokeStyle{Paint::solid({}), width, LineCap::Round, LineJoin::Round, {}, {1, 1}};
        return s;
    };
    // The lines cross at (50, 50) and form a left and a right triangle that wind in opposite
    // directions. Each winding number is 1 or -1, so both fill rules must give the same answers.
    Path bowtie{P::move_to(0, 0), P::line_to(100, 100), P::line_to(100, 0), P::line_to(0, 100), P::close()};
    Path hole = test::square(0, 0, 100);
    // The inner square runs against the outer one, so the windings cancel and (50, 50) is a miss
    // even under NonZero.
    for (PathCmd c : Path{P::move_to(25, 25), P::line_to(25, 75), P::line_to(75, 75), P::line_to(75, 25),
                          P::close()})
        hole.push_back(c);
    Path apart = test::square(0, 0, 10);
    // The common box of the two squares is mostly empty space: a probe such as (50, 50) passes the
    // box test and must still miss.
    for (PathCmd c : test::square(140, 240, 10)) apart.push_back(c);
    const double n = NAN, huge = 1e300;
    struct Case {
        const char* name;
        Shape shape;
        const char* expected;
    } cases[] = {
        // The curve reaches 225 below on-curve points that lie on one line.
        {"bulge", filled({P::move_to(0, 0), P::cubic_to(0, 300, 100, 300, 100, 0), P::close()}),
         "000000000000000 000000000000000 000000000000000 "
         "000001111100000 000000111000000 000000010000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000001111100000 000001111100000 000000010000000 "
         "000000010000000 000000000000000 000000000000000"},
        {"bowtie nonzero", filled(bowtie),
         "000000000000000 000000000000000 000000000000000 "
         "000001000100000 000001111100000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000001000100000 000001111100000 000000000000000 "
         "000000000000000 000000000000000 000000000000000"},
        {"bowtie evenodd", filled(bowtie, FillRule::EvenOdd),
         "000000000000000 000000000000000 000000000000000 "
         "000001000100000 000001111100000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000001000100000 000001111100000 000000000000000 "
         "000000000000000 000000000000000 000000000000000"},
        {"hole", filled(hole),
         "000000000000000 000000000000000 000000000000000 "
         "000001111100000 000001101100000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000001111100000 000001101100000 000000000000000 "
         "000000000000000 000000000000000 000000000000000"},
        {"open quad stroked", stroked({P::move_to(0, 0), P::quad_to(50, -200, 100, 0)}, 10),
         "000000000000000 000000000000000 000000000000000 "
         "000001101110000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000001101110000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000"},
        {"only a move", filled({P::move_to(50, 50)}),
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000"},
        {"empty", filled({}),
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000"},
        {"a NaN point", filled({P::move_to(0, 0), P::line_to(n, 100), P::line_to(100, 100), P::close()}),
         "000000000000000 000000000000000 000000000000000 "
         "000111000000000 000111110000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "001111000000000 001111110000000 000000000000000 "
         "000000000000000 000000000000000 000000000000000"},
        {"huge", filled({P::move_to(-huge, -huge), P::line_to(huge, -huge), P::line_to(huge, huge), P::close()}),
         "111111111111110 111111111111110 111111111111110 "
         "111111111111110 111111111111110 111111111111110 "
         "111111111111110 111111111111110 111111111111110 "
         "111111111111110 111111111111110 111111111111110 "
         "111111111111110 111111111111110 111111111111110 "
         "111111111111110 111111111111110 111111111111110"},
        {"apart", filled(apart),
         "000000000000000 000000000000000 000000000000000 "
         "000001100000000 000000000000000 000000000000000 "
         "000000000000000 000000000001000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000001100000000 000000000000000 000000000000000 "
         "000000000000000 000000000001100 000000000000000"},
        {"wide stroke, no fill", stroked(test::square(0, 0, 100), 120),
         "000000000000000 000000000000000 000011111110000 "
         "000111111111000 000111111111000 000000000000000 "
         "000000000000000 000000000000000 000000000000000 "
         "000000000000000 000000000000000 000011111110000 "
         "001111111111100 001111111111100 000011111110000 "
         "000000000000000 000000000000000 000000000000000"},
    };
    // The values -49, -51, 149 and 151 straddle a reach of 50 around the 100-wide square. The
    // stroke of width 120 is expected to reach 50 rather than half its width: at tolerance 0, x =
    // -49 hits and -51 misses; at tolerance 2, -51 hits and -60 misses. The last column is NaN, so
    // each word ends in 0.
    const double xs[] = {-200, -60, -51, -49, -10, 0, 5, 50, 95, 100, 105, 149, 151, 300, n};
    const double ys[] = {-200, -60, -49, 0, 50, 150, 225, 250, 300};
    // Each shape gives 2 tolerances × 9 rows = 18 words of 15 digits. The order of the loops is
    // the format of the expected strings, so reordering or adding a probe means rewriting them.
    for (const Case& c : cases) {
        std::string got;
        for (double tol : {0.0, 2.0})
            for (double y : ys)
                for (double x : xs) {
                    // A space goes in front of each row but the first. The comparison works
                    // because -200 occurs once in xs, and NaN equals nothing.
                    if (!got.empty() && x == xs[0]) got += ' ';
                    got += shape_hit_test(c.shape, x, y, tol) ? '1' : '0';
                }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(HitTest, DistanceToPath) {
    EXPECT_EQ(distance_to_path({}, {0, 0}), INFINITY);
    // A lone move draws no segment, so there is nothing to measure to and the distance stays
    // infinite, as for an empty path.
    EXPECT_EQ(distance_to_path({PathCmd::move_to(1, 1)}, {0, 0}), INFINITY);
    EXPECT_DOUBLE_EQ(distance_to_path(test::square(0, 0, 10), {5, -3}), 3);
    // The closing line of Z counts.
    Path tri{PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10), PathCmd::close()};
    // The nearest point lies on the closing diagonal, 10 / sqrt(2) = sqrt(50) away. Without that
    // line the answer would be 10.
    EXPECT_NEAR(distance_to_path(tri, {0, 10}), std::sqrt(50), 1e-12);
    EXPECT_NEAR(distance_to_path(ellipse_path({-50, -50, 50, 50}), {0, 0}), 50, 0.1);
    // A path beginning with Z skips it.
    Path lead{PathCmd::close(), PathCmd::move_to(0, 0), PathCmd::line_to(10, 0)};
    EXPECT_DOUBLE_EQ(distance_to_path(lead, {5, 1}), 1);
}

TEST(Bounds, Shapes) {
    Shape s;
    s.path = test::square(0, 0, 10);
    s.stroke = StrokeStyle{Paint::solid({}), 4, LineCap::Round, LineJoin::Round, {}, {1, 1}};
    // Half of the stroke's width 4 is added on each side.
    EXPECT_EQ(shape_bounds(s), (Box{-2, -2, 12, 12}));
    s.path.clear();
    // Without commands the box is zero even though the stroke is still set; it is not widened to
    // -2 to 2.
    EXPECT_EQ(shape_bounds(s), Box{});
    Box e = path_bounds(ellipse_path({0, 0, 100, 50}));
    EXPECT_NEAR(e.x0, 0, 1e-9);
    EXPECT_NEAR(e.y1, 50, 1e-9);
    EXPECT_EQ(path_bounds({PathCmd::close(), PathCmd::move_to(3, 3)}), Box{});
}

TEST(Bounds, Text) {
    TextBox t{"abc", 20, {}, TextAlign::Center, 0, "", false, false, false, {}};
    // Without a hook the size is estimated: 0.55 of the font size per character and 1.25 per line.
    // Three characters at size 20 give 33 by 25, and centring puts half of the width on each side
    // of 0.
    EXPECT_EQ(text_bounds(t), (Box{-16.5, 0, 16.5, 25}));
    TextBox empty{"", 10, {}, TextAlign::Left, 0, "", false, false, false, {}};
    // An empty text still gets the room of one character, 5.5 by 12.5, rather than a zero box.
    EXPECT_EQ(text_bounds(empty), (Box{0, 0, 5.5, 12.5}));
    TextBox lines{"ab\r\ncd\u00e4\n", 10, {}, TextAlign::Right, 0, "", false, false, false, {}};
    // The carriage return and the second byte of the accented letter do not count as characters,
    // and the final newline adds no line. Right alignment puts the 3 × 5.5 = 16.5 to the left of
    // 0.
    EXPECT_EQ(text_bounds(lines), (Box{-16.5, 0, 0, 25}));  // 2 lines, widest 3 characters
    TextBox wrap{"abcdef", 10, {}, TextAlign::Left, 100, "", false, false, false, {}};
    // A fixed width of 100 replaces the estimated 33, and the text still takes one line.
    EXPECT_EQ(text_bounds(wrap), (Box{0, 0, 100, 12.5}));
}

TEST(Bounds, TextMeasureHookFillsOnce) {
    // The hook is process-wide and never emptied: try it in a child process.
    auto child = [] {
        set_text_measure_hook([](const TextBox&) { return std::pair{40.0, 30.0}; });
        // The second hook must be ignored: the box below has the first one's 40 by 30, not 1 by 1.
        set_text_measure_hook([](const TextBox&) { return std::pair{1.0, 1.0}; });
        TextBox t{"abc", 20, {}, TextAlign::Left, 0, "", false, false, false, {}};
        // The result leaves the child as its exit code, because a failed expectation there would
        // not reach the parent.
        std::exit(text_bounds(t) == Box{0, 0, 40, 30} ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

// In the transforms used here the first five values are x, y, horizontal scale, vertical scale and
// rotation in degrees.
Element el(ElementKind kind, Transform t = {}) {
    Element e;
    e.transform = t;
    e.kind = std::move(kind);
    return e;
}

Symbol symbol(std::uint64_t id, std::vector<Layer> layers) {
    Symbol s;
    s.id = id;
    s.timeline.layers = std::move(layers);
    return s;
}

Layer layer_with(std::vector<Keyframe> ks, LayerKind kind = LayerKind::Normal) {
    Layer l = Layer::make(1);
    l.kind = kind;
    l.keyframes = std::move(ks);
    return l;
}

// A span covers frames start to start + duration - 1, counted from 0: span(0, 3) shows on frames 0
// to 2 and span(3, 1) on frame 3.
Keyframe span(std::uint32_t start, std::uint32_t duration, std::vector<Element> els) {
    Keyframe k;
    k.start = start;
    k.duration = duration;
    k.elements = std::move(els);
    return k;
}

TEST(Bounds, Elements) {
    Document doc = Document::make(100, 100, 24);
    doc.assets.push_back(Asset{3, "img", AssetKind(AssetKind::Image{64, 32, make_bytes()})});
    EXPECT_EQ(element_bounds(doc, el(Bitmap{3})), (Box{0, 0, 64, 32}));
    EXPECT_EQ(element_bounds(doc, el(Bitmap{4})), (Box{0, 0, 10, 10}));

    Shape sq = filled(test::square(0, 0, 10));
    // The first square is doubled in width at x = 100 and covers 100 to 120. The second is turned
    // by 90 degrees around the origin and covers -10 to 0, so the group spans -10 to 120.
    Group g{{el(sq, {100, 0, 2, 1, 0, 0}), el(sq, {0, 0, 1, 1, 90, 0})}};
    Box gb = element_bounds(doc, el(g));
    EXPECT_NEAR(gb.x0, -10, 1e-9);
    EXPECT_NEAR(gb.x1, 120, 1e-9);
    EXPECT_NEAR(gb.y1, 10, 1e-9);
    EXPECT_EQ(element_bounds(doc, el(Group{})), Box{});

    EXPECT_EQ(element_bounds(doc, el(Instance{99, 0, LoopMode::Loop})), Box{});
    doc.symbols.push_back(symbol(10, {layer_with({span(0, 1, {})})}));
    // A symbol that exists but shows nothing gets a box of 10 by 10 around the origin, whereas the
    // missing symbol 99 above gets a zero box.
    EXPECT_EQ(element_bounds(doc, el(Instance{10, 0, LoopMode::Loop})), (Box{-5, -5, 5, 5}));
    // Measured at min(first_frame, end − 1): first_frame 10 of a layer ending at 4 shows frame 3; guide layers skipped.
    doc.symbols.push_back(symbol(11, {layer_with({span(0, 3, {el(sq)}), span(3, 1, {el(sq, {50, 0, 1, 1, 0, 0})})}),
                                      layer_with({span(0, 4, {el(sq, {-500, 0, 1, 1, 0, 0})})}, LayerKind::Guide)}));
    EXPECT_EQ(element_bounds(doc, el(Instance{11, 10, LoopMode::Loop})), (Box{50, 0, 60, 10}));
    // Frame 0 falls in the first span, so the square at 0 is measured and not the one at 50. Were
    // the guide layer counted, the left edge would be -500.
    EXPECT_EQ(element_bounds(doc, el(Instance{11, 0, LoopMode::Loop})), (Box{0, 0, 10, 10}));
    // Depth above 32: zero box.
    EXPECT_EQ(element_bounds(doc, el(Instance{11, 0, LoopMode::Loop}), 33), Box{});
}

TEST(Bounds, TweenedSpanInsideInstance) {
    Document doc = Document::make(100, 100, 24);
    Shape sq = filled(test::square(0, 0, 10));
    Element a = el(sq), b = el(sq, {100, 0, 1, 1, 0, 0});
    // The shared id pairs the two elements across the keyframes, so the tween moves one square
    // rather than showing two unrelated ones.
    a.id = b.id = 5;
    Keyframe k0 = span(0, 4, {a});
    k0.tween = TweenSpec{};
    doc.symbols.push_back(symbol(10, {layer_with({k0, span(4, 1, {b})})}));
    // Frame 2 is halfway through a span of 4 frames, so the square has moved 100 × 2 / 4 = 50.
    EXPECT_EQ(element_bounds(doc, el(Instance{10, 2, LoopMode::Loop})), (Box{50, 0, 60, 10}));
}

TEST(Bounds, SelfContainingSymbolStaysBounded) {
    Document doc = Document::make(100, 100, 24);
    Element self = el(Instance{10, 0, LoopMode::Loop});
    // The symbol holds itself four times, three of them in this group, so the work would multiply
    // by four at each level if depth were the only limit.
    Group twice{{self, self, self}};
    doc.symbols.push_back(symbol(10, {layer_with({span(0, 1, {el(twice), self, el(filled(test::square(0, 0, 1)))})})}));
    auto t0 = std::chrono::steady_clock::now();
    Box b = element_bounds(doc, self);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The nested copies are not moved or scaled, so however deep measuring goes the answer is the
    // box of the one small square.
    EXPECT_EQ(b, (Box{0, 0, 1, 1}));
    // The time limit is loose on purpose of the check: it tells bounded work from runaway work and
    // is no measure of speed.
    EXPECT_LT(secs, 20);
}

// Each copy alone would use up a whole budget; measured together they share one.
TEST(Bounds, ManyCopiesOfASelfContainingSymbolShareOneBudget) {
    Document doc = Document::make(100, 100, 24);
    const Element self = el(Instance{10, 0, LoopMode::Loop});
    Group thrice{{self, self, self}};
    const Element dot = el(filled(test::square(0, 0, 1)));
    doc.symbols.push_back(symbol(10, {layer_with({span(0, 1, {el(thrice), self, dot})})}));
    std::vector<Element> copies;
    for (int i = 0; i < 600; ++i) copies.push_back(el(Instance{10, 0, LoopMode::Loop}, {10.0 * i, 0, 1, 1, 0, 0}));
    // The last copy starts at 5990 and its square ends at 5991, so the centre is 5991 / 2. The
    // budget must not run out before that copy, or the right edge would move in.
    EXPECT_EQ(selection_center(doc, copies), (Point{5991 / 2.0, 0.5}));
}

// A path's commands count in the budget: the shape that uses it up is measured whole, nothing after it.
TEST(Bounds, PathWorkCountsInTheBudget) {
    Document doc = Document::make(100, 100, 24);
    Path zigzag{PathCmd::move_to(0, 0)};
    // The x values cycle through 0 to 10 at y = 1, and the starting point adds y = 0, so this path
    // alone gives the box 0, 0, 10, 1. With its move it has one command more than the budget.
    for (std::uint64_t i = 0; i < kBoundsElementBudget; ++i) zigzag.push_back(PathCmd::line_to(double(i % 11), 1));
    Group g{{el(filled(std::move(zigzag))), el(filled(test::square(1000, 0, 10)))}};
    // Measuring the second square as well would stretch the right edge to 1010.
    EXPECT_EQ(element_bounds(doc, el(g)), (Box{0, 0, 10, 1}));
}

// A thousand copies of a symbol of a 400-command shape, measured together or as one symbol holding them
// all: the shape is walked once.
TEST(Bounds, AFanOutOfALongPathIsMeasuredOnce) {
    Document doc = Document::make(100, 100, 24);
    Path zigzag{PathCmd::move_to(0, 0)};
    // Points alternate between x = 0 and x = 20 while y climbs from 0 to 399, which gives the box
    // expected below.
    for (int i = 0; i < 400; ++i) zigzag.push_back(PathCmd::line_to(i % 2 ? 20 : 0, i));
    doc.symbols.push_back(symbol(10, {layer_with({span(0, 1, {el(filled(zigzag))})})}));
    std::vector<Element> copies;
    for (int i = 0; i < 1000; ++i) copies.push_back(el(Instance{10, 0, LoopMode::Loop}, {0, 0, 1, 1, 0, 0}));
    doc.symbols.push_back(symbol(11, {layer_with({span(0, 1, copies)})}));

    BoundsMeasure measure(doc);
    for (const Element& copy : copies) ASSERT_EQ(measure.element_bounds(copy), (Box{0, 0, 20, 399}));
    // Each of the 1000 copies costs 1. The shape inside costs 1 plus its 401 commands, a move and
    // 400 lines, and is charged once because later copies reuse the symbol's box.
    EXPECT_EQ(measure.budget_left(), kBoundsElementBudget - 1000 - 1 - 401);
    EXPECT_EQ(element_bounds(doc, el(Instance{11, 0, LoopMode::Loop})), (Box{0, 0, 20, 399}));
}

TEST(Bounds, DeepGroupsDoNotOverflowTheStack) {
    Document doc = Document::make(100, 100, 24);
    Element e = el(filled(test::square(0, 0, 1)));
    for (int i = 0; i < 1100; ++i) {
        Element outer;
        outer.kind = Group{};
        // The element goes into a new group, which then takes its place, so after the loop the
        // square lies under 1100 groups.
        outer.get<Group>()->elements.push_back(std::move(e));
        e = std::move(outer);
    }
    // Nesting far beyond the depth limit of 32 gives a zero box, and the square at the bottom does
    // not show in the answer.
    EXPECT_EQ(element_bounds(doc, e), Box{});
}

// The cache answers what every uncached call answers, whichever instance it measured first, and starts
// afresh for another document and once the text hook is set.
TEST(Bounds, CacheAgreesWithUncachedCalls) {
    Shape sq = filled(test::square(0, 0, 10));
    TextBox label{"abc", 20, {}, TextAlign::Left, 0, "", false, false, false, {}};
    // The shift moves some squares but leaves the symbol ids alone, so two documents can ask about
    // the same ids and need different answers.
    auto document = [&](double shift) {
        Document doc = Document::make(100, 100, 24);
        Element a = el(sq), b = el(sq, {100 + shift, 0, 1, 1, 0, 0});
        a.id = b.id = 5;
        Keyframe tweened = span(0, 4, {a});
        tweened.tween = TweenSpec{};
        doc.symbols.push_back(symbol(10, {layer_with({span(0, 1, {})})}));
        const Element moved = el(sq, {50 + shift, 0, 1, 1, 0, 0});
        doc.symbols.push_back(symbol(11, {layer_with({span(0, 3, {el(sq)}), span(3, 1, {moved})})}));
        doc.symbols.push_back(symbol(12, {layer_with({tweened, span(4, 1, {b})})}));
        // Itself a little further on, a scaled instance of 11 and a text, at every depth.
        const Element inner = el(Instance{11, 10, LoopMode::Loop}, {0, 7, 2, 2, 0, 0});
        const Element self = el(Instance{13, 0, LoopMode::Loop}, {3, 0, 1, 1, 0, 0});
        doc.symbols.push_back(symbol(13, {layer_with({span(0, 1, {inner, el(label), self})})}));
        return doc;
    };
    // Each entry pairs an element with the depth to start from. Together they cover a symbol
    // inside itself, a frame past the end, a tween, an empty symbol, a missing one, a depth beyond
    // the limit, a group, and a plain shape and text.
    const std::vector<std::pair<Element, std::uint32_t>> asked{
        {el(Instance{13, 0, LoopMode::Loop}), 0}, {el(Instance{11, 10, LoopMode::Loop}), 0},
        {el(Instance{11, 10, LoopMode::Loop}), 1}, {el(Instance{11, 0, LoopMode::Loop}), 0},
        {el(Instance{12, 2, LoopMode::Loop}), 0},  {el(Instance{10, 0, LoopMode::Loop}), 0},
        {el(Instance{99, 0, LoopMode::Loop}), 0},  {el(Instance{11, 0, LoopMode::Loop}), 33},
        {el(Group{{el(Instance{13, 0, LoopMode::Loop}, {5, 0, 1, 1, 0, 0}), el(sq)}}), 0},
        {el(sq), 0},                               {el(label), 0}};
    auto agree = [&](BoundsCache& cache, const Document& doc) {
        // The second pass repeats the questions once the first has filled the cache, so stored
        // answers are compared as well as fresh ones.
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < asked.size(); ++i)
                if (cache.element_bounds(doc, asked[i].first, asked[i].second) !=
                    element_bounds(doc, asked[i].first, asked[i].second))
                    return false;
        return true;
    };
    BoundsCache cache;
    const Document first = document(0), second = document(1000);
    EXPECT_TRUE(agree(cache, first));
    // The same cache now gets a document with the same symbol ids. Boxes kept from the first one
    // would be wrong here.
    EXPECT_TRUE(agree(cache, second));
    // Going back to the first document must switch the answers again. The doubled square in symbol
    // 13 starts at 100 in the first document and at 2100 in the second.
    EXPECT_NE(cache.element_bounds(first, asked[0].first), cache.element_bounds(second, asked[0].first));

    // The hook is process-wide and never emptied: set it in a child process.
    auto child = [&] {
        // This stores a box made with estimated text before the hook is set, so the call after it
        // would show a stale answer.
        const Box estimated = cache.element_bounds(first, asked[0].first);
        set_text_measure_hook([](const TextBox&) { return std::pair{400.0, 30.0}; });
        const Box measured = cache.element_bounds(first, asked[0].first);
        // A text 400 wide reaches past the squares, which end at 120 plus 3 for each nested level,
        // so the box has to change. It must also equal the uncached answer, since a change alone
        // would not prove it right.
        std::exit(measured != estimated && measured == element_bounds(first, asked[0].first) ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
