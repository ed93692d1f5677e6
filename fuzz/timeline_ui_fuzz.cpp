// The timeline panel over a small document built from the input bytes (every layer kind, cyclic and
// dangling parent and guide links, spans near frame 2^32, sounds without assets, frame rates below 1), with
// a script of pointer moves, presses of both buttons, wheel turns, keys, typed text, commands and undo read
// from the rest, one harness frame per step. After every step a frame without input must leave
// `pending_change` as it found it: drawing the panel never changes the document.

#include "qz/editor_app/editor_app.h"
#include "qz/editor_app/timeline.h"

#include "fuzz_document.h"

#include <qz/ui/testing/harness.h>

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace qz;
using qz::fuzz::Input;

constexpr int kMaxSteps = 60;
constexpr ui::Point kSize{900, 320};

ui::testing::UiHarness& harness() {
    // Without the symbol font: its lookup through fontconfig keeps memory that the leak check would report.
    static ui::testing::UiHarness h({}, kSize, std::nullopt);
    return h;
}

editor_app::EditorApp* current = nullptr;

void draw(ui::FrameContext& ctx) {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({kSize.x, kSize.y});
    if (ImGui::Begin("##timeline", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove)) {
        editor_app::timeline_body(*current, ctx);
    }
    ImGui::End();
}

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    harness().set_frame(draw);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    Document d = fuzz::make_document(in);
    if (in.flag(3)) d.fps = double(in.u8() % 4) * 0.25;  // 0 … 0.75: below one frame a second
    auto app = std::make_unique<editor_app::EditorApp>();
    app->state = editor::EditorState::make(std::move(d));
    app->state.current_frame = in.frame();
    app->state.timeline_scroll = float(in.u8()) * 40;
    if (in.flag(4)) app->state.frame_selection = editor::FrameSelection{{in.id(), in.id()}, in.frame(), in.frame()};
    if (in.flag(5)) app->state.current_layer = in.id();
    // No audio device: what the timeline asks for is only counted.
    std::size_t asked = 0;
    app->timeline_sounds.play_excerpt = [&asked](std::uint64_t, double, double, float) { ++asked; };
    app->timeline_sounds.waveform = [](std::uint64_t asset, std::size_t buckets) -> std::optional<editor::Waveform> {
        if (asset % 2) return std::nullopt;
        return editor::Waveform{std::vector<float>(buckets, 0.7f), double(asset % 7) * 0.5};
    };
    current = app.get();
    ui::testing::UiHarness& h = harness();
    h.ui().memory = {};  // nothing of a previous input's drags or scrolls

    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        switch (in.u8() % 10) {
        case 0:
        case 1: h.move({float(in.u8()) * kSize.x / 255, float(in.u8()) * kSize.y / 255}); break;
        case 2: h.press(in.flag(3) ? 3 : 1, in.flag(4) ? 2 : 1); break;
        case 3: h.release(h.next().button_held(3) ? 3 : 1); break;
        case 4: h.wheel(float(int(in.u8() % 7) - 3), in.flag(3) ? 1.0f : 0.0f); break;
        case 5: h.set_modifiers({.shift = in.flag(2)}); break;
        case 6: {
            constexpr SDL_Keycode keys[] = {SDLK_RETURN, SDLK_ESCAPE, SDLK_a, SDLK_BACKSPACE, SDLK_TAB};
            h.tap(keys[in.u8() % std::size(keys)]);
            break;
        }
        case 7: h.type(in.flag(2) ? "x" : ""); break;
        case 8: app->state.timeline_layer_ops(editor::TimelineOp(in.u8() % 18)); break;
        default: app->state.undo_checkpoint(false), app->state.undo(); break;
        }
        h.frame();
        // A frame without input changes nothing.
        app->state.pending_change = false;
        h.frame();
        if (app->state.pending_change) fail("a frame without input flagged a change");
    }
    h.release(1);
    h.release(3);
    h.set_modifiers({});
    h.frame();
    current = nullptr;
    return 0;
}
