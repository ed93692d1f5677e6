// Parses a generated 20 MB SWF movie, uncompressed and zlib-compressed: 10,000 DefineShape tags
// of about 100 edges each and 2,000 frames of placements. Every tag is parsed into its record.
// Reports the parse time of each packing (best of several runs), the time of a bare inflate of
// the same compressed bytes, and the peak memory of a fresh process that reads and parses a file.
#include "measure.h"
#include "swf_bench_movie.h"
#include "swf_walk.h"

#include <fmt/core.h>

#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qz::swf;
using namespace qz::swf::testing;
using qz::bench::time_of;

// Unpacks and parses every tag; returns the number of tags.
size_t parse(qz::ByteView file) {
    size_t records = 0;
    auto unpacked = unpack(file);
    if (!unpacked) {
        fmt::print("unpack failed: {}\n", unpacked.error().to_string());
        std::exit(1);
    }
    auto counts = walk_body(
        unpacked->body(), unpacked->version,
        [&](const Tag&, const TagRecord& r) {
            if (const auto* s = std::get_if<DefineShape>(&r)) records += s->records.size();
        },
        [](const Action&) {});
    if (!counts) {
        fmt::print("parse failed: {}\n", counts.error().to_string());
        std::exit(1);
    }
    return counts->tags + records;
}

} // namespace

int main(int argc, char** argv) {
    if (auto child = qz::bench::peak_child(argc, argv)) {
        parse(qz::bench::read_file(child->arg));
        child->report();
        return 0;
    }

    auto movie = generate_bench_movie();
    auto body = movie.body();
    auto fws = movie.fws();
    auto cws = movie.cws();
    size_t count = parse(fws);
    if (parse(cws) != count) return fmt::print("the packings disagree\n"), 1;

    // The measurements take turns, so that each meets the same load of a shared machine.
    constexpr int runs = 9;
    std::vector<uint8_t> inflated(body.size());
    auto inflate = [&] {
        uLongf size = uLongf(inflated.size());
        if (uncompress(inflated.data(), &size, cws.data() + 8, uLong(cws.size() - 8)) != Z_OK) std::exit(1);
    };
    double fws_time = 1e9, cws_time = 1e9, unpack_time = 1e9, inflate_time = 1e9;
    for (int i = 0; i < runs; ++i) {
        fws_time = std::min(fws_time, time_of([&] { parse(fws); }));
        cws_time = std::min(cws_time, time_of([&] { parse(cws); }));
        unpack_time = std::min(unpack_time, time_of([&] {
                                   if (!unpack(cws)) std::exit(1);
                               }));
        inflate_time = std::min(inflate_time, time_of(inflate));
    }

    char dir_template[] = "/tmp/swf_bench_XXXXXX";
    if (!mkdtemp(dir_template)) return 1;
    std::string dir = dir_template;
    long peaks[2] = {};
    const char* names[2] = {"movie_fws.swf", "movie_cws.swf"};
    const std::vector<uint8_t>* files[2] = {&fws, &cws};
    for (int i = 0; i < 2; ++i) {
        std::string path = dir + "/" + names[i];
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(files[i]->data()), std::streamsize(files[i]->size()));
        peaks[i] = qz::bench::peak_of_child(path);
        std::remove(path.c_str());
    }
    rmdir(dir.c_str());

    double mb = double(body.size() + 8) / 1e6;
    fmt::print(
        "SWF parse of {:.1f} MB (10,000 shapes of 100 edges, 2,000 frames of 300 placements; {} tags and "
        "shape records), "
        "best of {}:\n",
        mb, count, runs);
    fmt::print("  FWS:                {:.3f} s, {:.0f} MB/s (goal < 0.5 s)\n", fws_time, mb / fws_time);
    fmt::print("  CWS ({:.1f} MB):      {:.3f} s; bare inflate {:.3f} s; beyond it {:.3f} s (goal <= FWS)\n",
               double(cws.size()) / 1e6, cws_time, inflate_time, cws_time - inflate_time);
    fmt::print("  CWS unpack alone:   {:.3f} s\n", unpack_time);
    for (int i = 0; i < 2; ++i)
        fmt::print("  peak memory, {}: {:.1f} MB = {:.2f} x the unpacked size (goal <= 2)\n",
                   i == 0 ? "FWS" : "CWS", double(peaks[i]) / 1e6,
                   double(peaks[i]) / double(body.size() + 8));
    return 0;
}
