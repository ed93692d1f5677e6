// Writes and reads a project-sized archive: about 50 MB of image assets and a document text. The writer runs
// on the shared worker pool and, for comparison, on the calling thread alone.
#include "qz/core/worker_pool.h"
#include "qz/core/zip_archive.h"

#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// An image that compresses like a drawing with some texture: smooth gradients, flat areas and a little noise.
std::shared_ptr<const std::vector<std::uint8_t>> make_image(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    // The cast comes first so that the product is computed in `size_t` and not in `int`.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * 4];
            // Tiles of 128 x 128 pixels form diagonal bands; in a 1024 x 1024 image 21 of the 64
            // tiles are flat. The generator is not advanced inside them.
            bool flat = ((x / 128) + (y / 128)) % 3 == 0;
            std::uint8_t noise = flat ? 0 : static_cast<std::uint8_t>(rng() & 7);
            // The gradient reaches 254 at the right edge of a 1024 pixel image, so with noise of
            // up to 7 the sum can pass 255 and wrap: 254 + 7 becomes 5.
            p[0] = static_cast<std::uint8_t>(x * 255 / w + noise);
            p[1] = static_cast<std::uint8_t>(y * 255 / h + noise);
            p[2] = flat ? 200 : static_cast<std::uint8_t>((x ^ y) & 0xFF);
            p[3] = 255;
        }
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(px));
}

} // namespace

int main() {
    std::vector<std::shared_ptr<const std::vector<std::uint8_t>>> images;
    std::size_t total = 0;
    // Each image is 4 MiB, so twelve make about 50.3 MB. The index as seed gives each its own
    // noise.
    for (unsigned i = 0; i < 12; ++i) {
        images.push_back(make_image(1024, 1024, i));
        total += images.back()->size();
    }
    std::string doc;
    while (doc.size() < (2u << 20))
        doc +=
            "    {\n      \"id\": 12345,\n      \"transform\": [1.0, 0.0, 0.0, 1.0, 10.5, 20.25]\n    },\n";
    total += doc.size();

    constexpr int runs = 3;
    double best_write = 1e9, best_alone = 1e9, best_read = 1e9;
    std::size_t archive_size = 0;
    // A pool of zero workers leaves the work to the calling thread, the baseline for the shared
    // pool.
    qz::WorkerPool alone(0);
    // Builds the archive from nothing on each call, so adding the entries is timed along with
    // `finish`. The result is moved out to avoid copying the archive inside the timed span.
    auto write = [&](qz::WorkerPool& pool) {
        qz::ZipWriter writer;
        if (!writer.add_text("document.json", doc)) std::abort();
        for (std::size_t i = 0; i < images.size(); ++i)
            if (!writer.add("assets/" + std::to_string(i + 1) + ".rgba", images[i])) std::abort();
        auto zip = writer.finish(pool);
        if (!zip) fmt::print("write failed: {}\n", zip.error().to_string()), std::abort();
        return std::move(*zip);
    };
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        (void)write(alone);
        best_alone = std::min(best_alone, seconds_since(start));
        start = Clock::now();
        auto zip = write(qz::WorkerPool::shared());
        best_write = std::min(best_write, seconds_since(start));
        archive_size = zip.size();

        // Opening the archive is part of the read time, as are the lookups by name.
        start = Clock::now();
        auto reader = qz::ZipReader::open(zip);
        if (!reader) return 1;
        std::size_t read = reader->read_text("document.json").value().size();
        for (std::size_t i = 0; i < images.size(); ++i)
            read += reader->read("assets/" + std::to_string(i + 1) + ".rgba").value().size();
        best_read = std::min(best_read, seconds_since(start));
        // `total` was summed from the sources before writing, so a lost or shortened entry ends
        // the run with exit code 1 after the message.
        if (read != total) return fmt::print("read {} of {} bytes\n", read, total), 1;
    }
    double mb = static_cast<double>(total) / 1e6;
    fmt::print("zip archive, {:.1f} MB of entries -> {:.1f} MB archive (best of {}):\n", mb,
               archive_size / 1e6, runs);
    // The ratio is shared pool time over single thread time, so smaller is better: 0.25 means the
    // pool was four times as fast.
    fmt::print("  write (deflate level 6): {:.3f} s, {:.0f} MB/s on {} threads; {:.3f} s on one, ratio {:.3f}\n",
               best_write, mb / best_write, qz::WorkerPool::shared().concurrency(), best_alone,
               best_write / best_alone);
    fmt::print("  read (inflate + CRC):    {:.3f} s, {:.0f} MB/s\n", best_read, mb / best_read);
}
