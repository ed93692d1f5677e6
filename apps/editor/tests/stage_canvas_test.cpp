// The stage canvas in the harness: wheel, pinch and the zoom tool, panning (Space, middle button, Hand),
// guides out of the rulers, the cursor, the pointer's status, double clicks, library drops, the text host
// and the zoom control.

#include "qz/editor_app/canvas_view.h"
#include "qz/editor_app/library_drag.h"
#include "qz/editor_app/stage_canvas.h"

#include "editor_fixture.h"
#include "editor_test_util.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace qz::editor_app::test {
namespace {

using editor::Tool;
using namespace editor::test;

// Drives the stage canvas through the harness: each test sets the editor's state or sends pointer
// and key events, runs frames, then reads the state, the canvas's own fields or the cursor the
// platform was given. The fixture opens one document with a square, a text and a symbol instance,
// and its two conversions between stage and screen follow the live pan and zoom, so a point has to
// be computed again after the view or a guide has changed. Input takes effect in a frame, hence
// the frame() calls between steps. A derived fixture adds drops from a drag source of its own.
class StageCanvas : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        app->tour_step.reset();
        // A square at (100, 100), a text at (300, 100) and an instance of symbol 100 at (100, 250).
        Document d = document_with({layer(1, {span(0, 24, {square(10, 100, 100, 50), text_box(11, 300, 100),
                                                            instance_of(12, 100, 100, 250)})})});
        d.symbols.push_back(symbol(100, {layer(101, {span(0, 1, {square(102, 0, 0, 40)})})}, "Kreis"));
        d.assets.push_back(Asset{200, "bild", AssetImage{2, 2, make_bytes(Bytes(16, 255))}});
        d.assets.push_back(Asset{300, "ton", AssetSound{}});
        state().open_document(std::move(d), "Bühne.qzd");
        frame();
        frame();
    }
    // Looks the item up by name in what the harness recorded. A missing canvas fails the
    // expectation but still gives an empty rectangle, so the test goes on without dereferencing
    // null.
    ui::Rect canvas() const {
        const ui::UiItem* item = h.find("stage_canvas");
        EXPECT_TRUE(item);
        return item ? item->rect : ui::Rect{};
    }
    // With rulers shown the stage area starts one ruler thickness in from the canvas's corner.
    // Both conversions start here, so they hold with and without rulers.
    ui::Point area_min() const {
        const ui::Rect c = canvas();
        return state_view().show_rulers ? ui::Point{c.min.x + kRulerThickness, c.min.y + kRulerThickness} : c.min;
    }
    const editor::EditorState& state_view() const { return app->state; }
    // On whole points, as the pointer's events carry them.
    ui::Point screen_of(double x, double y) const {
        // Area corner, plus pan, plus zoom times the stage coordinate: with the corner at 10, pan
        // 40 and zoom 0.5, stage x 100 lands on 10 + 40 + 50 = 100.
        const ui::Point a = area_min();
        return {std::round(float(a.x + state_view().pan.first + state_view().zoom * x)),
                std::round(float(a.y + state_view().pan.second + state_view().zoom * y))};
    }
    // The inverse of screen_of, but unrounded. A round trip may be off by half a screen point,
    // which at zoom 0.5 is one whole stage unit, so expected positions are taken from the rounded
    // pointer and not from the number first written.
    Point stage_of(ui::Point p) const {
        const ui::Point a = area_min();
        return {(p.x - a.x - state_view().pan.first) / state_view().zoom,
                (p.y - a.y - state_view().pan.second) / state_view().zoom};
    }
    // A reference into the live document, to the first keyframe of the first layer; both must
    // exist.
    const std::vector<Element>& elements() { return state().document.root.layers[0].keyframes[0].elements; }
    // Ctrl+click turns the zoom field into a text field that holds the keyboard.
    bool edit_zoom_field() {
        const ui::UiItem* field = h.find("zoom");
        if (!field) return false;
        h.set_modifiers(kCtrl);
        h.click(field->rect.center());
        // Ctrl is let go before the next frame, so that keys sent later are not taken as Ctrl
        // combinations.
        h.set_modifiers({});
        frame();
        return h.ui().keyboard_focus();
    }
};

TEST_F(StageCanvas, TheFirstFrameFitsTheStage) {
    const ui::Rect c = canvas();
    // The tighter side decides, with 60 points kept free in each direction: a canvas of 1160 by
    // 660 allows 1100 / 550 = 2 across and 600 / 400 = 1.5 down, so the zoom is 1.5. The result is
    // held between 0.05 and 4.
    const float z = std::fmin(std::fmax(std::fmin((c.width() - 60) / 550, (c.height() - 60) / 400), 0.05f), 4.0f);
    EXPECT_FLOAT_EQ(state().zoom, z);
    EXPECT_FALSE(state().fit_requested);
    // (275, 200) is the middle of the 550 by 400 stage. Half a point of tolerance covers the
    // rounding in screen_of.
    EXPECT_NEAR(screen_of(275, 200).x, c.center().x, 0.5);
    EXPECT_NEAR(screen_of(275, 200).y, c.center().y, 0.5);
}

TEST_F(StageCanvas, WheelZoomsAboutThePointerAndShiftPansSideways) {
    // Off the centre on purpose: at the centre, zooming about the pointer and zooming about the
    // middle of the canvas would look the same.
    const ui::Point p{canvas().center().x + 100, canvas().center().y + 50};
    h.move(p);
    frame();
    const Point under = stage_of(p);
    const float z0 = state().zoom;
    h.wheel(1);
    frame();
    // The plain wheel's exponent is points / 400 and the one with Ctrl is points / 200, so a Ctrl
    // notch zooms by the square of a plain one. For 40 points that would be about 1.105 against
    // 1.221.
    EXPECT_FLOAT_EQ(state().zoom, float(z0 * std::exp(0.0025 * ui::kWheelPoints)));
    EXPECT_NEAR(stage_of(p).x, under.x, 1e-3);
    EXPECT_NEAR(stage_of(p).y, under.y, 1e-3);
    EXPECT_FALSE(app->canvas.auto_fit);

    // Ctrl with the wheel zooms by the toolkit's factor.
    const float z1 = state().zoom;
    h.set_modifiers(kCtrl);
    h.wheel(1);
    frame();
    EXPECT_FLOAT_EQ(state().zoom, float(z1 * std::exp(ui::kWheelPoints / 200.0)));

    // Shift turns the wheel into a sideways pan that leaves fitting as it was.
    state().fit_requested = true;
    // This frame serves the request and turns auto_fit back on after the zooms above turned it
    // off. Without it the last check could not tell whether the sideways pan had left fitting
    // alone.
    frame();
    ASSERT_TRUE(app->canvas.auto_fit);
    const auto pan = state().pan;
    const float z2 = state().zoom;
    h.set_modifiers(kShift);
    h.wheel(-1);
    frame();
    h.set_modifiers({});
    EXPECT_EQ(state().zoom, z2);
    EXPECT_NE(state().pan.first, pan.first);
    EXPECT_EQ(state().pan.second, pan.second);
    EXPECT_TRUE(app->canvas.auto_fit);
}

TEST_F(StageCanvas, SpaceMiddleButtonAndHandPan) {
    const ui::Point c = canvas().center();
    struct Case {
        const char* name;
        Tool tool;
        bool space;
        int button;
    };
    const Case cases[] = {
        {"Space with the selection tool", Tool::Selection, true, 1},
        {"the middle button", Tool::Rectangle, false, 2},
        {"the hand tool", Tool::Hand, false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        state().tool = k.tool;
        if (k.space) h.key_down(SDLK_SPACE);
        h.move(c);
        frame();
        // Holding Space changes the cursor before any button is pressed.
        if (k.space) EXPECT_EQ(h.platform.cursor, ui::Cursor::Grab);
        const auto pan = state().pan;
        h.move(c);
        frame();
        h.press(k.button);
        frame();
        // Forty points right and twenty down in all. The steps keep the ratio 2 to 1, so the ratio
        // of the pan can be checked however many points the threshold swallows.
        for (int i = 1; i <= 4; ++i) {
            h.move({c.x + 10.0f * i, c.y + 5.0f * i});
            frame();
        }
        EXPECT_TRUE(drag_is(app->canvas.drag, CanvasDragKind::Pan));
        // While Space is held the open hand stays during the drag; the other two cases close it.
        EXPECT_EQ(h.platform.cursor, k.space ? ui::Cursor::Grab : ui::Cursor::Grabbing);
        h.release(k.button);
        frame();
        if (k.space) h.key_up(SDLK_SPACE);
        frame();
        EXPECT_FALSE(app->canvas.drag);
        // The drag threshold's first points go by before the pan starts; then it follows the pointer.
        EXPECT_GT(state().pan.first - pan.first, 20);
        EXPECT_NEAR((state().pan.first - pan.first) / (state().pan.second - pan.second), 2, 0.3);
        EXPECT_FALSE(app->canvas.auto_fit);
    }
}

TEST_F(StageCanvas, SpaceDoesNotPanWhileAFieldHasTheKeyboard) {
    ASSERT_TRUE(edit_zoom_field());
    h.move(canvas().center());
    h.key_down(SDLK_SPACE);
    frame();
    // The pointer is over the canvas and Space is down, yet the cursor is not Grab: the key
    // belongs to the field as long as that has the keyboard.
    EXPECT_EQ(h.platform.cursor, ui::Cursor::Arrow);
    h.key_up(SDLK_SPACE);
    frame();
}

TEST_F(StageCanvas, TheZoomToolZoomsInAndWithAltOut) {
    state().tool = Tool::Zoom;
    const ui::Point p = screen_of(100, 100);
    const Point under = stage_of(p);
    const float z0 = state().zoom;
    h.click(p);
    EXPECT_FLOAT_EQ(state().zoom, z0 * 2);
    EXPECT_NEAR(stage_of(p).x, under.x, 1e-3);
    EXPECT_NEAR(stage_of(p).y, under.y, 1e-3);
    h.set_modifiers({.alt = true});
    h.click(p);
    h.click(p);
    h.set_modifiers({});
    // The first click doubled the zoom and each Alt click halves it: z0 * 2 / 2 / 2 = z0 / 2.
    EXPECT_FLOAT_EQ(state().zoom, z0 / 2);
    // Enough clicks to pass the upper limit from any fitted start: even from 0.05 / 2, twenty
    // doublings would give over 26000, so the zoom must stop at 64.
    for (int i = 0; i < 20; ++i) h.click(p);
    EXPECT_EQ(state().zoom, 64);
}

TEST_F(StageCanvas, GuidesComeOutOfTheRulersAndGoBackIn) {
    state().show_rulers = true;
    // Guides start hidden, so that the check after the first drag shows that making a guide turns
    // them on.
    state().show_guides = false;
    frame();
    frame();
    const ui::Rect c = canvas();
    // From the left ruler: a vertical guide at the whole stage x of the release.
    const ui::Point target = screen_of(120.3, 150);
    h.drag({c.min.x + 9, c.center().y}, target, 6);
    ASSERT_EQ(state().document.guides.size(), 1u);
    EXPECT_TRUE(state().document.guides[0].vertical);
    // The pointer went to a whole screen point near 120.3, so the expected value comes from that
    // point and need not be 120.
    EXPECT_EQ(state().document.guides[0].pos, std::round(stage_of(target).x));
    EXPECT_TRUE(state().show_guides);
    EXPECT_TRUE(state().dirty);

    // From the top ruler with grid snapping: a horizontal guide on the grid.
    state().snap_to_grid = true;
    h.drag({c.center().x, c.min.y + 9}, screen_of(200, 29), 6);
    ASSERT_EQ(state().document.guides.size(), 2u);
    EXPECT_FALSE(state().document.guides[1].vertical);
    // The release is near stage y 29. Without snapping the guide would stay about there; the grid
    // pulls it to 20.
    EXPECT_EQ(state().document.guides[1].pos, 20);
    state().snap_to_grid = false;

    // A click in a ruler creates nothing; nor does a new guide dropped back onto a ruler.
    h.click({c.min.x + 9, c.center().y});
    // The release, 5 points in from the canvas's left edge, is still on the ruler.
    h.drag({c.min.x + 9, c.center().y}, {c.min.x + 5, c.center().y + 80}, 6);
    EXPECT_EQ(state().document.guides.size(), 2u);

    // The vertical guide picked with the selection tool, moved, then dragged back onto the ruler.
    const float gx = screen_of(state().document.guides[0].pos, 0).x;
    // Two points beside the line, so picking must allow some distance.
    const ui::Point on_guide{gx + 2, screen_of(0, 300).y};
    h.drag(on_guide, screen_of(250, 300), 6);
    ASSERT_EQ(state().document.guides.size(), 2u);
    EXPECT_EQ(state().document.guides[0].pos, std::round(stage_of(screen_of(250, 300)).x));
    // The start is computed again from the guide's new position, since the drag before moved it.
    h.drag({screen_of(state().document.guides[0].pos, 0).x, on_guide.y}, {c.min.x + 5, on_guide.y}, 6);
    ASSERT_EQ(state().document.guides.size(), 1u);
    // The vertical guide was first in the list; with it gone the horizontal one moves up to index
    // 0.
    EXPECT_FALSE(state().document.guides[0].vertical);

    // Locked guides go to the tool: the horizontal one stays where it is.
    state().lock_guides = true;
    const ui::Point on_h{screen_of(400, 0).x, screen_of(0, 20).y};
    h.drag(on_h, {on_h.x, on_h.y + 60}, 6);
    EXPECT_EQ(state().document.guides[0].pos, 20);
}

TEST_F(StageCanvas, AGuideGoneDuringItsDragIsLeftAlone) {
    state().document.guides = {{true, 100}};
    frame();
    const ui::Point on{screen_of(100, 0).x, screen_of(0, 200).y};
    h.move(on);
    frame();
    h.press();
    frame();
    for (int i = 1; i <= 4; ++i) {
        h.move({on.x + 15.0f * i, on.y});
        frame();
    }
    // The drag must really hold the guide at this point, or clearing the list below would prove
    // nothing.
    ASSERT_TRUE(drag_is(app->canvas.drag, CanvasDragKind::Guide));
    EXPECT_EQ(h.platform.cursor, ui::Cursor::ResizeHorizontal);
    state().document.guides.clear();  // an undo in the middle of the drag
    // The release now finds a drag whose guide is no longer in the list. It must neither bring the
    // guide back nor keep the drag.
    h.release();
    frame();
    EXPECT_TRUE(state().document.guides.empty());
    EXPECT_FALSE(app->canvas.drag);
}

TEST_F(StageCanvas, TheCursorFollowsTheTool) {
    const std::pair<Tool, ui::Cursor> cases[] = {
        {Tool::Selection, ui::Cursor::Arrow},  {Tool::Subselection, ui::Cursor::Arrow},
        {Tool::GradientTransform, ui::Cursor::Arrow}, {Tool::Lasso, ui::Cursor::Crosshair},
        {Tool::Pen, ui::Cursor::Crosshair},    {Tool::Rectangle, ui::Cursor::Crosshair},
        {Tool::Eyedropper, ui::Cursor::Crosshair}, {Tool::Text, ui::Cursor::Text},
        {Tool::Hand, ui::Cursor::Grab},        {Tool::Eraser, ui::Cursor::Hidden},
        {Tool::Zoom, ui::Cursor::ZoomIn},
    };
    h.move(canvas().center());
    for (auto [tool, cursor] : cases) {
        state().tool = tool;
        // Wait is not among the expected cursors, so a frame that sets none fails instead of
        // passing on the value left by the tool before.
        h.platform.cursor = ui::Cursor::Wait;
        frame();
        EXPECT_EQ(h.platform.cursor, cursor) << int(tool);
    }
}

TEST_F(StageCanvas, ThePointerStatusLeavesCommandMessagesAlone) {
    state().status = "Ebene ist gesperrt oder ausgeblendet";
    h.move(screen_of(100, 50));
    frame();
    const ui::Point p = screen_of(101, 50);
    h.move(p);
    frame();
    frame();
    EXPECT_EQ(state().status, "Ebene ist gesperrt oder ausgeblendet");
    const long long zoom = std::llround(state().zoom * 100);
    EXPECT_EQ(app->canvas.pointer_status,
              fmt::format("x {}  y {}   Zoom {} %", std::llround(stage_of(p).x), std::llround(stage_of(p).y), zoom));
    EXPECT_TRUE(h.shows(app->canvas.pointer_status));
    // Leaving the canvas empties the pointer's text, so no old position stays on show.
    h.move({canvas().min.x - 50, canvas().center().y});
    frame();
    EXPECT_TRUE(app->canvas.pointer_status.empty());
}

TEST_F(StageCanvas, DoubleClicksEnterSymbolsEditTextsAndLeave) {
    // The instance stands at (100, 250) and its symbol holds a 40 unit square, so this point is 20
    // units inside it both ways.
    h.double_click(screen_of(120, 270));
    EXPECT_EQ(state().edit_path, (std::vector<std::uint64_t>{100}));
    frame();
    frame();
    // Inside the symbol: on nothing, one level up.
    h.double_click({canvas().min.x + 20, canvas().max.y - 20});
    EXPECT_TRUE(state().edit_path.empty());
    frame();
    frame();
    // Ten units right of the text's origin and eight below it, on the text itself.
    h.double_click(screen_of(310, 108));
    EXPECT_EQ(state().editing_text, 11u);
    EXPECT_EQ(state().selection, (std::vector<std::uint64_t>{11}));
    EXPECT_EQ(app->canvas.text_buffer, "Hallo");
    frame();
    // The host's floating area stands at the text's origin.
    ImGuiWindow* host = ImGui::FindWindowByName("text_edit_overlay");
    ASSERT_TRUE(host);
    // ImGui moves Active to WasActive when a new frame begins, so either flag shows that the
    // window was submitted lately.
    EXPECT_TRUE(host->Active || host->WasActive);
    EXPECT_NEAR(host->Pos.x, screen_of(300, 100).x, 1);
    EXPECT_NEAR(host->Pos.y, screen_of(300, 100).y, 1);
    // On the main timeline a double click on nothing does nothing.
    state().editing_text.reset();
    h.double_click({canvas().min.x + 5, canvas().max.y - 5});
    EXPECT_TRUE(state().edit_path.empty());
}

TEST_F(StageCanvas, BelowOnePointTheCanvasDrawsNothingAndDropsTheDrag) {
    app->slots.stage_canvas = [](EditorApp& a, ui::FrameContext& ctx) {
        // A child without a border has no padding unless this flag asks for it. The padding takes
        // up the single point, which leaves the canvas less than one.
        ImGui::BeginChild("tiny", {1, 1}, false, ImGuiWindowFlags_AlwaysUseWindowPadding);
        stage_canvas(a, ctx);
        ImGui::EndChild();
    };
    // A drag and a status are planted by hand, so that the frame has something to drop.
    app->canvas.drag = PanDrag{};
    app->canvas.pointer_status = "x 1  y 1   Zoom 100 %";
    frame();
    EXPECT_FALSE(app->canvas.drag);
    EXPECT_TRUE(app->canvas.pointer_status.empty());
    EXPECT_FALSE(h.find("stage_canvas"));
}

TEST_F(StageCanvas, TheTextHostEndsEditingOfAnElementThatIsGoneOrNoText) {
    // No element has the id 999, and 10 is the square, which exists but is no text.
    for (std::uint64_t id : {std::uint64_t{999}, std::uint64_t{10}}) {
        state().editing_text = id;
        frame();
        EXPECT_FALSE(state().editing_text) << id;
    }
}

// A drag source over the canvas's top-left corner carrying one payload, dragged to a stage point.
class LibraryDrops : public StageCanvas {
protected:
    // Replaces the harness's frame with one that also draws a small window holding a drag source,
    // drags from it to the stage point and then puts the plain frame back.
    void drop(const char* type, const editor::LibraryItem& item, Point at) {
        const ui::Point source{canvas().min.x + 30, canvas().min.y + 30};
        // The type and the item are copied, but source is captured by reference, so this function
        // must not outlive the call to drop().
        h.set_frame([&, type, item](ui::FrameContext& ctx) {
            app->update(ctx);
            // The offset puts the 40 by 20 button under source as long as the window's padding is
            // at most 20 across and 10 down.
            ImGui::SetNextWindowPos({source.x - 20, source.y - 10});
            ImGui::Begin("drag_source", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
            ImGui::Button("item", {40, 20});
            if (ImGui::BeginDragDropSource()) {
                // The library's own type goes through the program's function; any other type
                // carries the bare id, so the canvas has to tell them apart by type.
                if (std::string_view(type) == kLibraryItemPayload) offer_library_item(item);
                else ImGui::SetDragDropPayload(type, &item.id, sizeof item.id);
                ImGui::EndDragDropSource();
            }
            ImGui::End();
        });
        // The source must have been drawn once before the press can land on it.
        frame();
        h.drag(source, screen_of(at.x, at.y), 8);
        frame();
        // Needed before returning: the frame function above refers to a local of this call.
        h.set_frame([this](ui::FrameContext& ctx) { app->update(ctx); });
    }
};

TEST_F(LibraryDrops, EachKindLandsWhereItShould) {
    drop(kLibraryItemPayload, editor::LibraryItem::symbol(100), {200, 150});
    // The fixture's document has three elements, so the dropped instance is the fourth and the
    // last.
    ASSERT_EQ(elements().size(), 4u);
    ASSERT_TRUE(elements().back().is<Instance>());
    EXPECT_NEAR(elements().back().transform.x, 200, 1);
    EXPECT_NEAR(elements().back().transform.y, 150, 1);

    drop(kLibraryItemPayload, editor::LibraryItem::asset(200), {50, 60});
    ASSERT_EQ(elements().size(), 5u);
    ASSERT_TRUE(elements().back().is<Bitmap>());
    EXPECT_NEAR(elements().back().transform.x, 50, 1);

    drop(kLibraryItemPayload, editor::LibraryItem::asset(300), {400, 300});
    // A sound adds no element; it is set on the keyframe itself.
    ASSERT_TRUE(state().document.root.layers[0].keyframes[0].sound);
    EXPECT_EQ(state().document.root.layers[0].keyframes[0].sound->asset, 300u);
}

TEST_F(LibraryDrops, GoneItemsAndForeignPayloadsDoNothing) {
    const Document before = state().document;
    drop(kLibraryItemPayload, editor::LibraryItem::symbol(555), {200, 150});
    drop(kLibraryItemPayload, editor::LibraryItem::asset(556), {200, 150});
    // Symbol 100 exists, so it is the foreign type that must keep this drop from doing anything.
    drop("SOMETHING_ELSE", editor::LibraryItem::symbol(100), {200, 150});
    // Comparing whole documents also catches a change outside the element list.
    EXPECT_EQ(state().document, before);
}

TEST_F(StageCanvas, TheZoomControlWritesOnlyItsChanges) {
    state().zoom = 0.5f;
    frame();
    frame();
    // An exact comparison: drawing the control without touching it must not write a converted
    // percentage back.
    EXPECT_EQ(state().zoom, 0.5f);
    // Typed beyond the range: held to 6400 %.
    ASSERT_TRUE(edit_zoom_field());
    // Selects the old text, so that the typed number replaces it instead of joining it.
    h.tap(SDLK_a, kCtrl);
    frame();
    h.type("7000");
    frame();
    h.tap(SDLK_RETURN);
    frame();
    frame();
    // 7000 % would be a zoom of 70; the limit holds it at 64.
    EXPECT_EQ(state().zoom, 64);

    state().fit_requested = false;
    // The canvas fits within the frame of the click, so the request is seen through the zoom it gives.
    ASSERT_TRUE(h.click("⛶"));
    // A fit gives at most 4, so any fit from 64 must lower the zoom.
    EXPECT_LT(state().zoom, 64);
    EXPECT_TRUE(app->canvas.auto_fit);
}

}  // namespace
}  // namespace qz::editor_app::test
