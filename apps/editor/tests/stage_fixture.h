#pragma once
// The editor in the harness with the stage at a known view, for the tests of the stage tools: a document
// opened at zoom 1 and pan (40, 40), without fitting and without snapping to objects; the screen point of
// a stage point, on whole points as the pointer's events carry them; pointer scripts that press, move and
// release over the canvas; and the elements of the main timeline.

#include "editor_fixture.h"
#include "editor_test_util.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace qz::editor_app::test {

class StageFixture : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        app->tour_step.reset();
    }
    void open(std::vector<Layer> layers) {
        state().open_document(editor::test::document_with(std::move(layers)), "Werkzeuge.qzd");
        frame();
        frame();
        app->canvas.auto_fit = false;
        state().fit_requested = false;
        state().zoom = 1;
        state().pan = {40, 40};
        state().snap_to_objects = false;
        frame();
    }
    ui::Point area_min() const { return h.find("stage_canvas")->rect.min; }
    ui::Point screen_of(double x, double y) const {
        const ui::Point a = area_min();
        return {std::round(float(a.x + app->state.pan.first + app->state.zoom * x)),
                std::round(float(a.y + app->state.pan.second + app->state.zoom * y))};
    }
    // Press at `from` and move to each point, one frame each, without releasing.
    void hold(ui::Point from, std::span<const ui::Point> path) {
        h.move(from);
        frame();
        h.press();
        frame();
        for (ui::Point p : path) {
            h.move(p);
            frame();
        }
    }
    void hold(ui::Point from, std::initializer_list<ui::Point> path) {
        hold(from, std::span<const ui::Point>(path.begin(), path.size()));
    }
    void let_go() {
        h.release();
        frame();
    }
    // The element of that id in any keyframe of the main timeline (the first one found), else null.
    Element* element(std::uint64_t id) { return editor::test::find_element(state().document, id); }
};

}  // namespace qz::editor_app::test
