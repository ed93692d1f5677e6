/*
 * Builds small layers, elements and paths in memory and checks what is shown on the frames between
 * two keyframes. The helpers stack up: shape_el makes a filled shape, at gives it a fixed square,
 * key wraps elements in a span and two_key_layer joins two spans without a gap. The tests go from
 * span lookup and easing through the pairing and blending of elements to shape morphs, then to
 * motion guides and the timeline. Each test builds its own data, so their order does not matter.
 */
#include "qz/core/tween.h"

#include "qz/core/geom.h"
#include "qz/core/shape.h"

#include "geom_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace qz;

// The position goes into the transform and not into the path, so a test can watch x and y move
// while the geometry stays the same.
Element shape_el(std::uint64_t id, Path path, double x = 0, double y = 0) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    Shape s;
    s.path = std::move(path);
    s.fill = Paint::solid({255, 0, 0, 255});
    e.kind = std::move(s);
    return e;
}

// The path is the same 10 by 10 square for each element made here, so two of them differ just in
// id, position and rotation.
Element at(std::uint64_t id, double x, double y = 0, double rot = 0) {
    Element e = shape_el(id, test::square(0, 0, 10), x, y);
    e.transform.rotation = rot;
    return e;
}

// Without tw the keyframe carries no tween and its span holds still. Starts and durations are
// taken as given, so overlaps, gaps and zero durations can be built on purpose.
Keyframe key(std::uint32_t start, std::uint32_t duration, std::vector<Element> els, std::optional<TweenSpec> tw = {}) {
    Keyframe k;
    k.start = start;
    k.duration = duration;
    k.elements = std::move(els);
    k.tween = tw;
    return k;
}

// The second keyframe starts at the frame right after the first span, which a tween needs. Frame f
// of the first span therefore has t = f / duration, with the default a quarter per frame.
Layer two_key_layer(Element a, Element b, TweenSpec tw = {}, std::uint32_t duration = 4) {
    Layer l = Layer::make(1);
    l.keyframes = {key(0, duration, {std::move(a)}, tw), key(duration, 1, {std::move(b)})};
    return l;
}

TEST(Tween, SpanLookup) {
    Layer l = Layer::make(1);
    // A span covers start up to but not including start + duration: the second one holds frames 2
    // to 4, so frame 5 belongs to none. The third overlaps it at frame 2.
    l.keyframes = {key(0, 2, {}), key(2, 3, {}), key(2, 1, {})};
    EXPECT_EQ(keyframe_index_at(l, 0), 0u);
    EXPECT_EQ(keyframe_index_at(l, 2), 1u);  // the first span in list order wins
    EXPECT_EQ(keyframe_index_at(l, 4), 1u);
    EXPECT_EQ(keyframe_index_at(l, 5), std::nullopt);
    EXPECT_TRUE(elements_at(l, 99).empty());
    // In 32 bits, UINT32_MAX - 1 + 5 would wrap to 3, and the last frame would seem to lie behind
    // the end of the span.
    l.keyframes = {key(UINT32_MAX - 1, 5, {at(1, 0)})};
    EXPECT_EQ(keyframe_index_at(l, UINT32_MAX), 0u);  // no wrap of start + duration
}

TEST(Tween, ClassicTweenValuesAtEachFrame) {
    // The default spec eases nothing, so x is 100 · f / 4. Frame 4 is no longer tweened: it
    // belongs to the second keyframe and shows its elements.
    Layer l = two_key_layer(at(1, 0, 0), at(1, 100, 40), TweenSpec{});
    double want_x[] = {0, 25, 50, 75, 100};
    double want_y[] = {0, 10, 20, 30, 40};
    for (std::uint32_t f = 0; f < 5; ++f) {
        auto els = elements_at(l, f);
        ASSERT_EQ(els.size(), 1u);
        EXPECT_EQ(els[0].transform.x, want_x[f]) << f;
        EXPECT_EQ(els[0].transform.y, want_y[f]) << f;
    }
    // Ease out 100: t = 0.5 becomes 0.75.
    Layer e = two_key_layer(at(1, 0), at(1, 100), TweenSpec{100, 0, {}, false});
    EXPECT_EQ(elements_at(e, 2)[0].transform.x, 75);
    // Ease in −100 at frame 1: t² = 0.0625.
    Layer ei = two_key_layer(at(1, 0), at(1, 100), TweenSpec{-100, 0, {}, false});
    EXPECT_EQ(elements_at(ei, 1)[0].transform.x, 6.25);
}

TEST(Tween, SpansThatDoNotTween) {
    Layer last = Layer::make(1);
    last.keyframes = {key(0, 4, {at(1, 0)}, TweenSpec{})};
    EXPECT_EQ(elements_at(last, 2)[0].transform.x, 0);
    // Frame 4 belongs to neither keyframe. The next one does not follow directly, so the first
    // span holds its elements although it has a tween.
    Layer gap = Layer::make(1);
    gap.keyframes = {key(0, 4, {at(1, 0)}, TweenSpec{}), key(5, 1, {at(1, 100)})};
    EXPECT_EQ(elements_at(gap, 2)[0].transform.x, 0);
    Layer none = two_key_layer(at(1, 0), at(1, 100));
    // Here the spans do touch, and the absent spec alone stops the movement.
    none.keyframes[0].tween.reset();
    EXPECT_EQ(elements_at(none, 2)[0].transform.x, 0);
}

TEST(Tween, EaseAmountsAndCurves) {
    struct Case {
        TweenSpec tw;
        float t, want;
    } cases[] = {
        {{100, 0, {}, false}, 0.5f, 0.75f},
        {{-100, 0, {}, false}, 0.5f, 0.25f},
        {{250, 0, {}, false}, 0.5f, 0.75f},
        {{0, 0, {}, false}, 0.3f, 0.3f},
        {{50, 0, {}, false}, 0.5f, 0.625f},
        {{100, 0, {}, false}, 1.5f, 0.75f},  // t is not clamped without a curve
    };
    // The values fit a blend from t towards t(2 − t) for positive amounts and towards t² for
    // negative ones: 50 at t = 0.5 lies halfway between 0.5 and 0.75, at 0.625. An amount of 250
    // acts like 100. Past the end, 1.5 · (2 − 1.5) falls back to 0.75.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(ease(c.tw, c.t), c.want) << c.tw.ease;
    // The control points are symmetric about the middle, so 0.5 must map to itself; the tolerance
    // is for the numeric search along the curve.
    TweenSpec cv{0, 0, std::array<float, 4>{0.42f, 0, 0.58f, 1}, false};
    EXPECT_NEAR(ease(cv, 0.5f), 0.5f, 1e-6);
    EXPECT_GT(ease(cv, 0), 0);  // the bisection's last midpoint, a tiny positive value
    EXPECT_LT(ease(cv, 0), 1e-6);
    // Both control heights of 1.5 lift the middle of the curve to 1.25: the result may overshoot 1
    // and must not be clamped.
    TweenSpec over{0, 0, std::array<float, 4>{0.3f, 1.5f, 0.7f, 1.5f}, false};
    EXPECT_GT(ease(over, 0.5f), 1);
    // With a curve, t is limited to 1 first, unlike the case with t = 1.5 above.
    EXPECT_FLOAT_EQ(ease(TweenSpec{0, 0, std::array<float, 4>{0, 0, 1, 1}, false}, 2.0f), ease(TweenSpec{0, 0, std::array<float, 4>{0, 0, 1, 1}, false}, 1.0f));
}

TEST(Tween, RotationTakesTheShortWayPlusSpins) {
    struct Case {
        double from, to;
        int spins;
        double turn;
    } cases[] = {{350, 10, 0, 20}, {350, 10, 1, 380}, {0, 180, 0, 180}, {0, -180, 0, -180}, {0, 90, -1, -270},
                 {10, 350, 0, -20}, {0, 720, 0, 0}};
    for (const Case& c : cases) {
        // The turn is the shortest difference plus 360 per spin: 350 to 10 is +20, with one spin
        // 380. A half turn keeps its sign. At t = 1 the angle is from + turn, here 370 and not 10,
        // so it is compared as a difference.
        Element r = interpolate_element(at(1, 0, 0, c.from), at(1, 0, 0, c.to), 1.0f, c.spins);
        EXPECT_DOUBLE_EQ(r.transform.rotation - c.from, c.turn) << c.from << "→" << c.to;
        Element h = interpolate_element(at(1, 0, 0, c.from), at(1, 0, 0, c.to), 0.5f, c.spins);
        EXPECT_DOUBLE_EQ(h.transform.rotation - c.from, c.turn / 2);
    }
}

TEST(Tween, Pairing) {
    Element text;
    text.id = 9;
    text.kind = TextBox{"hi", 10, {}, TextAlign::Left, 0, "", false, false, false, {}};
    std::vector<Element> s{at(1, 0), at(2, 0), text, at(3, 0)};
    Element t2 = text;
    t2.id = 10;
    t2.transform.x = 500;
    // Id 2 pairs by id first. That leaves the shapes 7 and 8, in list order, for the start shapes
    // 1 and 3; the two texts have different ids and do not pair.
    std::vector<Element> e{at(2, 100), at(7, 200), t2, at(8, 300)};
    // The result follows the start list in order and length; end elements without a partner add
    // nothing.
    auto r = interpolate_elements(s, e, 0.5f, 0, false, nullptr);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].transform.x, 100);  // id 1 → first unmatched end shape (id 7)
    EXPECT_EQ(r[0].id, 1u);
    EXPECT_EQ(r[1].transform.x, 50);   // same id
    EXPECT_EQ(r[2].transform.x, 0);    // text without an id match stays
    EXPECT_EQ(r[3].transform.x, 150);  // id 3 → second unmatched end shape (id 8)
    // A repeated unmatched id takes its first position, and still counts in the list.
    auto rep = interpolate_elements({at(5, 0), at(5, 0), at(6, 0)}, {at(7, 100), at(8, 200), at(9, 300)}, 0.5f, 0,
                                    false, nullptr);
    // Both elements with id 5 use position 0 and meet id 7, so they reach 50. Id 6 stands at
    // position 2 and meets id 9, halfway to 300; id 8 is passed over.
    EXPECT_EQ(rep[0].transform.x, 50);
    EXPECT_EQ(rep[1].transform.x, 50);
    EXPECT_EQ(rep[2].transform.x, 150);
    // More unmatched start shapes than end shapes: the rest stays.
    auto r2 = interpolate_elements({at(1, 0), at(3, 0)}, {at(7, 100)}, 0.5f, 0, false, nullptr);
    EXPECT_EQ(r2[1].transform.x, 0);
}

TEST(Tween, ColourEffectsAndFilters) {
    Element a = at(1, 0), b = at(1, 0);
    a.alpha = 1;
    b.alpha = 0;
    // Only b has a tint. At t = 0.25 its colour is there in full and just the amount grows, to 0.8
    // · 0.25 = 0.2.
    b.tint = Tint{{200, 100, 0, 255}, 0.8f};
    // Only a has a colour transform, so it fades to the neutral one (factor 1, offset 0): 0.5
    // becomes 0.625 and 100 becomes 75.
    a.color = ColorTransform{{0.5f, 1, 1}, {100, 0, 0}};
    a.filters = {Filter::DropShadow{{0, 0, 0, 255}, 2, 4, 6, 1}};
    b.filters = {Filter::DropShadow{{255, 0, 0, 255}, 4, 8, 10, 2}};
    Element r = interpolate_element(a, b, 0.25f, 0);
    EXPECT_FLOAT_EQ(r.alpha, 0.75f);
    ASSERT_TRUE(r.tint);
    EXPECT_EQ(r.tint->color, (Rgba{200, 100, 0, 255}));
    EXPECT_FLOAT_EQ(r.tint->amount, 0.2f);
    ASSERT_TRUE(r.color);
    EXPECT_FLOAT_EQ(r.color->mul[0], 0.625f);
    EXPECT_FLOAT_EQ(r.color->add[0], 75);
    const auto* ds = r.filters[0].get<Filter::DropShadow>();
    ASSERT_TRUE(ds);
    EXPECT_EQ(ds->dx, 2.5);
    EXPECT_EQ(ds->blur, 7);
    EXPECT_FLOAT_EQ(ds->strength, 1.25f);
    // 255 · 0.25 is 63.75, so channels are rounded and not cut off.
    EXPECT_EQ(ds->color, (Rgba{64, 0, 0, 255}));

    // Only at the start: the tint fades with (1 − t).
    Element c = interpolate_element(b, a, 0.25f, 0);
    EXPECT_FLOAT_EQ(c.tint->amount, 0.6f);
    // Different filter counts: a's list; different variants: a until t = 1.
    b.filters.push_back(Filter::Blur{3});
    // With one filter against two there is no pairing by position; the list of a is kept whole,
    // even for the matching first filter.
    EXPECT_EQ(interpolate_element(a, b, 0.5f, 0).filters, a.filters);
    Filter glow = Filter::Glow{{1, 2, 3, 4}, 5, 1};
    EXPECT_EQ(lerp_filter(a.filters[0], glow, 0.99f), a.filters[0]);
    EXPECT_EQ(lerp_filter(a.filters[0], glow, 1.0f), glow);
    EXPECT_EQ(lerp_filter(Filter::Blur{2}, Filter::Blur{4}, 0.5f), Filter(Filter::Blur{3}));
    // Neither side: no tint and no colour transform.
    Element plain = interpolate_element(at(1, 0), at(1, 5), 0.5f, 0);
    EXPECT_FALSE(plain.tint);
    EXPECT_FALSE(plain.color);
}

TEST(Tween, TextAndOtherKinds) {
    Element a, b;
    a.kind = TextBox{"abc", 10, {0, 0, 0, 255}, TextAlign::Left, 0, "", false, false, false, {}};
    b.kind = TextBox{"xyz", 20, {255, 255, 255, 255}, TextAlign::Right, 50, "f", true, false, false, {}};
    // Size and colour blend (10 and 20 give 15, 127.5 rounds to 128), while the text and its
    // alignment come from the start element.
    Element r = interpolate_element(a, b, 0.5f, 0);
    const TextBox* t = r.get<TextBox>();
    EXPECT_EQ(t->text, "abc");
    EXPECT_EQ(t->size, 15);
    EXPECT_EQ(t->color, (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(t->align, TextAlign::Left);
    Element i1, i2;
    i1.kind = Instance{5, 2, LoopMode::PlayOnce};
    i2.kind = Instance{6, 0, LoopMode::Loop};
    // The instance's own values are taken unchanged from the start, none of them blended.
    EXPECT_EQ(std::get<Instance>(interpolate_element(i1, i2, 0.5f, 0).kind), (Instance{5, 2, LoopMode::PlayOnce}));
}

TEST(Tween, ShapeMorph) {
    // Same command kinds: coordinate by coordinate.
    Shape a, b;
    a.path = test::square(0, 0, 10);
    b.path = test::square(10, 10, 30);
    a.fill = Paint::solid({0, 0, 0, 255});
    Shape r = lerp_shape(a, b, 0.5f);
    EXPECT_EQ(r.path, lerp_path(a.path, b.path, 0.5));
    // The corner opposite the start lies at (10, 10) in one square and at (40, 40) in the other,
    // so halfway is (25, 25).
    EXPECT_EQ(r.path[2], PathCmd::line_to(25, 25));
    EXPECT_EQ(r.fill, a.fill);  // fill only at the start: kept while t < 1
    EXPECT_FALSE(lerp_shape(a, b, 1.0f).fill);
    EXPECT_FALSE(lerp_shape(b, a, 0.9f).fill);  // only at the end: not before the next keyframe
    EXPECT_EQ(lerp_shape(b, a, 1.0f).fill, a.fill);

    a.stroke = StrokeStyle{Paint::solid({0, 0, 0, 255}), 2, LineCap::Butt, LineJoin::Bevel, {1, 2}, {1, 1}};
    b.stroke = StrokeStyle{Paint::solid({255, 0, 0, 255}), 6, LineCap::Round, LineJoin::Round, {}, {0, 3}};
    // Width and taper blend number by number and the paint by channel. Cap and dash cannot be
    // blended and stay those of the start.
    Shape s = lerp_shape(a, b, 0.5f);
    EXPECT_EQ(s.stroke->width, 4);
    EXPECT_EQ(s.stroke->taper, (std::array<double, 2>{0.5, 2}));
    EXPECT_EQ(s.stroke->cap, LineCap::Butt);
    EXPECT_EQ(s.stroke->dash, (std::vector<double>{1, 2}));
    EXPECT_EQ(s.stroke->paint, Paint::solid({128, 0, 0, 255}));

    // A rectangle into an ellipse: both become 48-point closed Catmull-Rom loops.
    Path rect = rect_path({0, 0, 100, 50});
    Path ell = ellipse_path({0, 0, 100, 50});
    auto [ma, mb] = match_contours(rect, ell);
    // One move, 48 curves and one close.
    ASSERT_EQ(ma.size(), 50u);
    ASSERT_EQ(mb.size(), 50u);
    EXPECT_EQ(ma.front().verb, PathCmd::Verb::M);
    EXPECT_EQ(ma[1].verb, PathCmd::Verb::C);
    EXPECT_EQ(ma.back().verb, PathCmd::Verb::Z);
    Path mid = morph_path(rect, ell, 0.5);
    EXPECT_EQ(mid, lerp_path(ma, mb, 0.5));
    // At both ends the given path itself comes back, not its resampled form, so the keyframes keep
    // their own commands.
    EXPECT_EQ(morph_path(rect, ell, 0), rect);
    EXPECT_EQ(morph_path(rect, ell, 1), ell);
    // The start points are aligned: the rectangle starts at its top-left corner, the ellipse rotated to
    // the sample nearest in shape, not left at its right-hand start.
    EXPECT_LT(std::hypot(mb[0].v[0] - ma[0].v[0], mb[0].v[1] - ma[0].v[1]), 40);
}

TEST(Tween, MatchContoursShrinksExtraSubpathsIntoTheirCentroid) {
    Path two = test::square(0, 0, 100);
    Path small = test::square(200, 200, 10);
    two.insert(two.end(), small.begin(), small.end());
    Path one = ellipse_path({0, 0, 100, 100});
    auto [ma, mb] = match_contours(two, one);
    // Two contours of 50 commands on either side, although the ellipse has just one.
    ASSERT_EQ(ma.size(), 100u);
    ASSERT_EQ(mb.size(), 100u);
    // The second loop of the single-contour side sits at the small square's centroid.
    for (std::size_t i = 50; i < 100; ++i) {
        // A close command carries no point to compare. The small square runs from 200 to 210,
        // hence the centroid at 205.
        if (mb[i].verb == PathCmd::Verb::Z) continue;
        Point p = mb[i].end();
        EXPECT_NEAR(p.x, 205, 1e-9);
        EXPECT_NEAR(p.y, 205, 1e-9);
    }
    // Unresamplable sides come back unchanged.
    Path dot{PathCmd::move_to(1, 1)};
    // A lone move has no length to sample, so no pairs can be made, and the morph shows the start
    // path.
    auto [da, db] = match_contours(dot, one);
    EXPECT_EQ(da, dot);
    EXPECT_EQ(morph_path(dot, one, 0.5), dot);
}

TEST(Tween, MatchContoursReversesOppositeLoops) {
    Path cw = test::square(0, 0, 10);
    // The same square from the same corner, run the other way round.
    Path ccw{PathCmd::move_to(0, 0), PathCmd::line_to(0, 10), PathCmd::line_to(10, 10), PathCmd::line_to(10, 0),
             PathCmd::close()};
    auto [ma, mb] = match_contours(cw, ccw);
    // After reversal and rotation the two loops coincide point for point.
    for (std::size_t i = 0; i < ma.size(); ++i)
        for (int k = 0; k < ma[i].arity(); ++k) EXPECT_NEAR(ma[i].v[k], mb[i].v[k], 1e-6);
}

TEST(Tween, MotionGuide) {
    // Two legs of 100 each, so t = 0.25 is 50 along the first and t = 0.75 is 50 along the second.
    curve::CurvePath guide{curve::PathEl::move_to({0, 0}), curve::PathEl::line_to({100, 0}),
                           curve::PathEl::line_to({100, 100})};
    Element a = at(1, 3, 3, 10), b = at(1, 50, 50, 10);
    Element r = interpolate_element(a, b, 0.25f, 0);
    // The path position replaces the interpolated one, with no offset kept from a's (3, 3).
    // Without orientation the rotation stays as interpolated.
    follow_guide_path(r, a, guide, 0.25f, false);
    EXPECT_DOUBLE_EQ(r.transform.x, 50);
    EXPECT_DOUBLE_EQ(r.transform.y, 0);
    EXPECT_DOUBLE_EQ(r.transform.rotation, 10);
    // Oriented, the second leg's heading of 90 is added to the start rotation of 10.
    follow_guide_path(r, a, guide, 0.75f, true);
    EXPECT_DOUBLE_EQ(r.transform.x, 100);
    EXPECT_DOUBLE_EQ(r.transform.y, 50);
    EXPECT_DOUBLE_EQ(r.transform.rotation, 100);
    // Starting nearer the end: run backwards, turned by 180 degrees.
    Element near_end = at(1, 100, 90, 0);
    // Running backwards, a quarter of the way lies 150 from the path's start. The heading there,
    // 90, plus 180 gives 270: the absolute heading counts, not the change since the start, which
    // would be 0.
    follow_guide_path(r, near_end, guide, 0.25f, true);
    EXPECT_DOUBLE_EQ(r.transform.x, 100);
    EXPECT_DOUBLE_EQ(r.transform.y, 50);
    EXPECT_DOUBLE_EQ(r.transform.rotation, 270);
    // No segments or zero length: unchanged.
    Element keep = r;
    follow_guide_path(r, a, {curve::PathEl::move_to({5, 5})}, 0.5f, true);
    follow_guide_path(r, a, {curve::PathEl::move_to({5, 5}), curve::PathEl::line_to({5, 5})}, 0.5f, true);
    EXPECT_EQ(r, keep);
}

TEST(Tween, GuideLayerOfTheTimeline) {
    Timeline tl;
    Layer guide = Layer::make(5);
    guide.kind = LayerKind::Guide;
    // The line's own transform moves it to run from (10, 20) to (110, 20); the guide has to
    // include that offset.
    Element line = shape_el(50, {PathCmd::move_to(0, 0), PathCmd::line_to(100, 0)}, 10, 20);
    guide.keyframes = {key(0, 2, {line})};
    Layer moving = two_key_layer(at(1, 0, 0), at(1, 99, 99), TweenSpec{});
    moving.id = 6;
    moving.guide = 5;
    tl.layers = {guide, moving};
    auto path = guide_path_at(tl, 5, 3);  // clamped to the guide's last frame
    ASSERT_TRUE(path);
    EXPECT_EQ((*path)[1].p[0], (Point{110, 20}));
    EXPECT_FALSE(guide_path_at(tl, 77, 0));
    // Frame 2 is halfway: 10 + 50 = 60 on the guide, where plain interpolation would give 49.5.
    auto els = layer_elements_at(tl, tl.layers[1], 2);
    EXPECT_DOUBLE_EQ(els[0].transform.x, 60);
    EXPECT_DOUBLE_EQ(els[0].transform.y, 20);
    // Frame 0 already sits on the path's start.
    EXPECT_DOUBLE_EQ(layer_elements_at(tl, tl.layers[1], 0)[0].transform.x, 10);
    // A guide layer without shapes: interpolated without a guide.
    tl.layers[0].keyframes[0].elements.clear();
    EXPECT_DOUBLE_EQ(layer_elements_at(tl, tl.layers[1], 2)[0].transform.x, 49.5);
}

TEST(Tween, NormalFormAndFrameCount) {
    Layer l = Layer::make(1);
    // Out of order, with a gap at frame 3 and two keyframes at 4. Normalizing sorts them,
    // stretches the first from 3 to 4 frames and keeps the one at 4 that has 2 frames.
    l.keyframes = {key(4, 2, {}), key(0, 3, {}), key(4, 0, {})};
    l.normalize_keyframes();
    ASSERT_EQ(l.keyframes.size(), 2u);
    EXPECT_EQ(l.keyframes[0].start, 0u);
    EXPECT_EQ(l.keyframes[0].duration, 4u);
    EXPECT_EQ(l.keyframes[1].start, 4u);
    EXPECT_EQ(l.keyframes[1].duration, 2u);
    Layer single = Layer::make(1);
    // Nothing covers frames 0 to 4, so an empty keyframe of 5 frames is put in front.
    single.keyframes = {key(5, 3, {at(1, 0)})};
    single.normalize_keyframes();
    ASSERT_EQ(single.keyframes.size(), 2u);
    EXPECT_TRUE(single.keyframes[0].elements.empty());
    EXPECT_EQ(single.keyframes[0].duration, 5u);
    Layer empty = Layer::make(1);
    empty.keyframes.clear();
    empty.normalize_keyframes();
    EXPECT_TRUE(empty.keyframes.empty());

    Timeline tl;
    EXPECT_EQ(tl.frame_count(), 1u);
    Layer a = Layer::make(1), b = Layer::make(2);
    a.keyframes = {key(0, 12, {})};
    b.keyframes = {key(0, 10, {}), key(10, 20, {})};
    tl.layers = {a, b};
    // The layers end at 12 and 30, and the longest one decides. Without layers or keyframes the
    // count is still 1.
    EXPECT_EQ(tl.frame_count(), 30u);
    tl.layers = {empty};
    EXPECT_EQ(tl.frame_count(), 1u);
}

}  // namespace
