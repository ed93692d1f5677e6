// The SWF import: joining one fill's edges into a path at two sizes (the time should grow linearly), the
// display list of 2,000 frames × 200 depths turned into layers (a change at every depth in every frame, and
// one every 100 frames) with the peak memory of each, and the whole import of the SWF benchmark's 20 MB
// movie against its bare parse, measured in turns in the same run.

#include "measure.h"
#include "swf_bench_movie.h"
#include "swf_walk.h"

#include "swf_import.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <random>
#include <string>

#include <unistd.h>

namespace {

using namespace qz;
using namespace qz::import;
using qz::bench::time_of;

constexpr int kRuns = 7;
constexpr int kEdgeRuns = 31;  // quick, so more turns against the noise of a shared machine

// Closed polygons of 100 edges, all under one fill: in walk order, as a shape's records deliver them, or
// shuffled, as the edges of a fill with many holes can arrive from a walk that switches between its sides.
std::vector<EdgeSegment> polygon_edges(std::size_t count, bool shuffled) {
    std::mt19937 rng(3);
    std::vector<EdgeSegment> edges;
    auto jitter = [&] { return std::int64_t(rng() % 50); };
    while (edges.size() < count) {
        std::int64_t cx = jitter() * 4000, cy = jitter() * 4000;
        std::vector<EdgePoint> points;
        for (int i = 0; i < 100; ++i) {
            double a = 2 * 3.141592653589793 * i / 100;
            points.push_back({cx + std::int64_t(3000 * std::cos(a)) + jitter(),
                              cy + std::int64_t(3000 * std::sin(a)) + jitter()});
        }
        for (std::size_t i = 0; i < points.size() && edges.size() < count; ++i) {
            EdgeSegment e;
            e.quadratic = i % 3 == 0;
            e.start = points[i];
            e.end = points[(i + 1) % points.size()];
            e.control = {(e.start.x + e.end.x) / 2 + 7, (e.start.y + e.end.y) / 2 - 7};
            edges.push_back(e);
        }
    }
    if (shuffled) std::shuffle(edges.begin(), edges.end(), rng);
    return edges;
}

constexpr std::uint32_t kFrames = 2000;
constexpr std::uint16_t kDepths = 200;

struct LayerRun {
    double record = 0, build = 0;
    std::size_t keyframes = 0;
};

// Records 2,000 frames of 200 depths, moving every entry every `every` frames, then builds the layers.
LayerRun build_layers_of(std::uint32_t every) {
    SwfConverter c;
    c.document.next_id = 2;
    for (std::uint16_t ch = 1; ch <= 4; ++ch)
        c.define_symbol(ch, 1000 + ch);
    SwfTimeline timeline;
    LayerRun run;
    run.record = time_of([&] {
        for (std::uint32_t f = 0; f < kFrames; ++f) {
            for (std::uint16_t d = 1; d <= kDepths && (f % every == 0); ++d) {
                swf::PlaceObject p;
                p.version = 2;
                p.depth = d;
                if (f == 0)
                    p.character_id = std::uint16_t(1 + d % 4);
                else
                    p.move = true;
                p.matrix = swf::Matrix{65536, 65536, 0, 0, std::int32_t(d * 100 + f), std::int32_t(f * 3)};
                timeline.place(c, p);
            }
            timeline.show_frame(c);
        }
    });
    std::vector<Layer> layers;
    run.build = time_of([&] { layers = timeline.build_layers(c); });
    for (const Layer& l : layers)
        run.keyframes += l.keyframes.size();
    return run;
}

// Unpacks and parses every tag, as the parse benchmark does.
void parse(const std::vector<std::uint8_t>& file) {
    auto unpacked = swf::unpack(file);
    if (!unpacked) std::exit(1);
    auto counts = swf::testing::walk_body(
        unpacked->body(), unpacked->version, [](const swf::Tag&, const swf::TagRecord&) {},
        [](const swf::Action&) {});
    if (!counts) std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    if (auto child = qz::bench::peak_child(argc, argv)) {
        if (child->arg == "every")
            build_layers_of(1);
        else if (child->arg == "sparse")
            build_layers_of(100);
        else
            qz::bench::value_or_exit(import_swf(qz::bench::read_file(child->arg)), "import");
        child->report();
        return 0;
    }
    // `import_bench --write FILE` only writes the movie, for profiling the import on its own.
    if (argc == 3 && std::string(argv[1]) == "--write") {
        auto fws = swf::testing::generate_bench_movie().fws();
        std::FILE* out = std::fopen(argv[2], "wb");
        bool written = out && std::fwrite(fws.data(), 1, fws.size(), out) == fws.size();
        if (out) std::fclose(out);
        return written ? 0 : 1;
    }

    fmt::print("edges_to_path, one fill of polygons of 100 edges, best of {}:\n", kEdgeRuns);
    for (bool shuffled : {false, true}) {
        double per_edge[2] = {};
        const std::size_t sizes[2] = {5000, 50000};
        for (int i = 0; i < 2; ++i) {
            auto edges = polygon_edges(sizes[i], shuffled);
            double best = 1e9;
            for (int r = 0; r < kEdgeRuns; ++r)
                best = std::min(best, time_of([&] { edges_to_path(edges, 0.05); }));
            per_edge[i] = best / double(sizes[i]);
            fmt::print("  {}, {:>6} edges: {:6.2f} ms (goal < 50 ms at 50,000)\n",
                       shuffled ? "shuffled  " : "walk order", sizes[i], best * 1e3);
        }
        fmt::print("  {}, time per edge at 50,000 / at 5,000: {:.2f}\n",
                   shuffled ? "shuffled  " : "walk order", per_edge[1] / per_edge[0]);
    }

    fmt::print("build_layers, {} frames x {} depths, best of {}:\n", kFrames, kDepths, kRuns);
    for (auto [name, every] : {std::pair<const char*, std::uint32_t>{"every", 1}, {"sparse", 100}}) {
        LayerRun best{1e9, 1e9, 0};
        for (int r = 0; r < kRuns; ++r) {
            LayerRun run = build_layers_of(every);
            best.record = std::min(best.record, run.record);
            best.build = std::min(best.build, run.build);
            best.keyframes = run.keyframes;
        }
        long peak = qz::bench::peak_of_child(name);
        fmt::print(
            "  a change every {:>3} frame(s): recording {:.3f} s, build_layers {:.3f} s (goal < 1 s), {} "
            "keyframes, peak {:.1f} MB (goal < 300 MB)\n",
            every, best.record, best.build, best.keyframes, double(peak) / 1e6);
    }

    auto movie = swf::testing::generate_bench_movie();
    auto fws = movie.fws();
    ImportResult first = qz::bench::value_or_exit(import_swf(fws), "import");
    double parse_time = 1e9, import_time = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        parse_time = std::min(parse_time, time_of([&] { parse(fws); }));
        std::optional<ImportResult> kept; // freed after the clock stops
        import_time = std::min(import_time, time_of([&] {
            kept = qz::bench::value_or_exit(import_swf(fws), "import");
        }));
    }
    char path[] = "/tmp/qz_import_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 1;
    if (write(fd, fws.data(), fws.size()) != ssize_t(fws.size())) return 1;
    close(fd);
    long peak = qz::bench::peak_of_child(path);
    std::remove(path);
    std::size_t keyframes = 0;
    for (const Layer& l : first.document.root.layers)
        keyframes += l.keyframes.size();
    fmt::print(
        "whole import of the SWF benchmark's {:.1f} MB movie ({} symbols, {} keyframes on the stage), best "
        "of {}:\n",
        double(fws.size()) / 1e6, first.document.symbols.size(), keyframes, kRuns);
    fmt::print("  parse {:.3f} s, import {:.3f} s = {:.2f} x the parse (goal <= 3), peak {:.1f} MB\n",
               parse_time, import_time, import_time / parse_time, double(peak) / 1e6);
    return 0;
}
