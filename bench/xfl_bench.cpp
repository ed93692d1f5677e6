// The FLA import on a generated file of about 50 MB: 500 symbols of three layers and 60 frames each,
// 2,000 bitmaps (half PNG files, half compressed stored bitmaps, all of noise so that they stay large),
// and a main timeline of 20 layers of 3,000 keyframes. Timed as a whole and in its two halves (the archive
// read into memory, the document built from it), with the peak memory of a fresh process against what the
// entries inflate to and the pixels decode to.

#include "measure.h"

#include <qz/core/zip_archive.h>
#include "xfl_import.h"

#include <fmt/format.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace qz;
using namespace qz::import;
using qz::bench::time_of;
using Bytes = std::vector<std::uint8_t>;

constexpr int kRuns = 5;
// Sixty divides by both 6 and 10, so the spans written by `symbol_xml` fill their layers without a
// gap: ten shape tweens of six frames and six instance spans of ten.
constexpr int kSymbols = 500, kSymbolFrames = 60;
constexpr int kBitmaps = 2000;
// Pixels take 96 x 64 x 4 = 24,576 bytes per bitmap, 49.2 MB for all 2,000. Both sides must stay
// below 256, because `stored_bitmap` writes each of them into a single byte.
constexpr std::uint32_t kBitmapWidth = 96, kBitmapHeight = 64;
constexpr int kLayers = 20, kLayerFrames = 3000;

// Keeps the low byte of each draw. The generator is passed by reference, so successive bitmaps
// continue one sequence instead of repeating the same pixels.
Bytes noise(std::mt19937& rng, std::size_t n) {
    Bytes b(n);
    for (auto& x : b)
        x = std::uint8_t(rng());
    return b;
}

// Encodes through libpng's simplified API. `rgba` must hold kBitmapWidth x kBitmapHeight x 4
// bytes, as the row stride of 0 tells libpng that the rows follow each other without padding.
Bytes png_file(const Bytes& rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = kBitmapWidth;
    image.height = kBitmapHeight;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer given, this call only stores the number of bytes needed in `size`; the second
    // call does the writing.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    Bytes out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr);
    out.resize(size);
    return out;
}

// A compressed stored bitmap with premultiplied pixels, its zlib stream cut into chunks of 4 KB.
Bytes stored_bitmap(const Bytes& argb) {
    // The header is 26 bytes, zero except for those set below; the chunks start right after it.
    Bytes out(26, 0);
    out[0] = 3, out[1] = 5;
    out[4] = std::uint8_t(kBitmapWidth), out[6] = std::uint8_t(kBitmapHeight);
    out[24] = 1, out[25] = 1;
    // Noise does not shrink, so the buffer has to allow for output larger than the input.
    // `compress` then replaces the bound in `size` with the real length.
    uLongf size = compressBound(uLong(argb.size()));
    Bytes packed(size);
    compress(packed.data(), &size, argb.data(), uLong(argb.size()));
    packed.resize(size);
    // Each chunk is preceded by its length in two bytes, low byte first: 4096 is written as 00 10
    // in hex. The stream of a noise bitmap is slightly longer than its 24,576 bytes, which makes
    // six full chunks and a short seventh.
    for (std::size_t at = 0; at < packed.size(); at += 4096) {
        std::size_t n = std::min<std::size_t>(4096, packed.size() - at);
        out.push_back(std::uint8_t(n)), out.push_back(std::uint8_t(n >> 8));
        out.insert(out.end(), packed.begin() + std::ptrdiff_t(at), packed.begin() + std::ptrdiff_t(at + n));
    }
    // A length of zero ends the list. No chunk of data can be mistaken for it, since the loop runs
    // only while bytes are left.
    out.insert(out.end(), {0, 0});
    return out;
}

std::string shape_xml(int seed) {
    // The side of the shape is s * 20, from 2,000 to 9,980. Callers pass symbol plus frame, so the
    // keyframes of one tween differ: symbol 0 has 2,000 at frame 0 and 2,120 at frame 6.
    int s = 100 + seed % 400;
    return fmt::format(
        R"(<DOMShape><fills><FillStyle index="1"><LinearGradient><matrix><Matrix a="0.05" d="0.05"/></matrix>
<GradientEntry ratio="0" color="#FF0000"/><GradientEntry ratio="1" color="#0000FF"/></LinearGradient></FillStyle></fills>
<strokes><StrokeStyle index="1"><SolidStroke weight="2"><fill><SolidColor color="#000000"/></fill></SolidStroke></StrokeStyle></strokes>
<edges><Edge fillStyle1="1" strokeStyle="1" edges="!0 0|{0} 0[{0} {0} 0 {0}|0 0"/></edges></DOMShape>)",
        s * 20);
}

// One symbol: a shape tween on one layer, an instance of the previous symbol on another, a script layer.
std::string symbol_xml(int i) {
    std::string frames;
    for (int f = 0; f < kSymbolFrames; f += 6)
        frames += fmt::format(
            R"(<DOMFrame index="{}" duration="6" tweenType="shape" acceleration="-30"><elements>{}</elements></DOMFrame>)",
            f, shape_xml(i + f));
    std::string instances;
    // Symbol 7 places Symbol 6 in each of its spans, so showing one symbol leads down a long chain
    // of others. Its bitmap changes with the span: at frame 10 it is (7 * 4 + 10) % 2000 = 38.
    for (int f = 0; f < kSymbolFrames; f += 10)
        instances += fmt::format(
            R"(<DOMFrame index="{}" duration="10" tweenType="motion"><elements><DOMSymbolInstance libraryItemName="Symbol {}">
<matrix><Matrix a="0.5" d="0.5" tx="{}" ty="10"/></matrix><color><Color alphaMultiplier="0.5"/></color>
<filters><GlowFilter blurX="4" blurY="4"/></filters></DOMSymbolInstance><DOMBitmapInstance libraryItemName="Bitmap {}"/></elements></DOMFrame>)",
            f, std::max(0, i - 1), f * 3, (i * 4 + f) % kBitmaps);
    // The braces in `var x = {};` are a placeholder too, filled with the symbol's number, so the
    // script text differs from symbol to symbol. The script sits on the last frame, 59.
    return fmt::format(
        R"(<DOMSymbolItem name="Symbol {}" symbolType="graphic"><timeline><DOMTimeline name="Symbol {}"><layers>
<DOMLayer name="Skript"><frames><DOMFrame index="{}"><Code><script><![CDATA[stop();
var x = {};]]></script></Code></DOMFrame></frames></DOMLayer>
<DOMLayer name="Form"><frames>{}</frames></DOMLayer>
<DOMLayer name="Figur"><frames>{}</frames></DOMLayer>
</layers></DOMTimeline></timeline></DOMSymbolItem>)",
        i, i, kSymbolFrames - 1, i, frames, instances);
}

std::vector<std::uint8_t> generate_fla() {
    // The fixed seed gives the same pixels on every run, which keeps the timings of different runs
    // comparable.
    std::mt19937 rng(11);
    ZipWriter zip;
    std::string media = "<media>";
    for (int i = 0; i < kBitmaps; ++i) {
        Bytes pixels = noise(rng, std::size_t(kBitmapWidth) * kBitmapHeight * 4);
        std::string name = fmt::format("M {} 1.dat", i);
        if (i % 2 == 0) {
            // Every fourth byte is the alpha of an RGBA pixel, so the PNG half is opaque while the
            // stored half keeps noise in all four bytes.
            for (std::size_t p = 3; p < pixels.size(); p += 4)
                pixels[p] = 255;
            (void)zip.add("bin/" + name, png_file(pixels));
        } else {
            (void)zip.add("bin/" + name, stored_bitmap(pixels));
        }
        // The reference leaves out the `bin/` folder under which the entry was added.
        media += fmt::format(R"(<DOMBitmapItem name="Bitmap {}" bitmapDataHRef="{}"/>)", i, name);
    }
    media += "</media><symbols>";
    for (int i = 0; i < kSymbols; ++i) {
        (void)zip.add_text(fmt::format("LIBRARY/Symbol {}.xml", i), symbol_xml(i));
        media += fmt::format(R"(<Include href="Symbol {}.xml"/>)", i);
    }
    media += "</symbols>";
    std::string layers;
    for (int l = 0; l < kLayers; ++l) {
        layers += fmt::format(R"(<DOMLayer name="Ebene {}"><frames>)", l);
        // Twenty layers of 3,000 make 60,000 keyframes, each an instance. Neighbouring keyframes
        // name different symbols, and layers start 37 apart: layer 1 begins with Symbol 37 and
        // wraps to Symbol 0 at frame 463.
        for (int f = 0; f < kLayerFrames; ++f)
            layers += fmt::format(
                R"(<DOMFrame index="{}" tweenType="motion"><elements><DOMSymbolInstance libraryItemName="Symbol {}">
<matrix><Matrix tx="{}" ty="{}"/></matrix></DOMSymbolInstance></elements></DOMFrame>)",
                f, (l * 37 + f) % kSymbols, f % 550, l * 20);
        layers += "</frames></DOMLayer>";
    }
    (void)zip.add_text("DOMDocument.xml",
                       fmt::format(R"(<DOMDocument width="550" height="400" frameRate="24">{}<timelines>
<DOMTimeline name="Szene 1"><layers>{}</layers></DOMTimeline></timelines></DOMDocument>)",
                                   media, layers));
    return zip.finish().value();
}

ImportResult import_or_exit(const Bytes& file) {
    auto r = import_xfl(file);
    if (!r) {
        fmt::print("import failed: {}\n", r.error().to_string());
        std::exit(1);
    }
    // `*r` is an lvalue, so without the move the whole document would be copied.
    return std::move(*r);
}

} // namespace

int main(int argc, char** argv) {
    // This must come before the archive is generated: the child's peak should hold the file and
    // its import, not the generator's pixels and strings.
    if (auto child = qz::bench::peak_child(argc, argv)) {
        Bytes file = qz::bench::read_file(child->arg);
        ImportResult r = import_or_exit(file);
        child->report();
        return 0;
    }

    const Bytes fla = generate_fla();
    ImportResult first = import_or_exit(fla);
    if (!first.warnings.empty()) fmt::print("unexpected warnings, the first: {}\n", first.warnings[0]);

    std::uint64_t inflated = 0, pixels = 0;
    {
        LoadBudget unpacked(kMaxXflUnpacked);
        auto archive = read_xfl_archive(fla, unpacked);
        for (const auto& [path, bytes] : *archive)
            inflated += bytes->size();
    }
    for (const Asset& a : first.document.assets)
        pixels += a.data()->size();

    double read_time = 1e9, document_time = 1e9, whole_time = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        // Declared outside the timed lambda because the document step looks its files up in it,
        // and because freeing it then falls outside both clocks.
        std::optional<XflArchive> archive;
        read_time = std::min(read_time, time_of([&] {
                                 LoadBudget unpacked(kMaxXflUnpacked);
                                 archive = std::move(*read_xfl_archive(fla, unpacked));
                             }));
        std::optional<ImportResult> kept; // freed after the clock stops
        document_time = std::min(document_time, time_of([&] {
                                     kept = std::move(*read_xfl_document(
                                         [&](const std::string& p) { return xfl_file_lookup(*archive, p); }));
                                 }));
        // Emptied first, or the assignment in the next timing would destroy the old document while
        // the clock runs.
        kept.reset();
        whole_time = std::min(whole_time, time_of([&] { kept = import_or_exit(fla); }));
    }

    // `mkstemp` writes the chosen name over the six X's, so this has to be a writable array.
    char path[] = "/tmp/qz_xfl_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return 1;
    // A short write counts as a failure, since the child would otherwise import a truncated
    // archive.
    if (write(fd, fla.data(), fla.size()) != ssize_t(fla.size())) return 1;
    close(fd);
    long peak = qz::bench::peak_of_child(path);
    std::remove(path);

    // The generated file describes 60,000 keyframes on the main timeline and 1 + 10 + 6 in each of
    // the 500 symbols, 68,500 together.
    std::size_t keyframes = 0;
    for (const Timeline* t : first.document.timelines())
        for (const Layer& l : t->layers)
            keyframes += l.keyframes.size();
    fmt::print("FLA import of a {:.1f} MB file ({} symbols, {} bitmaps, {} keyframes in all), best of {}:\n",
               double(fla.size()) / 1e6, first.document.symbols.size(), first.document.assets.size(),
               keyframes, kRuns);
    fmt::print("  archive {:.3f} s + document {:.3f} s; whole import {:.3f} s (goal < 3 s)\n", read_time,
               document_time, whole_time);
    // The ratio divides the peak by the sum of both sizes. The compressed file counts towards the
    // peak because the child holds all of it in memory during the import.
    fmt::print(
        "  peak {:.1f} MB, file included = {:.2f} x the {:.1f} MB of inflated entries and {:.1f} MB of "
        "pixels (goal <= 3)\n",
        double(peak) / 1e6, double(peak) / double(inflated + pixels), double(inflated) / 1e6,
        double(pixels) / 1e6);
    return 0;
}
