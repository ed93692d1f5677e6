// Export speed, GIF quality and the sprite sheet's memory.
//
// Speed, on a generated 800 × 480 movie of 50 moving gradient shapes over 120 frames: the bare frame loop
// (render and read-back into a sink that drops the frame), the PNG sequence, the GIF and its encoder alone,
// MP4 into a fake ffmpeg that discards its input and into the real one. Quality: PSNR over RGB of a GIF
// frame against its source, for a frame of each example, a hue-by-brightness gradient and a photo-like
// image, for our quantiser with and without dithering, a uniform 6 × 7 × 6 palette and ffmpeg's
// palettegen/paletteuse. Memory: the peak of a 100-frame sheet of 400 × 240 frames.

#include "measure.h"

#include <qz/examples/examples.h>
#include <qz/exporter/frames.h>
#include <qz/exporter/gif.h>
#include <qz/exporter/video.h>
#include <qz/exporter/writers.h>
#include <qz/core/process.h>

#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

using namespace qz;
namespace fs = std::filesystem;

namespace {

// The path is in local coordinates and lies within a size × size square; transform x and y only
// move its top left corner. The gradient runs along that square's diagonal, so each shape needs a
// fill that changes from pixel to pixel.
Element gradient_shape(std::uint64_t id, double x, double y, double size, Rgba a, Rgba b) {
    Element e;
    e.id = id;
    e.transform.x = x;
    e.transform.y = y;
    Shape s;
    s.path = {PathCmd::move_to(0, 0), PathCmd::line_to(size, 0), PathCmd::line_to(size * 0.8, size),
              PathCmd::line_to(0, size * 0.7), PathCmd::close()};
    s.fill = Paint(PaintLinear{{0, 0}, {size, size}, {{0, a}, {1, b}}});
    e.kind = std::move(s);
    return e;
}

// Gives every frame its own keyframe of duration 1 with 50 newly built elements, so nothing
// carries over from one frame to the next. At 120 frames the document holds 6000 elements.
Document moving_movie(std::uint32_t frames) {
    Document d = Document::make(800, 480, 24);
    Layer& l = d.root.layers.at(0);
    // Whatever keyframes make() put on the layer must go, or they would share frames with the ones
    // added below.
    l.keyframes.clear();
    std::uint64_t id = 10;
    for (std::uint32_t f = 0; f < frames; ++f) {
        Keyframe k;
        k.start = f;
        k.duration = 1;
        for (int i = 0; i < 50; ++i) {
            // t advances by about one full turn in 120 frames, and i shifts the phase of each
            // shape. For i = 0, frame 60 gives t = 3.14.
            double t = f / 120.0 * 6.283 + i;
            // With i at most 49 no channel wraps in its 8 bits: a ends at (245, 53, 236) and b at
            // (10, 196, 180). The alpha of 230 in b makes the shapes blend where they overlap.
            Rgba a{std::uint8_t(i * 5), std::uint8_t(200 - i * 3), std::uint8_t(40 + i * 4), 255};
            Rgba b{std::uint8_t(255 - i * 5), std::uint8_t(i * 4), std::uint8_t(180), 230};
            // Sizes run from 40 to 40 + 6 * 12 = 112 and x from 40 to 680, so no shape passes x =
            // 792 on the 800 wide canvas.
            k.elements.push_back(gradient_shape(id++, 360 + 320 * std::cos(t * 0.7 + i), 200 + 180 * std::sin(t + i * 0.3),
                                                40 + i % 7 * 12, a, b));
        }
        l.keyframes.push_back(std::move(k));
    }
    // id is already one past the last one used (6010 for 120 frames), so elements added later
    // cannot collide with these.
    d.next_id = id;
    return d;
}

// Callers pass the number of frames: 120 for the whole speed movie, 1 for a single still. Scripts
// are off so that the timings cover drawing and encoding alone.
exporter::FrameSettings all_frames(std::uint32_t n) {
    exporter::FrameSettings s;
    s.last_frame = n;
    s.run_scripts = false;
    return s;
}

// The mean squared error over red, green and blue, on a decibel scale against the peak of 255;
// alpha is skipped. If every channel is off by 5, the mean is 25 and the result 34.15 dB. Equal
// images give 99 instead of a division by zero, and so does an empty one, so a caller must compare
// sizes first.
double psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4)
        for (int k = 0; k < 3; ++k) {
            double d = double(a[i + k]) - b[i + k];
            sum += d * d;
            ++n;
        }
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255 / (sum / double(n)));
}

// A 3 × 3 mean. It stands in for an eye that merges neighbouring pixels, which is how dithering is
// meant to be seen; quality_row compares blurred images with a blurred source.
std::vector<std::uint8_t> box_blur(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> out(px.size());
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k) {
                int sum = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        int xx = int(x) + dx, yy = int(y) + dy;
                        // Neighbours outside the image are left out and n counts only the rest: 4
                        // samples in a corner, 6 on an edge. Dividing by 9 there would darken the
                        // border.
                        if (xx < 0 || yy < 0 || xx >= int(w) || yy >= int(h)) continue;
                        sum += px[(std::size_t(yy) * w + std::size_t(xx)) * 4 + std::size_t(k)];
                        ++n;
                    }
                out[(std::size_t(y) * w + x) * 4 + std::size_t(k)] = std::uint8_t(sum / n);
            }
    return out;
}

// Our GIF of one frame, decoded back to RGBA.
std::vector<std::uint8_t> gif_round_trip(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h, bool dither) {
    // No file is written here. GIF's compression is lossless, so the loss lies in the palette and
    // the indexes, and looking them up gives the decoded colours.
    exporter::IndexedFrame f = exporter::quantize_frame(px, w, h, {dither});
    std::vector<std::uint8_t> out(px.size());
    for (std::size_t i = 0; i < f.indexes.size(); ++i) {
        auto c = f.palette[f.indexes[i]];
        out[i * 4] = c[0], out[i * 4 + 1] = c[1], out[i * 4 + 2] = c[2], out[i * 4 + 3] = 255;
    }
    return out;
}

// The baseline that ignores the image: each channel is rounded on its own to evenly spaced levels.
// 6 × 7 × 6 makes 252 colours, which fits a GIF palette of 256; green has the extra level.
std::vector<std::uint8_t> uniform_palette(const std::vector<std::uint8_t>& px) {
    std::vector<std::uint8_t> out(px.size());
    const int levels[3] = {6, 7, 6};
    for (std::size_t i = 0; i < px.size(); i += 4) {
        for (int k = 0; k < 3; ++k) {
            // Red 100 gives 100 * 5 / 255 = 1.96, so level 2, and comes back as 102. Green 100
            // gives 2.35, also level 2, but comes back as 85.
            int q = int(std::lround(px[i + std::size_t(k)] * (levels[k] - 1) / 255.0));
            out[i + std::size_t(k)] = std::uint8_t(std::lround(q * 255.0 / (levels[k] - 1)));
        }
        out[i + 3] = 255;
    }
    return out;
}

// ffmpeg's palettegen (per frame) and paletteuse without dithering; empty without ffmpeg.
std::vector<std::uint8_t> ffmpeg_palette(const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h) {
    auto ffmpeg = find_program("ffmpeg");
    if (!ffmpeg) return {};
    fs::path dir = fs::temp_directory_path() / "qz_export_bench_ff";
    fs::create_directories(dir);
    // The temporary stream closes at the end of this statement, so the pixels are on disk before
    // ffmpeg opens the file.
    std::ofstream(dir / "in.rgba", std::ios::binary).write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    // True only if the process started and exited with 0.
    auto run = [&](std::vector<std::string> args) {
        SpawnOptions o;
        o.program = *ffmpeg;
        o.args = std::move(args);
        o.quiet_stderr = true;
        auto c = ChildProcess::spawn(o);
        return c && c->wait() == 0;
    };
    // The first run writes the GIF, the second decodes it to raw RGBA; && skips the second if the
    // first fails. Raw input has no header, so its pixel format and size must be given.
    bool ok = run({"-y", "-v", "error", "-f", "rawvideo", "-pix_fmt", "rgba", "-s", size, "-i", (dir / "in.rgba").string(),
                   "-vf", "split[a][b];[a]palettegen=stats_mode=single[p];[b][p]paletteuse=new=1:dither=none",
                   (dir / "out.gif").string()}) &&
              run({"-y", "-v", "error", "-i", (dir / "out.gif").string(), "-f", "rawvideo", "-pix_fmt", "rgba",
                   (dir / "out.rgba").string()});
    if (!ok) return {};
    return bench::read_file((dir / "out.rgba").string());
}

// Hue runs once round the colour circle from left to right, and brightness falls from 1 to nearly
// 0.15 from top to bottom, at full saturation.
std::vector<std::uint8_t> hue_gradient(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // hue lies in [0, 6): its whole part picks a row of the table and f blends within it.
            // At x = 200 of 800, hue is 1.5, so row 1 gives (0.5, 1, 0), which in the top row is
            // (128, 255, 0).
            double hue = 6.0 * x / w, v = 1.0 - 0.85 * y / h, f = hue - std::floor(hue);
            double rgb[6][3] = {{1, f, 0}, {1 - f, 1, 0}, {0, 1, f}, {0, 1 - f, 1}, {f, 0, 1}, {1, 0, 1 - f}};
            int s = int(hue) % 6;
            for (int k = 0; k < 3; ++k) px[(std::size_t(y) * w + x) * 4 + std::size_t(k)] = std::uint8_t(std::lround(255 * v * rgb[s][k]));
            px[(std::size_t(y) * w + x) * 4 + 3] = 255;
        }
    return px;
}

// Smooth light, a few soft blobs and fine grain: what a photograph asks of a palette.
std::vector<std::uint8_t> photo_like(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    // A fixed seed, so that the figures of two runs compare the same grain.
    std::mt19937 rng(7);
    std::normal_distribution<double> grain(0, 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            double u = double(x) / w, v = double(y) / h;
            double sky = 1 - v;
            double blob = std::exp(-((u - 0.3) * (u - 0.3) + (v - 0.6) * (v - 0.6)) * 18);
            double leaf = 0.5 + 0.5 * std::sin(u * 40 + std::sin(v * 13) * 3);
            // The stripes of leaf touch only green and are weighted by 1 - sky, so they fade in
            // towards the bottom.
            double c[3] = {90 + 120 * sky + 110 * blob, 110 + 90 * sky + 60 * leaf * (1 - sky), 150 + 100 * sky - 80 * blob};
            // Each channel draws its own grain. The clamp is needed: at the centre of the blob red
            // is already 248 before the grain, and a value above 255 does not fit the byte.
            for (int k = 0; k < 3; ++k)
                px[(std::size_t(y) * w + x) * 4 + std::size_t(k)] = std::uint8_t(std::clamp(c[k] + grain(rng), 0.0, 255.0));
            px[(std::size_t(y) * w + x) * 4 + 3] = 255;
        }
    return px;
}

void quality_row(const char* name, const std::vector<std::uint8_t>& px, std::uint32_t w, std::uint32_t h) {
    auto plain = gif_round_trip(px, w, h, false), dithered = gif_round_trip(px, w, h, true);
    auto ff = ffmpeg_palette(px, w, h);
    // An empty or wrongly sized result prints as nan instead of a score over part of the image.
    double ff_db = ff.size() == px.size() ? psnr(ff, px) : NAN;
    auto blurred_src = box_blur(px, w, h);
    std::printf("  %-22s ours %6.2f dB  dithered %6.2f dB (blurred %6.2f vs undithered blurred %6.2f)  uniform %6.2f dB  "
                "ffmpeg %6.2f dB\n",
                name, psnr(plain, px), psnr(dithered, px), psnr(box_blur(dithered, w, h), blurred_src),
                psnr(box_blur(plain, w, h), blurred_src), psnr(uniform_palette(px), px), ff_db);
}

// The work of the memory measurement, kept apart so that main can run it in a process of its own.
void sheet_work() {
    Document d = moving_movie(100);
    // Only the canvas shrinks; the shapes keep the positions laid out for 800 × 480.
    d.width = 400;
    d.height = 240;
    exporter::FrameSettings s = all_frames(100);
    fs::path out = fs::temp_directory_path() / "qz_export_bench_sheet.png";
    auto r = exporter::export_sprite_sheet(d, s, out);
    if (!r) std::exit(1);
    fs::remove(out);
    fs::remove(exporter::sheet_json_path(out));
}

}  // namespace

int main(int argc, char** argv) {
    // This must stay ahead of everything else: the child does the sheet alone, and the movies and
    // buffers below would raise its peak.
    if (auto child = bench::peak_child(argc, argv)) {
        sheet_work();
        child->report();
        return 0;
    }
    const std::uint32_t frames = 120;
    Document movie = moving_movie(frames);
    fs::path dir = fs::temp_directory_path() / "qz_export_bench";
    fs::create_directories(dir);

    // Divides the fixed 120 frames by the seconds, so the timed work must cover exactly those. If
    // the bare loop takes 2 s and an export 2.5 s, it prints 48 frames/s and 0.80. A base of 0
    // leaves the ratio out, as for the bare loop itself.
    auto rate = [&](const char* name, double seconds, double base) {
        std::printf("  %-34s %7.1f frames/s%s\n", name, frames / seconds,
                    base > 0 ? (" (" + std::to_string(base / seconds).substr(0, 4) + " × the bare loop)").c_str() : "");
        return seconds;
    };
    std::printf("export of 800 × 480, 50 moving gradient shapes, %u frames\n", frames);
    double bare = rate("bare frame loop", bench::time_of([&] {
        (void)exporter::run_frame_loop(movie, all_frames(frames), [](std::span<const std::uint8_t>, exporter::ExportSize, std::uint32_t) -> Result<void> { return {}; });
    }), 0);
    rate("PNG sequence", bench::time_of([&] { (void)exporter::export_png_sequence(movie, all_frames(frames), dir, "b"); }), bare);
    rate("animated GIF", bench::time_of([&] { (void)exporter::export_gif(movie, all_frames(frames), dir / "b.gif"); }), bare);

    // Frames are rendered and copied beforehand, so the encoder is timed without the drawing. 30
    // frames of 800 × 480 take about 46 MB.
    std::vector<std::vector<std::uint8_t>> kept;
    (void)exporter::run_frame_loop(movie, all_frames(30), [&](std::span<const std::uint8_t> rgba, exporter::ExportSize, std::uint32_t) -> Result<void> {
        kept.emplace_back(rgba.begin(), rgba.end());
        return {};
    });
    double enc = bench::time_of([&] {
        auto e = exporter::GifEncoder::start([](std::span<const std::uint8_t>) { return true; }, 800, 480);
        for (const auto& f : kept) (void)e->add_frame(f, 4);
        (void)e->finish();
    });
    std::printf("  %-34s %7.1f frames/s\n", "GIF encoder alone", kept.size() / enc);

    fs::path fake = dir / "ffmpeg";
    // cat reads to the end of its input, so the exporter can write all its frames into the pipe
    // and then sees a normal exit.
    std::ofstream(fake) << "#!/bin/sh\nexec cat > /dev/null\n";
    fs::permissions(fake, fs::perms::owner_all);
    rate("MP4 into a discarding fake ffmpeg", bench::time_of([&] {
        auto r = exporter::export_video(movie, all_frames(frames), {fake, dir / "b.mp4"});
        if (!r) std::printf("  fake ffmpeg failed: %s\n", r.error().to_string().c_str());
    }), bare);
    if (auto real = find_program("ffmpeg"))
        rate("MP4 through the real ffmpeg", bench::time_of([&] {
            auto r = exporter::export_video(movie, all_frames(frames), {*real, dir / "b.mp4"});
            if (!r) std::printf("  ffmpeg failed: %s\n", r.error().to_string().c_str());
        }), bare);

    std::printf("GIF quality, PSNR over RGB\n");
    for (const examples::Example& e : examples::example_table()) {
        Document d = e.build();
        exporter::FrameSettings s = all_frames(1);
        // quality_row walks the pixels by this width and height, so they must match the frame the
        // loop delivers.
        exporter::ExportSize size = exporter::export_size(d, 1);
        std::vector<std::uint8_t> frame;
        (void)exporter::run_frame_loop(d, s, [&](std::span<const std::uint8_t> rgba, exporter::ExportSize, std::uint32_t) -> Result<void> {
            frame.assign(rgba.begin(), rgba.end());
            return {};
        });
        quality_row(std::string(e.id).c_str(), frame, size.width, size.height);
    }
    quality_row("gradient 800 × 480", hue_gradient(800, 480), 800, 480);
    quality_row("photo-like 800 × 480", photo_like(800, 480), 800, 480);

    long peak = bench::peak_of_child("sheet");
    // The sheet is 10 × 10 frames, 4000 × 2400 pixels or 36.6 MiB; two frames add 0.7 MiB, so the
    // line gives 69.4 MiB to hold the peak against. Nothing here fails if the peak is higher.
    double sheet_mib = 400.0 * 10 * 240 * 10 * 4 / (1 << 20), frame_mib = 400.0 * 240 * 4 / (1 << 20);
    std::printf("sprite sheet of 100 frames of 400 × 240: peak %.1f MiB (sheet %.1f MiB + 2 frames + 32 MiB = %.1f MiB)\n",
                peak / 1048576.0, sheet_mib, sheet_mib + 2 * frame_mib + 32);
    fs::remove_all(dir);
    return 0;
}
