// The properties panel's frames in the headless harness (feed, NewFrame, the panel, Render), best and median
// of runs of frames; the machine is shared, so the medians matter more than single frames:
//  1. the right panel with one selected shape of 1,000 path commands (a 5-stop gradient, three filters) in a
//     document of 1,000 elements on 10 layers; budget 1.5 ms;
//  2. the same document with 200 selected elements (the align and alpha rows); budget 1.5 ms;
//  3. the font combo open over 5,000 families; budget 1 ms.

#include "harness_frames.h"

#include <qz/editor/editor_state.h>
#include <qz/editor_app/properties_panel.h>
#include <qz/editor_app/property_widgets.h>
#include <qz/editor_app/translation.h>
#include <qz/log/log.h>
#include <qz/ui/testing/harness.h>

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace qz;

namespace {

// A 10 × 10 square drawn from its own origin; the position lies in the transform alone, so every
// small shape has the same path. The caller supplies the id and must keep it unique in the
// document.
Element small_shape(std::uint64_t id, double x, double y) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    Shape s;
    s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10), PathCmd::close()};
    s.fill = Paint::solid({200, 30, 30, 255});
    e.kind = std::move(s);
    return e;
}

// Starts from a small shape for the id, transform and kind, then replaces the path and fill. The
// path has exactly 1,000 commands: one move, 998 cubics (i from 1 to 998) and one close.
Element big_shape(std::uint64_t id) {
    Element e = small_shape(id, 100, 100);
    // A reference into e.kind: the edits below change the element itself, and it holds only as
    // long as the kind is not reassigned.
    Shape& s = *e.get<Shape>();
    s.path = {PathCmd::move_to(0, 0)};
    for (int i = 1; i < 999; ++i)
        s.path.push_back(PathCmd::cubic_to(i, std::sin(i) * 50, i + 0.3, 20, i + 0.6, std::cos(i) * 50));
    s.path.push_back(PathCmd::close());
    s.fill = Paint(Paint::Linear{{0, 0}, {1000, 0},
                                 {{0, {255, 0, 0, 255}}, {0.25f, {255, 255, 0, 255}}, {0.5f, {0, 255, 0, 255}},
                                  {0.75f, {0, 0, 255, 255}}, {1, {40, 0, 40, 255}}}});
    s.stroke = StrokeStyle{Paint::solid({0, 0, 0, 255}), 2, LineCap::Round, LineJoin::Round, {4, 2}, {1, 1}};
    e.filters = {Filter::DropShadow{{0, 0, 0, 160}, 4, 4, 6, 1}, Filter::Glow{{255, 220, 80, 255}, 8, 1.5f},
                 Filter::Blur{4}};
    return e;
}

// Ten layers of 100 elements, with ids handed out in one run from 10. Each layer takes its id
// before its elements, so the first layer is 10 and the big shape, its first element, is 11; main
// selects it by that number.
Document thousand_elements() {
    Document d = Document::make(1280, 720, 30);
    d.root.layers.clear();
    std::uint64_t id = 10;
    for (int l = 0; l < 10; ++l) {
        Layer layer = Layer::with_name(id++, "Ebene " + std::to_string(l + 1), 1);
        for (int i = 0; i < 100; ++i)
            layer.keyframes[0].elements.push_back(l == 0 && i == 0 ? big_shape(id++) : small_shape(id++, i * 11, l * 40));
        d.root.layers.push_back(std::move(layer));
    }
    // Ten layers use 101 ids each, so this is 1020, the first id not yet taken.
    d.next_id = id;
    return d;
}

}  // namespace

int main() {
    qz::log::init(qz::log::Level::warn);
    // The checks below look for German text such as "200 Elemente", so the language must be set
    // before the first frame.
    editor_app::set_english(false);
    editor::EditorState state = editor::EditorState::make(thousand_elements());
    // The harness callback holds this by reference, so assigning a new body swaps the window's
    // content without a new harness. It must be set before a frame runs: calling an empty
    // std::function throws.
    std::function<void()> body;
    ui::testing::UiHarness h(
        [&](ui::FrameContext& ctx) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({300, 900});
            ImGui::Begin("##right", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
            state.undo_checkpoint(ctx.input.buttons_down != 0);
        },
        {320, 920});
    body = [&] {
        // Collected anew in each frame, so the measured time includes gathering and filtering the
        // document's 1,000 elements, not just drawing the widgets.
        std::vector<editor::StageItem> items = state.stage_items();
        editor::retain_selected_items(items, state);
        editor_app::properties_panel(items, state);
    };
    fmt::print("properties panel, harness frames\n");

    state.selection = {11};  // the big shape
    h.frames(3);
    // Guards the measurement: without the gradient bar the timing would be of a panel that does
    // not show the shape.
    if (!h.shows("gbar")) {
        fmt::print(stderr, "the gradient bar is not shown\n");
        return 1;
    }
    bench::report_frames("one selected 1,000-command shape", bench::harness_frames(h, 300), 1.5);

    state.selection.clear();
    // The first 20 elements of each of the 10 layers give 200, the big shape among them.
    for (const Layer& l : state.document.root.layers)
        for (std::size_t i = 0; i < 20; ++i) state.selection.push_back(l.keyframes[0].elements[i].id);
    h.frames(3);
    if (!h.shows("200 Elemente")) {
        fmt::print(stderr, "the several-elements rows are not shown\n");
        return 1;
    }
    bench::report_frames("200 selected elements", bench::harness_frames(h, 300), 1.5);

    std::vector<std::string> families;
    for (int i = 0; i < 5000; ++i) families.push_back(fmt::format("Schriftfamilie {:04}", i));
    editor_app::set_font_families(std::move(families));
    std::string font;
    body = [&] { editor_app::font_combo(font, "##font", 150); };
    h.frames(2);
    h.click(h.find("font")->rect.center());
    h.frames(2);
    // The first family's name is visible only with the list open, as the font string does not hold
    // it.
    if (!h.shows("Schriftfamilie 0000")) {
        fmt::print(stderr, "the font combo did not open\n");
        return 1;
    }
    bench::report_frames("font combo open over 5,000 families", bench::harness_frames(h, 300), 1.0);
    // Checked again after timing, since a list that closed midway would have made the later frames
    // cheaper.
    if (!h.shows("Schriftfamilie 0000")) {
        fmt::print(stderr, "the font combo closed while measured\n");
        return 1;
    }
    if (state.pending_change) {
        fmt::print(stderr, "an idle panel marked a change\n");
        return 1;
    }
    return 0;
}
