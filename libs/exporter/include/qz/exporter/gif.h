#pragma once
// Animated GIF: the frame delay, our own colour quantiser and a writer that streams frames into a
// temporary file beside the target and renames it over the target only once the GIF is complete.
//
// Each frame gets a local colour table of its own (GIF89a, no global table, looping forever). Pixels whose
// alpha is below 128 share one transparent entry; the rest count as opaque. A frame with no more colours
// than entries keeps exactly its colours; otherwise median cut over a 2^15-bin histogram, refined by two
// k-means passes, maps the pixels with serpentine Floyd–Steinberg diffusion.

#include <qz/core/result.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace qz::exporter {

// 100 / max(fps, 1) hundredths of a second, rounded half away from zero, within 2..65535.
std::uint16_t gif_delay(double fps);

struct IndexedFrame {
    std::vector<std::array<std::uint8_t, 3>> palette;  // at most 256 entries
    std::vector<std::uint8_t> indexes;                 // one per pixel, rows top to bottom
    int transparent = -1;                              // the transparent entry, or -1
};

struct QuantizeOptions {
    bool dither = true;  // Floyd–Steinberg when the frame has more colours than entries
};

// `rgba` holds width × height × 4 bytes.
IndexedFrame quantize_frame(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                            QuantizeOptions options = {});

// A GIF being written. Bytes go to a sink; `GifFile` puts them into a file.
class GifEncoder {
public:
    using Output = std::function<bool(std::span<const std::uint8_t>)>;
    // Writes the header, the screen of width × height and the loop extension.
    static Result<GifEncoder> start(Output output, std::uint16_t width, std::uint16_t height);
    GifEncoder(GifEncoder&&) noexcept;
    GifEncoder& operator=(GifEncoder&&) noexcept;
    ~GifEncoder();

    // Quantises and appends one frame of the screen's size, shown for `delay` hundredths of a second.
    Result<void> add_frame(std::span<const std::uint8_t> rgba, std::uint16_t delay, QuantizeOptions options = {});
    // Appends an already indexed frame.
    Result<void> add_indexed(const IndexedFrame& frame, std::uint16_t delay);
    // Writes the trailer.
    Result<void> finish();

private:
    struct State;
    explicit GifEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// A GIF streamed into a temporary file beside `target`; the target is replaced only by `commit`. Dropped
// without a commit, the temporary file is removed and an old file of that name stays as it was.
class GifFile {
public:
    static Result<GifFile> create(const std::filesystem::path& target);
    GifFile(GifFile&&) noexcept;
    GifFile& operator=(GifFile&&) noexcept;
    ~GifFile();

    // Starts the GIF on the first frame (its size is the screen's), then appends.
    Result<void> add_frame(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                           std::uint16_t delay);
    // Finishes the GIF, flushes it and renames it over the target (fails before the first frame).
    Result<void> commit();

private:
    struct State;
    explicit GifFile(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace qz::exporter
