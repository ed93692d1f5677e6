/*
 * Checks the edits on a layer's keyframes: inserting, removing, moving, clearing, copying and
 * pasting. A test builds a layer from spans written as (start, duration), edits it in place and
 * compares the spans that remain, then elements, tween or label where the edit touches them. The x
 * of an element shows whether a tween was baked at the right frame. The edits are expected to
 * leave keyframes in order from frame 0 without gaps, to repair layers that break this first, and
 * to stay within 32-bit frame numbers.
 */
#include "qz/core/timeline_edit.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using namespace qz;
using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Tests tell elements apart by the id and the transform's x, which is also the value the tweens
// change.
Element square_at(std::uint64_t id, double x) {
    Element e;
    e.id = id;
    e.transform.x = x;
    Shape s;
    s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10), PathCmd::close()};
    e.kind = std::move(s);
    return e;
}

Keyframe key(std::uint32_t start, std::uint32_t duration, std::vector<Element> elements = {},
             std::optional<TweenSpec> tween = {}) {
    Keyframe k;
    k.start = start;
    k.duration = duration;
    k.elements = std::move(elements);
    k.tween = tween;
    return k;
}

// Stores the keyframes as given, neither sorted nor repaired, so that tests can also build layers
// outside the normal form.
Layer layer_of(std::vector<Keyframe> keys) {
    Layer l = Layer::make(7);
    l.keyframes = std::move(keys);
    return l;
}

Spans spans(const Layer& l) {
    Spans out;
    for (const Keyframe& k : l.keyframes) out.emplace_back(k.start, k.duration);
    return out;
}

Spans spans(const std::vector<Keyframe>& ks) {
    Spans out;
    for (const Keyframe& k : ks) out.emplace_back(k.start, k.duration);
    return out;
}

// Uses at(), so a keyframe that wrongly came out blank throws instead of reading past the end.
double x_of(const Keyframe& k) { return k.elements.at(0).transform.x; }

// A tween from x 0 at frame 0 to x 100 at frame 10, then a keyframe (10, 5).
Layer tweened() {
    // Label, script and sound are set so that a split can show they stay with the first part only.
    Keyframe a = key(0, 10, {square_at(1, 0)}, TweenSpec{});
    a.label = "start";
    a.script = "stop()";
    a.sound = FrameSound{};
    return layer_of({std::move(a), key(10, 5, {square_at(1, 100)})});
}

TEST(LayerMake, IsOneBlankNormalLayer) {
    Layer l = Layer::make(5);
    EXPECT_EQ(l.id, 5u);
    EXPECT_EQ(l.name, "Ebene 1");
    EXPECT_TRUE(l.visible);
    EXPECT_FALSE(l.locked || l.outline || l.collapsed);
    EXPECT_EQ(l.kind, LayerKind::Normal);
    EXPECT_FALSE(l.parent || l.guide);
    EXPECT_EQ(spans(l), (Spans{{0, 1}}));
    EXPECT_TRUE(is_normal_form(l));
}

TEST(InsertKeyframe, SplitsATweenedSpanWithBakedElements) {
    Layer l = tweened();
    // The return value is the index of the keyframe at that frame, not its frame number.
    EXPECT_EQ(insert_keyframe(l, 4, false), 1u);
    EXPECT_EQ(spans(l), (Spans{{0, 4}, {4, 6}, {10, 5}}));
    EXPECT_TRUE(l.keyframes[0].tween && l.keyframes[1].tween);
    // Frame 4 of 10 lies 0.4 along the way from 0 to 100, so the baked x is 40. Both parts keep a
    // tween, and the motion goes on from there to 100.
    EXPECT_NEAR(x_of(l.keyframes[1]), 40, 1e-4);
    EXPECT_TRUE(l.keyframes[1].label.empty() && l.keyframes[1].script.empty() && !l.keyframes[1].sound);
    EXPECT_EQ(l.keyframes[0].label, "start");

    Layer b = tweened();
    EXPECT_EQ(insert_keyframe(b, 4, true), 1u);
    EXPECT_TRUE(b.keyframes[1].elements.empty());
    EXPECT_FALSE(b.keyframes[1].tween);
}

TEST(InsertKeyframe, AtAnExistingStart) {
    Layer l = tweened();
    EXPECT_EQ(insert_keyframe(l, 10, false), 1u);
    // Without the blank flag, an insert on an existing start only reports its index.
    EXPECT_EQ(l, tweened());
    EXPECT_EQ(insert_keyframe(l, 0, true), 0u);
    EXPECT_TRUE(l.keyframes[0].elements.empty());
    EXPECT_EQ(l.keyframes[0].label, "start");  // only the elements go
    EXPECT_TRUE(l.keyframes[0].tween && l.keyframes[0].sound);
}

TEST(InsertKeyframe, PastTheEndExtendsTheLayer) {
    Layer l = layer_of({key(0, 10, {square_at(1, 3)})});
    EXPECT_EQ(insert_keyframe(l, 15, false), 1u);
    // The last span grows from 10 to 15 frames so that no gap opens, and the new keyframe takes
    // over its elements.
    EXPECT_EQ(spans(l), (Spans{{0, 15}, {15, 1}}));
    EXPECT_NEAR(x_of(l.keyframes[1]), 3, 1e-4);

    Layer m = layer_of({key(0, 10, {square_at(1, 3)})});
    EXPECT_EQ(insert_keyframe(m, 10, true), 1u);
    EXPECT_EQ(spans(m), (Spans{{0, 10}, {10, 1}}));
    EXPECT_TRUE(m.keyframes[1].elements.empty());
}

TEST(InsertKeyframe, OnALayerWithoutKeyframes) {
    // At frame 0 the new keyframe is the only span, not hidden behind a blank one.
    Layer l = layer_of({});
    EXPECT_EQ(insert_keyframe(l, 0, false), 0u);
    EXPECT_EQ(spans(l), (Spans{{0, 1}}));

    Layer m = layer_of({});
    EXPECT_EQ(insert_keyframe(m, 6, false), 1u);
    // Here a blank keyframe must fill frames 0 to 5, since the layer has to start at 0.
    EXPECT_EQ(spans(m), (Spans{{0, 6}, {6, 1}}));
}

TEST(RemoveFrame, ShrinksOrRemovesTheSpan) {
    Layer only = layer_of({key(0, 1)});
    remove_frame(only, 0);
    // A layer keeps at least one frame, so removing its only one changes nothing.
    EXPECT_EQ(spans(only), (Spans{{0, 1}}));

    Layer l = layer_of({key(0, 3), key(3, 1), key(4, 2)});
    remove_frame(l, 3);
    // A one-frame span disappears whole and the next moves from 4 to 3; a longer span, as below,
    // just loses a frame.
    EXPECT_EQ(spans(l), (Spans{{0, 3}, {3, 2}}));
    remove_frame(l, 0);
    EXPECT_EQ(spans(l), (Spans{{0, 2}, {2, 2}}));
    remove_frame(l, 40);
    EXPECT_EQ(spans(l), (Spans{{0, 2}, {2, 2}}));
}

TEST(RemoveFrames, CutsARangeOut) {
    Layer l = tweened();
    l.keyframes.pop_back();
    l.keyframes[0].duration = 10;
    l.keyframes[0].tween.reset();
    l.keyframes[0].elements = {square_at(1, 5)};
    remove_frames(l, 2, 5);
    // The range includes both ends, so four frames go. The remaining frames 6 to 9 become a
    // keyframe of their own at 2, even though nothing was tweened.
    EXPECT_EQ(spans(l), (Spans{{0, 2}, {2, 4}}));

    Layer t = tweened();
    remove_frames(t, 2, 5);
    EXPECT_EQ(spans(t), (Spans{{0, 2}, {2, 4}, {6, 5}}));
    EXPECT_NEAR(x_of(t.keyframes[1]), 60, 1e-4);  // baked at frame 6

    Layer all = tweened();
    remove_frames(all, 0, 100);
    // When nothing is left, one blank frame takes the place of the old content.
    EXPECT_EQ(spans(all), (Spans{{0, 1}}));
    EXPECT_TRUE(all.keyframes[0].elements.empty());
}

TEST(RemoveFrames, ReversedOrOutOfRangeIsANoOp) {
    // The layer ends at frame 14, so 15 is the first start that lies outside it.
    for (auto [first, last] : Spans{{5, 2}, {15, 20}, {UINT32_MAX, UINT32_MAX}}) {
        Layer l = tweened();
        remove_frames(l, first, last);
        EXPECT_EQ(l, tweened()) << first << ".." << last;
    }
}

TEST(InsertFrames, GrowsTheSpanHoldingTheFrame) {
    Layer l = layer_of({key(0, 3), key(3, 4)});
    insert_frames(l, 3, 2);
    EXPECT_EQ(spans(l), (Spans{{0, 3}, {3, 6}}));
    insert_frames(l, 1, 1);
    EXPECT_EQ(spans(l), (Spans{{0, 4}, {4, 6}}));

    Layer past = layer_of({key(0, 4), key(4, 6)});
    insert_frames(past, 20, 5);
    // Past the end, the last span only stretches to include the frame: 4 to 20 is 17 frames, and
    // the count of 5 is not added.
    EXPECT_EQ(spans(past), (Spans{{0, 4}, {4, 17}}));

    Layer none = layer_of({});
    insert_frames(none, 4, 9);
    EXPECT_EQ(spans(none), (Spans{{0, 5}}));
}

TEST(MoveKeyframe, StaysBetweenItsNeighbours) {
    struct Case {
        Spans before;
        std::uint32_t from, to;
        bool moved;
        Spans after;
    };
    // The target is held at least one frame after the previous start and before the next: with a
    // keyframe at 10, moving 5 to 20 stops at 9. A middle keyframe trades frames with the previous
    // span, while the last keeps its own length. The first keyframe, a frame that starts no
    // keyframe and a move to the same frame return false.
    const Case cases[] = {
        {{{0, 5}, {5, 5}, {10, 2}}, 5, 20, true, {{0, 9}, {9, 1}, {10, 2}}},
        {{{0, 5}, {5, 5}, {10, 2}}, 5, 0, true, {{0, 1}, {1, 9}, {10, 2}}},
        {{{0, 5}, {5, 5}}, 5, 8, true, {{0, 8}, {8, 5}}},
        {{{0, 5}, {5, 5}}, 5, 0, true, {{0, 1}, {1, 5}}},
        {{{0, 5}, {5, 5}}, 0, 3, false, {{0, 5}, {5, 5}}},
        {{{0, 5}, {5, 5}}, 4, 3, false, {{0, 5}, {5, 5}}},
        {{{0, 5}, {5, 5}}, 5, 5, false, {{0, 5}, {5, 5}}},
    };
    for (const Case& c : cases) {
        std::vector<Keyframe> ks;
        for (auto [s, d] : c.before) ks.push_back(key(s, d));
        Layer l = layer_of(ks);
        EXPECT_EQ(move_keyframe(l, c.from, c.to), c.moved) << c.from << " → " << c.to;
        EXPECT_EQ(spans(l), c.after) << c.from << " → " << c.to;
    }
}

TEST(ClearKeyframe, MergesIntoThePreviousOne) {
    Layer l = layer_of({key(0, 5, {square_at(1, 0)}), key(5, 3), key(8, 2)});
    l.keyframes[0].script = "x";
    l.keyframes[0].label = "a";
    clear_keyframe(l, 5);
    EXPECT_EQ(spans(l), (Spans{{0, 8}, {8, 2}}));
    clear_keyframe(l, 3);  // not a keyframe start
    EXPECT_EQ(spans(l), (Spans{{0, 8}, {8, 2}}));
    // The first keyframe has none before it to merge into, so it keeps its span and label and
    // loses its elements and script.
    clear_keyframe(l, 0);
    EXPECT_EQ(spans(l), (Spans{{0, 8}, {8, 2}}));
    EXPECT_TRUE(l.keyframes[0].elements.empty() && l.keyframes[0].script.empty());
    EXPECT_EQ(l.keyframes[0].label, "a");
}

// A tweened (0, 5) from x 0 to x 50 at (5, 5).
Layer tweened_five() {
    Keyframe a = key(0, 5, {square_at(1, 0)}, TweenSpec{});
    a.label = "a";
    a.script = "s";
    a.sound = FrameSound{};
    return layer_of({std::move(a), key(5, 5, {square_at(1, 50)})});
}

TEST(CopyFrames, CutsSpansAtTheRange) {
    Layer l = tweened_five();
    auto ks = copy_frames(l, 3, 6);
    // Frames 3 and 4 come from the first span, 5 and 6 from the second, and the starts are counted
    // from 0 again. At frame 3 of 5 the x is 30.
    EXPECT_EQ(spans(ks), (Spans{{0, 2}, {2, 2}}));
    EXPECT_NEAR(x_of(ks[0]), 30, 1e-4);
    EXPECT_TRUE(ks[0].label.empty() && ks[0].script.empty() && !ks[0].sound);
    EXPECT_TRUE(ks[0].tween);  // the next keyframe starts inside the range

    auto front = copy_frames(l, 1, 3);
    EXPECT_EQ(spans(front), (Spans{{0, 3}}));
    // Frame 5, where the tween ends, is outside the range, so a span cut at the front drops its
    // tween.
    EXPECT_FALSE(front[0].tween);

    auto back = copy_frames(l, 0, 2);  // cut at the back only
    EXPECT_EQ(spans(back), (Spans{{0, 3}}));
    EXPECT_TRUE(back[0].tween);
    EXPECT_EQ(back[0].label, "a");

    EXPECT_EQ(spans(copy_frames(l, 8, 100)), (Spans{{0, 2}}));
    EXPECT_TRUE(copy_frames(l, 10, 12).empty());
    EXPECT_TRUE(copy_frames(l, 6, 2).empty());
}

TEST(PasteFrames, ReplacesAndExtends) {
    auto copied = copy_frames(tweened_five(), 3, 6);
    Layer l = layer_of({key(0, 8, {square_at(9, 1)})});
    paste_frames(l, 10, copied, 4);
    // The layer had 8 frames; its span grows to 10 so that the paste at 10 leaves no gap.
    EXPECT_EQ(spans(l), (Spans{{0, 10}, {10, 2}, {12, 2}}));
    EXPECT_TRUE(is_normal_form(l));

    // Into the middle of a layer: the frames after the range keep their content.
    Layer m = layer_of({key(0, 20, {square_at(9, 1)})});
    paste_frames(m, 5, copied, 4);
    EXPECT_EQ(spans(m), (Spans{{0, 5}, {5, 2}, {7, 2}, {9, 11}}));
    EXPECT_EQ(m.keyframes[3].elements.at(0).id, 9u);

    // A pasted keyframe longer than the range is cut at its end, the rest following as a keyframe.
    Layer n = layer_of({key(0, 2)});
    paste_frames(n, 0, {key(0, 6, {square_at(3, 0)}, TweenSpec{})}, 4);
    EXPECT_EQ(spans(n), (Spans{{0, 4}, {4, 2}}));
    EXPECT_EQ(n.keyframes[1].elements.at(0).id, 3u);
    EXPECT_FALSE(n.keyframes[1].tween);
    Layer o = layer_of({key(0, 10)});
    paste_frames(o, 2, {key(0, 6, {square_at(3, 0)})}, 4);
    // Here the layer has its own frames after the range, so they win over the pasted keyframe's
    // last two.
    EXPECT_EQ(spans(o), (Spans{{0, 2}, {2, 4}, {6, 4}}));

    Layer same = layer_of({key(0, 3)});
    paste_frames(same, 1, copied, 0);
    EXPECT_EQ(spans(same), (Spans{{0, 3}}));
}

TEST(TimelineEdit, LayersOutsideTheNormalFormAreNormalisedFirst) {
    // Unsorted, gapped, with an empty span: what a document that skipped the fix-up may hold.
    auto broken = [] { return layer_of({key(6, 2), key(2, 0), key(3, 1)}); };
    Layer a = broken();
    EXPECT_EQ(insert_keyframe(a, 4, false), 2u);
    // Repair gives (0, 3), (3, 3), (6, 2): the empty span goes and the gaps close. The insert then
    // splits the middle span at 4.
    EXPECT_EQ(spans(a), (Spans{{0, 3}, {3, 1}, {4, 2}, {6, 2}}));
    Layer b = broken();
    EXPECT_TRUE(move_keyframe(b, 6, 5));
    EXPECT_EQ(spans(b), (Spans{{0, 3}, {3, 2}, {5, 2}}));
    Layer c = broken();
    remove_frames(c, 1, 4);
    EXPECT_TRUE(is_normal_form(c));
    // Frames 1 and 2 leave the first repaired span, 3 and 4 the second; frame 5 is all that
    // remains of it.
    EXPECT_EQ(spans(c), (Spans{{0, 1}, {1, 1}, {2, 2}}));
    EXPECT_FALSE(is_normal_form(broken()));
}

TEST(TimelineEdit, KeyframesSharingAStartKeepTheNormalForm) {
    // In normal form the first of two keyframes at one start has one frame, overlapping the second.
    auto shared = [] { return layer_of({key(0, 3), key(3, 1), key(3, 4)}); };
    ASSERT_TRUE(is_normal_form(shared()));
    Layer a = shared();
    clear_keyframe(a, 3);
    // The span before does not grow, as the other keyframe still covers frame 3.
    EXPECT_EQ(spans(a), (Spans{{0, 3}, {3, 4}}));
    Layer b = shared();
    EXPECT_TRUE(move_keyframe(b, 3, 2));
    EXPECT_EQ(spans(b), (Spans{{0, 2}, {2, 1}, {3, 4}}));
    Layer c = shared();
    insert_frames(c, 3, 2);
    // The later of the two takes the new frames, so the first keeps its single one.
    EXPECT_EQ(spans(c), (Spans{{0, 3}, {3, 1}, {3, 6}}));
}

TEST(TimelineEdit, FramesNearTheLastOneStayInRange) {
    const std::uint32_t top = UINT32_MAX;
    Layer l = layer_of({key(0, 10)});
    EXPECT_EQ(insert_keyframe(l, top, false), 1u);
    EXPECT_EQ(spans(l), (Spans{{0, top}, {top, 1}}));
    insert_frames(l, 3, 100);  // no room left: nothing grows past the last frame
    EXPECT_EQ(spans(l), (Spans{{0, top}, {top, 1}}));
    EXPECT_TRUE(move_keyframe(l, top, 5));
    EXPECT_EQ(spans(l), (Spans{{0, 5}, {5, 1}}));

    // A last span reaching past the last frame (no fix-up): later keyframes must not wrap to frame 0.
    Layer over = layer_of({key(0, 5), key(top - 1, 10)});
    insert_frames(over, 2, 100);
    EXPECT_EQ(spans(over), (Spans{{0, top - 1}, {top - 1, 10}}));

    Layer e = layer_of({});
    insert_frames(e, top, 1);
    // Reaching the last frame would take 2^32 frames, one more than a duration can hold, so it
    // stops one short.
    EXPECT_EQ(spans(e), (Spans{{0, top}}));

    Layer p = layer_of({key(0, 3)});
    paste_frames(p, top - 1, {key(0, 1), key(1, 5), key(9, 2)}, 10);
    // The second keyframe lands on the last frame and is cut from 5 frames to 1; the third would
    // start beyond it and is dropped.
    EXPECT_EQ(spans(p), (Spans{{0, top - 1}, {top - 1, 1}, {top, 1}}));

    Layer r = layer_of({key(0, top), key(top, 1)});
    remove_frames(r, top, top);
    EXPECT_EQ(spans(r), (Spans{{0, top}}));
    EXPECT_EQ(spans(copy_frames(layer_of({key(0, top), key(top, 1)}), top - 1, top)), (Spans{{0, 1}, {1, 1}}));
}

}  // namespace
