// Small files that used to cost gigabytes or minutes.
//
// Loads: files of a few bytes to a few megabytes that inflate far beyond their size (white fills of missing
// pixels, a document.json of path commands, entries of zeros). Each is loaded in a process of its own, which reports
// the peak of its resident memory above what it held before the load; the goal is at most the load budget
// plus 64 MiB for every one.
//
// Frames: documents of at most 1 MB (zipped, as saved) whose frames are far costlier than their item count:
// fan-outs of instances, the same fan-out as a mask, filtered self-instances, fine dashes, a text with a span
// per character, thousands of layers under a self-parented folder, and an ordinary heavy scene for comparison.
// Each is loaded, its display list built, a 1920 × 1080 frame rendered offscreen and its SVG frame written, in
// a process of its own; the goal is at most 2 s and 1.5 GB for the four together.

#include "qz/core/bounds.h"
#include "qz/core/display.h"
#include "qz/core/json.h"
#include "qz/core/project_file.h"
#include "qz/core/zip_archive.h"
#include "qz/render/scene_renderer.h"
#include "qz/render/svg.h"
#include "qz/render/target.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace qz;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1 << 20;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A line of /proc/self/status, in bytes ("VmRSS", "VmHWM").
double status_bytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stod(line.substr(line.find(':') + 1)) * 1024;
    return 0;
}

// Measures the peak of the resident memory from here on, above what is resident now.
struct PeakMemory {
    double start;
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to what is resident now
        start = status_bytes("VmRSS");
    }
    int mib() const { return int((status_bytes("VmHWM") - start) / kMiB); }
};

std::vector<std::uint8_t> zip_of(const std::string& json, std::vector<std::pair<std::string, Bytes>> entries = {}) {
    ZipWriter w;
    if (!w.add_text("document.json", json)) std::abort();
    for (auto& [name, data] : entries)
        if (!w.add(name, std::span<const std::uint8_t>(data))) std::abort();
    return *w.finish();
}

std::string with_images(std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes) {
    Document d = Document::make(550, 400, 24);
    std::uint64_t id = 10;
    for (auto [w, h] : sizes) d.assets.push_back(Asset{id++, "bild", AssetKind::Image{w, h, make_bytes()}});
    d.next_id = id;
    return write_document_json(d);
}

std::string with_sounds(int count) {
    Document d = Document::make(550, 400, 24);
    for (int i = 0; i < count; ++i) d.assets.push_back(Asset{std::uint64_t(10 + i), "ton", AssetKind::Sound{"wav", make_bytes()}});
    d.next_id = 100;
    return write_document_json(d);
}

// document.json whose one shape holds `bytes` of "Z" commands.
std::string z_commands(std::size_t bytes) {
    std::string head = R"({"width": 550, "height": 400, "fps": 24, "background": [255, 255, 255, 255], "next_id": 5,
      "root": {"layers": [{"id": 1, "name": "L", "keyframes": [{"start": 0, "duration": 1, "elements": [
        {"id": 2, "transform": [0, 0, 1, 1, 0], "kind": {"Shape": {"path": [)";
    std::string text = head;
    text.reserve(head.size() + bytes + 64);
    while (text.size() < head.size() + bytes) text += "\"Z\",";
    text += "\"Z\"]}}}]}]}]}}";
    return text;
}

// document.json with `count` small elements.
std::string many_elements(std::size_t count) {
    std::string text = R"({"width": 550, "height": 400, "fps": 24, "background": [255, 255, 255, 255], "next_id": 5,
      "root": {"layers": [{"id": 1, "name": "L", "keyframes": [{"start": 0, "duration": 1, "elements": [)";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ',';
        text += R"({"id":2,"transform":[0,0,1,1,0],"kind":{"Bitmap":[1]}})";
    }
    return text + "]}]}]}}";
}

// document.json with one unknown key whose value nests `depth` arrays.
std::string deep_unknown(std::size_t depth) {
    std::string text = R"({"width": 550, "height": 400, "fps": 24, "background": [255, 255, 255, 255], "next_id": 5,
      "root": {"layers": []}, "future": )";
    text.append(depth, '[');
    text.append(depth, ']');
    return text + "}";
}

void run_load(const char* name, const std::vector<std::uint8_t>& file) {
    PeakMemory peak;
    auto t = Clock::now();
    auto loaded = load_project(file);
    const double ms = ms_since(t);
    std::printf("%-46s %9.1f KB  %7.0f ms  %s | peak %d MiB\n", name, file.size() / 1e3, ms,
                loaded ? "loads" : loaded.error().to_string().c_str(), peak.mib());
}

// ---------------------------------------------------------------------------------------------------------
// Frame documents

Element shape_el(std::uint64_t id, std::size_t segments, double x = 0, double y = 0) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    // A wavy ring of radius about 40 through `segments` points.
    Shape s;
    for (std::size_t i = 0; i <= segments; ++i) {
        const double a = 2 * M_PI * double(i) / double(segments), r = 40 + 6 * std::sin(7 * a);
        const Point p{40 + r * std::cos(a), 40 + r * std::sin(a)};
        s.path.push_back(i == 0 ? PathCmd::move_to(p.x, p.y) : PathCmd::line_to(p.x, p.y));
    }
    s.path.push_back(PathCmd::close());
    s.fill = Paint::solid({200, 40, 40, 255});
    e.kind = std::move(s);
    return e;
}

Element instance_el(std::uint64_t id, std::uint64_t symbol, double x = 0, double y = 0) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    e.transform.scale_x = e.transform.scale_y = 0.5;
    e.kind = Instance{symbol, 0, LoopMode::Loop};
    return e;
}

Symbol symbol_of(std::uint64_t id, std::uint64_t layer, std::vector<Element> elements) {
    Symbol s;
    s.id = id;
    s.kind = SymbolKind::Graphic;
    s.timeline.layers = {Layer::make(layer)};
    s.timeline.layers[0].keyframes[0].elements = std::move(elements);
    return s;
}

Element text_el(std::uint64_t id, std::size_t characters) {
    Element e;
    e.id = id;
    TextBox t;
    for (std::size_t i = 0; i < characters; ++i) t.text += char('a' + i % 26);
    t.size = 10;
    t.width = 200;
    t.color = {0, 0, 0, 255};
    e.kind = std::move(t);
    return e;
}

Element bitmap_el(std::uint64_t id) {
    Element e;
    e.id = id;
    e.kind = Bitmap{7};
    return e;
}

Element stroked(Element e) {
    e.get<Shape>()->stroke = StrokeStyle{Paint::solid({0, 0, 0, 255}), 3, LineCap::Round, LineJoin::Round, {}, {1, 1}};
    return e;
}

// The root holds `outer` instances of S1, S1 `inner` instances of S0, S0 one element (a shape of `segments`).
Document fan_out(int outer, int inner, std::size_t segments, bool as_mask, std::optional<Element> leaf = {},
                 double spread = 1) {
    Document d = Document::make(1920, 1080, 24);
    std::uint64_t id = 100;
    std::vector<Element> s1, root;
    for (int i = 0; i < inner; ++i) s1.push_back(instance_el(id++, 11, (i % 40) * 20.0 * spread, (i / 40) * 20.0 * spread));
    for (int i = 0; i < outer; ++i) root.push_back(instance_el(id++, 12, (i % 40) * 40.0 * spread, (i / 40) * 40.0 * spread));
    d.symbols = {symbol_of(11, 21, {leaf ? *leaf : shape_el(id++, segments)}), symbol_of(12, 22, std::move(s1))};
    Bytes pixels(32 * 32 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t(i * 7);
    d.assets = {Asset{7, "bild", AssetKind::Image{32, 32, make_bytes(std::move(pixels))}}};
    if (as_mask) {
        Layer mask = Layer::make(2), masked = Layer::make(3);
        mask.kind = LayerKind::Mask;
        masked.kind = LayerKind::Masked;
        mask.keyframes[0].elements = std::move(root);
        for (int i = 0; i < 400; ++i) masked.keyframes[0].elements.push_back(shape_el(id++, 8, (i % 20) * 90.0, (i / 20) * 50.0));
        d.root.layers = {mask, masked};
    } else {
        d.root.layers[0].keyframes[0].elements = std::move(root);
    }
    d.next_id = id;
    return d;
}

Document filtered_self() {
    Document d = Document::make(1920, 1080, 24);
    Element inst = instance_el(2, 11, 30, 10);
    inst.filters = {Filter::DropShadow{{0, 0, 0, 200}, 4, 4, 6, 1}, Filter::Glow{{255, 255, 0, 255}, 8, 2}};
    Element other = inst;
    other.id = 3;
    other.transform.x = -30;
    d.symbols = {symbol_of(11, 21, {shape_el(4, 12), inst, other})};
    d.root.layers[0].keyframes[0].elements = {instance_el(5, 11, 960, 540)};
    d.root.layers[0].keyframes[0].elements[0].transform.scale_x = 4;
    d.next_id = 100;
    return d;
}

Document fine_dashes() {
    Document d = Document::make(1920, 1080, 24);
    Element e = shape_el(2, 3000);
    Shape& s = *e.get<Shape>();
    s.fill.reset();
    s.stroke = StrokeStyle{Paint::solid({0, 0, 0, 255}), 1, LineCap::Butt, LineJoin::Miter, {1e-4, 1e-4}, {1, 1}};
    for (PathCmd& c : s.path) {
        c.v[0] *= 19;
        c.v[1] *= 12;
    }
    d.root.layers[0].keyframes[0].elements = {e};
    d.next_id = 10;
    return d;
}

Document spans_per_character() {
    Document d = Document::make(1920, 1080, 24);
    Element e;
    e.id = 2;
    TextBox t;
    for (int i = 0; i < 300'000; ++i) t.text += i % 40 == 39 ? ' ' : char('a' + i % 26);
    t.size = 12;
    t.width = 1900;
    t.color = {0, 0, 0, 255};
    for (std::uint64_t i = 0; i < 300'000; ++i)
        t.spans.push_back(TextSpan{i, i + 1, Rgba{std::uint8_t(i), 0, 0, 255}, std::nullopt, std::nullopt, std::nullopt});
    e.kind = std::move(t);
    d.root.layers[0].keyframes[0].elements = {e};
    d.next_id = 10;
    return d;
}

Document folder_chain() {
    Document d = Document::make(1920, 1080, 24);
    Layer folder = Layer::make(1);
    folder.kind = LayerKind::Folder;
    folder.parent = 1;
    d.root.layers = {folder};
    for (std::uint64_t id = 2; id < 30'002; ++id) {
        Layer l = Layer::make(id);
        l.parent = 1;
        d.root.layers.push_back(l);
    }
    d.root.layers[1].keyframes[0].elements = {shape_el(40'000, 8)};
    d.next_id = 50'000;
    return d;
}

Document ordinary_heavy() {
    Document d = Document::make(1920, 1080, 24);
    std::uint64_t id = 10;
    auto& elements = d.root.layers[0].keyframes[0].elements;
    for (int i = 0; i < 100'000; ++i) {
        elements.push_back(shape_el(id++, 6, (i * 7) % 1900, (i * 13) % 1060));
        elements.back().transform.scale_x = elements.back().transform.scale_y = 0.25;  // about 25 pixels wide
    }
    for (int i = 0; i < 10'000; ++i) {
        Element e;
        e.id = id++;
        e.transform = {double((i * 31) % 1800), double((i * 17) % 1060), 1, 1, 0, 0};
        TextBox t;
        t.text = "Beschriftung " + std::to_string(i);
        t.size = 11;
        t.color = {0, 0, 80, 255};
        e.kind = std::move(t);
        elements.push_back(std::move(e));
    }
    d.next_id = id;
    return d;
}

void run_frame(const char* name, const std::vector<std::uint8_t>& file) {
    PeakMemory peak;
    auto t0 = Clock::now();
    auto loaded = load_project(file);
    if (!loaded) {
        std::printf("%s: %s\n", name, loaded.error().to_string().c_str());
        return;
    }
    const double load_ms = ms_since(t0);
    auto t1 = Clock::now();
    std::vector<RenderItem> items = display_list(*loaded, loaded->root, 0, false);
    const double list_ms = ms_since(t1);
    auto t2 = Clock::now();
    render::RenderCache cache;
    render::RenderScene scene;
    render::SceneRenderer::render_frame(scene, *loaded, items, Affine::identity(), cache, true);
    auto pixels = render::render_offscreen(scene, 1920, 1080, render::Color{1, 1, 1, 1});
    const double render_ms = ms_since(t2);
    auto t3 = Clock::now();
    std::string svg = render::write_svg_frame(*loaded, items, true);
    const double svg_ms = ms_since(t3);
    // The stage's boxes of the main timeline's first frame: each element on its own, as a single call
    // measures it, and all of them through one measure, as a frame of the stage canvas does.
    auto t4 = Clock::now();
    for (const Layer& layer : loaded->root.layers)
        for (const Element& e : layer.keyframes[0].elements) (void)element_bounds(*loaded, e);
    const double each_ms = ms_since(t4);
    auto t5 = Clock::now();
    BoundsMeasure measure(*loaded);
    for (const Layer& layer : loaded->root.layers)
        for (const Element& e : layer.keyframes[0].elements) (void)measure.element_bounds(e);
    const double shared_ms = ms_since(t5);
    std::printf("%-40s %7.1f KB  load %5.0f  list %5.0f  render %5.0f  svg %5.0f  bounds each %5.0f shared %5.0f  "
                "total %5.0f ms  %7zu items  svg %5.1f MB  peak %d MiB%s\n",
                name, file.size() / 1e3, load_ms, list_ms, render_ms, svg_ms, each_ms, shared_ms, ms_since(t0),
                items.size(), svg.size() / 1e6, peak.mib(), pixels ? "" : "  render failed");
}

std::vector<std::uint8_t> saved(const Document& d) { return *save_project(d); }

struct Case {
    const char* name;
    bool frame;  // a frame case, else a load case
    std::function<std::vector<std::uint8_t>()> file;
};

std::vector<Case> cases() {
    std::vector<Case> out{
        {"4 images of 16384 x 16384, no entries", false,
         [] { return zip_of(with_images(std::vector(4, std::pair{16384u, 16384u}))); }},
        {"2 images just within the budget, no entries", false,
         [] { return zip_of(with_images({{16384u, 16383u}, {16384u, 16383u}})); }},
        {"document.json of 200 MB of \"Z\"", false, [] { return zip_of(z_commands(200'000'000)); }},
        {"document.json of 800 MB of \"Z\"", false, [] { return zip_of(z_commands(800'000'000)); }},
        {"2 sound entries of 2 GiB - 1 zeros", false,
         [] {
             const Bytes zeros(zip_max_entry_size - 1, 0);
             return zip_of(with_sounds(2), {{"assets/10.snd", zeros}, {"assets/11.snd", zeros}});
         }},
        {"1 sound entry just within the budget", false,
         [] {
             const Bytes zeros(std::size_t(kLoadBudget - 16 * kMiB), 0);
             return zip_of(with_sounds(1), {{"assets/10.snd", zeros}});
         }},
        {"8 million small elements", false, [] { return zip_of(many_elements(8'000'000)); }},
        {"an unknown key nesting 300 M arrays", false, [] { return zip_of(deep_unknown(300'000'000)); }},

        {"fan-out 1000 x 1000 x 400 segments", true, [] { return saved(fan_out(1000, 1000, 400, false)); }},
        {"fan-out 1000 x 1000 x 4000 segments", true, [] { return saved(fan_out(1000, 1000, 4000, false)); }},
        {"fan-out, 400 segments filled and stroked", true,
         [] { return saved(fan_out(1000, 1000, 0, false, stroked(shape_el(1, 400)))); }},
        {"fan-out of a 4-segment shape", true, [] { return saved(fan_out(1000, 1000, 4, false)); }},
        {"fan-out of a 400-character text", true, [] { return saved(fan_out(1000, 1000, 0, false, text_el(1, 400))); }},
        {"fan-out of a 1-character text", true, [] { return saved(fan_out(1000, 1000, 0, false, text_el(1, 1))); }},
        {"fan-out of a 32 x 32 bitmap", true, [] { return saved(fan_out(1000, 1000, 0, false, bitmap_el(1))); }},
        {"fan-out of a stage-covering square", true,
         [] {
             // Scaled back to the stage's size by the two instances' halvings.
             Element cover = shape_el(1, 4);
             cover.get<Shape>()->path = {PathCmd::move_to(0, 0), PathCmd::line_to(1920, 0),
                                         PathCmd::line_to(1920, 1080), PathCmd::line_to(0, 1080), PathCmd::close()};
             cover.get<Shape>()->fill = Paint::solid({20, 40, 200, 128});
             cover.transform.scale_x = cover.transform.scale_y = 4;
             return saved(fan_out(1000, 1000, 0, false, cover, 0));
         }},
        {"mask fan-out 300 x 300 x 40", true, [] { return saved(fan_out(300, 300, 40, true)); }},
        {"two filtered instances of itself", true, [] { return saved(filtered_self()); }},
        {"two instances of itself, nothing else", true,
         [] {
             Document d = Document::make(1920, 1080, 24);
             d.symbols = {symbol_of(11, 21, {instance_el(2, 11), instance_el(3, 11)})};
             d.root.layers[0].keyframes[0].elements = {instance_el(4, 11)};
             d.next_id = 10;
             return saved(d);
         }},
        {"3000 segments dashed 1e-4", true, [] { return saved(fine_dashes()); }},
        {"300,000 characters, 300,000 spans", true, [] { return saved(spans_per_character()); }},
        {"30,000 layers under a folder loop", true, [] { return saved(folder_chain()); }},
        {"ordinary: 100,000 shapes, 10,000 texts", true, [] { return saved(ordinary_heavy()); }},
    };
    return out;
}

}  // namespace

// Without arguments (or with "loads" or "frames"), runs each case in a process of its own: the same program
// started again with "run" and the case's number, so that every case starts from a fresh heap.
int main(int argc, char** argv) {
    const std::vector<Case> all = cases();
    if (argc == 3 && std::string(argv[1]) == "run") {
        const Case& c = all.at(std::stoul(argv[2]));
        const std::vector<std::uint8_t> file = c.file();
        c.frame ? run_frame(c.name, file) : run_load(c.name, file);
        return 0;
    }
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf("load budget %.0f MiB; peaks are resident memory above what the process held before the load\n",
                kLoadBudget / kMiB);
    bool frames_started = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if ((only == "loads" && all[i].frame) || (only == "frames" && !all[i].frame)) continue;
        if (all[i].frame && !frames_started) {
            std::printf("\nframes at 1920 x 1080 (times in ms)\n");
            frames_started = true;
        }
        std::fflush(stdout);
        const std::string index = std::to_string(i);
        pid_t pid = fork();
        if (pid == 0) {
            execl("/proc/self/exe", argv[0], "run", index.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("%s: ended abnormally\n", all[i].name);
    }
    return 0;
}
