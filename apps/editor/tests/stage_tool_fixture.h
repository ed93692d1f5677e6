#pragma once
// The stage tools' tests in the harness: a document opened at zoom 1 with the stage origin 40 points into
// the stage area (no fitting, no snapping to objects), stage points on the screen, and pointer scripts that
// press, move a frame at a time and let go.

#include "qz/editor_app/canvas_state.h"

#include "editor_fixture.h"
#include "editor_test_util.h"

#include <cmath>
#include <initializer_list>
#include <span>
#include <vector>

namespace qz::editor_app::test {

class StageToolFixture : public EditorFixture {
protected:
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
};

}  // namespace qz::editor_app::test
