// The tools panel and the library in the headless harness (feed, NewFrame, the panel, Render), best and
// median of runs; the machine is shared, so the medians matter more than single frames:
//  1. `library_list` with 500 symbols, 200 assets, 10,000 elements and 200 scripted keyframes, one symbol
//     selected (sort, use count, script scan each frame); budget 2 ms;
//  2. `tools_panel` with 100 document swatches; budget 0.5 ms;
//  3. a fill colour change applied to 1,000 selected shapes (`apply_paint`); budget 10 ms.

#include "harness_frames.h"

#include <qz/editor/editor_state.h>
#include <qz/editor_app/library.h>
#include <qz/editor_app/tools_panel.h>
#include <qz/editor_app/translation.h>
#include <qz/log/log.h>
#include <qz/ui/testing/harness.h>

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <functional>
#include <vector>

using namespace qz;

namespace {

// The path stays at the origin and the position goes into the transform, so all these shapes share
// one triangle outline.
Element small_shape(std::uint64_t id, double x, double y) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    Shape s;
    s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(10, 0), PathCmd::line_to(10, 10), PathCmd::close()};
    s.fill = Paint::solid({200, 30, 30, 255});
    s.stroke = StrokeStyle{Paint::solid({0, 0, 0, 255}), 2};
    e.kind = std::move(s);
    return e;
}

// Refers to its symbol by id alone, which lets library_document place instances before it creates
// the symbols.
Element instance(std::uint64_t id, std::uint64_t symbol) {
    Element e;
    e.id = id;
    e.kind = Instance{symbol};
    return e;
}

// 500 symbols (ids 1,000,000 on) each with a layer of 10 elements, a main timeline of 10 layers × 2 keyframes
// × 250 elements (instances of the first symbols among them), 200 scripted keyframes, 200 assets.
Document library_document() {
    Document d = Document::make(1280, 720, 30);
    d.root.layers.clear();
    // Ids are kept apart by range: main layers and all elements count up from 10 and end near
    // 10,020, symbols start at 1,000,000, their layers at 2,000,000 and assets at 3,000,000.
    std::uint64_t id = 10;
    const std::uint64_t first_symbol = 1000000;
    for (int l = 0; l < 10; ++l) {
        Layer layer = Layer::with_name(id++, "Ebene " + std::to_string(l + 1), 20);
        layer.keyframes.clear();
        for (int k = 0; k < 20; ++k) {
            Keyframe key;
            key.start = std::uint32_t(k);
            key.duration = 1;
            // Quotes, a backtick text and a comment holding a quoted word give a script scan more
            // than plain calls to get through. The name s3 is that of an asset made below.
            key.script = "create(\"Symbol " + std::to_string(k) + "\"); let x = `text`; // \"comment\"\nplay(\"s3\");";
            // Only the first two of the 20 keyframes hold elements, 5,000 in all. Every tenth is
            // an instance, and i % 50 is then 0, 10, 20, 30 or 40, so five symbols are used 100
            // times each and the other 495 not at all.
            if (k < 2)
                for (int i = 0; i < 250; ++i)
                    key.elements.push_back(i % 10 == 0 ? instance(id++, first_symbol + i % 50) : small_shape(id++, i, l * 10));
            layer.keyframes.push_back(std::move(key));
        }
        d.root.layers.push_back(std::move(layer));
    }
    for (int s = 0; s < 500; ++s) {
        Symbol sym;
        sym.id = first_symbol + s;
        // The rotating prefixes leave the names unsorted, with an umlaut and mixed case among
        // them.
        sym.name = (s % 3 == 0 ? "Ärger " : s % 3 == 1 ? "ball " : "Zebra ") + std::to_string(s);
        sym.linkage = s % 5 == 0 ? "Link" + std::to_string(s) : "";
        Layer layer = Layer::with_name(2000000 + s, "Ebene 1", 1);
        // Another 5,000 elements, which bring the document to 10,000.
        for (int i = 0; i < 10; ++i) layer.keyframes[0].elements.push_back(small_shape(id++, i, 0));
        sym.timeline.layers.push_back(std::move(layer));
        d.symbols.push_back(std::move(sym));
    }
    for (int a = 0; a < 200; ++a) {
        Asset asset;
        asset.id = 3000000 + a;
        asset.name = "s" + std::to_string(a);
        // 16 bytes are 2 × 2 pixels of 4 bytes.
        if (a % 2 == 0) asset.kind = AssetKind::Image{2, 2, make_bytes(Bytes(16, 255))};
        else asset.kind = AssetKind::Sound{"wav", make_bytes({1, 2, 3})};
        d.assets.push_back(std::move(asset));
    }
    // Must lie above every id handed out, the highest being 3,000,199.
    d.next_id = 4000000;
    return d;
}

// Shapes get the consecutive ids 100 to 99 + count, which main relies on when it selects them.
// They sit in rows of 100, so shape 250 is at (50, 2).
Document shapes_document(int count) {
    Document d = Document::make(1280, 720, 30);
    Layer& layer = d.root.layers[0];
    for (int i = 0; i < count; ++i) layer.keyframes[0].elements.push_back(small_shape(100 + i, i % 100, i / 100));
    d.next_id = 100 + count;
    return d;
}

}  // namespace

int main() {
    qz::log::init(qz::log::Level::warn);
    // The check for "Löschen" below looks for the German label.
    editor_app::set_english(false);
    editor::EditorState state = editor::EditorState::make(library_document());
    std::optional<audio::AudioEngine> engine;
    // The harness calls whatever body holds at that moment, so one harness serves both panels. It
    // must be set before a frame runs, since calling an empty std::function throws.
    std::function<void()> body;
    ui::testing::UiHarness h(
        [&](ui::FrameContext& ctx) {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({300, 900});
            ImGui::Begin("##panel", nullptr, ImGuiWindowFlags_NoDecoration);
            body();
            ImGui::End();
            state.undo_checkpoint(ctx.input.buttons_down != 0);
        },
        {320, 920});
    fmt::print("tools panel and library, harness frames\n");

    body = [&] { editor_app::library_list(state, engine); };
    state.library_selection = editor::LibraryItem::symbol(1000003);
    h.frames(3);
    // Without the action row of the selected symbol the figure would cover less work than
    // intended, so the run stops here.
    if (!h.shows("Löschen")) {
        fmt::print(stderr, "the action row is not shown\n");
        return 1;
    }
    bench::report_frames("library list, 500 symbols, 10,000 elements", bench::harness_frames(h, 300), 2);

    // The panels hold state by reference, so assigning a new one swaps the document under the same
    // harness.
    state = editor::EditorState::make(shapes_document(10));
    for (int i = 0; i < 100; ++i) state.document.swatches.push_back({std::uint8_t(i), 40, 80, 255});
    body = [&] { editor_app::tools_panel(state); };
    bench::report_frames("tools panel, 100 document swatches", bench::harness_frames(h, 300), 0.5);

    state = editor::EditorState::make(shapes_document(1000));
    for (std::uint64_t i = 0; i < 1000; ++i) state.selection.push_back(100 + i);
    editor_app::pick_up_paint(state);
    std::vector<double> ms;
    for (int run = 0; run < 30; ++run) {
        // Taken before the colour changes, because apply_paint receives the old settings beside
        // the new state. The red value follows the run number, so every run brings a colour
        // different from the last, and only apply_paint itself is timed.
        const editor_app::PaintSettings before = editor_app::PaintSettings::of(state);
        state.fill_color = {std::uint8_t(run), 10, 10, 255};
        ms.push_back(bench::time_of([&] { editor_app::apply_paint(state, before); }) * 1e3);
    }
    bench::report_frames("colour applied to 1,000 selected shapes", bench::best_and_median(ms), 10);
    return 0;
}
