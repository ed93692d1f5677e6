// The UI layer's figures (best of several runs; the machine is shared, so ratios measured in the same run
// matter more than absolute times):
//  1. 10^6 English `tr` lookups of table texts, with the allocations they make (a counting operator new);
//  2. one harness frame (feed, NewFrame, widgets, Render) of 300 labelled widgets through the widgets of
//     libs/ui, against the same widgets through bare ImGui in the same harness;
//  3. building the font atlas (every face and size, Symbola merged, the astral symbols baked);
//  4. the CPU the UI demo's window (the editor's size, SDL's offscreen driver) takes over 10 s while idle.

#include "measure.h"

#include <qz/editor_app/translation.h>
#include <qz/ui/demo/ui_demo.h>
#include <qz/log/log.h>
#include <qz/ui/fonts.h>
#include <qz/ui/testing/harness.h>
#include <qz/ui/widgets.h>
#include <qz/ui/window.h>

#include <SDL.h>
#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <new>

namespace {

std::atomic<std::size_t> g_allocations{0};

}  // namespace

void* operator new(std::size_t n) {
    ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace qz;
using Clock = std::chrono::steady_clock;

namespace {

using bench::seconds_since;

template <class F> double best_of(int runs, F&& f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) best = std::min(best, bench::time_of(f));
    return best;
}

void lookups() {
    editor_app::set_english(true);
    auto rows = editor_app::translation_table();
    std::vector<const char*> keys;
    for (const auto& r : rows) keys.push_back(r.german);
    keys.push_back("Mein Symbol");  // not a row: comes back unchanged
    editor_app::tr(keys[0]);        // builds the map
    std::size_t sink = 0;
    std::size_t before = g_allocations;
    double t = best_of(5, [&] {
        std::size_t k = 0;
        for (int i = 0; i < 1'000'000; ++i) {
            sink += std::size_t(editor_app::tr(keys[k])[0]);
            if (++k == keys.size()) k = 0;
        }
    });
    std::size_t allocations = g_allocations - before;
    fmt::print("tr: 10^6 English lookups in {:.2f} ms (best of 5), {} allocations (checksum {})\n", t * 1e3, allocations, sink % 7);
    editor_app::set_english(false);
}

void harness_frames() {
    const char* const texts[] = {"Breite", "Höhe", "Bildrate", "Hintergrund", "Ebene 1", "Symbol 1", "Füllung", "Kontur"};
    std::vector<std::string> labels;
    for (int i = 0; i < 100; ++i) labels.push_back(fmt::format("{} {}##{}", texts[i % 8], i, i));
    bool flags[100] = {};
    bool ours = true;
    // Every widget is on screen: clipped ones would cost the toolkit next to nothing.
    auto window = [&](auto&& body) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({1600, 3000});
        ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
    };
    ui::testing::UiHarness h(
        [&](ui::FrameContext&) {
        window([&] {
            for (int i = 0; i < 100; ++i) {
                const char* l = labels[std::size_t(i)].c_str();
                if (ours) {
                    ui::label(texts[i % 8]);
                    ImGui::SameLine(200);
                    ui::button(l);
                    ImGui::SameLine(400);
                    ui::checkbox(l, flags[i]);
                } else {
                    ImGui::TextUnformatted(texts[i % 8]);
                    ImGui::SameLine(200);
                    ImGui::Button(l);
                    ImGui::SameLine(400);
                    ImGui::Checkbox(l, &flags[i]);
                }
            }
        });
        },
        {1600, 3000});
    h.move({300, 300});
    h.frames(10);
    // Thread CPU time of runs of 20 frames, the two kinds taking turns, so both see the same machine load.
    constexpr int kFrames = 20;
    auto best = bench::best_ms_in_turns(2, [&](std::size_t i) {
        ours = i == 0;
        h.frames(kFrames);
    });
    const double best_ours = best[0] / 1e3 / kFrames, best_bare = best[1] / 1e3 / kFrames;
    fmt::print("harness frame of 300 labelled widgets: {:.3f} ms through libs/ui, {:.3f} ms through bare ImGui "
               "(ratio {:.2f})\n", best_ours * 1e3, best_bare * 1e3, best_ours / best_bare);
}

void atlas() {
    auto symbols = ui::find_symbol_font();
    {
        ImFontAtlas warm;  // reads the font files once
        ui::build_ui_fonts(warm, symbols);
    }
    double t = best_of(5, [&] {
        ImFontAtlas atlas;
        ui::build_ui_fonts(atlas, symbols);
        unsigned char* px = nullptr;
        int w = 0, hgt = 0;
        atlas.GetTexDataAsRGBA32(&px, &w, &hgt);
    });
    fmt::print("font atlas build (9 fonts, Symbola merged, 16 astral symbols baked): {:.1f} ms (best of 5)\n", t * 1e3);
}

void idle_cpu() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    auto window = ui::Window::create(ui::demo::demo_window_options());
    if (!window) {
        fmt::print(stderr, "no window: {}\n", window.error().to_string());
        return;
    }
    ui::demo::UiDemo demo;
    auto frame = [&](bool again) {
        (*window)->frame([&](ui::FrameContext& ctx) {
            demo.draw(ctx);
            if (again) ctx.request_repaint();
        });
    };
    for (int i = 0; i < 10; ++i) frame(true);  // settles, as after the start
    // An event after 10 s ends the wait of the idle window (which would sleep much longer).
    SDL_AddTimer(10'000, [](Uint32, void*) -> Uint32 {
        SDL_Event e{};
        e.type = SDL_USEREVENT;
        SDL_PushEvent(&e);
        return 0;
    }, nullptr);
    int frames = 0;
    double cpu = bench::process_cpu_seconds();
    auto start = Clock::now();
    while (seconds_since(start) < 10) {
        frame(false);
        ++frames;
    }
    double wall = seconds_since(start);
    fmt::print("idle UI demo window (offscreen): {:.2f} % of a core over {:.1f} s ({} frames)\n",
               100 * (bench::process_cpu_seconds() - cpu) / wall, wall, frames);
    // For scale: the CPU of one frame drawn at once after another.
    frame(true);
    frames = 0;
    cpu = bench::process_cpu_seconds();
    start = Clock::now();
    while (seconds_since(start) < 2) {
        frame(true);
        ++frames;
    }
    fmt::print("  one frame drawn continuously: {:.2f} ms of CPU\n", 1e3 * (bench::process_cpu_seconds() - cpu) / frames);
}

}  // namespace

// Arguments name the parts to run (lookups, harness, atlas, idle); none runs all.
int main(int argc, char** argv) {
    qz::log::init(qz::log::Level::warn);
    auto wanted = [&](std::string_view part) {
        if (argc < 2) return true;
        for (int i = 1; i < argc; ++i)
            if (part == argv[i]) return true;
        return false;
    };
    if (wanted("lookups")) lookups();
    if (wanted("harness")) harness_frames();
    if (wanted("atlas")) atlas();
    if (wanted("idle")) idle_cpu();
    return 0;
}
