// The script editor on the golf example's script (about 14 KB) and on a 1 MiB script, in a 540-point
// column of the headless harness: the highlighter alone, highlighter and relayout, an unchanged frame of
// the editor beside the toolkit's own multi-line field on the same text in the same run, and a keystroke:
// the frame of the key (highlight, relayout) plus the next one (the parse). Thread time of the editor's
// call only, best and median of the runs.

#include "measure.h"

#include <qz/editor_app/script_editor.h>
#include <qz/examples/examples.h>
#include <qz/log/log.h>
#include <qz/ui/code_edit.h>
#include <qz/ui/testing/harness.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace qz;

namespace {

constexpr float kColumn = 540;

struct Figures {
    std::vector<double> ms;
    void add(double v) { ms.push_back(v); }
    double best() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double median() {
        if (ms.empty()) return 0;
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }
};

void print(const char* what, Figures f, double budget) {
    const double best = f.best(), median = f.median();
    std::printf("%-48s best %8.3f ms  median %8.3f ms  (budget %.1f ms)%s\n", what, best, median, budget,
                median <= budget ? "" : "  OVER");
}

ui::GlyphAdvances mono_advances(ImFont* font) {
    ui::GlyphAdvances a;
    for (int c = 0; c < 128; ++c) a.ascii[c] = font->GetCharAdvance(ImWchar(c < 32 ? ' ' : c));
    a.other = [font](char32_t c) { return font->GetCharAdvance(c > 0xFFFF ? ImWchar(0) : ImWchar(c)); };
    return a;
}

void measure(const char* name, std::string text, double unchanged_budget, double keystroke_budget, bool compare) {
    std::printf("\n%s: %zu bytes, %zu lines\n", name, text.size(), std::size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    double last_ms = 0, multiline_ms = 0;
    bool focus = true, multiline = false;
    std::string buffer = text;
    buffer.reserve(text.size() + 1);
    ui::testing::UiHarness h([&](ui::FrameContext& ctx) {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({kColumn + 40, 420});
        ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::BeginChild("script_scroll", {kColumn, 380});
        const ImGuiID id = ImGui::GetID("##script");
        if (std::exchange(focus, false)) ui::request_focus(id);
        last_ms = bench::time_of([&] { editor_app::script_code_editor(ctx, "##script", text); }) * 1e3;
        ImGui::EndChild();
        if (multiline) {
            ImGui::PushFont(ctx.fonts.mono11);
            multiline_ms = bench::time_of([&] {
                ImGui::InputTextMultiline("##multiline", buffer.data(), buffer.capacity() + 1,
                                          {kColumn, 18 * ctx.fonts.mono11->FontSize});
            }) * 1e3;
            ImGui::PopFont();
        }
        ImGui::End();
    }, {1000, 800});
    h.frames(3);
    ImFont* font = h.ui().fonts.mono11;

    Figures highlight, relayout;
    const ui::GlyphAdvances advances = mono_advances(font);
    for (int i = 0; i < 40; ++i) {
        // The theme alternates, so every call misses the highlighter's cache.
        highlight.add(bench::time_of([&] { editor_app::highlight_script(i % 2, std::nullopt, text); }) * 1e3);
        relayout.add(bench::time_of([&] {
            editor_app::highlight_script(i % 2 == 0, std::nullopt, text);
            ui::CodeLayout layout(text, kColumn - 40, advances);
        }) * 1e3);
    }
    print("highlight", highlight, text.size() < 100000 ? 0.3 : 1e9);
    print("highlight + relayout", relayout, text.size() < 100000 ? 2 : 1e9);

    Figures unchanged, toolkit;
    multiline = compare;
    h.frame();
    for (int i = 0; i < 60; ++i) {
        h.frame();
        unchanged.add(last_ms);
        if (compare) toolkit.add(multiline_ms);
    }
    multiline = false;
    print("unchanged frame", unchanged, unchanged_budget);
    if (compare) print("  the toolkit's multi-line field, same text", toolkit, 1e9);

    Figures keystroke;
    for (int i = 0; i < 30; ++i) {
        if (i % 2) h.tap(SDLK_BACKSPACE);
        else h.type("x");
        h.frame();
        const double key = last_ms;
        h.frame();
        keystroke.add(key + last_ms);
    }
    print("keystroke (its frame and the next)", keystroke, keystroke_budget);
}

}  // namespace

int main() {
    qz::log::init(qz::log::Level::warn);
    const std::string golf(examples::golf_script());
    measure("golf script", golf, 0.2, 4, true);
    std::string big;
    while (big.size() < (std::size_t(1) << 20)) big += golf;
    big.resize(std::size_t(1) << 20);
    big.resize(big.rfind('\n') + 1);
    measure("1 MiB script", big, 1, 50, false);
    return 0;
}
