// Parses a generated 20 MB SWF movie, uncompressed and zlib-compressed: 10,000 DefineShape tags
// of about 100 edges each and 2,000 frames of placements. Every tag is parsed into its record.
// Reports the parse time of each packing (best of several runs), the time of a bare inflate of
// the same compressed bytes, and the peak memory of a fresh process that reads and parses a file.
#include "swf_walk.h"
#include "swf_writer.h"

#include <fmt/core.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace qz::swf;
using namespace qz::swf::testing;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Shapes draw their edges half from a few shared outlines and half at random, placements move
// smoothly; zlib brings the file down to about three quarters of its size.
MovieWriter generate() {
    std::mt19937 rng(7);
    auto delta = [&](int range) { return int32_t(rng() % (2 * range + 1)) - range; };
    auto random_edge = [&]() -> ShapeRecord {
        if (rng() % 3 == 0) return StraightEdge{delta(60000), delta(60000)};
        return CurvedEdge{delta(60000), delta(60000), delta(60000), delta(60000)};
    };
    std::vector<std::vector<ShapeRecord>> outlines(16);
    for (auto& o : outlines)
        for (int e = 0; e < 100; ++e)
            o.push_back(random_edge());

    MovieWriter m;
    m.frame_count = 2000;
    for (uint16_t id = 1; id <= 10000; ++id) {
        DefineShape s;
        s.version = 3;
        s.id = id;
        s.bounds = {-20000, 20000, -20000, 20000};
        FillStyle solid;
        solid.color = {uint8_t(id), uint8_t(id >> 8), 128, 255};
        FillStyle gradient;
        gradient.type = FillType::LinearGradient;
        gradient.matrix = {1 << 14, 1 << 14, 300, -300, delta(4000), delta(4000)};
        gradient.gradient.records = {{0, {255, 0, 0, 255}}, {128, {0, 255, 0, 128}}, {255, {0, 0, 255, 255}}};
        LineStyle line;
        line.width = 20;
        s.styles.fills = {solid, gradient};
        s.styles.lines = {line};
        StyleChange start;
        start.move_to = Point{delta(20000), delta(20000)};
        start.fill1 = 1;
        start.line = 1;
        s.records.push_back(start);
        const auto& outline = outlines[id % outlines.size()];
        for (int e = 0; e < 100; ++e) {
            s.records.push_back(e % 2 ? random_edge() : outline[size_t(e)]);
            if (e == 50) {
                StyleChange change;
                change.fill0 = 2;
                s.records.push_back(change);
            }
        }
        m.add(s);
    }
    // Every frame moves 300 placements and replaces one.
    for (int frame = 0; frame < 2000; ++frame) {
        for (uint16_t depth = 1; depth <= 300; ++depth) {
            PlaceObject p;
            p.version = 2;
            p.depth = depth;
            p.move = frame > 0;
            if (frame == 0) p.character_id = depth;
            int32_t turn = (frame * 37 + depth * 11) % 4096;
            p.matrix = Matrix{65536 + turn * 8,         65536 + turn * 8, turn, -turn,
                              depth * 400 + frame * 20, depth * 200};
            if (depth % 10 == 0)
                p.color_transform = ColorTransform{256, 256, 256, int16_t(frame % 256), 0, 0, 0, 0};
            m.add(p);
        }
        RemoveObject remove;
        remove.version = 2;
        remove.depth = uint16_t(400 + frame % 20);
        m.add(remove);
        PlaceObject fresh;
        fresh.version = 2;
        fresh.depth = remove.depth;
        fresh.character_id = uint16_t(1 + frame % 10000);
        fresh.matrix = Matrix{};
        m.add(fresh);
        m.show_frame();
    }
    return m.end();
}

// Unpacks and parses every tag; returns the number of tags.
size_t parse(Bytes file) {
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

double time_of(auto&& f) {
    auto start = Clock::now();
    f();
    return seconds_since(start);
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes(size_t(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    return bytes;
}

// This process's peak resident memory in bytes. VmHWM belongs to the process image, unlike the
// rusage figure, which a spawned child inherits from its parent across exec.
long peak_resident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6) * 1024L;
    return -1;
}

// The peak resident memory, in bytes, of a fresh process that reads `path` and parses it.
long peak_of_child(const std::string& self, const std::string& path, const std::string& out) {
    std::string program = self, flag = "--peak", in = path, result = out;
    char* argv[] = {program.data(), flag.data(), in.data(), result.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto text = read_file(out);
    return std::atol(std::string(text.begin(), text.end()).c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--peak") {
        auto file = read_file(argv[2]);
        parse(file);
        std::ofstream(argv[3]) << peak_resident();
        return 0;
    }

    auto movie = generate();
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
    std::string dir = dir_template, self = "/proc/self/exe";
    std::string self_path(4096, '\0');
    ssize_t n = readlink(self.c_str(), self_path.data(), self_path.size() - 1);
    if (n <= 0) return 1;
    self_path.resize(size_t(n));
    long peaks[2] = {};
    const char* names[2] = {"movie_fws.swf", "movie_cws.swf"};
    const std::vector<uint8_t>* files[2] = {&fws, &cws};
    for (int i = 0; i < 2; ++i) {
        std::string path = dir + "/" + names[i];
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(files[i]->data()), std::streamsize(files[i]->size()));
        peaks[i] = peak_of_child(self_path, path, dir + "/peak.txt");
        std::remove(path.c_str());
    }
    std::remove((dir + "/peak.txt").c_str());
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
