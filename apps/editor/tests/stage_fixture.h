#pragma once
// The editor in the harness with a document of the test's layers on the stage at zoom 1, pan (40, 40), no
// fitting and no snapping to objects; stage points to screen points, and pointer scripts that press, move
// and release over the canvas.

#include "editor_fixture.h"
#include "editor_test_util.h"

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace qz::editor_app::test {

class StageFixture : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        app->tour_step.reset();
    }
    void open(std::vector<Layer> layers, std::string name = "Werkzeuge.qzd") {
        state().open_document(editor::test::document_with(std::move(layers)), std::move(name));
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
    void hold(ui::Point from, std::initializer_list<ui::Point> path) {
        h.move(from);
        frame();
        h.press();
        frame();
        for (ui::Point p : path) {
            h.move(p);
            frame();
        }
    }
    void let_go() {
        h.release();
        frame();
    }
    Element* element(std::uint64_t id) { return editor::test::find_element(state().document, id); }
};

}  // namespace qz::editor_app::test
