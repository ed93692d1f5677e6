// The stage canvas in the headless harness: a document from the input bytes (fuzz_document.h) with guides
// anywhere up to ±1e308, a stage of any size and a view of any zoom and pan, then up to 200 editor frames
// whose input the rest of the bytes gives: pointer moves over the canvas, its rulers and around it, presses
// and releases of the three buttons (double clicks too), the wheel with and without Ctrl and Shift, Space,
// tool keys, rulers, grid, guides and onion skins switched, frames changed, and library items dragged onto
// the stage from a source beside it (foreign payloads among them). After every frame the zoom lies within
// 0.02 to 64, the pan is finite and no number that is not finite reached the document.

#include "qz/editor_app/canvas_state.h"
#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/library_drag.h"

#include "fuzz_document.h"

#include <qz/log/log.h>
#include <qz/ui/testing/harness.h>

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

using namespace qz;
using namespace qz::fuzz;

constexpr int kMaxFrames = 200;

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

double any_size(Input& in) {
    switch (in.u8() % 8) {
    case 0: return 0;
    case 1: return -50;
    case 2: return 1e308;
    case 3: return 0.001;
    default: return 50 + in.u8() * 4;
    }
}

float any_float(Input& in) {
    switch (in.u8() % 10) {
    case 0: return 0;
    case 1: return std::numeric_limits<float>::quiet_NaN();
    case 2: return std::numeric_limits<float>::infinity();
    case 3: return -std::numeric_limits<float>::infinity();
    case 4: return 1e30f;
    default: return float(in.coord());
    }
}

struct Run {
    ui::testing::UiHarness harness;
    std::unique_ptr<editor_app::EditorApp> app;
    // The drag source beside the stage: what it carries and under which type.
    editor::LibraryItem item;
    bool foreign = false;

    // Without the symbol font: fontconfig's lookup of it keeps memory that the leak check would report.
    Run() : harness({}, {1280, 800}, std::nullopt) {
        app = editor_app::EditorApp::make({harness.platform, nullptr, {"quorizel"}, false, {}});
        app->tour_step.reset();
        harness.set_frame([this](ui::FrameContext& ctx) {
            app->update(ctx);
            ImGui::SetNextWindowPos({1200, 80});
            ImGui::Begin("fuzz_source", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize);
            ImGui::Button("item", {40, 20});
            if (ImGui::BeginDragDropSource()) {
                if (foreign) ImGui::SetDragDropPayload("OTHER", &item.id, sizeof item.id);
                else editor_app::offer_library_item(item);
                ImGui::EndDragDropSource();
            }
            ImGui::End();
        });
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
    const editor::EditorState& s = app.state;
    if (!(s.zoom >= 0.02f && s.zoom <= 64)) fail("zoom outside 0.02 … 64");
    if (!std::isfinite(s.pan.first) || !std::isfinite(s.pan.second)) fail("a pan that is not finite");
    if (!all_finite(s.document)) fail("a number that is not finite reached an element");
    for (const GuideLine& g : s.document.guides)
        if (!std::isfinite(g.pos)) fail("a guide that is not finite");
}

}  // namespace

// The harness (its fonts) and the app are made before the first input, so that what they keep for the
// whole run is not counted as that input's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    run();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run& r = run();
    ui::testing::UiHarness& h = r.harness;
    Input in(data, size);

    Document d = make_document(in);
    d.width = any_size(in);
    d.height = any_size(in);
    const int guides = in.flag(16) ? 10'000 : in.u8() % 6;
    for (int i = 0; i < guides; ++i) {
        const std::uint8_t b = in.u8();
        const double pos = b == 255 ? 1e308 : b == 254 ? -1e308 : double(int(b) - 128) * 3;
        d.guides.push_back({bool(i & 1), pos});
    }
    editor::EditorState& s = r.app->state;
    s.open_document(std::move(d), "Fuzz.qzd");
    r.app->canvas.drag.reset();
    s.zoom = any_float(in);
    s.pan = {any_float(in), any_float(in)};
    s.fit_requested = in.flag(2);
    s.grid_size = in.flag(4) ? 0 : in.flag(4) ? std::numeric_limits<double>::quiet_NaN() : 5 + in.u8() % 40;

    // Nothing held from the previous input.
    h.next() = ui::FrameInput{};
    h.next().pointer = ui::Point{640, 400};
    h.frame();
    check(*r.app);

    for (int frame = 0; frame < kMaxFrames && !in.empty(); ++frame) {
        switch (in.u8() % 16) {
        case 0:
        case 1:
        case 2:
        case 3: h.move({float(110 + in.u8() * 4), float(20 + in.u8() * 2.4)}); break;  // over the central area
        case 4: h.move({float(in.u8() * 5), float(in.u8() * 3.2)}); break;            // anywhere
        case 5: h.press(1 + in.u8() % 3, 1 + in.u8() % 2); break;
        case 6: h.release(1 + in.u8() % 3, 1 + in.u8() % 2); break;
        case 7: h.wheel(float(int(in.u8()) - 128) / 32, in.flag(4) ? float(int(in.u8()) - 128) / 32 : 0); break;
        case 8: {
            ui::Modifiers m;
            const std::uint8_t b = in.u8();
            m.shift = b & 1;
            m.ctrl = b & 2;
            m.alt = b & 4;
            h.set_modifiers(m);
            break;
        }
        case 9: in.flag(2) ? h.key_down(SDLK_SPACE) : h.key_up(SDLK_SPACE); break;
        case 10: s.tool = editor::Tool(in.u8() % 18); break;
        case 11: {
            const std::uint8_t b = in.u8();
            s.show_rulers = b & 1;
            s.show_grid = b & 2;
            s.snap_to_grid = b & 4;
            s.show_guides = !(b & 8);
            s.lock_guides = b & 16;
            s.onion_skin = b & 32;
            s.playing = b & 64;
            break;
        }
        case 12: s.current_frame = in.frame(); break;
        case 13: {
            // A library item from the source dragged onto the canvas.
            r.foreign = in.flag(5);
            const std::uint8_t b = in.u8();
            r.item = b & 1 ? editor::LibraryItem::asset(50 + b % 4) : editor::LibraryItem::symbol(10 + b % 6);
            h.drag({1220, 90}, {float(150 + in.u8() * 3), float(100 + in.u8() * 2)}, 4);
            break;
        }
        case 14: s.editing_text = in.flag(2) ? std::optional<std::uint64_t>() : std::optional<std::uint64_t>(in.id()); break;
        default: h.leave(); break;
        }
        h.frame();
        check(*r.app);
    }
    return 0;
}
