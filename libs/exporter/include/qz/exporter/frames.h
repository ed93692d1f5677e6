#pragma once
// Frames for export: the export size, the frame range, one frame rendered into RGBA pixels, and the frame
// loop that walks a range of the main timeline (each frame's display list computed on its own, or the movie
// played through a runtime) and hands every frame to a sink.

#include <qz/core/model.h>
#include <qz/core/render_item.h>
#include <qz/core/result.h>
#include <qz/render/scene_renderer.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qz::exporter {

// The offscreen renderer delivers at most this many pixels per side; larger exports are refused.
inline constexpr std::uint32_t kMaxExportSide = 8192;
inline constexpr std::uint32_t kMaxRangeFrames = 5000;

inline constexpr const char* kRangeTooLong = "Höchstens 5000 Bilder auf einmal";
// "{} × {}": the export size.
inline constexpr const char* kSizeTooLarge = "Exportgröße {} × {} px ist zu groß – höchstens 8192 px je Seite";

struct ExportSize {
    std::uint32_t width = 1, height = 1;
    bool operator==(const ExportSize&) const = default;
};

// The stage size times `scale` in double precision, rounded half away from zero, at least 1, saturated.
ExportSize export_size(const Document& document, float scale);
// Whether the renderer can deliver the size as it is.
bool size_fits(ExportSize size);
// `kSizeTooLarge` filled in.
std::string size_too_large_text(ExportSize size);

// The range counted from 1: first = max(first_frame, 1), last = max(last_frame, first).
struct FrameRange {
    std::uint32_t first = 1, last = 1;
    std::uint64_t count() const { return std::uint64_t(last) - first + 1; }
};
FrameRange frame_range(std::uint32_t first_frame, std::uint32_t last_frame);

struct FrameSettings {
    float scale = 1;
    std::uint32_t first_frame = 1, last_frame = 1;
    bool transparent = false;  // without the stage background
    bool run_scripts = true;   // play the movie through a runtime
};

// The fonts and images of one export run, reused for all its frames.
class FrameRenderer {
public:
    // W × H × 4 RGBA bytes of the items drawn at `scale`, with or without the stage background.
    Result<std::vector<std::uint8_t>> render(const Document& document, const std::vector<RenderItem>& items,
                                             float scale, ExportSize size, bool transparent);

private:
    render::RenderCache cache_;
};

// Receives each frame's pixels (W × H × 4 bytes), in order; `index` counts from 0 within the range.
using FrameSink = std::function<Result<void>(std::span<const std::uint8_t> rgba, ExportSize size, std::uint32_t index)>;

// Runs the range: the range check first, then each frame rendered and handed over. Returns the number of
// frames handed to the sink, or the first error (earlier frames have reached the sink).
Result<std::uint32_t> run_frame_loop(const Document& document, const FrameSettings& settings, const FrameSink& sink);

// The frame loop writing each frame whole into a byte stream.
using ByteSink = std::function<Result<void>(std::span<const std::uint8_t>)>;
Result<std::uint32_t> render_frame_range(const Document& document, const FrameSettings& settings, const ByteSink& sink);

// The shortest text that reads back as `value` ("24", "29.97"); used for rates in files and arguments.
std::string shortest_number(double value);

}  // namespace qz::exporter
