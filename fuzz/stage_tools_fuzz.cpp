// The stage tools in the headless harness: a small document from the input bytes (fuzz_document.h) with
// guides anywhere up to ±1e308 and a view of any zoom, then up to 200 editor frames of pointer scripts over
// the selection, lasso, pen and subselection tools: moves, presses and releases, Shift, Alt and Ctrl, Enter,
// Escape, Delete, selections naming any id and chosen points of any index; the text tool with typing
// (text_step); the paint tools (paint_tools_step); and the drawing tools with their settings at their
// limits (drawing_tools_step). After every frame no number that is not finite reached the document.

#include "qz/editor_app/canvas_state.h"
#include "qz/editor_app/editor_app.h"

#include "fuzz_document.h"

#include <qz/log/log.h>
#include <qz/ui/testing/harness.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace qz;
using namespace qz::fuzz;

constexpr int kMaxFrames = 200;

struct Run {
    ui::testing::UiHarness harness;
    std::unique_ptr<editor_app::EditorApp> app;

    // Without the symbol font: fontconfig's lookup of it keeps memory that the leak check would report.
    Run() : harness({}, {1280, 800}, std::nullopt) {
        app = editor_app::EditorApp::make({harness.platform, nullptr, {"quorizel"}, false, {}});
        app->tour_step.reset();
        harness.set_frame([this](ui::FrameContext& ctx) { app->update(ctx); });
    }
};

Run& run() {
    static Run* r = [] {
        qz::log::init(qz::log::Level::err);
        return new Run();
    }();
    return *r;
}

void check(const editor_app::EditorApp& app) {
    if (!all_finite(app.state.document)) {
        std::fprintf(stderr, "a number that is not finite reached an element\n");
        std::abort();
    }
}

constexpr editor::Tool kTools[] = {editor::Tool::Selection, editor::Tool::Lasso, editor::Tool::Pen,
                                   editor::Tool::Subselection};

// ---------------------------------------------------------------------------------------------------------
// The drawing tools: line, rectangle, ellipse, polygon/star, pencil and brush, their settings at and
// beyond the tools panel's limits.

constexpr editor::Tool kDrawingTools[] = {editor::Tool::Line,        editor::Tool::Rectangle, editor::Tool::Ellipse,
                                          editor::Tool::PolygonStar, editor::Tool::Pencil,    editor::Tool::Brush};

// One frame in eight picks a drawing tool and its settings; true when this one did.
bool drawing_tools_step(Input& in, editor::EditorState& s) {
    if (in.u8() % 8 != 0) return false;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    s.tool = kDrawingTools[in.u8() % 6];
    const double widths[] = {0.1, 2, 200, 1e300, nan};
    s.stroke_width = widths[in.u8() % 5];
    const std::uint32_t corners[] = {0, 2, 3, 64, 1u << 31};
    s.corners = corners[in.u8() % 5];
    const double ratios[] = {0, 0.05, 1, -1, nan};
    s.inner_radius = ratios[in.u8() % 5];
    const double radii[] = {0, 5, 1e300, nan};
    s.corner_radius = radii[in.u8() % 4];
    const std::pair<double, double> profiles[] = {{1, 1}, {0.2, 1}, {0, 0}, {nan, 1}};
    s.width_profile = profiles[in.u8() % 4];
    const std::uint8_t b = in.u8();
    s.star = b & 1;
    s.fill_on = b & 2;
    s.stroke_on = b & 4;
    s.dash = b & 8 ? std::vector<double>{4, 2} : std::vector<double>{};
    return true;
}

// ---- The text tool and typing --------------------------------------------------------------------------
// One step of the in-place text editor: the text tool chosen, typed text of any characters (astral ones,
// combining marks, blanks, a run of 10,000), the field's keys, Select all while typing, the tool's font size
// at and past its limits, and spans of the edited text reaching past its end.
void text_step(Run& r, Input& in) {
    ui::testing::UiHarness& h = r.harness;
    editor::EditorState& s = r.app->state;
    static const char* const kTyped[] = {"a", "Hallo", " ", "\n", "\u00A0\u3000", "😀", "e\u0301", "\u200B", "ß"};
    static const SDL_Keycode kKeys[] = {SDLK_BACKSPACE, SDLK_DELETE, SDLK_HOME, SDLK_END, SDLK_LEFT, SDLK_RIGHT,
                                        SDLK_RETURN, SDLK_ESCAPE, SDLK_a};
    switch (in.u8() % 8) {
    case 0: s.tool = editor::Tool::Text; break;
    case 1:
    case 2: h.type(kTyped[in.u8() % std::size(kTyped)]); break;
    case 3: {
        const std::uint8_t b = in.u8();
        h.tap(kKeys[b % std::size(kKeys)], b & 0x80 ? ui::Modifiers{.ctrl = true} : ui::Modifiers{});
        break;
    }
    case 4: s.select_all(); break;
    case 5: {
        const std::uint8_t b = in.u8();
        s.font_size = b == 0 ? 4 : b == 1 ? 500 : b == 2 ? 0 : b == 3 ? -32 : b == 4 ? 1e300 : double(b);
        break;
    }
    case 6:
        if (s.editing_text)
            s.edit_selected_elements([&](Element& e) {
                if (TextBox* t = e.id == *s.editing_text ? e.get<TextBox>() : nullptr)
                    t->spans.push_back({in.u8(), std::uint64_t(in.u8()) * 1000, Rgba{255, 0, 0, 255}, {}, {}, {}});
            });
        break;
    default: h.type(std::string(10'000, 'x')); break;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Paint tools: the bucket, ink bottle, eyedropper, eraser and gradient transform tool, with tool settings at
// and past their limits and shapes given gradient and bitmap fills of any geometry (no stops, radius 0,
// 1e300, missing images) under singular and huge matrices.

constexpr editor::Tool kPaintTools[] = {editor::Tool::PaintBucket, editor::Tool::InkBottle, editor::Tool::Eyedropper,
                                        editor::Tool::Eraser, editor::Tool::GradientTransform};

double paint_number(Input& in) {
    switch (in.u8() % 10) {
    case 0: return 0;
    case 1: return 1e300;
    case 2: return -1e300;
    case 3: return 1e-7;
    case 4: return 400;
    default: return in.coord();
    }
}

Paint fuzz_fill(Input& in) {
    std::vector<GradientStop> stops;
    if (in.flag(2)) stops = {{0.0f, {10, 200, 10, 255}}, {1.0f, {0, 0, 90, 255}}};
    switch (in.u8() % 4) {
    case 0: return Paint::Linear{{paint_number(in), paint_number(in)}, {paint_number(in), paint_number(in)}, stops};
    case 1: return Paint::Radial{{paint_number(in), paint_number(in)}, paint_number(in), stops};
    case 2:
        return Paint::Bitmap{std::uint64_t(50 + in.u8() % 4),
                             {paint_number(in), 0, 0, paint_number(in), paint_number(in), paint_number(in)},
                             in.flag(2)};
    default: return Paint::solid({90, 90, 90, 255});
    }
}

// One step of the paint tools: a paint tool, settings, or a fill and matrix for an element on the stage.
void paint_tools_step(Input& in, editor::EditorState& s) {
    switch (in.u8() % 4) {
    case 0: s.tool = kPaintTools[in.u8() % 5]; break;
    case 1: {
        const double v[] = {0.1, 200, 1, 400, 1e300, std::nan(""), 0};
        s.eraser_size = v[in.u8() % 7];
        s.stroke_width = v[in.u8() % 7];
        s.fill_kind = editor::FillKind(in.u8() % 3);
        s.width_profile = {in.flag(2) ? 1.0 : 0.05, in.flag(2) ? 1.0 : 3.0};
        break;
    }
    default: {
        const std::uint64_t id = in.id();
        Paint fill = fuzz_fill(in);
        const std::uint8_t matrix = in.u8() % 4;
        for (Layer& l : s.timeline_mut().layers)
            for (Keyframe& k : l.keyframes)
                for (Element& e : k.elements) {
                    if (e.id != id) continue;
                    if (Shape* shape = e.get<Shape>()) shape->fill = fill;
                    if (matrix == 1) e.transform.scale_y = 0;
                    if (matrix == 2) e.transform.scale_x = e.transform.scale_y = 1e-7;
                    if (matrix == 3) e.transform.scale_x = e.transform.scale_y = 1e300;
                }
        if (in.flag(2)) s.selection = {id};
        break;
    }
    }
}

}  // namespace

// Made once, before the first input (see stage_canvas_fuzz.cpp).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    run();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run& r = run();
    ui::testing::UiHarness& h = r.harness;
    Input in(data, size);

    Document d = make_document(in);
    const int guides = in.u8() % 6;
    add_guides(in, d, guides);
    editor::EditorState& s = r.app->state;
    s.open_document(std::move(d), "Fuzz.qzd");
    r.app->canvas.drag.reset();
    r.app->canvas.auto_fit = false;
    s.fit_requested = false;
    const std::uint8_t z = in.u8();
    s.zoom = z == 0 ? 0.02f : z == 1 ? 64.0f : float(0.1 + z / 32.0);
    s.pan = {float(int(in.u8()) - 128) * 4, float(int(in.u8()) - 128) * 4};
    s.snap_to_grid = in.flag(4);
    s.snap_to_objects = in.flag(2);
    s.tool = kTools[in.u8() % 4];

    h.next() = ui::FrameInput{};
    h.next().pointer = ui::Point{640, 400};
    h.frame();
    check(*r.app);

    for (int frame = 0; frame < kMaxFrames && !in.empty(); ++frame) {
        if (drawing_tools_step(in, s)) {
            h.frame();
            check(*r.app);
            continue;
        }
        switch (in.u8() % 16) {
        case 0:
        case 1:
        case 2:
        case 3: h.move({float(110 + in.u8() * 4), float(40 + in.u8() * 2)}); break;
        case 4: {
            // A small step, below and past the drag threshold.
            const ui::Point p = h.next().pointer.value_or(ui::Point{640, 400});
            h.move({p.x + float(int(in.u8() % 32) - 16), p.y + float(int(in.u8() % 32) - 16)});
            break;
        }
        case 5: h.press(1, 1 + in.u8() % 2); break;
        case 6: h.release(1, 1 + in.u8() % 2); break;
        case 7: {
            ui::Modifiers m;
            const std::uint8_t b = in.u8();
            m.shift = b & 1;
            m.ctrl = b & 2;
            m.alt = b & 4;
            h.set_modifiers(m);
            break;
        }
        case 8: s.tool = kTools[in.u8() % 4]; break;
        case 9: {
            const std::uint8_t b = in.u8() % 3;
            h.tap(b == 0 ? SDLK_RETURN : b == 1 ? SDLK_ESCAPE : SDLK_DELETE);
            break;
        }
        case 10: s.selection.push_back(in.id()); break;
        case 11: s.chosen_point = {{in.id(), std::size_t(in.u8() % 12)}}; break;
        case 12: s.undo(); break;
        case 13: text_step(r, in); break;
        case 14: paint_tools_step(in, s); break;
        default: s.selection.clear(); break;
        }
        h.frame();
        check(*r.app);
    }
    return 0;
}
