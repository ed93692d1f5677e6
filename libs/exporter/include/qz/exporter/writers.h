#pragma once
// The frame-range exports to files: a PNG sequence in a folder, an animated GIF, a sprite sheet with its
// JSON. Each runs the frame loop once and reports the number of frames; failures carry the first error.

#include "qz/exporter/frames.h"
#include "qz/exporter/sprite_sheet.h"

#include <filesystem>
#include <string_view>

namespace qz::exporter {

// stem_0001.png, stem_0002.png, … in `folder`; files written before a failure stay.
Result<std::uint32_t> export_png_sequence(const Document& document, const FrameSettings& settings,
                                          const std::filesystem::path& folder, std::string_view stem);

// Streams into a temporary file beside `path`, renamed over it only when complete.
Result<std::uint32_t> export_gif(const Document& document, const FrameSettings& settings, const std::filesystem::path& path);

struct SheetResult {
    std::uint32_t frames = 0;
    SheetLayout layout;
};
// The sheet (allocated with the first frame, each frame copied into its cell as it arrives), then its PNG at
// `path` and its JSON at `sheet_json_path(path)`.
Result<SheetResult> export_sprite_sheet(const Document& document, const FrameSettings& settings,
                                        const std::filesystem::path& path);

}  // namespace qz::exporter
