#pragma once
// The settings of the export window, which `EditorApp` holds while the window is open: what the export
// menu, Ctrl+Shift+E and the export window's rows fill in and `export_movie` reads.

#include <qz/core/model.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qz::editor_app {

// The export formats, in the order of the format combo and the export submenu.
enum class ExportKind : std::uint8_t { PngImage, PngSequence, AnimatedGif, Mp4Video, SpriteSheet, SvgImage, Html5Package };

struct ExportOptions {
    std::optional<std::string> message;  // the outcome line of the last export
    float scale = 1.0f;
    std::uint32_t first_frame = 1;  // counted from 1, inclusive
    std::uint32_t last_frame = 1;
    bool transparent = false;
    bool run_scripts = true;
    ExportKind kind = ExportKind::PngImage;
    bool operator==(const ExportOptions&) const = default;
};

// The options a newly opened export window starts from: no message, scale 1, frames 1 to the frame count
// of the main timeline, opaque, scripts on.
ExportOptions fresh_export_options(ExportKind kind, const Document& document);

}  // namespace qz::editor_app
