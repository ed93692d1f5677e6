// The timeline panel: its geometry, playhead follow and wheel as pure rules, the rows from the layers, the
// span looks; then in the editor's frame: the layer column (names, renaming, toggles, buttons), header
// scrubbing through the sound seam, grid presses and drags, the vertical scroll, the three menus, the
// toolbar and one look in English.

#include "editor_fixture.h"
#include "editor_test_util.h"

#include "qz/editor_app/timeline.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace qz::editor_app::test {
namespace {

using editor::FrameSelection;
using editor::test::layer;
using editor::test::span;
using editor::test::square;
using editor::test::tweened;

// The first tests call the timeline's plain functions with hand-made values: geometry, scrolling,
// row building, span looks and toolbar texts. The later ones open a document in a running editor
// frame, aim synthesised clicks, drags, wheel turns and keys at items found by name or at computed
// cells, and then read the editor state. Input reaches the panel when a frame is drawn, so the
// order is move, frame, press, frame, release, frame. The fixture's two recording callbacks stand
// in for sound, and the tests read what they collected. This largest frame number is where 32-bit
// sums would wrap, so both halves use it.
constexpr std::uint32_t kMaxFrame = std::numeric_limits<std::uint32_t>::max();

// ---- pure rules -------------------------------------------------------------------------------------------

TEST(TimelineGeometry_, ForATableOfWidths) {
    // One panel width and the number of whole or partly visible columns expected for it. The pairs
    // 260/265 and 265/266 sit around the floor and a rounding step: 265 − 210 = 55 is exactly 5
    // columns, while 56 needs a sixth.
    struct Case {
        float width;
        std::uint32_t visible;
    };
    // ceil(max(width − 210, 50) / 11); a panel narrower than 260 still gets five.
    const Case cases[] = {{100, 5}, {259, 5}, {260, 5}, {261, 5}, {265, 5}, {266, 6}, {1000, 72}, {1210, 91}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // The panel starts at x = 10 rather than 0, so a geometry that forgot its own left edge
        // would fail the check of x(3) below.
        const TimelineGeometry g = TimelineGeometry::make({{10, 20}, {10 + c.width, 220}}, 0, 1);
        EXPECT_EQ(g.visible, c.visible);
        // One column more than fits is drawn, because a scroll that is not a multiple of 11 leaves
        // part of an extra column showing at the right edge.
        EXPECT_EQ(g.drawn, c.visible + 1u);
        // The frame count plus the drawn columns stays under the minimum for these widths; the
        // widest gives 1 + 92 = 93.
        EXPECT_EQ(g.length, 120u);  // at least 120 even for a one-frame movie
        EXPECT_EQ(g.first, 0u);
        EXPECT_DOUBLE_EQ(g.x(3), 10 + 210 + 33);
    }
    // The scroll picks the first column; L follows the frame count past 120.
    const TimelineGeometry g = TimelineGeometry::make({{0, 0}, {1000, 200}}, 445.5f, 500);
    // 445.5 / 11 = 40.5, rounded down: column 40 is half scrolled out and still counts as the
    // first.
    EXPECT_EQ(g.first, 40u);
    // A width of 1000 shows 72 columns and draws 73, and that drawn count is the room added behind
    // the last frame.
    EXPECT_EQ(g.length, 500u + 73u);
    EXPECT_DOUBLE_EQ(g.x(41), 210 + 451 - 445.5);
    EXPECT_EQ(g.column_at(210 - 445.5f + 0), 0u);
    // Positions left of frame 0 clamp to 0 and huge ones to the largest frame. The clamp has to
    // come before the conversion to an unsigned integer, since converting an out-of-range float is
    // undefined in C++.
    EXPECT_EQ(g.column_at(-1e9f), 0u);
    EXPECT_EQ(g.column_at(1e30f), kMaxFrame);
    // Near the last frame the arithmetic stays in 64 bits.
    const TimelineGeometry far = TimelineGeometry::make({{0, 0}, {1000, 200}}, 11.0f * 4294967000.0f, kMaxFrame);
    // The sum is 4294967368, which 32 bits would wrap to 72 and so drop below the minimum length.
    EXPECT_EQ(far.length, std::uint64_t(kMaxFrame) + 73);
    // Only the order is compared. A float near 4.7e10 moves in steps of 4096, so 100 frames, or
    // 1100 points, could collapse to the same position if x were computed in float.
    EXPECT_GT(far.x(kMaxFrame), far.x(kMaxFrame - 100));
}

TEST(TimelineGeometry_, PlayheadFollowAndWheel) {
    struct Case {
        const char* name;
        float scroll;
        // The frame the playhead was on at the last follow; nullopt means there was none, which
        // counts as having moved.
        std::optional<std::uint32_t> last;
        std::uint32_t current;
        float after;
    };
    const float at40 = 40 * 11;  // first column 40; V = 30 below
    // The view jumps when the playhead moved and now lies before the first column or at first + V
    // − 2 or later. It then puts the playhead five columns in from the left: frame 68 is 40 + 30 −
    // 2, so the scroll becomes (68 − 5) · 11. Below frame 5 the subtraction must stop at 0 instead
    // of wrapping.
    const Case cases[] = {
        {"moved left of the view: to 0 below frame 5", at40, 60, 3, 0},
        {"moved far right", at40, 60, 100, 95 * 11},
        {"moved within the view", at40, 60, 50, at40},
        {"at first + V − 2: jumps", at40, 60, 68, 63 * 11},
        {"one column further left: stays", at40, 60, 67, at40},
        {"not moved: stays even out of view", at40, 100, 100, at40},
        {"the first frame: left of a view at 40", at40, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(follow_playhead(c.scroll, c.last, c.current, 30), c.after);
    }
    // The wheel: within 0 … 11·L.
    EXPECT_FLOAT_EQ(wheel_scroll(100, 50, 120), 50);
    EXPECT_FLOAT_EQ(wheel_scroll(10, 50, 120), 0);
    EXPECT_FLOAT_EQ(wheel_scroll(1300, -100, 120), 1320);
    EXPECT_FLOAT_EQ(wheel_scroll(100, 0, 120), 100);
}

// Named "F" and its id, which is how the menu tests find a folder by its text, for example "F2".
// The parent id is stored as given and may name a layer that does not exist.
Layer folder(std::uint64_t id, std::optional<std::uint64_t> parent = {}, bool collapsed = false) {
    Layer l = layer(id, {span(0, 1)}, "F" + std::to_string(id));
    l.kind = LayerKind::Folder;
    l.parent = parent;
    l.collapsed = collapsed;
    return l;
}

Layer member(std::uint64_t id, std::optional<std::uint64_t> parent) {
    Layer l = layer(id, {span(0, 1)}, "L" + std::to_string(id));
    l.parent = parent;
    return l;
}

// Reduces the built rows to id and depth in display order, so one comparison covers which layers
// are hidden, how they are ordered and how deep they are indented.
std::vector<std::pair<std::uint64_t, std::uint32_t>> shown(const std::vector<Layer>& layers) {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> out;
    for (const TimelineRow& r : build_timeline_rows(layers)) out.emplace_back(r.id, r.depth);
    return out;
}

TEST(TimelineRows, DepthCollapseCyclesAndMissingParents) {
    using Shown = std::vector<std::pair<std::uint64_t, std::uint32_t>>;
    // Three nested folders with a member each; collapsing any hides everything below it.
    auto nest = [](std::optional<std::size_t> collapsed) {
        // The list is flat and nesting comes from the parent ids alone. Layer 5 follows layer 4
        // but belongs to folder 1, so it must come back to depth 1 and must survive the collapse
        // of folder 2 or 3.
        std::vector<Layer> ls = {folder(1), folder(2, 1), folder(3, 2), member(4, 3), member(5, 1)};
        if (collapsed) ls[*collapsed].collapsed = true;
        return ls;
    };
    EXPECT_EQ(shown(nest({})), (Shown{{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 1}}));
    EXPECT_EQ(shown(nest(0)), (Shown{{1, 0}}));
    // Collapsing folder 2 hides folder 3 and, through it, layer 4, although folder 3 itself is
    // open. The collapsed folder keeps its own row, since that is where it is opened again.
    EXPECT_EQ(shown(nest(1)), (Shown{{1, 0}, {2, 1}, {5, 1}}));
    EXPECT_EQ(shown(nest(2)), (Shown{{1, 0}, {2, 1}, {3, 2}, {5, 1}}));
    // Two layers pointing at each other: depth 17, the walk ends; hidden when either is collapsed.
    EXPECT_EQ(shown({folder(1, 2), folder(2, 1)}), (Shown{{1, 17}, {2, 17}}));
    // Each folder is the other's ancestor, so one collapsed flag hides both, including the folder
    // that carries it.
    EXPECT_EQ(shown({folder(1, 2, true), folder(2, 1)}), (Shown{}));
    // A missing parent counts only the ancestors found before it.
    EXPECT_EQ(shown({folder(1, 99), member(2, 1), member(3, 42)}), (Shown{{1, 0}, {2, 1}, {3, 0}}));
}

TEST(TimelineRows, SpansInTheDrawnColumnsAreSummarisedWithoutElements) {
    // Four spans around the columns 12 to 42: 0–9 ends before them, 10–12 touches them with its
    // last frame, 13–112 starts inside and runs out of them, and 113–117 lies wholly behind.
    Layer l = layer(1, {span(0, 10, {square(5, 0, 0)}), tweened(10, 3), span(13, 100), span(113, 5)});
    l.keyframes[1].label = "los";
    // A script of nothing but white space must not earn a mark, while the next span's "stop()"
    // must.
    l.keyframes[1].script = " \n\t ";
    l.keyframes[2].script = "stop()";
    TimelineRow row;
    summarise_spans(row, l, 12, 30);  // columns 12 … 42
    ASSERT_EQ(row.spans.size(), 2u);
    EXPECT_EQ(row.spans[0].start, 10u);
    // The tween starts at 10 and lasts 3 frames, so the keyframe at 13 follows without a gap. That
    // adjacency decides later whether the tween is drawn as whole or broken.
    EXPECT_TRUE(row.spans[0].has_tween && row.spans[0].next_adjacent);
    EXPECT_EQ(row.spans[0].label, "los");
    EXPECT_FALSE(row.spans[0].script_mark);
    EXPECT_EQ(row.spans[1].start, 13u);
    EXPECT_TRUE(row.spans[1].script_mark);
}

TEST(SpanLooks, ATableOfPureDecisions) {
    struct Case {
        const char* name;
        SpanSummary span;
        std::uint32_t bar;
        bool broken;
        float arrow;
        bool end_mark, filled_dot;
    };
    // Sets just the five inputs the look depends on, in the order duration, elements, tween,
    // adjacent, shape; the rest of the summary keeps its defaults.
    auto s = [](std::uint32_t duration, bool elements, bool tween, bool adjacent, bool shape) {
        SpanSummary x;
        x.duration = duration;
        x.has_elements = elements;
        x.has_tween = tween;
        x.next_adjacent = adjacent;
        x.changes_shape = shape;
        return x;
    };
    // A tween gets its colour and arrow when a keyframe follows directly; without one it falls
    // back to the grey of a filled span and is flagged broken. The arrow values fit 11 · (duration
    // − 1.5): 16.5 for three frames and 38.5 for five. One frame would give a negative length, so
    // there it is 0. The end mark needs more than one frame and the filled dot needs elements.
    const Case cases[] = {
        {"an empty one-frame keyframe", s(1, false, false, false, false), IM_COL32(70, 70, 70, 255), false, 0, false, false},
        {"a filled span", s(4, true, false, true, false), IM_COL32(150, 150, 150, 255), false, 0, true, true},
        {"a tween of three frames", s(3, true, true, true, false), IM_COL32(106, 79, 154, 255), false, 16.5f, true, true},
        {"the same tween with no keyframe after it", s(3, true, true, false, false), IM_COL32(150, 150, 150, 255), true, 0, true, true},
        {"a shape tween", s(5, true, true, true, true), IM_COL32(63, 138, 90, 255), false, 38.5f, true, true},
        {"a one-frame tween: no arrow", s(1, false, true, true, false), IM_COL32(106, 79, 154, 255), false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SpanLook look = span_look(c.span);
        EXPECT_EQ(look.bar, c.bar);
        EXPECT_EQ(look.broken, c.broken);
        EXPECT_FLOAT_EQ(look.arrow, c.arrow);
        EXPECT_EQ(look.end_mark, c.end_mark);
        EXPECT_EQ(look.filled_dot, c.filled_dot);
    }
    // 0.5 s at 24 fps covers 12 frames (132 points) of a 20-frame span; 5 s is cut at a 10-frame span's end.
    EXPECT_DOUBLE_EQ(waveform_drawn_width(24, 0.5, 20), 132);
    EXPECT_DOUBLE_EQ(waveform_drawn_width(24, 5, 10), 110);
    // A frame rate of 0 makes the sound cover no frames, so nothing is drawn however long it
    // lasts.
    EXPECT_DOUBLE_EQ(waveform_drawn_width(0, 5, 10), 0);
}

TEST(SpanLooks, AShapeChangesWithItsCommandsNotItsCoordinates) {
    Element four = square(5, 0, 0), five = square(5, 0, 0), moved = square(5, 30, 30);
    // One command fewer counts as a change of shape even though the remaining commands are the
    // same.
    four.get<Shape>()->path.pop_back();
    // Replaces a point but keeps the kind of command, so together with the shifted square the two
    // paths differ in coordinates alone.
    std::get<Shape>(moved.kind).path[1] = PathCmd::line_to(99, 3);
    const Keyframe a = span(0, 3, {four}), b = span(3, 3, {five}), c = span(3, 3, {moved});
    EXPECT_TRUE(span_changes_shape(a, b));
    EXPECT_FALSE(span_changes_shape(b, c));
    Element curved = five;
    // The number of commands stays the same here; a line turned into a curve is enough to count as
    // a change.
    std::get<Shape>(curved.kind).path[2] = PathCmd::quad_to(1, 1, 2, 2);
    EXPECT_TRUE(span_changes_shape(b, span(3, 3, {curved})));
    // Another id is not compared.
    curved.id = 6;
    // The commands still differ, yet with id 6 the curved element has no partner in the first
    // span, so there is no pair to compare.
    EXPECT_FALSE(span_changes_shape(b, span(3, 3, {curved})));
}

TEST(ToolbarTexts, CounterAndTime) {
    EXPECT_EQ(frame_counter_text(10, 10), "Bild 11 / 10");
    // Frames count from 0 and are shown from 1, so the largest one needs a 64-bit sum; in 32 bits
    // it would read 0. The first number may exceed the second, because the playhead can stand
    // behind the last frame.
    EXPECT_EQ(frame_counter_text(kMaxFrame, kMaxFrame), "Bild 4294967296 / 4294967295");
    EXPECT_EQ(frame_time_text(12, 24), "0.5 s");
    EXPECT_EQ(frame_time_text(45, 30), "1.5 s");
    EXPECT_EQ(frame_time_text(0, 24), "0.0 s");
    EXPECT_EQ(frame_time_text(3, 0), "3.0 s");  // no frame rate: counted as 1
}

// ---- in the editor's frame --------------------------------------------------------------------------------

struct Excerpt {
    std::uint64_t asset;
    // Both in seconds: at 24 fps, frame 9 starts at 9 / 24.
    double start, length;
    float volume;
};

// Runs the whole editor for each test with the sound callbacks replaced. Positions are worked out
// from the header's rectangle as last drawn and from the current horizontal scroll, so a test that
// changes the scroll or the layout has to draw a frame before it aims again.
class TimelinePanel : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        app->tour_step.reset();
        // Tall enough for the few rows most tests use, yet well short of the 40 rows of 22 points
        // (880) in the vertical scroll test, which relies on rows being cut off.
        app->panel_sizes.timeline = 420;
        // Records the call instead of playing it, so scrubbing can be checked by asset, time and
        // volume without a sound device.
        app->timeline_sounds.play_excerpt = [this](std::uint64_t a, double s, double l, float v) {
            excerpts.push_back({a, s, l, v});
        };
        app->timeline_sounds.waveform = [this](std::uint64_t a, std::size_t buckets) -> std::optional<editor::Waveform> {
            waveform_asks.push_back(a);
            if (a == 66) return std::nullopt;  // undecodable
            // Returns as many peaks as were asked for, which lets a test read the requested count
            // back from the cache.
            return editor::Waveform{std::vector<float>(buckets, 0.5f), 0.5};
        };
    }
    // Replaces the document, so a table test can call it once per case to begin again from known
    // layers. Frames are drawn before it returns because items can be looked up by name only once
    // they have been drawn.
    void open(Document d) {
        state().open_document(std::move(d), "t.qzd");
        frame();
        frame();
    }
    // Three layers: "Oben" (1) with spans 0–9 (filled), 10–14, 15–19; "Mitte" (2) with 0 and 1–9; "Unten"
    // (3) with one filled span 0–19.
    void open_three() {
        open(editor::test::document_with({
            layer(1, {span(0, 10, {square(11, 0, 0)}), span(10, 5), span(15, 5)}, "Oben"),
            layer(2, {span(0, 1), span(1, 9)}, "Mitte"),
            layer(3, {span(0, 20, {square(12, 0, 0)})}, "Unten"),
        }));
    }
    // When the header is not on screen this records a failure and returns an empty rectangle, so
    // the caller gets wrong positions and a failed test rather than a null access.
    ui::Rect header() const {
        const ui::UiItem* it = h.find("tl_header");
        EXPECT_TRUE(it);
        return it ? it->rect : ui::Rect{};
    }
    // The centre of frame f's cell in row r.
    ui::Point cell(std::uint32_t f, std::size_t r) {
        const ui::Rect hd = header();
        return {hd.min.x + 11 * float(f) - app->state.timeline_scroll + 5.5f, hd.max.y + 22 * float(r) + 11};
    }
    ui::Point header_at(std::uint32_t f) {
        const ui::Rect hd = header();
        return {hd.min.x + 11 * float(f) - app->state.timeline_scroll + 5.5f, hd.min.y + 10};
    }
    void secondary_click(ui::Point p) { h.click(p, 3); }
    // Draws a frame after the move and another after the press, so the panel sees the pointer over
    // the cell before the button goes down. The button stays down on return; the caller has to
    // release it.
    void press_at(ui::Point p) {
        h.move(p);
        frame();
        h.press();
        frame();
    }
    void move_to(ui::Point p) {
        h.move(p);
        frame();
    }
    void release() {
        h.release();
        frame();
    }
    // Stops halfway so that the drag is seen moving before it arrives, then draws a frame at the
    // target before the release, so the drop uses the final position.
    void drag(ui::Point from, ui::Point to) {
        press_at(from);
        move_to({(from.x + to.x) / 2, (from.y + to.y) / 2});
        move_to(to);
        release();
    }
    // Searches the timeline being edited, which need not be the document's root. The reference
    // points into that timeline's layers and must not be kept across anything that adds, removes
    // or reorders them.
    const Layer& layer_of(std::uint64_t id) {
        for (const Layer& l : state().current_timeline().layers)
            if (l.id == id) return l;
        ADD_FAILURE() << "no layer " << id;
        // The function returns a reference, so a missing layer needs an object that outlives the
        // call. The failure is already recorded, and the caller goes on with an empty layer.
        static Layer none;
        return none;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_of(std::uint64_t id) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        for (const Keyframe& k : layer_of(id).keyframes) out.emplace_back(k.start, k.duration);
        return out;
    }
    // Returns false when the name is not on screen, so callers can wrap it in ASSERT_TRUE and stop
    // there. Button 3 opens the row's menu.
    bool name_click(std::string_view name, int button = 1) {
        const ui::UiItem* it = h.find(name);
        if (!it) return false;
        h.click(it->rect.center(), button);
        return true;
    }

    std::vector<Excerpt> excerpts;
    // One entry per request, repeats included, which is how a test can tell that a waveform was
    // computed once.
    std::vector<std::uint64_t> waveform_asks;
};

using Spans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

TEST_F(TimelinePanel, TheLayerColumnShowsEachLayerAndAClickMakesItCurrent) {
    open_three();
    for (const char* name : {"Oben", "Mitte", "Unten", "tl_frames"}) EXPECT_TRUE(h.shows(name)) << name;
    EXPECT_LT(h.find("Oben")->rect.min.y, h.find("Mitte")->rect.min.y);
    ASSERT_TRUE(name_click("Unten"));
    EXPECT_EQ(state().current_layer, 3u);
    // Choosing a layer is a matter of the view, not of the document, so it must not flag a change.
    EXPECT_FALSE(state().pending_change);
}

TEST_F(TimelinePanel, RenamingEndsByEnterFocusLossOrEscape) {
    struct Case {
        const char* name;
        std::string typed;  // after selecting everything
        SDL_Keycode end;    // SDLK_UNKNOWN: a click on another name
        std::string after;
    };
    const Case cases[] = {
        {"Enter commits", "Neu", SDLK_RETURN, "Neu"},
        {"an empty name is kept", "", SDLK_RETURN, ""},
        {"Escape keeps the old name", "Weg", SDLK_ESCAPE, "Oben"},
        {"a click on another name commits", "Fokus", SDLK_UNKNOWN, "Fokus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opens a fresh document for each case, as the case before may have renamed layer 1 and
        // the double click looks for it by its old name.
        open_three();
        ASSERT_TRUE(h.double_click("Oben"));
        h.frames(2);  // the field appears, then takes the focus
        ASSERT_TRUE(state().layer_rename);
        EXPECT_EQ(state().layer_rename->first, 1u);
        EXPECT_TRUE(h.shows("rename"));
        // Selects the old name so that typing replaces it. For the empty case Backspace removes
        // the selection, since typing nothing would leave the old text in place.
        tap(SDLK_a, kCtrl);
        if (c.typed.empty()) tap(SDLK_BACKSPACE);
        else h.type(c.typed), frame();
        if (c.end != SDLK_UNKNOWN) tap(c.end);
        else ASSERT_TRUE(name_click("Mitte"));
        frame();
        EXPECT_FALSE(state().layer_rename);
        EXPECT_EQ(layer_of(1).name, c.after);
        EXPECT_FALSE(h.shows("rename"));
    }
}

TEST_F(TimelinePanel, TogglesFlipTheirLayersFlags) {
    Document d = editor::test::document_with({layer(1, {span(0, 1)}, "A"), folder(2)});
    open(std::move(d));
    // Two rows: the layer's three toggles and the folder's two.
    EXPECT_EQ(h.find_all("👁").size(), 2u);
    EXPECT_EQ(h.find_all("⬜").size(), 1u);
    // The matches come in row order, so index 0 is the layer and index 1 the folder. The outline
    // toggle exists on the layer alone, which is why it can be found without an index.
    h.click(h.find_all("👁")[0]->rect.center());
    EXPECT_FALSE(layer_of(1).visible);
    h.click(h.find_all("🔒")[1]->rect.center());
    EXPECT_TRUE(layer_of(2).locked);
    h.click(h.find("⬜")->rect.center());
    EXPECT_TRUE(layer_of(1).outline);
    // The folder's toggle closes it.
    ASSERT_TRUE(h.click("▾"));
    EXPECT_TRUE(layer_of(2).collapsed);
    // The glyph shows the state at the time of drawing, so the closed arrow needs another frame
    // after the flag has changed.
    frame();
    EXPECT_TRUE(h.shows("▸"));
}

TEST_F(TimelinePanel, LayerButtonsRunTheirCommands) {
    open_three();
    const std::size_t before = state().current_timeline().layers.size();
    // Each new row moves the buttons down: a frame lets them settle.
    ASSERT_TRUE(h.click("➕ Ebene"));
    frame();
    EXPECT_EQ(state().current_timeline().layers.size(), before + 1);
    ASSERT_TRUE(h.click("📁"));
    frame();
    EXPECT_EQ(state().current_timeline().layers.size(), before + 2);
    // The move and delete buttons act on the current layer, so the last row is made current first.
    // Moved up once among five layers it stands at index 3, the last but one, and is then the one
    // deleted.
    ASSERT_TRUE(name_click("Unten"));
    ASSERT_TRUE(h.click("⬆"));
    EXPECT_EQ(state().current_timeline().layers[state().current_timeline().layers.size() - 2].id, 3u);
    ASSERT_TRUE(h.click("🗑"));
    EXPECT_EQ(state().current_timeline().layers.size(), before + 1);
}

// ---- header scrubbing ----

Document stream_document(bool visible = true) {
    Layer l = layer(1, {span(0, 40)}, "Ton");
    l.keyframes[0].sound = FrameSound{77, SoundSync::Stream, 1, 0.5f};
    l.visible = visible;
    return editor::test::document_with({l, layer(2, {span(0, 40)}, "Still")});
}

TEST_F(TimelinePanel, HeaderScrubbingPlaysOnlyWhileDraggingWithAChangedFrame) {
    struct Case {
        const char* name;
        bool visible, scrub, drag;
        bool heard;
    };
    const Case cases[] = {
        {"a drag over a stream sound", true, true, true, true},
        {"the switch off: silent", true, false, true, false},
        {"a hidden layer is not heard", false, true, true, false},
        {"a plain click never plays", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(stream_document(c.visible));
        // Each case starts with playback running and a selection set, so the checks below prove
        // that a header press stops the one and drops the other whether or not a sound is heard.
        state().scrub_audio = c.scrub;
        state().frame_selection = FrameSelection{{2}, 1, 3};
        state().playing = true;
        // Drops what earlier cases recorded; otherwise the first case, which is heard, would make
        // the silent ones fail.
        excerpts.clear();
        if (c.drag) h.drag(header_at(2), header_at(9), 7);
        else h.click(header_at(9));
        // The playhead arrives at frame 9 in the silent cases too: the switch, the hidden layer
        // and the plain click suppress the sound and not the movement.
        EXPECT_EQ(state().current_frame, 9u);
        EXPECT_FALSE(state().playing);
        EXPECT_FALSE(state().frame_selection);
        EXPECT_EQ(!excerpts.empty(), c.heard);
        for (const Excerpt& e : excerpts) {
            EXPECT_EQ(e.asset, 77u);
            // Each excerpt lasts one and a half frames, so at 24 fps a little more than the frame
            // under the pointer is heard.
            EXPECT_DOUBLE_EQ(e.length, 1.5 / 24);
            EXPECT_FLOAT_EQ(e.volume, 0.5f);
        }
        if (c.heard) EXPECT_DOUBLE_EQ(excerpts.back().start, 9.0 / 24);
        EXPECT_FALSE(app->timeline_drag);
    }
}

TEST_F(TimelinePanel, AHeaderPressRightOfTheScrollLengthStopsAtIt) {
    open_three();
    const float width = header().width();
    const std::uint64_t drawn = std::uint64_t(std::ceil(width / 11)) + 1;
    // Works out the scroll length by the geometry's own rule from the header's real width. For a
    // header of 1000 points, 92 columns are drawn, 20 + 92 = 112 is below the minimum, and the
    // length is 120.
    const std::uint64_t length = std::max<std::uint64_t>(20 + drawn, 120);
    // This is the furthest scroll the wheel rule allows. Column L then stands at the left edge of
    // the view, and the columns behind it can be clicked.
    state().timeline_scroll = float(11 * length);
    frame();
    h.click(header_at(std::uint32_t(length + 20)));
    EXPECT_EQ(state().current_frame, length);
}

// ---- grid presses ----

TEST_F(TimelinePanel, GridClicksSelectCellsAndShiftExtends) {
    open_three();
    state().playing = true;
    h.click(cell(7, 2));
    EXPECT_EQ(state().current_layer, 3u);
    EXPECT_FALSE(state().playing);
    EXPECT_EQ(state().current_frame, 7u);
    EXPECT_EQ(state().frame_selection, (FrameSelection{{3}, 7, 7}));
    h.set_modifiers(kShift);
    h.click(cell(12, 0));
    h.set_modifiers({});
    // The first click is the anchor: frames 7 to 12 are covered, but of the layers just the
    // clicked one joins. Layer 2 lies between the two rows and stays out, unlike in a drag, which
    // takes the rows it spans.
    EXPECT_EQ(state().frame_selection, (FrameSelection{{3, 1}, 7, 12}));
    EXPECT_EQ(state().current_layer, 1u);
    EXPECT_EQ(state().current_frame, 12u);
    // A secondary click inside keeps the selection and opens the frame menu; outside it replaces it.
    secondary_click(cell(9, 2));
    EXPECT_EQ(state().frame_selection, (FrameSelection{{3, 1}, 7, 12}));
    EXPECT_EQ(state().current_frame, 9u);
    EXPECT_TRUE(h.shows("Bild einfügen (F5)"));
    h.click({600, 100});  // a click elsewhere closes the menu
    secondary_click(cell(3, 1));
    EXPECT_EQ(state().frame_selection, (FrameSelection{{2}, 3, 3}));
    // A press below the last row changes nothing.
    const auto before = state().frame_selection;
    // There are three rows, so row 3 is the empty area below them. The selection made by the
    // secondary click must survive a press there.
    h.click(cell(5, 3));
    EXPECT_EQ(state().frame_selection, before);
}

TEST_F(TimelinePanel, GridDragsMoveKeyframesResizeSpansOrSelectRanges) {
    struct Case {
        const char* name;
        std::uint32_t from;
        std::size_t row;
        std::uint32_t to;
        std::size_t to_row;
        bool lock;
        Spans after;  // of layer 1
        // Where the playhead ends up: at the dropped frame for a moved keyframe or span end, and
        // at the pressed frame for a range.
        std::uint32_t frame;
        std::optional<FrameSelection> selection;
    };
    const Spans kept = {{0, 10}, {10, 5}, {15, 5}};
    // The press decides the kind of drag: on a keyframe it moves it, on a span's last frame it
    // moves the end, and otherwise it selects. Moving a keyframe from 10 to 12 lengthens the span
    // before it and shortens its own from 5 to 3, so 15 stays put. Moving an end from 14 to 18
    // gives 9 frames and pushes the next span to 19. Frame 0 must keep its keyframe, so a drag
    // from there selects a range.
    const Case cases[] = {
        {"a keyframe moves", 10, 0, 12, 0, false, {{0, 12}, {12, 3}, {15, 5}}, 12, std::nullopt},
        {"a span's last frame moves its end later", 14, 0, 18, 0, false, {{0, 10}, {10, 9}, {19, 5}}, 18, std::nullopt},
        {"and earlier, not before its start", 14, 0, 3, 0, false, {{0, 10}, {10, 1}, {11, 5}}, 10, std::nullopt},
        {"from frame 0 a range", 0, 0, 4, 0, false, kept, 0, FrameSelection{{1}, 0, 4}},
        {"a locked layer's keyframe: a range", 10, 0, 13, 0, true, kept, 10, FrameSelection{{1}, 10, 13}},
        {"a range carried above the grid", 3, 1, 6, 99, false, kept, 3, FrameSelection{{1, 2}, 3, 6}},
        {"a range carried below the last row", 3, 1, 6, 100, false, kept, 3, FrameSelection{{2, 3}, 3, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_three();
        if (c.lock) state().document.root.layers[0].locked = true;
        ui::Point to = cell(c.to, c.to_row);
        // Rows 99 and 100 are markers, not rows: the first puts the target above the header, the
        // second 40 points below the third row. The range then stops at the nearest row, giving
        // layers 1 and 2 or layers 2 and 3.
        if (c.to_row == 99) to.y = header().min.y - 5;
        if (c.to_row == 100) to.y = header().max.y + 22 * 3 + 40;
        drag(cell(c.from, c.row), to);
        EXPECT_EQ(spans_of(1), c.after);
        EXPECT_EQ(state().current_frame, c.frame);
        EXPECT_EQ(state().frame_selection, c.selection);
        EXPECT_FALSE(app->timeline_drag);
    }
}

TEST_F(TimelinePanel, TheFirstSpanOfOneFrameHasItsEndDragged) {
    open_three();
    // Frame 0 is both the keyframe and the last frame of this one-frame span. As the first
    // keyframe cannot move, the press takes the end instead: dropped on frame 3 the span has 4
    // frames, and the next one shifts from 1 to 4 with its 9 frames intact.
    drag(cell(0, 1), cell(3, 1));
    EXPECT_EQ(spans_of(2), (Spans{{0, 4}, {4, 9}}));
    EXPECT_EQ(state().current_frame, 3u);
}

TEST_F(TimelinePanel, ReleasingOverTheStartChangesNothing) {
    open_three();
    const std::size_t steps = state().undo_stack.size();
    press_at(cell(10, 0));
    move_to(cell(13, 0));
    move_to(cell(10, 0));
    release();
    EXPECT_EQ(spans_of(1), (Spans{{0, 10}, {10, 5}, {15, 5}}));
    // A drop on the starting frame must not leave an empty undo step, even though the pointer had
    // been three frames away in between.
    EXPECT_EQ(state().undo_stack.size(), steps);
}

TEST_F(TimelinePanel, AKeyframeDragIsOneUndoStepAndUndoWaitsForIt) {
    open_three();
    const Document before = state().document;
    const std::size_t steps = state().undo_stack.size();
    press_at(cell(10, 0));
    move_to(cell(11, 0));
    move_to(cell(12, 0));
    EXPECT_TRUE(app->timeline_drag);
    h.move(cell(12, 0));
    tap(SDLK_z, kCtrl);  // refused while the drag lasts
    // The document is untouched in the middle of the drag, because the keyframe is moved at the
    // release. That is also what makes the whole drag a single undo step, however many frames the
    // pointer crossed.
    EXPECT_EQ(state().document, before);
    release();
    EXPECT_EQ(spans_of(1), (Spans{{0, 12}, {12, 3}, {15, 5}}));
    EXPECT_EQ(state().undo_stack.size(), steps + 1);
    EXPECT_FALSE(app->timeline_drag);
    frame();
    tap(SDLK_z, kCtrl);
    EXPECT_EQ(state().document, before);
}

TEST_F(TimelinePanel, ARangeDragWhoseAnchorLayerWentEndsWithItsLastSelection) {
    open_three();
    press_at(cell(2, 2));
    move_to(cell(5, 1));
    const FrameSelection last{{2, 3}, 2, 5};
    EXPECT_EQ(state().frame_selection, last);
    // Removes layer 3, where the range was anchored, while the button is still down. The next move
    // cannot find the anchor row, so the drag ends there and keeps its last selection, although
    // that still names the deleted layer.
    state().document.root.layers.pop_back();  // the anchor's layer, deleted by a shortcut
    move_to(cell(8, 0));
    EXPECT_EQ(state().frame_selection, last);
    EXPECT_FALSE(app->timeline_drag);
    release();
    EXPECT_EQ(state().frame_selection, last);
}

TEST_F(TimelinePanel, ASpanResizeNearTheLastFrameStopsThere) {
    // The fields are the span's start, the frame its end is dropped on and the layer's id. The
    // span from 10 would then end at kMaxFrame − 2, and the five-frame span behind it would run
    // past the last frame if it moved at full length.
    ResizeSpan drag{10, kMaxFrame - 2, 1};
    editor::EditorState s = editor::test::state_with({layer(1, {span(0, 10), span(10, 5), span(15, 5)})});
    drop_resize(s, drag);
    const auto& ks = s.document.root.layers[0].keyframes;
    // Adds in 64 bits so that a wrapped end could not pass for the right one. The last span is cut
    // to end exactly at the limit.
    EXPECT_EQ(std::uint64_t(ks.back().start) + ks.back().duration, std::uint64_t(kMaxFrame));
    EXPECT_EQ(ks[1].start, 10u);
    EXPECT_EQ(s.current_frame, kMaxFrame - 2);
    // A vanished layer: nothing changes, but the playhead moves and a change is flagged.
    s.pending_change = false;
    drop_resize(s, {3, 7, 999});
    EXPECT_TRUE(s.pending_change);
    EXPECT_EQ(s.current_frame, 7u);
}

// ---- sounds in the cells ----

TEST_F(TimelinePanel, WaveformsAreComputedOnceAndUndecodableOnesCachedAsNone) {
    Layer a = layer(1, {span(0, 20)}, "A"), b = layer(2, {span(0, 20)}, "B"), c = layer(3, {span(0, 20)}, "C");
    a.keyframes[0].sound = FrameSound{55, SoundSync::Event, 1, 1};
    b.keyframes[0].sound = FrameSound{66, SoundSync::Stream, 1, 1};
    c.keyframes[0].sound = FrameSound{88, SoundSync::Stop, 1, 1};  // no waveform for a stop
    open(editor::test::document_with({a, b, c}));
    frame();
    // The order in which the rows ask is not part of the rule, so it is sorted away. What counts
    // is one request per sound after three frames.
    std::sort(waveform_asks.begin(), waveform_asks.end());
    EXPECT_EQ(waveform_asks, (std::vector<std::uint64_t>{55, 66}));
    // The count tells a stored "none" from a missing entry. Without a stored "none" the sound that
    // cannot be decoded would be asked for again on each frame.
    ASSERT_EQ(state().waveform_cache.count(66), 1u);
    EXPECT_FALSE(state().waveform_cache.at(66));
    ASSERT_TRUE(state().waveform_cache.at(55));
    EXPECT_EQ(state().waveform_cache.at(55)->peaks.size(), kWaveformPeaks);
    EXPECT_FALSE(app->audio);  // the seam answered; no engine was made
}

// ---- the vertical scroll ----

TEST_F(TimelinePanel, RowsBelowThePanelAreReachedByWheelAndByTheCurrentLayer) {
    std::vector<Layer> many;
    // The ids start at 100, so row n belongs to layer 100 + n; the checks on the current layer
    // below rely on this.
    for (std::uint64_t i = 0; i < 40; ++i) many.push_back(layer(100 + i, {span(0, 5)}, "Zeile " + std::to_string(i)));
    open(editor::test::document_with(many));
    EXPECT_TRUE(h.shows("Zeile 0"));
    EXPECT_FALSE(h.shows("Zeile 39"));
    const float top0 = h.find("Zeile 0")->rect.min.y;
    // The wheel over the layer column scrolls the rows; over the frame area it scrolls sideways.
    h.move({header().min.x - 100, header().max.y + 30});
    h.wheel(-1);
    frame();
    frame();
    EXPECT_FALSE(h.shows("Zeile 0"));
    // One wheel step scrolls 50 points, so row 3 moves from 66 to 16 below the top of the grid.
    EXPECT_FLOAT_EQ(h.find("Zeile 3")->rect.min.y, top0 + 3 * 22 - 50);
    // A click on a row lands on the row shown there.
    h.click(cell(2, 1));
    EXPECT_EQ(state().current_layer, 100u + 3);
    // Shift with the wheel over the frames scrolls the rows too.
    h.move(cell(4, 0));
    h.set_modifiers(kShift);
    h.wheel(1);
    frame();
    h.set_modifiers({});
    frame();
    EXPECT_TRUE(h.shows("Zeile 0"));
    EXPECT_FLOAT_EQ(state().timeline_scroll, 0);
    // A current layer out of view is scrolled into view.
    state().current_layer = 139;
    frame();
    frame();
    ASSERT_TRUE(h.shows("Zeile 39"));
    // Being on screen is not enough: the row has to end above the buttons, or they would cover
    // part of it.
    EXPECT_LE(h.find("Zeile 39")->rect.max.y, h.find("➕ Ebene")->rect.min.y);
}

TEST_F(TimelinePanel, TheWheelScrollsTheFramesSideways) {
    open_three();
    h.move(cell(4, 0));
    h.wheel(-2);
    frame();
    // Each step is worth 50 points, so two steps give 100. The five steps back would reach −150
    // and stop at 0.
    EXPECT_FLOAT_EQ(state().timeline_scroll, 100);
    h.wheel(5);
    frame();
    EXPECT_FLOAT_EQ(state().timeline_scroll, 0);
}

// ---- menus ----

TEST_F(TimelinePanel, TheFrameMenuLeavesItsCommandForAfterTheDrawing) {
    open_three();
    secondary_click(cell(4, 2));
    for (const char* entry : {"Bild einfügen (F5)", "Bild entfernen (Umschalt+F5)", "Schlüsselbild einfügen (F6)",
                              "Leeres Schlüsselbild (F7)", "Schlüsselbild löschen (Umschalt+F6)",
                              "Klassisches Tween / Form-Tween erstellen", "Tween entfernen",
                              "Bilder kopieren (Strg+Alt+C)", "Bilder ausschneiden (Strg+Alt+X)",
                              "Bilder einfügen (Strg+Alt+V)", "Bilder löschen", "Bilder umkehren",
                              "Aktionen bearbeiten (F9)"})
        EXPECT_TRUE(h.shows(entry)) << entry;
    ASSERT_TRUE(h.click("Schlüsselbild einfügen (F6)"));
    // The secondary click had moved the playhead to frame 4 of layer 3, so the keyframe splits the
    // 20 frames into 4 and 16.
    EXPECT_EQ(spans_of(3), (Spans{{0, 4}, {4, 16}}));
    frame();
    EXPECT_FALSE(h.shows("Bild einfügen (F5)"));
    // The script window entry sets, it does not toggle.
    for (int i = 0; i < 2; ++i) {
        secondary_click(cell(4, 2));
        ASSERT_TRUE(h.click("Aktionen bearbeiten (F9)"));
        EXPECT_TRUE(state().script_window_open);
    }
}

TEST_F(TimelinePanel, TheLayerMenuOffersWhatTheLayersKindAllows) {
    struct Case {
        const char* name;
        LayerKind kind;
        bool guide_layer, folder_layer;
        std::vector<const char*> present, absent;
    };
    // Both the layer's kind and the presence of other layers decide the entries. The mask case has
    // a guide available, so the missing path entry is down to its kind. Moving into a folder needs
    // a folder to exist for a normal layer, while a folder always offers it.
    const Case cases[] = {
        {"a normal layer without guides", LayerKind::Normal, false, false,
         {"Umbenennen", "Normal", "Maske", "Maskiert", "Hilfslinie", "Bewegungspfad hinzufügen", "Neuer Ordner",
          "Nach oben", "Nach unten", "Ebene löschen"},
         {"Bewegungspfad folgen", "In Ordner verschieben", "Ordner löschen (Inhalt bleibt)"}},
        {"a normal layer with a guide and a folder", LayerKind::Normal, true, true,
         {"Bewegungspfad folgen", "In Ordner verschieben"}, {}},
        {"a mask", LayerKind::Mask, true, false, {"Maske", "Ebene löschen"},
         {"Bewegungspfad hinzufügen", "Bewegungspfad folgen"}},
        {"a guide", LayerKind::Guide, false, false, {"Hilfslinie"}, {"Bewegungspfad hinzufügen"}},
        {"a folder", LayerKind::Folder, false, false,
         {"Umbenennen", "In Ordner verschieben", "Neuer Ordner", "Nach oben", "Nach unten", "Ordner löschen (Inhalt bleibt)"},
         {"Normal", "Maske", "Bewegungspfad hinzufügen", "Ebene löschen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layer l = layer(1, {span(0, 5)}, "Ziel");
        l.kind = c.kind;
        std::vector<Layer> ls = {l};
        if (c.guide_layer) ls.push_back(layer(2, {span(0, 5)}, "Pfad")), ls.back().kind = LayerKind::Guide;
        if (c.folder_layer) ls.push_back(folder(3));
        open(editor::test::document_with(ls));
        ASSERT_TRUE(name_click("Ziel", 3));
        for (const char* e : c.present) EXPECT_TRUE(h.shows(e)) << e;
        for (const char* e : c.absent) EXPECT_FALSE(h.shows(e)) << e;
        // The menu has to be gone before the next case, or its entries would still be on screen
        // when the absent ones are checked.
        h.click(cell(30, 0));  // closes it
    }
}

TEST_F(TimelinePanel, LayerMenuEntriesActOnTheirLayer) {
    Document d = editor::test::document_with(
        {layer(1, {span(0, 5)}, "Eins"), folder(2), layer(3, {span(0, 5)}, "Drei"), layer(4, {span(0, 5)}, "Pfad")});
    d.root.layers[3].kind = LayerKind::Guide;
    open(std::move(d));
    ASSERT_EQ(state().current_layer, 1u);
    // "Nach oben" on a layer that is not current moves that one and leaves it current.
    ASSERT_TRUE(name_click("Drei", 3));
    ASSERT_TRUE(h.click("Nach oben"));
    EXPECT_EQ(state().current_layer, 3u);
    // Layer 3 goes from index 2 to index 1, past folder 2, while layer 1 keeps its place although
    // it was the current one.
    EXPECT_EQ(state().current_timeline().layers[1].id, 3u);
    // A kind acts at once, also when it is already the kind.
    ASSERT_TRUE(name_click("Eins", 3));
    ASSERT_TRUE(h.click("Maske"));
    EXPECT_EQ(layer_of(1).kind, LayerKind::Mask);
    ASSERT_TRUE(name_click("Eins", 3));
    ASSERT_TRUE(h.click("Maske"));
    EXPECT_EQ(layer_of(1).kind, LayerKind::Mask);
    // Following a guide, then into the folder through the deferred move.
    ASSERT_TRUE(name_click("Drei", 3));
    ASSERT_TRUE(h.click("Bewegungspfad folgen"));
    ASSERT_TRUE(h.click("Pfad"));
    EXPECT_EQ(layer_of(3).guide, std::optional<std::uint64_t>(4));
    ASSERT_TRUE(name_click("Drei", 3));
    ASSERT_TRUE(h.click("In Ordner verschieben"));
    // The submenu is open and the rows' own menu belongs to a normal layer, so the entry that
    // deletes a folder must not be there.
    EXPECT_FALSE(h.shows("Ordner löschen (Inhalt bleibt)"));
    ASSERT_TRUE(h.click("F2"));
    EXPECT_EQ(layer_of(3).parent, std::optional<std::uint64_t>(2));
    frame();  // the rows in their new order
    // A folder's own submenu holds only "(kein Ordner)".
    ASSERT_TRUE(name_click("F2", 3));
    ASSERT_TRUE(h.click("In Ordner verschieben"));
    EXPECT_TRUE(h.shows("(kein Ordner)"));
    // The folder is not offered as its own parent, which would make a cycle.
    EXPECT_EQ(h.find_all("F2").size(), 1u);  // the row's name only
    ASSERT_TRUE(h.click("Umbenennen"));
    ASSERT_TRUE(state().layer_rename);
    // The rename starts from the present name, so confirming it at once changes nothing.
    EXPECT_EQ(*state().layer_rename, (std::pair<std::uint64_t, std::string>{2, "F2"}));
}

// A further scene "Zwei" (id 50) with one layer (51).
Scene second_scene() {
    Scene extra;
    extra.id = 50;
    extra.name = "Zwei";
    extra.timeline.layers.push_back(layer(51, {span(0, 3)}, "X"));
    return extra;
}

TEST_F(TimelinePanel, TheSceneMenuAndDuplicatingAScene) {
    Document d = editor::test::document_with({layer(1, {span(0, 5, {square(11, 0, 0)})}, "Eins"), folder(2)});
    // The folder stands after its member in the list. A copy that remapped parents while still
    // handing out ids would miss this link, so the ids have to be known for all layers first.
    d.root.layers[0].parent = 2;
    d.scenes.push_back(second_scene());
    open(std::move(d));
    state().current_frame = 3;
    // A full copy taken beforehand, so the comparison at the end covers every field of the source
    // and not just its ids.
    const Timeline source = state().document.root;
    ASSERT_TRUE(h.click("⋯"));
    for (const char* e : {"Neue Szene", "Szene umbenennen", "Szene duplizieren", "Szene nach vorne", "Szene nach hinten",
                          "Szene löschen"})
        EXPECT_TRUE(h.shows(e)) << e;
    ASSERT_TRUE(h.click("Szene duplizieren"));
    ASSERT_EQ(state().document.scenes.size(), 2u);
    const Scene& copy = state().document.scenes.back();
    EXPECT_EQ(copy.name, state().document.root_name + " Kopie");
    EXPECT_EQ(state().edit_target, TimelineRef::scene(copy.id));
    EXPECT_EQ(state().current_frame, 0u);
    ASSERT_EQ(copy.timeline.layers.size(), 2u);
    EXPECT_EQ(state().current_layer, copy.timeline.layers[0].id);
    // Fresh ids with the folder link remapped; the source is unchanged.
    EXPECT_NE(copy.timeline.layers[0].id, 1u);
    EXPECT_NE(copy.timeline.layers[1].id, 2u);
    EXPECT_EQ(copy.timeline.layers[0].parent, std::optional(copy.timeline.layers[1].id));
    EXPECT_NE(copy.timeline.layers[0].keyframes[0].elements[0].id, 11u);
    EXPECT_EQ(state().document.root, source);
    // The counter for new ids has to be past the copied elements, or the next object created would
    // share an id with one of them.
    EXPECT_LT(copy.timeline.layers[0].keyframes[0].elements[0].id, state().document.next_id);
}

TEST(DuplicateScene, OpensTheCopyAtItsStartWithAFit) {
    editor::EditorState s = editor::test::state_with({layer(1, {span(0, 5)}, "A")});
    // Each of these is set to a value the duplication must undo. A selection or an open text edit
    // would otherwise go on pointing at element 7 of the scene that was left.
    s.current_frame = 4;
    s.playing = true;
    s.fit_requested = false;
    s.selection = {7};
    s.editing_text = 7;
    duplicate_scene(s, "Szene 1");
    ASSERT_EQ(s.document.scenes.size(), 1u);
    EXPECT_EQ(s.document.scenes[0].name, "Szene 1 Kopie");
    EXPECT_EQ(s.edit_target, TimelineRef::scene(s.document.scenes[0].id));
    EXPECT_EQ(s.current_frame, 0u);
    EXPECT_FALSE(s.playing);
    EXPECT_TRUE(s.fit_requested);
    EXPECT_TRUE(s.selection.empty());
    EXPECT_FALSE(s.editing_text);
    EXPECT_TRUE(s.pending_change);
    // Without free ids nothing is added and the status says why.
    s.document.next_id = kNoFreeId;
    duplicate_scene(s, "Szene 1 Kopie");
    EXPECT_EQ(s.document.scenes.size(), 1u);
    EXPECT_FALSE(s.status.empty());
}

TEST_F(TimelinePanel, SceneMovesAndDeletionNeedTwoScenes) {
    open_three();
    ASSERT_TRUE(h.click("⋯"));
    // The click itself succeeds, because the entry is found on screen; it is the open menu and the
    // unchanged document that show it was disabled.
    ASSERT_TRUE(h.click("Szene löschen"));  // disabled: the click does nothing and the menu stays
    EXPECT_TRUE(h.shows("Szene löschen"));
    ASSERT_TRUE(h.click("Neue Szene"));
    // The root timeline is a scene of its own and is not in this list, so one entry here means two
    // scenes and the disabled commands become available.
    ASSERT_EQ(state().document.scenes.size(), 1u);
    ASSERT_TRUE(h.click("⋯"));
    ASSERT_TRUE(h.click("Szene nach vorne"));
    // The new scene is the one being edited, and moving it forward puts it before the root in the
    // order shown to the user.
    EXPECT_EQ(state().document.scene_list().front().first, state().edit_target);
    ASSERT_TRUE(h.click("⋯"));
    ASSERT_TRUE(h.click("Szene löschen"));
    EXPECT_TRUE(state().document.scenes.empty());
}

// ---- the toolbar ----

TEST_F(TimelinePanel, ToolbarButtonsCounterAndTime) {
    open(editor::test::document_with({layer(1, {span(0, 10)}, "A")}));
    struct Step {
        const char* button;
        std::uint32_t from, to;
    };
    // The movie has frames 0 to 9. Stepping forward may go one past the end, from 9 to 10, while
    // the jump to the end stops at 9. Stepping back at 0 stays there, as an unsigned frame would
    // otherwise wrap to the largest number.
    const Step steps[] = {{"◀", 0, 0}, {"▶|", 9, 10}, {"⏭", 3, 9}, {"⏮", 7, 0}, {"◀", 5, 4}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        state().current_frame = s.from;
        frame();
        ASSERT_TRUE(h.click(s.button));
        EXPECT_EQ(state().current_frame, s.to);
    }
    state().current_frame = 10;
    frame();
    EXPECT_TRUE(h.shows("Bild 11 / 10"));
    state().document.fps = 30;
    state().current_frame = 45;
    frame();
    EXPECT_TRUE(h.shows("1.5 s"));
    state().current_frame = kMaxFrame;
    frame();
    ASSERT_TRUE(h.click("▶|"));
    // Stepping forward from the largest frame stays put; adding 1 in 32 bits would send the
    // playhead to 0.
    EXPECT_EQ(state().current_frame, kMaxFrame);
    // Play, the switches and a frame command.
    ASSERT_TRUE(h.click("▶"));
    EXPECT_TRUE(state().playing);
    frame();
    ASSERT_TRUE(h.click("⏸"));
    EXPECT_FALSE(state().playing);
    ASSERT_TRUE(h.click("◎ Zwiebelschale"));
    EXPECT_TRUE(state().onion_skin);
    ASSERT_TRUE(h.click("🔊"));
    EXPECT_FALSE(state().scrub_audio);
    state().current_frame = 4;
    frame();
    ASSERT_TRUE(h.click("◆ Schlüsselbild"));
    // The command works at the playhead on the current layer, so a keyframe at frame 4 splits the
    // ten frames into 4 and 6.
    EXPECT_EQ(spans_of(1), (Spans{{0, 4}, {4, 6}}));
}

TEST_F(TimelinePanel, SceneRenameAndTheSceneCombo) {
    Document d = editor::test::document_with({layer(1, {span(0, 10)}, "A")});
    d.scenes.push_back(second_scene());
    open(std::move(d));
    const std::string root = state().document.root_name;
    EXPECT_TRUE(h.shows("🎬 " + root));
    // Escape ends it unchanged; a click elsewhere does not end it; Enter stores even an empty name.
    ASSERT_TRUE(h.click("⋯"));
    ASSERT_TRUE(h.click("Szene umbenennen"));
    h.frames(2);
    ASSERT_TRUE(state().scene_rename);
    tap(SDLK_ESCAPE);
    EXPECT_FALSE(state().scene_rename);
    EXPECT_EQ(state().document.root_name, root);
    ASSERT_TRUE(h.click("⋯"));
    ASSERT_TRUE(h.click("Szene umbenennen"));
    h.frames(2);
    tap(SDLK_a, kCtrl);
    tap(SDLK_BACKSPACE);
    h.click(cell(3, 0));
    // Unlike renaming a layer, losing the focus neither stores nor drops the typed name. The field
    // has to be clicked again so that Enter reaches it.
    EXPECT_TRUE(state().scene_rename);
    ASSERT_TRUE(h.click("scene_rename"));
    tap(SDLK_RETURN);
    EXPECT_FALSE(state().scene_rename);
    EXPECT_EQ(state().document.root_name, "");
    EXPECT_TRUE(state().pending_change || !state().undo_stack.empty());
    frame();
    // The combo switches scenes, also to the one already edited.
    state().current_frame = 5;
    ASSERT_TRUE(h.click("scene"));
    frame();  // the list settles where it opens
    ASSERT_TRUE(h.click("Zwei"));
    EXPECT_EQ(state().edit_target, TimelineRef::scene(50));
    // Switching also makes the new scene's first layer current, since the old layer's id means
    // nothing in that timeline.
    EXPECT_EQ(state().current_layer, 51u);
    state().current_frame = 2;
    state().playing = true;
    h.click({600, 100});
    ASSERT_TRUE(h.click("scene"));
    frame();  // the list settles where it opens
    ASSERT_TRUE(h.click("Zwei"));
    // Choosing the scene already being edited is still a switch: it goes back to the start and
    // stops playback.
    EXPECT_EQ(state().current_frame, 0u);
    EXPECT_FALSE(state().playing);
}

TEST_F(TimelinePanel, NoScenePartInsideASymbol) {
    Document d = editor::test::document_with({layer(1, {span(0, 10)}, "A")});
    d.symbols.push_back(editor::test::symbol(60, {layer(61, {span(0, 2)}, "Innen")}));
    open(std::move(d));
    EXPECT_TRUE(h.shows("⋯"));
    // Entering the symbol makes its timeline the edited one. The scene menu and the scene list
    // disappear, while the playback buttons remain and the rows show the symbol's layers.
    state().enter_symbol(60);
    frame();
    EXPECT_FALSE(h.shows("⋯"));
    EXPECT_FALSE(h.shows("scene"));
    EXPECT_TRUE(h.shows("▶"));
    EXPECT_TRUE(h.shows("Innen"));
}

TEST_F(TimelinePanel, EnglishLabels) {
    set_english(true);
    open_three();
    // The total of 20 comes from the longest layers, which end after frame 19. The layer names are
    // the document's own and are not translated.
    for (const char* label : {"➕ Layer", "Frame 1 / 20", "◎ Onion skin", "◆ Keyframe"}) EXPECT_TRUE(h.shows(label)) << label;
    secondary_click(cell(2, 0));
    EXPECT_TRUE(h.shows("Insert frame (F5)"));
    EXPECT_TRUE(h.shows("Edit actions (F9)"));
}

// ---- hostile documents ----

TEST_F(TimelinePanel, HostileDocumentsDrawWithoutHarm) {
    std::vector<Layer> ls;
    for (std::uint64_t i = 0; i < 10'000; ++i) {
        Layer l = layer(1 + i % 5000, {span(0, 3)}, "L");  // ids used twice
        // Parents run up to 10000 while the ids stop at 5000, so besides cycles there are many
        // links to layers that do not exist. The guide id below names none at all.
        l.parent = 1 + (i * 7) % 10'000;                     // links into a cycle-ridden forest
        l.guide = 99'999;
        ls.push_back(std::move(l));
    }
    // Its second span ends exactly at the largest frame, so the movie is as long as frame numbers
    // allow and the sums for its end and the scroll length are tested at the limit.
    Layer far = layer(20'000, {span(0, 10), span(10, kMaxFrame - 10)}, "Weit");
    far.keyframes[1].sound = FrameSound{4242, SoundSync::Stream, 1, 1};  // no such asset
    // Placed first so that it is the top row, where the click at the end lands and where the far
    // span is sure to be drawn.
    ls.insert(ls.begin(), far);
    Document d = editor::test::document_with(ls);
    d.fps = 0.25;
    open(std::move(d));
    state().current_layer = 12345678;
    // Names a layer that does not exist and has its first frame behind its last, so drawing and
    // hit tests cannot assume an ordered range.
    state().frame_selection = FrameSelection{{777, 20'000}, kMaxFrame, 3};
    state().current_frame = kMaxFrame;
    frame();
    frame();
    h.drag(header_at(3), header_at(30), 3);
    h.click(cell(5, 0));
    // No result is compared. The test passes when drawing, scrubbing and clicking all return
    // without a crash or a hang.
    SUCCEED();
}

}  // namespace
}  // namespace qz::editor_app::test
