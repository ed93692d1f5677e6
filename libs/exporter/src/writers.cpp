// The frame-range exports to files.

#include "qz/exporter/writers.h"

#include "qz/exporter/gif.h"
#include "qz/exporter/names.h"

#include <qz/core/atomic_file.h>
#include <qz/core/files.h>
#include <qz/render/target.h>

#include <deque>
#include <future>
#include <optional>

namespace qz::exporter {

// Exports a frame range as numbered PNG files, as one GIF, or as a sprite sheet with a JSON file
// beside it. Each export passes run_frame_loop a sink, and an error returned by the sink ends the
// loop. The PNG sink hands frames to background tasks, the GIF sink appends to a file that is
// committed after the last frame, and the sheet sink gathers every frame before anything is
// encoded.
Result<std::uint32_t> export_png_sequence(const Document& document, const FrameSettings& settings,
                                          const std::filesystem::path& folder, std::string_view stem) {
    // Encoding and the flushed write of each file run beside the rendering of the next frames; at most
    // `kInFlight` frames wait, so memory stays bounded, and errors are taken in frame order.
    constexpr std::size_t kInFlight = 4;
    // The oldest task is at the front, so settling from there meets errors in frame order.
    std::deque<std::future<Result<void>>> pending;
    std::optional<Error> failure;
    auto settle_oldest = [&] {
        // Blocks until that file is done, which is what holds the rendering back when the queue is
        // full. Only the first error is kept.
        Result<void> r = pending.front().get();
        pending.pop_front();
        if (!r && !failure) failure = r.error();
    };
    auto n = run_frame_loop(document, settings, [&](std::span<const std::uint8_t> rgba, ExportSize size,
                                                    std::uint32_t i) -> Result<void> {
        while (pending.size() >= kInFlight || (!pending.empty() && failure)) settle_oldest();
        if (failure) return unexpected(*failure);
        // The index counts from 0 within the range, so the first file gets number 1 wherever the
        // range starts.
        std::filesystem::path file = folder / sequence_file_name(stem, i + 1);
        // The pixels are copied because the task outlives this sink call. The async policy is
        // needed too: a deferred task would not run until get().
        pending.push_back(std::async(std::launch::async, [pixels = std::vector<std::uint8_t>(rgba.begin(), rgba.end()), size,
                                                          file = std::move(file)]() -> Result<void> {
            auto png = render::encode_png(pixels, size.width, size.height);
            if (!png) return unexpected(std::move(png).error());
            return write_file_atomic(file, *png);
        }));
        return {};
    });
    while (!pending.empty()) settle_oldest();
    // The last few files are settled only after the loop, so their errors show up here even when
    // every frame rendered.
    if (failure) return unexpected(*failure);
    return n;
}

Result<std::uint32_t> export_gif(const Document& document, const FrameSettings& settings, const std::filesystem::path& path) {
    // Created before rendering, so a target that cannot be written fails without the cost of a
    // frame.
    auto file = GifFile::create(path);
    if (!file) return unexpected(std::move(file).error());
    std::uint16_t delay = gif_delay(document.fps);
    auto n = run_frame_loop(document, settings, [&](std::span<const std::uint8_t> rgba, ExportSize size, std::uint32_t) {
        return file->add_frame(rgba, size.width, size.height, delay);
    });
    if (!n) return n;
    // Returning before this point drops the file uncommitted and leaves an existing GIF as it was.
    if (auto r = file->commit(); !r) return unexpected(std::move(r).error());
    return n;
}

Result<SheetResult> export_sprite_sheet(const Document& document, const FrameSettings& settings,
                                        const std::filesystem::path& path) {
    std::optional<SpriteSheet> sheet;
    // The grid is sized from this count, and place() refuses any index beyond it, so it must match
    // the number of frames the loop delivers.
    auto frames = std::uint32_t(frame_range(settings.first_frame, settings.last_frame).count());
    auto n = run_frame_loop(document, settings, [&](std::span<const std::uint8_t> rgba, ExportSize size,
                                                    std::uint32_t i) -> Result<void> {
        // Allocated with the first frame: the range check comes first, and no frame is kept beside the sheet.
        if (!sheet) {
            auto made = SpriteSheet::allocate(sheet_layout(frames, size.width, size.height));
            if (!made) return unexpected(std::move(made).error());
            sheet.emplace(std::move(*made));
        }
        return sheet->place(i, rgba);
    });
    if (!n) return unexpected(std::move(n).error());
    // A range holds at least one frame, so a loop that succeeded has called the sink and filled
    // the optional.
    const SheetLayout& l = sheet->layout();
    {
        // The inner block frees the encoded image before the JSON is built.
        auto png = render::encode_png(sheet->pixels(), std::uint32_t(l.width), std::uint32_t(l.height));
        if (!png) return unexpected(std::move(png).error());
        if (auto r = write_file_atomic(path, *png); !r) return unexpected(std::move(r).error());
    }
    std::string json = sprite_sheet_json(l, document.fps, file_name_of(path).value_or(""));
    // Written second, so a failed image write leaves an existing description untouched.
    if (auto r = write_file_atomic(sheet_json_path(path), json); !r) return unexpected(std::move(r).error());
    return SheetResult{*n, l};
}

}  // namespace qz::exporter
