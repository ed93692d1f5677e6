// Load and save of a large project, the save against the same archive deflated by libzip on one core (how
// projects were saved before), the document.json read against bare DOM parsers, and the cost of copying a
// document (asset bytes must be shared, not copied).

#include "qz/core/json.h"
#include "qz/core/project_file.h"
#include "qz/core/worker_pool.h"
#include "qz/core/zip_archive.h"

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <zip.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <random>

// Allocation accounting: bytes currently held and the peak since the last reset.
static std::atomic<long long> g_live{0}, g_peak{0}, g_total{0};

// Counts the usable size malloc gave, not the n asked for, because operator delete can read that
// same size back from the pointer. Memory that C code takes straight from malloc does not pass
// through here. A request for 0 bytes becomes 1, so a null result means failure.
void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    long long size = (long long)malloc_usable_size(p);
    long long live = g_live += size;
    g_total += size;
    long long peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once this thread has stored its value or
    // another has stored one at least as high.
    while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {}
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    // The size has to be read before the block is freed.
    g_live -= (long long)malloc_usable_size(p);
    std::free(p);
}
// The size passed in is ignored, since operator new counted the usable size, which can be larger.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace qz;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// Returns the shortest of the runs, the one least disturbed by other work on the machine. Whatever
// f assigns outside itself keeps the value of the last run, and temporaries it destroys count
// towards its time.
template <class F> double best_ms(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        f();
        best = std::min(best, ms_since(t));
    }
    return best;
}

// Fills 200 symbols with 100 shapes each and puts one instance of each symbol on the root. The
// fixed seed makes the project the same on each run, and one counter numbers symbols, layers,
// elements, instances and assets, so no id occurs twice.
Document generate() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coord(-200, 200);
    Document d = Document::make(1280, 720, 24);
    std::uint64_t id = 2;
    for (int s = 0; s < 200; ++s) {
        Symbol sym;
        sym.id = id++;
        sym.name = "Symbol " + std::to_string(s);
        Layer layer = Layer::make(id++);
        for (int e = 0; e < 100; ++e) {
            Element el;
            el.id = id++;
            el.transform = {coord(rng), coord(rng), 1, 1, coord(rng), 0};
            Shape shape;
            shape.path.push_back(PathCmd::move_to(coord(rng), coord(rng)));
            for (int k = 0; k < 4; ++k)
                shape.path.push_back(PathCmd::cubic_to(coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng)));
            shape.path.push_back(PathCmd::close());
            shape.fill = Paint(Paint::Linear{{0, 0}, {100, 0}, {GradientStop{0, {255, 0, 0, 255}}, GradientStop{1, {0, 0, 255, 255}}}});
            shape.stroke = StrokeStyle{Paint::solid({0, 0, 0, 255}), 2};
            el.kind = std::move(shape);
            layer.keyframes[0].elements.push_back(std::move(el));
        }
        sym.timeline.layers.push_back(std::move(layer));
        Element inst;
        inst.id = id++;
        inst.kind = Instance{sym.id, 0, LoopMode::Loop};
        d.root.layers[0].keyframes[0].elements.push_back(inst);
        d.symbols.push_back(std::move(sym));
    }
    for (int a = 0; a < 50; ++a) {
        Bytes pixels(512 * 512 * 4);
        // A rising ramp with a little noise: at i = 10 the sum is 70 to 85 and the byte 8 to 10.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t((i * 7 + (rng() & 15)) >> 3);
        d.assets.push_back(Asset{id++, "bild" + std::to_string(a), AssetKind::Image{512, 512, make_bytes(std::move(pixels))}});
    }
    d.next_id = id;
    return d;
}

// The project as libzip writes it when it deflates every entry itself, one after another.
std::vector<std::uint8_t> single_threaded_save(const Document& doc) {
    std::string json = write_document_json(doc);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* za = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // zip_close gives up the archive's reference to the source; this extra one keeps the finished
    // bytes readable afterwards, and zip_source_free below returns it.
    zip_source_keep(buffer);
    auto add = [&](const std::string& name, const void* data, std::size_t size) {
        // The final 0 leaves ownership with the caller: libzip neither copies nor frees the data,
        // so json and doc have to live until zip_close reads them.
        zip_source_t* src = zip_source_buffer(za, size ? data : nullptr, size, 0);
        auto idx = zip_uint64_t(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8));
        zip_set_file_compression(za, idx, ZIP_CM_DEFLATE, 6);
        zip_file_set_dostime(za, idx, 0, 0x0021, 0);
        zip_file_set_external_attributes(za, idx, 0, ZIP_OPSYS_UNIX, 0100644u << 16);
    };
    // same_entries compares names in order, so document.json comes first and the assets follow in
    // document order.
    add("document.json", json.data(), json.size());
    for (const Asset& a : doc.assets)
        add("assets/" + std::to_string(a.id) + (a.image() ? ".rgba" : ".snd"), a.data()->data(), a.data()->size());
    // The entries are deflated here, so this call has to come before the size of the archive is
    // asked for.
    if (zip_close(za) != 0) std::abort();
    zip_stat_t st;
    zip_source_open(buffer);
    zip_source_stat(buffer, &st);
    std::vector<std::uint8_t> out(st.size);
    zip_source_read(buffer, out.data(), out.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return out;
}

// Whether two archives hold the same entries with the same bytes, in the same order.
bool same_entries(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Compares the inflated contents, since two deflaters may pack the same bytes differently.
    auto ra = ZipReader::open(a), rb = ZipReader::open(b);
    if (!ra || !rb || ra->names() != rb->names()) return false;
    for (std::string_view name : ra->names())
        if (ra->read(name).value() != rb->read(name).value()) return false;
    return true;
}

}  // namespace

int main() {
    Document doc = generate();
    // 50 images of 262,144 pixels at 4 bytes make 52.4 MB; the figures have to follow generate()
    // if its images change.
    const double asset_mb = 50 * 512 * 512 * 4 / 1e6;
    std::printf("project: 200 symbols, 20000 elements, %.1f MB of image assets\n", asset_mb);

    // Lowering the peak to what is held now, the document included, makes the later difference the
    // extra memory of the saves alone.
    g_peak = g_live.load();
    long long before = g_live;
    std::vector<std::uint8_t> saved;
    // From the second run on, the previous archive is still held while the next is built, so the
    // peak includes both.
    double save_ms = best_ms(3, [&] { saved = *save_project(doc); });
    std::printf("save_project: %.1f ms (%.0f MB/s of input), file %.1f MB, peak extra memory %.1f MB\n", save_ms,
                asset_mb / (save_ms / 1000), saved.size() / 1e6, (g_peak - before) / 1e6);

    std::vector<std::uint8_t> before_saved;
    double before_ms = best_ms(3, [&] { before_saved = single_threaded_save(doc); });
    std::printf("  on %u threads; libzip deflating on one core: %.1f ms, file %.1f MB; ratio %.3f (goal <= 0.25); "
                "same entries and bytes: %s\n",
                WorkerPool::shared().concurrency(), before_ms, before_saved.size() / 1e6, save_ms / before_ms,
                same_entries(saved, before_saved) ? "yes" : "NO");

    // This reset covers the whole loop below, so the peak printed is the highest over all three
    // kinds of load.
    g_peak = g_live.load();
    before = g_live;
    // In turns, so that a busy machine slows all alike.
    WorkerPool one_core(0);
    double load_ms = 1e300, load_before_ms = 1e300, load_one_ms = 1e300;
    for (int i = 0; i < 5; ++i) {
        load_ms = std::min(load_ms, best_ms(1, [&] { auto d = load_project(saved); if (!d) std::abort(); }));
        load_before_ms =
            std::min(load_before_ms, best_ms(1, [&] { auto d = load_project(before_saved); if (!d) std::abort(); }));
        // Reads the same archive as the first load but on the other pool, so the ratio of the two
        // shows what the threads gain. The second load differs from the first in the archive
        // instead.
        load_one_ms = std::min(load_one_ms, best_ms(1, [&] {
            auto d = load_project(saved, kLoadBudget, one_core);
            if (!d) std::abort();
        }));
    }
    std::printf("load_project: %.1f ms (%.0f MB/s of file), peak extra memory %.1f MB; of the libzip-deflated file "
                "%.1f ms, ratio %.3f\n",
                load_ms, saved.size() / 1e6 / (load_ms / 1000), (g_peak - before) / 1e6, load_before_ms,
                load_ms / load_before_ms);
    std::printf("  on %u threads against one: %.1f ms, ratio %.3f (goal <= 0.35)\n", WorkerPool::shared().concurrency(),
                load_one_ms, load_ms / load_one_ms);
    {
        auto zip = ZipReader::open(saved);
        double inflate_ms = best_ms(3, [&] { auto t = zip->read_text("document.json"); if (!t) std::abort(); });
        std::printf("  of which document.json inflated alone: %.1f ms\n", inflate_ms);
    }

    std::string text = write_document_json(doc);
    double write_ms = best_ms(5, [&] { text = write_document_json(doc); });
    double nl = best_ms(5, [&] { auto j = nlohmann::json::parse(text); if (j.is_null()) std::abort(); });
    double rj = 1e300, rj_exact = 1e300, ours = 1e300;
    // In turns, so that a busy machine slows all alike.
    for (int i = 0; i < 5; ++i) {
        ours = std::min(ours, best_ms(1, [&] { auto d = read_document_json(text, true); if (!d) std::abort(); }));
        rj = std::min(rj, best_ms(1, [&] {
            rapidjson::Document j;
            j.Parse(text.data(), text.size());
            if (j.HasParseError()) std::abort();
        }));
        rj_exact = std::min(rj_exact, best_ms(1, [&] {
            rapidjson::Document j;
            // RapidJSON's default parse may miss the nearest double in the last bits; this flag
            // demands exact rounding, which takes longer, so both are timed.
            j.Parse<rapidjson::kParseFullPrecisionFlag>(text.data(), text.size());
            if (j.HasParseError()) std::abort();
        }));
    }
    std::printf("document.json: %.1f MB; write %.1f ms; typed read %.1f ms (%.0f MB/s); nlohmann DOM %.1f ms; "
                "RapidJSON DOM %.1f ms, with exact doubles %.1f ms; ours/nlohmann %.2f, ours/RapidJSON %.2f (goal <= "
                "1.2), against exact doubles %.2f\n",
                text.size() / 1e6, write_ms, ours, text.size() / 1e6 / (ours / 1000), nl, rj, rj_exact, ours / nl,
                ours / rj, ours / rj_exact);

    // g_total does not fall when memory is freed, so its growth divided by the 5 runs is what one
    // copy allocates. The divisor has to match the run count.
    long long total_before = g_total;
    bool shared = true;
    double clone_ms = best_ms(5, [&] {
        Document copy(doc);
        // Equal pointers mean one buffer serves both documents; a mismatch in one run keeps the
        // flag false from then on.
        shared = shared && copy.assets[0].data() == doc.assets[0].data();
    });
    long long per_clone = (g_total - total_before) / 5;
    std::printf("clone: %.2f ms, %.1f MB allocated per clone, %.1f MB of asset bytes shared, not copied (%s)\n",
                clone_ms, per_clone / 1e6, asset_mb, shared ? "yes" : "NO");
    return 0;
}
