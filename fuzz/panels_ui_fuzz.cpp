// The properties panel over a document built from the input bytes (the editor's fuzz document, its elements
// then given gradients of 0 to many stops with offsets outside 0 … 1 and NaN, filters, texts with ill-formed
// UTF-8, astral characters and spans past their end, keyframe sounds of missing assets), a selection, an
// in-place text selection, an edit path and a run of pointer and key input over the headless harness. Frames
// without input must leave no pending change; nothing that is not finite may reach the document.

#include "fuzz_document.h"

#include <qz/editor/edit_rules.h>
#include <qz/editor/editor_state.h>
#include <qz/editor_app/properties_panel.h>
#include <qz/editor_app/property_widgets.h>
#include <qz/editor_app/translation.h>
#include <qz/ui/testing/harness.h>

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using namespace qz;
using namespace qz::fuzz;
using qz::editor::EditorState;

constexpr int kMaxSteps = 60;

void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::vector<GradientStop> any_stops(Input& in) {
    std::vector<GradientStop> stops;
    const int n = in.flag(16) ? 300 : in.u8() % 6;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t b = in.u8();
        const float offset = b == 255 ? NAN : float(int(b) - 40) / 160.0f;
        stops.push_back({offset, {in.u8(), in.u8(), in.u8(), in.u8()}});
    }
    return stops;
}

void decorate(Input& in, Element& e) {
    if (in.flag(3)) e.filters.push_back(Filter::DropShadow{{0, 0, 0, 160}, in.coord(), in.coord(), 6, 1});
    if (in.flag(5)) e.filters.push_back(Filter::Blur{double(in.u8())});
    if (in.flag(6)) e.color = ColorTransform{{in.u8() / 100.0f, 0.5f, 0.5f}, {float(in.u8()), 0, 0}};
    if (in.flag(6)) e.tint = Tint{{255, 0, 0, 255}, 0.5f};
    if (Shape* s = e.get<Shape>()) {
        if (in.flag(2)) s->fill = Paint(Paint::Linear{{0, 0}, {10, 0}, any_stops(in)});
        else if (in.flag(3)) s->fill = Paint(Paint::Radial{{0, 0}, 5, any_stops(in)});
        else if (in.flag(4)) s->fill = Paint(Paint::Bitmap{std::uint64_t(50 + in.u8() % 3), {1, 0, 0, 1, 0, 0}, true});
    } else if (TextBox* t = e.get<TextBox>()) {
        static const char* const kTexts[] = {"", "Hallo", ("a\xff\xfe" "b"), "😀x😀", "\xe2\x82", "Zeile\r\nzwei"};
        t->text = kTexts[in.u8() % std::size(kTexts)];
        for (int i = in.u8() % 3; i > 0; --i) {
            TextSpan span;
            span.start = in.u8() % 12;
            span.end = in.u8() % 12;
            if (in.flag(2)) span.bold = true;
            t->spans.push_back(span);
        }
    } else if (Group* g = e.get<Group>()) {
        for (Element& child : g->elements) decorate(in, child);
    }
}

void decorate(Input& in, Timeline& t) {
    for (Layer& l : t.layers)
        for (Keyframe& k : l.keyframes) {
            if (in.flag(4)) k.sound = FrameSound{std::uint64_t(50 + in.u8() % 4), SoundSync(in.u8() % 4), std::uint32_t(in.u8() % 3), 1};
            if (in.flag(5)) k.script = "stop();\r\n\u3000\n";
            if (k.tween && in.flag(3)) k.tween->curve = std::array<float, 4>{0.34f, 1.56f, 0.64f, 1};
            for (Element& e : k.elements) decorate(in, e);
        }
}

bool document_finite(const Document& d) {
    return std::isfinite(d.width) && std::isfinite(d.height) && std::isfinite(d.fps) && all_finite(d);
}

struct Panel {
    EditorState state = EditorState::make(Document::make(100, 100, 24));
    std::unique_ptr<ui::testing::UiHarness> h;

    Panel() {
        editor_app::set_font_families({"DejaVu Sans", "Familie"});
        h = std::make_unique<ui::testing::UiHarness>(
            [this](ui::FrameContext& ctx) {
                ImGui::SetNextWindowPos({0, 0});
                ImGui::SetNextWindowSize({400, 900});
                ImGui::Begin("##fuzzprops", nullptr, ImGuiWindowFlags_NoDecoration);
                std::vector<editor::StageItem> items = state.stage_items();
                editor::retain_selected_items(items, state);
                editor_app::properties_panel(items, state);
                ImGui::End();
                state.undo_checkpoint(ctx.input.buttons_down != 0);
            },
            ui::Point{420, 920}, std::nullopt);
    }
};

// Frames without input (the pointer outside the window) change nothing.
void idle(Panel& p) {
    p.h->move({415, 915});
    p.h->frame();
    p.h->frame();
    p.state.pending_change = false;
    p.h->frame();
    if (p.state.pending_change) fail("a frame without input marked a change");
}

Panel& panel_run() {
    static Panel* p = new Panel();
    return *p;
}

}  // namespace

// The harness (its fonts) is made before the first input, so that what it keeps for the whole run is not
// counted as that input's.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    panel_run();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Panel& panel = panel_run();
    Input in(data, size);
    Document d = make_document(in);
    decorate(in, d.root);
    for (Symbol& s : d.symbols) decorate(in, s.timeline);
    EditorState& s = panel.state;
    s = EditorState::make(std::move(d));
    if (in.flag(3)) s.edit_path = {std::uint64_t(10 + in.u8() % 6)};
    s.current_frame = in.frame();
    for (const editor::StageItem& item : s.stage_items())
        if (in.flag(2)) s.selection.push_back(item.element.id);
    if (in.flag(4)) s.selection.push_back(in.id());
    if (!s.selection.empty() && in.flag(2)) {
        s.editing_text = s.selection.front();
        s.text_selection = std::pair<std::uint64_t, std::uint64_t>{in.u8() % 8, in.u8() % 40};
    }
    editor_app::set_english(in.flag(4));

    ui::testing::UiHarness& h = *panel.h;
    h.release(1);
    h.release(3);
    idle(panel);
    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        const ui::Point at{float(in.u8()) * 1.6f, float(in.u8()) * 3.6f};
        switch (in.u8() % 9) {
        case 0: h.click(at); break;
        case 1: h.click(at, 3); break;
        case 2: h.drag(at, {at.x + float(int(in.u8()) - 128), at.y + float(int(in.u8()) - 128)}, 3); break;
        case 3: h.type(in.flag(2) ? "nan" : in.flag(2) ? "1e308" : "-7"); h.frame(); break;
        case 4: h.tap(SDLK_RETURN); h.frame(); break;
        case 5: h.tap(SDLK_a, ui::Modifiers{false, true, false, false}); h.frame(); break;
        case 6: h.set_modifiers(ui::Modifiers{false, true, false, false}); h.click(at); h.set_modifiers({}); break;
        case 7: h.tap(SDLK_ESCAPE); h.frame(); break;
        default: h.tap(SDLK_BACKSPACE); h.frame(); break;
        }
        if (!document_finite(s.document)) fail("a number that is not finite reached the document");
    }
    // End any edit in a field, then the panel must rest.
    h.tap(SDLK_ESCAPE);
    h.frame();
    h.click({415, 915});
    idle(panel);
    editor_app::set_english(false);
    return 0;
}
