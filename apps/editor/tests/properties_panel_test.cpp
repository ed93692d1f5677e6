// The properties panel in the headless harness: the dispatcher's parts, each section's rows and their
// write-backs, the undo steps they make, and the rules behind them.

#include "editor_test_util.h"

#include "qz/editor_app/form_windows.h"
#include "qz/editor_app/properties_panel.h"
#include "qz/editor_app/property_widgets.h"
#include "qz/editor_app/translation.h"

#include <qz/core/affine.h>
#include <qz/core/geom.h>
#include <qz/editor/queries.h>
#include <qz/ui/testing/harness.h>

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>

using namespace qz;
using namespace qz::editor_app;
using namespace qz::editor::test;
using qz::editor::EditorState;
using qz::ui::testing::UiHarness;

namespace {

// The gradient runs from the left edge to the right edge at half height, so on the square of side
// 100 a stop at 0.25 sits at x = 25. The stops are taken as they come, which lets tests pass
// unsorted, NaN or no stops.
Element gradient_square(std::uint64_t id, std::vector<GradientStop> stops) {
    Element e = square(id, 0, 0, 100);
    e.get<Shape>()->fill = Paint(Paint::Linear{{0, 50}, {100, 50}, std::move(stops)});
    return e;
}

// The spans stay empty here; tests that need styled ranges add them through `get<TextBox>()`
// afterwards.
Element text_element(std::uint64_t id, std::string text) {
    Element e;
    e.id = id;
    TextBox t;
    t.text = std::move(text);
    t.size = 20;
    t.color = {0, 0, 0, 255};
    e.kind = std::move(t);
    return e;
}

// The panel over a state, drawn every frame in a tall window; the frame ends with the undo checkpoint as the
// editor's frame does, busy while a pointer button is held.
class Props : public ::testing::Test {
protected:
    // The language outlives a test, so it is set to German on both sides: a test that stops early
    // while in English can't change the labels the next one looks for.
    void SetUp() override { set_english(false); }
    void TearDown() override { set_english(false); }

    // Declared before the harness because the frame function reads it through `this`; members are
    // built in this order and destroyed in reverse.
    EditorState state = EditorState::make(Document::make(550, 400, 24));
    UiHarness h{[this](ui::FrameContext& ctx) {
                    ImGui::SetNextWindowPos({0, 0});
                    ImGui::SetNextWindowSize({620, 1500});
                    ImGui::Begin("##proptest", nullptr, ImGuiWindowFlags_NoDecoration);
                    // Collected afresh in each frame and then cut down to the selection, so the
                    // panel works from the state as it is now and not from a list made before the
                    // last edit.
                    std::vector<editor::StageItem> items = state.stage_items();
                    editor::retain_selected_items(items, state);
                    properties_panel(items, state);
                    ImGui::End();
                    // Runs after the panel, so a change made in this frame is already visible to
                    // this frame's checkpoint.
                    state.undo_checkpoint(ctx.input.buttons_down != 0);
                },
                {640, 1500}};

    // Replaces the whole state, undo stack included, so `steps()` counts from zero after each
    // call. The harness stays the same and runs two frames, so the items are laid out before the
    // test looks for them.
    void use(Document d, std::vector<std::uint64_t> selection = {}, std::uint32_t frame = 0) {
        state = EditorState::make(std::move(d));
        state.selection = std::move(selection);
        state.current_frame = frame;
        h.frames(2);
    }
    void use(std::vector<Layer> layers, std::vector<std::uint64_t> selection = {}, std::uint32_t frame = 0) {
        use(document_with(std::move(layers)), std::move(selection), frame);
    }
    // Ctrl+click turns a drag field into a text field; the typed text replaces its value.
    void type_into(const char* id, const char* text) {
        const ui::UiItem* item = h.find(id);
        // A failed ASSERT leaves this helper and not the calling test, which goes on with its next
        // line.
        ASSERT_TRUE(item) << id;
        h.type_number(item->rect.center(), text);
    }
    void drag_item(const char* id, float dx, float dy = 0, int steps = 6) {
        const ui::UiItem* item = h.find(id);
        ASSERT_TRUE(item) << id;
        // The centre is copied out before the drag, because the frames of the drag draw the items
        // anew.
        const ui::Point c = item->rect.center();
        h.drag(c, {c.x + dx, c.y + dy}, steps);
        // The frames after the release let the checkpoint run with no button held, which closes
        // the undo step of the drag.
        h.frames(2);
    }
    // Opens the combo `id` and chooses the entry `label`.
    void choose(const char* id, const char* label) {
        ASSERT_TRUE(h.click(id)) << id;
        h.frame();  // a popup is placed in the frame after it opened
        ASSERT_TRUE(h.click(label)) << label;
        h.frames(2);
    }
    // Reads from the root timeline, so elements inside symbols need a path of their own. `at`
    // throws on a missing index instead of reading past the end.
    const Element& element(std::size_t layer = 0, std::size_t key = 0, std::size_t index = 0) const {
        return state.document.root.layers.at(layer).keyframes.at(key).elements.at(index);
    }
    std::size_t steps() const { return state.undo_stack.size(); }
};

// ---- dispatcher ----------------------------------------------------------------------------------------

TEST_F(Props, TheDispatcherShowsItsPartsByTheSelectionTheFrameAndTheEditTarget) {
    // No selection, frame 12 inside a span from 10: the keyframe heading counts from the span's start.
    use({layer(1, {span(0, 10), span(10, 5)}, "Hase")}, {}, 12);
    // The number is the span's start counted from one: 10 + 1 = 11, although the current frame is
    // 12.
    EXPECT_TRUE(h.shows("Bild 11 · Ebene „Hase“"));
    EXPECT_TRUE(h.shows("Dokument"));
    EXPECT_FALSE(h.shows("Form"));
    EXPECT_FALSE(h.shows("kfsoundsel"));  // no sound asset, no keyframe sound
    state.current_frame = 20;  // behind the last span
    h.frame();
    // The spans cover 0 to 14, so frame 20 hits none of them. With no span to name, the heading
    // uses the current frame counted from one, 21.
    EXPECT_TRUE(h.shows("Ebene „Hase“ – kein Bild an Position 21"));

    // Two selected elements: the heading with the count, the align row and the alpha row.
    use({layer(1, {span(0, 10, {square(5, 0, 0), square(6, 40, 0)})})}, {5, 6});
    EXPECT_TRUE(h.shows("2 Elemente"));
    EXPECT_TRUE(h.shows("Ausrichten:"));
    EXPECT_TRUE(h.shows("stylealpha"));
    // The rows for a single element give way to those for the group of selected ones.
    EXPECT_FALSE(h.shows("elprops"));

    // A keyframe sound keeps the sound grid although no sound asset is left; its asset shows "Keiner".
    Keyframe sounding = span(0, 10);
    // Sound 77 isn't in the document, which has no assets at all.
    sounding.sound = FrameSound{77, SoundSync::Event, 1, 1};
    use({layer(1, {sounding})});
    ASSERT_TRUE(h.shows("kfsoundsel"));
    ASSERT_TRUE(h.click("kfsoundsel")); h.frame();
    // "Keiner" may also be the closed combo's own text, so just the list entries are tested: none
    // is marked, because the keyframe does hold a sound, if a missing one.
    for (const ui::UiItem* item : h.find_all("Keiner")) EXPECT_FALSE(item->selected && item->kind == ui::ItemKind::Selectable);

    // An edit path whose last symbol is gone: neither a symbol part nor a document part.
    Document d = document_with({layer(1, {span(0, 1)})});
    d.symbols.push_back(symbol(30, {layer(31, {span(0, 1)})}, "Knopf"));
    use(d);
    // The path is written directly here and below, so that it can also name 99, which no symbol
    // has.
    state.edit_path = {30};
    h.frame();
    EXPECT_TRUE(h.shows("Symbol"));
    EXPECT_TRUE(h.shows("symname"));
    state.edit_path = {99};
    h.frame();
    EXPECT_FALSE(h.shows("Symbol"));
    EXPECT_FALSE(h.shows("Dokument"));
    // A path that leads nowhere must not make the panel write anything either.
    EXPECT_FALSE(state.pending_change);

    set_english(true);
    state.edit_path.clear();
    h.frame();
    EXPECT_TRUE(h.shows("Document"));
    // Back at the root with the current frame 0, whose span starts at 0, so the heading reads 1.
    EXPECT_TRUE(h.shows("Frame 1 · layer \"L\""));
}

TEST_F(Props, TheEndKeyframeAndTheShapeTweenNoteFollowTheNextSpan) {
    Element a = square(5, 0, 0), b = square(5, 0, 0), moved = square(5, 30, 0);
    // The path is now built differently from that of `a`, which is what the note looks at; `moved`
    // differs from `a` in its coordinates alone.
    b.get<Shape>()->path.pop_back();  // one command fewer
    struct Case {
        std::vector<Keyframe> spans;
        bool warning, note;
    } cases[] = {
        {{tweened(0, 10, {a})}, true, false},                          // no next span
        {{tweened(0, 10, {a}), span(10, 5, {b})}, false, true},        // another path structure
        {{tweened(0, 10, {a}), span(10, 5, {moved})}, false, false},   // coordinates only
        {{span(0, 10, {a}), span(10, 5, {b})}, false, false},          // no tween, no note
    };
    // Follows two separate questions: a tween without a next span gives the warning, and a tween
    // between differently built paths gives the note. The last case has different paths but no
    // tween and so shows neither.
    for (const Case& c : cases) {
        use({layer(1, c.spans)});
        EXPECT_EQ(h.shows("⚠ kein End-Schlüsselbild"), c.warning);
        EXPECT_EQ(h.shows("Form-Tween: unterschiedliche Formen werden automatisch ineinander überblendet."), c.note);
        EXPECT_FALSE(state.pending_change);
    }
}

// ---- idle panels ---------------------------------------------------------------------------------------

TEST_F(Props, AnIdlePanelNeverMarksAChange) {
    // Offsets out of order, one NaN and one above 1: showing them must neither sort nor clamp what
    // the document holds.
    Element unsorted = gradient_square(5, {{0.9f, {0, 0, 255, 255}}, {0.1f, {255, 0, 0, 255}}, {NAN, {0, 255, 0, 255}},
                                           {1.7f, {9, 9, 9, 255}}});
    unsorted.filters = {Filter::DropShadow{{0, 0, 0, 160}, 4, 4, 6, 1}, Filter::Glow{}, Filter::Blur{2}};
    // Two bytes that aren't valid UTF-8 and a character of several bytes; the text field must not
    // hand back a repaired text as an edit.
    Element text = text_element(5, std::string("a\xff\xfe😀b"));
    TextSpan past;
    past.start = 2;
    // Ends far behind the text, to show that a span is cut on an edit and not by being displayed.
    past.end = 90;
    text.get<TextBox>()->spans = {past};
    Element bitmap;
    bitmap.id = 5;
    // No asset 404 exists; the instance below names a missing symbol in the same way.
    bitmap.kind = Bitmap{404};
    Element nan_shape = square(5, 0, 0);
    // A drag field can't show NaN as a usable number, yet showing it must not put another value in
    // its place.
    nan_shape.transform.rotation = NAN;
    Keyframe sounding = span(0, 10);
    sounding.sound = FrameSound{404, SoundSync::Stream, 0, 0.5f};
    sounding.tween = TweenSpec{};
    // The second value lies above 1, so the curve overshoots; drawing its handles must not pull it
    // back.
    sounding.tween->curve = std::array<float, 4>{0.34f, 1.56f, 0.64f, 1};
    const Element kinds[] = {unsorted, instance_of(5, 404), text, bitmap, group_of(5, {square(6, 0, 0)}),
                             gradient_square(5, {}), nan_shape};
    for (const Element& e : kinds) {
        Keyframe k = sounding;
        k.elements = {e};
        use({layer(1, {k})}, {5});
        // Compared as text, because a NaN is unequal to itself: a comparison of the documents
        // would fail even if nothing had been touched.
        const std::string before = json_of(state.document);
        h.frames(3);
        EXPECT_FALSE(state.pending_change) << json_of(state.document);
        EXPECT_EQ(json_of(state.document), before);
        // An idle panel also leaves the undo stack empty, so undo has no steps in it that changed
        // nothing.
        EXPECT_EQ(steps(), 0u);
    }
}

// ---- write-back and undo -------------------------------------------------------------------------------

TEST_F(Props, EditsMakeOneUndoStepPerDragAndOnePerTypedFrame) {
    use({layer(1, {span(0, 10, {square(5, 10, 20)})})}, {5});
    drag_item("elx", 30);
    EXPECT_GT(element().transform.x, 10);
    EXPECT_EQ(element().id, 5u);
    // The drag changed the value over several frames, but the button was down throughout, so the
    // checkpoint made a single step at the end.
    EXPECT_EQ(steps(), 1u);
    EXPECT_FALSE(state.pending_change);

    // A typed name: each frame that changed it is a step of its own.
    ASSERT_TRUE(h.click("elname"));
    // No mouse button is held while typing, so nothing joins the two letters into one step.
    h.type("a");
    h.frame();
    h.type("b");
    h.frame();
    h.tap(SDLK_RETURN);
    h.frames(2);
    EXPECT_EQ(element().name, "ab");
    // One step from the drag and one for each letter; Return ends the input without changing the
    // name again.
    EXPECT_EQ(steps(), 3u);

    // A colour picked for the fill: one step for the whole drag in the picker.
    ASSERT_TRUE(h.click("fillcolor"));
    // The picker is a popup and appears in the frame after the click.
    h.frame();
    // The picker opens beside its button, so points 40 to 90 pixels from the centre fall into its
    // colour square.
    const ui::Point at = h.find("fillcolor")->rect.center();
    h.drag({at.x + 40, at.y + 40}, {at.x + 90, at.y + 60}, 5);
    h.frames(2);
    EXPECT_NE(element().get<Shape>()->fill, Paint::solid({200, 0, 0, 255}));
    EXPECT_EQ(steps(), 4u);

    // Two elements on two layers: one alpha drag, one step, both at the same alpha.
    use({layer(1, {span(0, 10, {square(5, 0, 0)})}), layer(2, {span(0, 10, {square(6, 40, 0)})})}, {5, 6});
    drag_item("stylealpha", -60);
    const float a = element(0).alpha, b = element(1).alpha;
    EXPECT_LT(a, 1.0f);
    // The panel has one alpha row for the whole selection, and it writes the same value to both
    // layers within one step.
    EXPECT_EQ(a, b);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(Props, TypedValuesAreClampedAndWhatIsNotFiniteIsRefused) {
    use({layer(1, {span(0, 10, {square(5, 10, 20)})})}, {5});
    // The cases run in turn on one element and build on each other. "nan" and "inf" must leave x
    // at its first value 10, so they come before "1e300", which moves it to the limit 1e9. The
    // scale is typed in percent: 250 becomes 2.5.
    struct Case {
        const char* field;
        const char* text;
        double want;
        // A plain function pointer is enough, because the lambdas in the table capture nothing.
        double (*read)(const Element&);
    } cases[] = {
        {"elskew", "120", 89, [](const Element& e) { return e.transform.skew_x; }},
        {"elskew", "-500", -89, [](const Element& e) { return e.transform.skew_x; }},
        {"elx", "nan", 10, [](const Element& e) { return e.transform.x; }},
        {"elx", "inf", 10, [](const Element& e) { return e.transform.x; }},
        {"elx", "1e300", 1e9, [](const Element& e) { return e.transform.x; }},
        {"elrot", "-inf", 0, [](const Element& e) { return e.transform.rotation; }},
        {"elsx", "250", 2.5, [](const Element& e) { return e.transform.scale_x; }},
    };
    for (const Case& c : cases) {
        type_into(c.field, c.text);
        EXPECT_EQ(c.read(element()), c.want) << c.field << " " << c.text;
        EXPECT_FALSE(state.pending_change);
    }
}

TEST_F(Props, TheWriteBackFollowsTheKeyframeRuleAndSkipsLockedLayers) {
    // Inside a tween after its first frame: a keyframe is made at the frame and only it changes.
    use({layer(1, {tweened(0, 10, {square(5, 0, 0)}), span(10, 5, {square(5, 100, 0)})})}, {5}, 4);
    drag_item("ely", 20);
    const Layer& l = state.document.root.layers[0];
    // The spans started at 0 and 10; the edit at frame 4 splits the first, giving starts 0, 4 and
    // 10.
    ASSERT_EQ(l.keyframes.size(), 3u);
    EXPECT_EQ(l.keyframes[1].start, 4u);
    // The keyframe before the new one keeps its pose, so the picture at frame 0 doesn't change.
    EXPECT_EQ(l.keyframes[0].elements[0].transform.y, 0);
    EXPECT_GT(l.keyframes[1].elements[0].transform.y, 0);

    // A locked layer keeps its element.
    Layer locked = layer(1, {span(0, 10, {square(5, 0, 0)})});
    locked.locked = true;
    use({locked}, {5});
    // The field still takes the typed 50; the write-back is what leaves the locked layer alone.
    type_into("elx", "50");
    EXPECT_EQ(element().transform.x, 0);
}

TEST_F(Props, AnInstanceThatWouldHoldTheEditedSymbolIsRefused) {
    // S (10) holds an instance of T (11); T is edited and holds an instance of X (12).
    Document d = document_with({layer(1, {span(0, 1)})});
    d.symbols = {symbol(10, {layer(20, {span(0, 1, {instance_of(21, 11)})})}, "S"),
                 symbol(11, {layer(22, {span(0, 1, {instance_of(23, 12)})})}, "T"),
                 symbol(12, {layer(24, {span(0, 1)})}, "X")};
    use(d);
    // Entering T makes its instance of X the element being edited.
    state.enter_symbol(11);
    state.selection = {23};
    h.frames(2);
    ASSERT_TRUE(h.shows("swap"));
    // Pointing the instance at S would close a ring: T would hold S, which holds T, and drawing
    // either would not end.
    choose("swap", "S");
    EXPECT_EQ(state.status, "Ein Symbol kann sich nicht selbst enthalten");
    // Index 1 is T; its instance still names X, so the refusal came before anything was written.
    EXPECT_EQ(state.document.symbols[1].timeline.layers[0].keyframes[0].elements[0].get<Instance>()->symbol, 12u);
    EXPECT_EQ(steps(), 0u);
    choose("swap", "X");  // the same symbol: nothing to write
    EXPECT_EQ(steps(), 0u);
}

TEST_F(Props, ABitmapNamesItsImageAndItsSize) {
    Element e;
    e.id = 5;
    e.kind = Bitmap{60};
    Document d = document_with({layer(1, {span(0, 10, {e})})});
    d.assets = {Asset{60, "foto.png", AssetImage{640, 480, make_bytes()}}};
    use(d, {5});
    EXPECT_TRUE(h.shows("Bitmap"));
    // Name and size both come from the asset record 60; the bitmap element itself holds just the
    // asset's id.
    EXPECT_TRUE(h.shows("foto.png  (640×480)"));
}

TEST_F(Props, SymbolEditAndUngroupEndWithoutAWriteBack) {
    Document d = document_with({layer(1, {span(0, 5, {instance_of(5, 10), group_of(6, {square(7, 0, 0), square(8, 9, 9)})})})});
    d.symbols = {symbol(10, {layer(20, {span(0, 1)})}, "Ball")};
    use(d, {5});
    ASSERT_TRUE(h.click("✏ Symbol bearbeiten"));
    // The click replaces path and selection while the panel is still being drawn. The element
    // shown in this frame no longer belongs to the timeline being edited, so it must not be
    // written back there.
    EXPECT_EQ(state.edit_path, std::vector<std::uint64_t>{10});
    EXPECT_TRUE(state.selection.empty());

    use(d, {6});
    EXPECT_TRUE(h.shows("Gruppe mit 2 Elementen"));
    ASSERT_TRUE(h.click("Gruppierung aufheben (Strg+Umschalt+G)"));
    // The group's place is taken by its two squares, beside the instance that was there: 1 + 2 =
    // 3.
    EXPECT_EQ(state.document.root.layers[0].keyframes[0].elements.size(), 3u);
}

// ---- instance rows and colour effect -------------------------------------------------------------------

TEST(ColorEffectRules, TheKindIsDerivedFromTheTintAndTheColourTransform) {
    // A brighter transform scales by 1 - b and adds 255 × b: 0.5 gives factors 0.5 and 127.5
    // added. A darker one scales by 1 + b and adds nothing. If the channels differ or the added
    // part doesn't fit, as 100 in place of 127.5, the kind is Advanced.
    struct Case {
        std::optional<Tint> tint;
        std::optional<ColorTransform> color;
        ColorEffect kind;
        double brightness;
    } cases[] = {
        {{}, {}, ColorEffect::None, 0},
        {{}, ColorTransform{{0.5f, 0.5f, 0.5f}, {127.5f, 127.5f, 127.5f}}, ColorEffect::Brightness, 0.5},
        {{}, ColorTransform{{0.5f, 0.5f, 0.5f}, {0, 0, 0}}, ColorEffect::Brightness, -0.5},
        {{}, ColorTransform{{1, 0.5f, 1}, {0, 0, 0}}, ColorEffect::Advanced, 0},
        {{}, ColorTransform{{0.5f, 0.5f, 0.5f}, {100, 100, 100}}, ColorEffect::Advanced, 0.5},
        {Tint{{255, 0, 0, 255}, 0.5f}, {}, ColorEffect::Tint, 0},
        {Tint{{255, 0, 0, 255}, 0.5f}, ColorTransform{}, ColorEffect::Brightness, 0},  // the transform wins
    };
    for (const Case& c : cases) {
        EXPECT_EQ(color_effect_kind(c.tint, c.color), c.kind);
        // Brightness is read for rows of that kind alone, so the figure in the last column means
        // nothing for the others.
        if (c.kind == ColorEffect::Brightness) EXPECT_NEAR(brightness_of(c.color), c.brightness, 1e-6);
    }
    // 1 - 0.3 gives the factor 0.7, and 0.3 × 255 the added 76.5.
    EXPECT_EQ(brightness_transform(0.3), (ColorTransform{{0.7f, 0.7f, 0.7f}, {76.5f, 76.5f, 76.5f}}));
    // -2 is taken as -1, which is full black: factor 0 and nothing added.
    EXPECT_EQ(brightness_transform(-2), (ColorTransform{{0, 0, 0}, {0, 0, 0}}));
    // A value that isn't a number gives the transform that changes nothing.
    EXPECT_EQ(brightness_transform(NAN), ColorTransform{});
}

TEST_F(Props, ColourEffectSwitchesStartFromTheirValues) {
    Element e = square(5, 0, 0);
    // This is the transform of brightness 0.3, so the combo starts on "Helligkeit" and choosing
    // that entry again is no change.
    e.color = ColorTransform{{0.7f, 0.7f, 0.7f}, {76.5f, 76.5f, 76.5f}};
    use({layer(1, {span(0, 10, {e})})}, {5});
    choose("coloreffect", "Helligkeit");  // the same kind: nothing
    EXPECT_EQ(steps(), 0u);
    choose("coloreffect", "Färbung");
    // An effect is held either as a tint or as a transform. The switch clears the old one, because
    // a transform left behind would win over the tint.
    EXPECT_FALSE(element().color);
    EXPECT_EQ(element().tint, (Tint{{255, 0, 0, 255}, 0.5f}));
    choose("coloreffect", "Erweitert");
    EXPECT_FALSE(element().tint);
    // "Erweitert" starts from the transform that changes nothing, not from the tint's colours.
    EXPECT_EQ(element().color, ColorTransform{});
    type_into("factor", "600");
    // The factor is typed in percent, so 600 would be 6; the limit is 5.
    EXPECT_EQ(element().color->mul[0], 5.0f);
    choose("coloreffect", "Keiner");
    EXPECT_FALSE(element().tint);
    EXPECT_FALSE(element().color);
}

// Sizes in the panel are those of the upright box around the element on the stage. At 90° its
// width comes from the element's own height, so changing `scale_x` alone would move the wrong
// side.
TEST(SizeRules, ANewWidthScalesTheStageBoxAtAnyRotation) {
    const Box local{0, 0, 40, 20};
    struct Case {
        double rotation, skew;
    } cases[] = {{0, 0}, {30, 0}, {90, 0}, {30, 20}, {-135, -40}};
    for (const Case& c : cases) {
        Transform t;
        t.x = 7;
        t.y = -3;
        t.rotation = c.rotation;
        t.skew_x = c.skew;
        const Box before = map_box(to_affine(t), local);
        // The last argument is left empty for "keep the height"; the call for `taller` leaves out
        // the width in the same way.
        const Transform wider = resized_transform(t, before, before.width() * 1.5, {});
        const Box after = map_box(to_affine(wider), local);
        EXPECT_NEAR(after.width(), before.width() * 1.5, 1e-9) << c.rotation;
        EXPECT_NEAR(after.height(), before.height(), 1e-9) << c.rotation;
        // Resizing keeps the transform's position, so the element grows from its own origin.
        EXPECT_EQ(wider.x, 7);
        EXPECT_EQ(wider.y, -3);
        const Transform taller = resized_transform(t, before, {}, 10);
        EXPECT_NEAR(map_box(to_affine(taller), local).height(), 10, 1e-9);
        EXPECT_NEAR(map_box(to_affine(taller), local).width(), before.width(), 1e-9);
    }
    // Without rotation and skew only the scale field changes; an empty side ignores the change.
    Transform t;
    t.scale_x = 2;
    // The box is 80 wide at scale 2; asking for 40 halves it to scale 1.
    EXPECT_EQ(resized_transform(t, {0, 0, 80, 20}, 40, {}).scale_x, 1);
    EXPECT_EQ(resized_transform(t, {0, 0, 80, 20}, 40, {}).rotation, 0);
    // The box runs from 5 to 5, so it has no width to scale from. No factor could turn 0 into 40,
    // and the transform comes back unchanged.
    EXPECT_EQ(resized_transform(t, {5, 0, 5, 20}, 40, {}), t);
}

TEST_F(Props, InstanceRowsEditTheFirstFrameAndLoopMode) {
    // Symbol 404 doesn't exist in this document; the instance's rows can be edited all the same.
    Document d = document_with({layer(1, {span(0, 10, {instance_of(5, 404)})})});
    use(d, {5});
    // The field counts from one and the instance from zero. 0 is below the range and ends up as
    // the first frame, stored as 0; 12 is stored as 11.
    type_into("firstframe", "0");
    EXPECT_EQ(element().get<Instance>()->first_frame, 0u);
    type_into("firstframe", "12");
    EXPECT_EQ(element().get<Instance>()->first_frame, 11u);
    choose("loop", "Einzelbild");
    EXPECT_EQ(element().get<Instance>()->loop_mode, LoopMode::SingleFrame);
    choose("blend", "Addieren");
    EXPECT_EQ(element().blend, BlendMode::Add);
}

// ---- text ----------------------------------------------------------------------------------------------

TEST_F(Props, TheStyledRangeEditorReplacesTheSpanOfTheSelection) {
    Element e = text_element(5, "Hallo Welt!");
    TextSpan red;
    red.start = 0;
    red.end = 10;
    red.color = Rgba{255, 0, 0, 255};
    e.get<TextBox>()->spans = {red};
    use({layer(1, {span(0, 10, {e})})}, {5});
    EXPECT_TRUE(h.shows("1 formatierte Abschnitte"));
    // Set by hand in place of a text edit on the stage; the panel needs both the element's id and
    // a range to show the range editor.
    state.editing_text = 5;
    state.text_selection = std::pair<std::uint64_t, std::uint64_t>{1, 6};
    h.frame();
    // The range 1 to 6 leaves out its end. Shown to the user it counts from one and includes the
    // last character, hence 2 – 6.
    EXPECT_TRUE(h.shows("Auswahl formatieren (Zeichen 2 – 6)"));
    // Returns a copy, so a result stays valid when a later edit changes the element.
    auto spans = [&] { return element().get<TextBox>()->spans; };
    // The range's "B" is the last of the two "B" toggles (the text box's own comes first).
    auto press_bold = [&] {
        auto toggles = h.find_all("B");
        ASSERT_EQ(toggles.size(), 2u);
        h.click(toggles[1]->rect.center());
        h.frames(2);
    };
    press_bold();
    // The old span stays whole and a new one for 1 to 6 goes behind it. It starts from the red
    // that the range already had and adds bold.
    ASSERT_EQ(spans().size(), 2u);
    EXPECT_EQ(spans()[1].start, 1u);
    EXPECT_EQ(spans()[1].end, 6u);
    EXPECT_EQ(spans()[1].bold, true);
    EXPECT_EQ(spans()[1].color, (Rgba{255, 0, 0, 255}));
    press_bold();
    // The second press finds a span with exactly this range and replaces it, so the list doesn't
    // grow with each press.
    ASSERT_EQ(spans().size(), 2u);
    // Bold is now set to false and not merely left out, which lets the range differ from a text
    // box that is bold itself.
    EXPECT_EQ(spans()[1].bold, false);

    // A selection past the text is cut to it.
    state.text_selection = std::pair<std::uint64_t, std::uint64_t>{9, 400};
    h.frame();
    // The text has 11 characters, so the range 9 to 400 becomes 9 to 11, shown as 10 – 11.
    EXPECT_TRUE(h.shows("Auswahl formatieren (Zeichen 10 – 11)"));
    state.text_selection = std::pair<std::uint64_t, std::uint64_t>{300, 400};
    h.frame();
    // Cut to the text, 300 to 400 is empty, so the editor for the range goes away. The button for
    // all spans stays, because it doesn't need a range.
    EXPECT_FALSE(h.shows("Zurücksetzen"));
    EXPECT_TRUE(h.shows("Alle entfernen"));
}

TEST_F(Props, ResetRemovesTheOverlappingSpansAndATextChangeCutsSpans) {
    Element e = text_element(5, "0123456789");
    auto make = [](std::uint64_t s, std::uint64_t e) {
        TextSpan t;
        t.start = s;
        t.end = e;
        t.bold = true;
        return t;
    };
    // Against the selection 3 to 5, the spans 0–4 and 4–8 overlap. The spans 0–3 and 5–9 touch it
    // at an end that doesn't count, so they must stay.
    e.get<TextBox>()->spans = {make(0, 4), make(4, 8), make(0, 3), make(5, 9)};
    use({layer(1, {span(0, 10, {e})})}, {5});
    state.editing_text = 5;
    state.text_selection = std::pair<std::uint64_t, std::uint64_t>{3, 5};
    h.frame();
    ASSERT_TRUE(h.click("Zurücksetzen"));
    h.frames(2);
    auto spans = element().get<TextBox>()->spans;
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[0].end, 3u);
    EXPECT_EQ(spans[1].start, 5u);

    // Replacing the text by "ab" keeps the first span, cut to 2, and drops the one past the end.
    state.editing_text.reset();
    h.frame();
    ASSERT_TRUE(h.click("eltext"));
    // Selects the whole text first, so that the typed letters replace it and aren't added to it.
    h.tap(SDLK_a, ui::Modifiers{false, true, false, false});
    h.frame();
    h.type("ab");
    h.frames(2);
    EXPECT_EQ(element().get<TextBox>()->text, "ab");
    spans = element().get<TextBox>()->spans;
    ASSERT_EQ(spans.size(), 1u);
    // The span 0–3 is cut to the new length 2, while 5–9 starts behind the end and has nothing
    // left.
    EXPECT_EQ(spans[0].end, 2u);

    ASSERT_TRUE(h.click("Alle entfernen"));
    h.frames(2);
    EXPECT_TRUE(element().get<TextBox>()->spans.empty());
    EXPECT_TRUE(h.shows("Tipp: Text auf der Bühne doppelklicken und Zeichen markieren, um sie einzeln zu formatieren."));
}

// ---- shapes: paint and gradient bar --------------------------------------------------------------------

TEST(PaintRules, StartingValuesOfAKindSwitch) {
    const Rgba blue{51, 153, 255, 255};
    // The colours go down to 0.4 of their value: 51 gives 20, 153 gives 61 and 255 gives 102. Full
    // alpha stays full.
    EXPECT_EQ(darkened(blue), (Rgba{20, 61, 102, 255}));
    // A fully transparent colour comes out with alpha 153, so the second stop of a new gradient
    // can be seen.
    EXPECT_EQ(darkened({100, 100, 100, 0}), (Rgba{40, 40, 40, 153}));
    const Paint linear = fill_of_kind(1, blue, {0, 0, 100, 40});
    ASSERT_TRUE(linear.is<Paint::Linear>());
    // The gradient crosses the box at half its height: for 100 × 40 it runs from (0, 20) to (100,
    // 20).
    EXPECT_EQ(linear.get<Paint::Linear>()->start, (Point{0, 20}));
    EXPECT_EQ(linear.get<Paint::Linear>()->end, (Point{100, 20}));
    EXPECT_EQ(linear.get<Paint::Linear>()->stops, (std::vector<GradientStop>{{0, blue}, {1, darkened(blue)}}));
    // Gives back the colour the gradient was made from, which is what lets a switch to a gradient
    // and back keep the colour.
    EXPECT_EQ(base_color(linear), blue);
    // A box without size would give the radius 0; the smallest is 1.
    EXPECT_EQ(fill_of_kind(2, blue, {5, 5, 5, 5}).get<Paint::Radial>()->radius, 1);
    // Half the longer side: 30 / 2 = 15.
    EXPECT_EQ(fill_of_kind(2, blue, {0, 0, 10, 30}).get<Paint::Radial>()->radius, 15);
    // Without stops there is no colour to take, so black stands in; a bitmap fill gives a middle
    // grey in the same way.
    EXPECT_EQ(base_color(Paint(Paint::Radial{})), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(base_color(Paint(Paint::Bitmap{})), (Rgba{128, 128, 128, 255}));
}

TEST(GradientRules, StopsSortByOffsetWithNanLastAndColoursFollowThem) {
    const std::vector<GradientStop> stops{
        {0.8f, {0, 0, 255, 255}}, {NAN, {1, 1, 1, 255}}, {0.2f, {255, 0, 0, 255}}, {0.2f, {0, 255, 0, 255}}};
    const auto order = sorted_stop_order(stops);
    // The result holds indexes into the list, which itself stays as it is. The two stops at 0.2
    // keep their order, 2 before 3, and the NaN goes last so that the offsets before it can be
    // compared.
    EXPECT_EQ(order, (std::vector<std::size_t>{2, 3, 0, 1}));
    // Left of the first stop its colour goes on, so 0.1 is the red of 0.2.
    EXPECT_EQ(gradient_color_at(stops, order, 0.1), (Rgba{255, 0, 0, 255}));
    // 0.5 lies halfway between the green at 0.2 and the blue at 0.8. Half of 255 is 127.5, rounded
    // to 128 in both channels. The green counts as it is the later of the two stops at 0.2.
    EXPECT_EQ(gradient_color_at(stops, order, 0.5), (Rgba{0, 128, 128, 255}));
    EXPECT_EQ(gradient_color_at(stops, {}, 0.5), (Rgba{0, 0, 0, 255}));
    // Ten thousand equal offsets: each index must still come out, since equal stops aren't merged.
    std::vector<GradientStop> many(10000, GradientStop{0.5f, {9, 9, 9, 255}});
    EXPECT_EQ(sorted_stop_order(many).size(), 10000u);
}

TEST_F(Props, FillKindAndStrokeSwitches) {
    Element e = square(5, 0, 0, 100);
    e.get<Shape>()->fill = Paint::solid({51, 153, 255, 255});
    use({layer(1, {span(0, 10, {e})})}, {5});
    // A copy of the shape, taken anew at each call, so each check sees the state after the last
    // click.
    auto shape = [&] { return *element().get<Shape>(); };
    choose("fill", "Linear");
    ASSERT_TRUE(shape().fill->is<Paint::Linear>());
    EXPECT_EQ(shape().fill->get<Paint::Linear>()->stops.size(), 2u);
    EXPECT_TRUE(h.shows("Farbverlauf"));
    choose("fill", "Farbe");
    // The way back takes the gradient's base colour, which is the one it started from.
    EXPECT_EQ(shape().fill, Paint::solid({51, 153, 255, 255}));
    ASSERT_TRUE(h.click("fill")); h.frame();
    // The document has no image, so the entry says what to do first.
    EXPECT_TRUE(h.shows("Bitmap (erst ein Bild importieren)"));
    h.click({630, 1490});  // a click elsewhere closes it
    h.frames(2);

    ASSERT_TRUE(h.shows("strokeon"));
    EXPECT_FALSE(h.shows("eldash"));
    ASSERT_TRUE(h.click("strokeon"));
    h.frames(2);
    // The values a new stroke starts with: black, 2 wide, round, not dashed, and with the same
    // width at both ends.
    EXPECT_EQ(shape().stroke, (StrokeStyle{Paint::solid({0, 0, 0, 255}), 2.0, LineCap::Round, LineJoin::Round, {}, {1, 1}}));
    choose("eldash", "Gestrichelt");
    EXPECT_EQ(shape().stroke->dash, (std::vector<double>{4, 2}));
    choose("cap", "Quadrat");
    EXPECT_EQ(shape().stroke->cap, LineCap::Square);
    type_into("strokewidth", "900");
    // 900 is cut to the widest stroke allowed, 500.
    EXPECT_EQ(shape().stroke->width, 500);
    ASSERT_TRUE(h.click("strokeon"));
    h.frames(2);
    // Switching the stroke off removes the whole style, so its rows have nothing to show and
    // disappear.
    EXPECT_FALSE(shape().stroke);
    EXPECT_FALSE(h.shows("eldash"));
}

TEST_F(Props, TheGradientBarAddsDragsAndRemovesStopsByTheirOwnIndex) {
    // Stops out of order stay in the document's order.
    use({layer(1, {span(0, 10, {gradient_square(5, {{0.75f, {0, 0, 255, 255}}, {0.25f, {255, 0, 0, 255}}})})})}, {5});
    auto stops = [&] { return element().get<Shape>()->fill->get<Paint::Linear>()->stops; };
    // Copied, because the following clicks draw new frames. The part without stops below uses it
    // again and so relies on the bar keeping its place in the panel.
    const ui::Rect bar = h.find("gbar")->rect;
    // The positions below rest on this width: 26 pixels are the offset 0.1 and 130 pixels are 0.5.
    EXPECT_EQ(bar.width(), 260);
    // A click left of the first stop adds a stop of its colour at the end of the list.
    h.click({bar.min.x + 26, bar.center().y});
    h.frames(2);
    ASSERT_EQ(stops().size(), 3u);
    // The new stop goes to the end of the list although it is the leftmost in the bar, so the
    // indexes of the others stay valid.
    EXPECT_NEAR(stops()[2].offset, 0.1, 0.01);
    EXPECT_EQ(stops()[2].color, (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(steps(), 1u);

    // Dragging the stop at 0.75 (index 0) past the others moves that stop, whatever its place in the bar.
    auto handles = h.find_all("stop");
    ASSERT_EQ(handles.size(), 3u);
    // The place comes from the offset 0.75 and not from a handle's index, since the handles
    // needn't be drawn in the list's order; a handle supplies just the height.
    const ui::Point from = {bar.min.x + 0.75f * bar.width(), handles[0]->rect.center().y};
    h.drag(from, {bar.min.x - 100, from.y}, 6);
    h.frames(2);
    // The pointer ended 100 pixels left of the bar, and the offset stops at 0.
    EXPECT_EQ(stops()[0].offset, 0);
    EXPECT_EQ(stops()[0].color, (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(steps(), 2u);

    // Removal: from three stops one goes, from two none.
    auto remove_at = [&](float offset) {
        h.click({bar.min.x + offset * bar.width(), handles[0]->rect.center().y}, 3);
        // The click opens the stop's menu, which can be used in the frame after.
        h.frame();
        ASSERT_TRUE(h.click("Farbstopp entfernen"));
        h.frames(2);
    };
    // Takes out the red stop at 0.25 and leaves the blue one, now at 0, and the added one at 0.1.
    remove_at(0.25f);
    ASSERT_EQ(stops().size(), 2u);
    remove_at(0.1f);
    // The menu entry can still be clicked, but a gradient with two stops keeps both.
    EXPECT_EQ(stops().size(), 2u);

    // No stops: the bar is black and a click adds an opaque black stop.
    use({layer(1, {span(0, 10, {gradient_square(5, {})})})}, {5});
    h.click({bar.min.x + 130, bar.center().y});
    h.frames(2);
    ASSERT_EQ(stops().size(), 1u);
    EXPECT_EQ(stops()[0].color, (Rgba{0, 0, 0, 255}));
    EXPECT_NEAR(stops()[0].offset, 0.5, 0.01);
}

// ---- filters -------------------------------------------------------------------------------------------

TEST_F(Props, FiltersAreAddedWithTheirDefaultsAndRemovedInPlace) {
    use({layer(1, {span(0, 10, {square(5, 0, 0)})})}, {5});
    auto add = [&](const char* entry) {
        // The list of filters is a popup and needs a frame before an entry can be found.
        ASSERT_TRUE(h.click("addfilter")); h.frame();
        ASSERT_TRUE(h.click(entry));
        h.frames(2);
    };
    add("Schlagschatten");
    add("Glühen");
    add("Weichzeichnen");
    // This reference is used up to the next edit; the checks after it fetch the element again.
    const auto& filters = element().filters;
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0], Filter(Filter::DropShadow{{0, 0, 0, 160}, 4, 4, 6, 1}));
    EXPECT_EQ(filters[1], Filter(Filter::Glow{{255, 220, 80, 255}, 8, 1.5f}));
    EXPECT_EQ(filters[2], Filter(Filter::Blur{4}));
    EXPECT_EQ(steps(), 3u);
    type_into("blurradius", "-5");
    // The radius is held between 0 and 100, so -5 becomes 0 and, below, 150 becomes 100.
    EXPECT_EQ(element().filters[2], Filter(Filter::Blur{0}));
    type_into("blurradius", "150");
    EXPECT_EQ(element().filters[2], Filter(Filter::Blur{100}));
    type_into("shadow_dx", "-40");
    // An offset may be negative, as it moves the shadow to the left; it isn't cut at 0 like the
    // radius.
    EXPECT_EQ(element().filters[0].get<Filter::DropShadow>()->dx, -40);

    auto removes = h.find_all("✖");
    ASSERT_EQ(removes.size(), 3u);
    // There is one button for each filter, in the list's order, so index 1 belongs to the glow.
    // The two others must keep their values and their order.
    h.click(removes[1]->rect.center());
    h.frames(2);
    ASSERT_EQ(element().filters.size(), 2u);
    EXPECT_TRUE(element().filters[0].get<Filter::DropShadow>());
    EXPECT_TRUE(element().filters[1].get<Filter::Blur>());
}

// ---- keyframe, easing, sound, script -------------------------------------------------------------------

TEST_F(Props, TweenCurvePresetsAndHandleLimits) {
    // The second span gives the tween an end, so its warning doesn't come into this part.
    use({layer(1, {span(0, 10), span(10, 5)})});
    auto tween = [&] { return state.document.root.layers[0].keyframes[0].tween; };
    ASSERT_TRUE(h.click("tween"));
    h.frames(2);
    ASSERT_TRUE(tween());
    EXPECT_EQ(*tween(), TweenSpec{});
    EXPECT_TRUE(h.shows("Klassisch"));
    type_into("spins", "30");
    // Spins are whole numbers limited to 20, so 30 becomes 20 and, below, -2.4 becomes -2.
    EXPECT_EQ(tween()->spins, 20);
    type_into("spins", "-2.4");
    EXPECT_EQ(tween()->spins, -2);
    ASSERT_TRUE(h.click("Kurve"));
    h.frames(2);
    // Switching to a curve starts from the same values that the "in-out" preset sets.
    EXPECT_EQ(tween()->curve, (std::array<float, 4>{0.42f, 0, 0.58f, 1}));
    EXPECT_FALSE(h.shows("##ease"));
    ASSERT_TRUE(h.click("back"));
    h.frames(2);
    EXPECT_EQ(tween()->curve, (std::array<float, 4>{0.34f, 1.56f, 0.64f, 1}));
    // The first handle lies above the plot, out of reach; the second is dragged far beyond it.
    ASSERT_TRUE(h.click("in-out"));
    h.frames(2);
    // This handle owns the curve's last two values and starts at (0.58, 1).
    const ui::Rect handle = h.find("easeh1")->rect;
    h.drag(handle.center(), {handle.center().x + 300, handle.center().y - 300}, 6);
    h.frames(2);
    // Time stays between 0 and 1, or the curve would run backwards, while the value may overshoot
    // up to 1.5. A drag of 300 pixels to the right and up meets both limits.
    EXPECT_EQ(tween()->curve->at(2), 1.0f);
    EXPECT_EQ(tween()->curve->at(3), 1.5f);
    const std::size_t before = steps();
    EXPECT_GE(before, 1u);
    // Off and on again: the defaults, the curve gone.
    ASSERT_TRUE(h.click("tween"));
    h.frames(2);
    EXPECT_FALSE(tween());
    EXPECT_FALSE(h.shows("spins"));
    ASSERT_TRUE(h.click("tween"));
    h.frames(2);
    // The earlier spins and the dragged curve aren't remembered: the switch makes a new tween.
    EXPECT_EQ(*tween(), TweenSpec{});

    // A tween without an end keyframe warns; without a motion guide there is no "Bewegungspfad" row.
    use({layer(1, {tweened(0, 10)})});
    EXPECT_TRUE(h.shows("⚠ kein End-Schlüsselbild"));
    EXPECT_FALSE(h.shows("Bewegungspfad"));
    Layer guided = layer(1, {tweened(0, 10)});
    // The guide is given as a layer's id, here that of the second layer in the next line.
    guided.guide = 2;
    use({guided, layer(2, {span(0, 10)})});
    EXPECT_TRUE(h.shows("Bewegungspfad"));
}

TEST_F(Props, SoundRows) {
    Document d = document_with({layer(1, {span(0, 10)})});
    d.assets = {Asset{60, "zack.wav", AssetSound{"wav", make_bytes()}}, Asset{61, "bumm.wav", AssetSound{"wav", make_bytes()}}};
    use(d);
    auto sound = [&] { return state.document.root.layers[0].keyframes[0].sound; };
    choose("kfsoundsel", "zack.wav");
    // A keyframe that had no sound starts with the event mode, one pass and full volume.
    EXPECT_EQ(sound(), (FrameSound{60, SoundSync::Event, 1, 1.0f}));
    type_into("kfloops", "5000");
    EXPECT_EQ(sound()->loops, 999u);
    choose("kfsoundsync", "Stream");
    choose("kfsoundsel", "bumm.wav");  // another sound keeps the settings
    // Just the asset's id is exchanged; the mode and the 999 passes stay.
    EXPECT_EQ(sound(), (FrameSound{61, SoundSync::Stream, 999, 1.0f}));
    choose("kfsoundsync", "Stopp");
    // Stopping a sound has neither a volume nor a number of passes, so these rows are hidden.
    // Their values stay in the keyframe, as the 999 below shows once the mode is back.
    EXPECT_FALSE(h.shows("kfvolume"));
    EXPECT_FALSE(h.shows("endlos"));
    choose("kfsoundsync", "Ereignis");
    EXPECT_EQ(sound()->loops, 999u);
    ASSERT_TRUE(h.click("endlos"));
    h.frames(2);
    // Endless is stored as 0 passes. That overwrites the 999, so taking the tick away gives 1 and
    // not the old number.
    EXPECT_EQ(sound()->loops, 0u);
    ASSERT_TRUE(h.click("endlos"));
    h.frames(2);
    EXPECT_EQ(sound()->loops, 1u);
    type_into("kfvolume", "500");
    // The volume is typed in percent, so 500 would be 5; the limit is 2.
    EXPECT_EQ(sound()->volume, 2.0f);
    choose("kfsoundsel", "Keiner");
    EXPECT_FALSE(sound());
    choose("kfsoundsel", "zack.wav");
    // Choosing no sound dropped the settings with it, so the next sound starts from the defaults
    // again.
    EXPECT_EQ(sound(), (FrameSound{60, SoundSync::Event, 1, 1.0f}));
}

TEST(ScriptSummary, CountsLinesHoldingSomethingOtherThanWhiteSpace) {
    // White space is taken in the Unicode sense: the wide space, the no-break space, the line
    // separator and U+0085 fill no line. "a\r\n\r\n\r\nb" has four lines, of which the two in the
    // middle are empty, so the count is 2.
    struct Case {
        const char* script;
        std::size_t lines;
    } cases[] = {
        {"", 0},
        {"\n\n  \t\n", 0},
        {"stop()", 1},
        {"a\r\nb\r\n", 2},
        {"a\r\n\r\n\r\nb", 2},
        {"\r\r\n", 0},
        {"\u3000\n\u00a0\n x", 1},
        {"\u2028\u0085", 0},
        {"x\n\xff", 2},  // an ill-formed byte is a character
    };
    for (const Case& c : cases) EXPECT_EQ(script_line_count(c.script), c.lines) << c.script;
}

TEST_F(Props, TheScriptButtonOpensTheScriptWindow) {
    Keyframe k = span(0, 10);
    k.script = "stop();\r\n\r\ngoto_and_play(3)\n";
    use({layer(1, {k})});
    // The script has an empty line between its two commands, and the button's count leaves it out.
    ASSERT_TRUE(h.click("📜 Aktionen… (2 Zeilen)"));
    EXPECT_TRUE(state.script_window_open);
    // Opening the window changes the editor's state but not the document, so there is nothing to
    // undo.
    EXPECT_EQ(steps(), 0u);
}

// ---- document and symbol -------------------------------------------------------------------------------

TEST_F(Props, DocumentAndSymbolRowsAreWrittenBack) {
    use({layer(1, {span(0, 1)})});
    // The cases build on one another, so the width 8192 from the second stays in the rows after
    // it. 0 is raised to 1, 10000 cut to 8192 and 500 fps to 240, while "nan" leaves the height at
    // 400.
    struct Case {
        const char* field;
        const char* text;
        double width, height, fps;
    } cases[] = {
        {"docwidth", "0", 1, 400, 24},
        {"docwidth", "10000", 8192, 400, 24},
        {"docheight", "nan", 8192, 400, 24},
        {"docfps", "500", 8192, 400, 240},
    };
    for (const Case& c : cases) {
        type_into(c.field, c.text);
        EXPECT_EQ(state.document.width, c.width) << c.field << c.text;
        EXPECT_EQ(state.document.height, c.height);
        EXPECT_EQ(state.document.fps, c.fps);
    }
    // Four inputs but three steps: the refused "nan" changed nothing.
    EXPECT_EQ(steps(), 3u);

    Document d = document_with({layer(1, {span(0, 1)})});
    d.symbols = {symbol(30, {layer(31, {span(0, 1)})}, "Knopf")};
    use(d);
    state.enter_symbol(30);
    h.frames(2);
    choose("symkind", "Schaltfläche");
    EXPECT_EQ(state.document.symbols[0].kind, SymbolKind::Button);
    ASSERT_TRUE(h.click("symlinkage"));
    // The whole word arrives in one frame, so it makes one step, unlike letters typed frame by
    // frame.
    h.type("Held");
    h.frames(2);
    h.tap(SDLK_RETURN);
    h.frames(2);
    EXPECT_EQ(state.document.symbols[0].linkage, "Held");
    // One step for the kind and one for the linkage; Return adds none.
    EXPECT_EQ(steps(), 2u);
    set_english(true);
    ASSERT_TRUE(h.click("symkind")); h.frame();
    EXPECT_TRUE(h.shows("Movie clip"));
}

// ---- several elements ----------------------------------------------------------------------------------

TEST_F(Props, AlignButtonsLineUpTheSelectionAgainstItsBox) {
    // Left edges at 10, 40, 70 and widths 20, 10, 30.
    use({layer(1, {span(0, 10, {square(5, 10, 0, 20), square(6, 40, 0, 10), square(7, 70, 0, 30)})})}, {5, 6, 7});
    auto xs = [&] {
        std::vector<double> out;
        for (const Element& e : state.document.root.layers[0].keyframes[0].elements) out.push_back(e.transform.x);
        return out;
    };
    ASSERT_TRUE(h.click("align2"));  // right
    h.frames(2);
    // The box of the three runs from 10 to 100. Each right edge goes to 100, so the widths 20, 10
    // and 30 give 80, 90 and 70.
    EXPECT_EQ(xs(), (std::vector<double>{80, 90, 70}));
    ASSERT_TRUE(h.click("align0"));  // left
    h.frames(2);
    // The box is worked out anew from the moved squares; its left edge is now 70 and no longer 10.
    EXPECT_EQ(xs(), (std::vector<double>{70, 70, 70}));
    EXPECT_EQ(steps(), 2u);

    // One element in a tween after its first frame: no move, but a keyframe at the frame.
    use({layer(1, {tweened(0, 10, {square(5, 0, 0)}), span(10, 2, {square(5, 50, 0)})}),
         layer(2, {span(0, 12, {square(6, 0, 30)})})},
        {5, 6}, 3);
    Layer& top = state.document.root.layers[0];
    // Without this the tween would carry the square towards 50, and at frame 3 it would no longer
    // stand at the left edge.
    top.keyframes[1].elements.clear();  // both stay put: their boxes already share the left edge
    ASSERT_TRUE(h.click("align0"));
    h.frames(2);
    // The write-back makes the keyframe even though the position stays the same: the starts are
    // now 0, 3 and 10.
    EXPECT_EQ(state.document.root.layers[0].keyframes.size(), 3u);
    EXPECT_EQ(state.document.root.layers[0].keyframes[1].start, 3u);

    // A locked layer's element keeps its place.
    Layer locked = layer(2, {span(0, 10, {square(6, 40, 0)})});
    locked.locked = true;
    use({layer(1, {span(0, 10, {square(5, 0, 0)})}), locked}, {5, 6});
    ASSERT_TRUE(h.click("align2"));
    h.frames(2);
    // The locked square still counts for the common box. Its right edge is the target, and as both
    // squares are of the same size, the free one lands on 40 as well.
    EXPECT_EQ(element(0).transform.x, 40);
    EXPECT_EQ(element(1).transform.x, 40);
}

// ---- shared widgets ------------------------------------------------------------------------------------

UiHarness::FrameFn in_window(std::function<void()> body) {
    // The callable moves into the closure, while the locals it refers to stay in the test and have
    // to be declared before the harness.
    return [body = std::move(body)](ui::FrameContext&) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({600, 700});
        ImGui::Begin("##widgets", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    };
}

// {4, 2, 4, 2} draws the same pattern as {4, 2} but counts as a custom one, since the lists are
// compared value by value. A NaN equals nothing and so fits no preset either.
TEST(PropertyWidgets, PresetLabelsMatchExactly) {
    struct Dash {
        std::vector<double> dash;
        const char* label;
    } dashes[] = {{{}, "Durchgezogen"},     {{4, 2}, "Gestrichelt"},   {{4, 2, 4, 2}, "Eigene"},
                  {{0.01, 2}, "Gepunktet"}, {{5, 2, 0.01, 2}, "Strich-Punkt"}, {{NAN}, "Eigene"}};
    for (const Dash& d : dashes) EXPECT_STREQ(stroke_style_label(d.dash), d.label);
    struct Profile {
        double start, end;
        const char* label;
    } profiles[] = {{1, 1, "Gleichmäßig"}, {1, 0, "Spitz auslaufend"}, {0, 1, "Spitz beginnend"},
                    {0, 0, "Beidseitig spitz"}, {1, 0.5, "Eigene"}};
    for (const Profile& p : profiles) EXPECT_STREQ(width_profile_label(p.start, p.end), p.label);

    // Both start on values outside the presets, so choosing an entry is a real change.
    std::vector<double> dash{4, 2, 4, 2};
    double start = 1, end = 0.5;
    UiHarness h(in_window([&] {
        // The part after "##" is ImGui's way to give an id without a visible label; the harness
        // finds the item by the name without the marks.
        stroke_style_combo(dash, "##dash");
        width_profile_combo(start, end, "##taper");
    }));
    h.frame();
    ASSERT_TRUE(h.click("dash")); h.frame();
    ASSERT_TRUE(h.click("Durchgezogen"));
    EXPECT_TRUE(dash.empty());
    ASSERT_TRUE(h.click("taper")); h.frame();
    ASSERT_TRUE(h.click("Spitz beginnend"));
    // One choice sets both ends, so the 0.5 from before is gone as well.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1);
}

TEST(PropertyWidgets, TheFontComboListsTheBuiltInFontAndTheFamilies) {
    std::string font;
    UiHarness h(in_window([&] { font_combo(font, "##font", 150); }));
    // The list of families is kept outside the combo and the harness, so the test empties it here
    // and again at its end.
    set_font_families({});
    h.frame();
    EXPECT_TRUE(h.shows("Systemschriften nur in der Desktop-Version"));
    ASSERT_TRUE(h.click("font")); h.frame();
    EXPECT_TRUE(h.find("Standard (Ubuntu)")->selected);

    std::vector<std::string> many;
    // Far more rows than the popup can show, which makes a list that draws them all stand out.
    for (int i = 0; i < 5000; ++i) many.push_back("Familie " + std::to_string(i));
    set_font_families(many);
    font = "Nicht installiert";
    // The popup is still open from the click above, so the new list and the new font have to
    // appear in it without opening it again.
    h.frames(2);
    EXPECT_FALSE(h.shows("Systemschriften nur in der Desktop-Version"));
    EXPECT_TRUE(h.shows("Familie 0"));
    EXPECT_FALSE(h.shows("Familie 4999"));  // only the rows in view are drawn
    // A font that isn't installed is shown as no entry's choice; marking the built-in one would
    // claim a font that isn't set.
    EXPECT_FALSE(h.find("Standard (Ubuntu)")->selected);
    ASSERT_TRUE(h.click("Familie 3"));
    EXPECT_EQ(font, "Familie 3");
    set_font_families({});
}

TEST(PropertyWidgets, AColourOpenedAndClosedWithoutAChangeKeepsItsBytes) {
    Rgba color{200, 100, 50, 77};
    bool changed = false;
    // The flag gathers over all frames, so a change reported in just one of them is still seen at
    // the end.
    UiHarness h(in_window([&] { changed |= rgba_edit("##colour", color); }));
    h.frame();
    ASSERT_TRUE(h.click("colour"));
    h.frames(2);
    h.click({590, 690});  // outside the picker: it closes
    h.frames(2);
    // Dear ImGui's colour widgets work with floats from 0 to 1. Turning the bytes into floats and
    // back must not shift them by rounding when the user merely looked.
    EXPECT_EQ(color, (Rgba{200, 100, 50, 77}));
    EXPECT_FALSE(changed);
    // A drag in the picker's square changes it.
    ASSERT_TRUE(h.click("colour"));
    const ui::Point at = h.find("colour")->rect.center();
    // Both ends of the drag lie inside the picker's square, below and to the right of the button.
    h.drag({at.x + 40, at.y + 40}, {at.x + 80, at.y + 70}, 4);
    EXPECT_TRUE(changed);
    EXPECT_NE(color, (Rgba{200, 100, 50, 77}));
}

}  // namespace
