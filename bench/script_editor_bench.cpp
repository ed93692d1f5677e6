// The script editor on the golf example's script (about 14 KB) and on a 1 MiB script, in a 540-point
// column of the headless harness: the highlighter alone, highlighter and relayout, an unchanged frame of
// the editor beside the toolkit's own multi-line field on the same text in the same run, and a keystroke:
// the frame of the key (highlight, relayout) plus the next one (the parse). Thread time of the editor's
// call only (thread time), best and median of the runs.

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

// Thread time of `f` in milliseconds: the machine is shared, and waiting for a core does not count.
template <class F> double cpu_ms(F&& f) {
    const double t = bench::thread_ms();
    f();
    return bench::thread_ms() - t;
}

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
        last_ms = cpu_ms([&] { editor_app::script_code_editor(ctx, "##script", text); });
        ImGui::EndChild();
        ImGui::End();
        if (multiline) {
            // The toolkit's field in a window of its own, as large and as visible as the editor's column.
            ImGui::SetNextWindowPos({kColumn + 60, 0});
            ImGui::SetNextWindowSize({kColumn + 40, 420});
            ImGui::Begin("toolkit", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::PushFont(ctx.fonts.mono11);
            multiline_ms = cpu_ms([&] {
                ImGui::InputTextMultiline("##multiline", buffer.data(), buffer.capacity() + 1, {kColumn, 380});
            });
            ImGui::PopFont();
            ImGui::End();
        }
    }, {1400, 800});
    h.frames(3);
    ImFont* font = h.ui().fonts.mono11;

    Figures highlight, relayout, parse;
    const ui::GlyphAdvances advances = mono_advances(font);
    std::uint32_t line = 1000000;
    for (int i = 0; i < 30; ++i) {
        // A new error line each time, so that every call misses the highlighter's cache.
        highlight.add(cpu_ms([&] { editor_app::highlight_script(true, ++line, text); }));
        relayout.add(cpu_ms([&] {
            editor_app::highlight_script(true, ++line, text);
            ui::CodeLayout layout(text, kColumn - 40, advances);
        }));
        if (i < 10) parse.add(cpu_ms([&] { editor_app::check_script_syntax(text); }));
    }
    print("highlight", highlight, text.size() < 100000 ? 0.3 : 1e9);
    print("highlight + relayout", relayout, text.size() < 100000 ? 2 : 1e9);
    print("parse (the syntax check)", parse, 1e9);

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

    Figures keystroke, key_frame, next_frame;
    focus = true;  // the toolkit's window took it
    h.frames(2);
    for (int i = 0; i < 30; ++i) {
        if (i % 2) h.tap(SDLK_BACKSPACE);
        else h.type("x");
        h.frame();
        const double key = last_ms;
        h.frame();
        key_frame.add(key);
        next_frame.add(last_ms);
        keystroke.add(key + last_ms);
    }
    print("keystroke frame (edit, highlight, relayout)", key_frame, keystroke_budget);
    print("  the next frame (the parse)", next_frame, 1e9);
    print("  both", keystroke, keystroke_budget);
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
