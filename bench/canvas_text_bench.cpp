// A typing frame of the in-place text editor in the headless harness: one character typed per frame into a
// text of 10,000 characters (200 lines of 50) beside 100 other elements, at zoom 1. Measured: the stage
// canvas alone in a window (the field, the write through the keyframe rule, the stage's scene with the
// changed text, the selection frame) with the undo checkpoint each typing frame makes; and, for scale, the
// whole editor frame with every panel. Frames are timed in the thread's CPU time. Budget of the typing
// frame: 2 ms.

#include "canvas_window.h"
#include "harness_frames.h"

#include <qz/editor_app/editor_app.h>
#include <qz/log/log.h>
#include <qz/ui/testing/harness.h>

#include <fmt/format.h>

#include <cstdlib>
#include <vector>

using namespace qz;

namespace {

Document typing_document() {
    Document d = Document::make(1000, 600, 24);
    Layer layer;
    layer.id = 2;
    layer.name = "Text";
    Keyframe k;
    k.duration = 24;
    std::uint64_t id = 100;
    for (int i = 0; i < 100; ++i) {
        Element e;
        e.id = id++;
        e.transform.x = (i % 10) * 90;
        e.transform.y = 300 + (i / 10) * 25;
        Shape s;
        s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(40, 0), PathCmd::line_to(40, 20), PathCmd::close()};
        s.fill = Paint::solid({200, 80, 40, 255});
        e.kind = std::move(s);
        k.elements.push_back(std::move(e));
    }
    Element t;
    t.id = 50;
    t.transform.x = 20;
    t.transform.y = 20;
    TextBox box;
    for (int line = 0; line < 200; ++line) {
        box.text += std::string(49, char('a' + line % 26));
        box.text += '\n';
    }
    box.size = 12;
    TextSpan span;
    span.start = 100;
    span.end = 9'000;
    span.bold = true;
    box.spans = {span};
    t.kind = std::move(box);
    k.elements.push_back(std::move(t));
    layer.keyframes.push_back(std::move(k));
    d.root.layers = {layer};
    d.next_id = id;
    return d;
}

// The canvas and the undo checkpoint that ends every editor frame.
void canvas_frame(editor_app::EditorApp& app, ui::FrameContext& ctx) {
    bench::canvas_window(app, ctx, 1000, 600);
    app.state.undo_checkpoint(false);
}

std::size_t typed_length(const editor::EditorState& s) {
    return s.document.root.layers[0].keyframes[0].elements.back().get<TextBox>()->text.size();
}

// Frames typing one character each into the edited text, after five that settle the field. Ends the
// benchmark when a frame did not type: it would time something else.
bench::FrameFigures typing_frames(ui::testing::UiHarness& h, const editor::EditorState& s, int frames) {
    h.frames(5);
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
        const std::size_t before = typed_length(s);
        h.type(i % 20 == 19 ? " " : "x");
        // Thread time: on a shared machine the waits for a core would otherwise count.
        const double t = bench::thread_ms();
        h.frame();
        ms.push_back(bench::thread_ms() - t);
        if (typed_length(s) != before + 1) {
            fmt::print("frame {} typed nothing\n", i);
            std::exit(1);
        }
    }
    return bench::best_and_median(ms);
}

}  // namespace

int main() {
    qz::log::init(qz::log::Level::err);
    ui::testing::UiHarness h({}, {1400, 880});
    auto app = editor_app::EditorApp::make({h.platform, nullptr, {"quorizel"}, false, {}});
    app->tour_step.reset();
    editor::EditorState& s = app->state;
    auto start = [&] {
        s.open_document(typing_document(), "Tippen.qzd");
        s.fit_requested = false;
        app->canvas.auto_fit = false;
        s.zoom = 1;
        s.selection = {50};
        s.editing_text = 50;
        app->canvas.text_buffer = s.document.root.layers[0].keyframes[0].elements.back().get<TextBox>()->text;
        app->canvas.focus_text = true;
    };

    fmt::print("typing into a text of 10,000 characters, one character a frame\n");
    start();
    h.set_frame([&](ui::FrameContext& ctx) { canvas_frame(*app, ctx); });
    const bench::FrameFigures canvas = typing_frames(h, s, 300);
    bench::report_frames("the canvas's typing frame with its undo step", canvas, 2);

    start();
    h.set_frame([&](ui::FrameContext& ctx) { app->update(ctx); });
    bench::report_frames("the whole editor frame, every panel (for scale)", typing_frames(h, s, 300), 8);
    return 0;
}
