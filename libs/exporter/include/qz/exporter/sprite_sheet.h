#pragma once
// The sprite sheet: frames in a grid of C = ceil(√n) columns and R = ceil(n / C) rows, filled left to right
// and top to bottom, and its JSON description. The sheet is allocated once and each frame is copied into its
// cell as it arrives, so a sheet costs its own pixels and one frame.

#include <qz/core/result.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::exporter {

inline constexpr std::uint64_t kMaxSheetSide = 16384;
inline constexpr const char* kSheetTooLarge = "Sprite-Sheet wäre zu groß – weniger Bilder oder kleinere Größe wählen";

struct SheetLayout {
    std::uint32_t frames = 0, columns = 0, rows = 0;
    std::uint32_t frame_width = 0, frame_height = 0;
    std::uint64_t width = 0, height = 0;  // of the sheet
    bool fits() const { return width <= kMaxSheetSide && height <= kMaxSheetSide; }
};
SheetLayout sheet_layout(std::uint32_t frames, std::uint32_t frame_width, std::uint32_t frame_height);

class SpriteSheet {
public:
    // A transparent sheet, or `kSheetTooLarge`.
    static Result<SpriteSheet> allocate(const SheetLayout& layout);
    // Copies frame `index` (frame_width × frame_height × 4 bytes) into its cell.
    Result<void> place(std::uint32_t index, std::span<const std::uint8_t> rgba);
    const SheetLayout& layout() const { return layout_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

private:
    SheetLayout layout_;
    std::vector<std::uint8_t> pixels_;
};

// {"frames":[{"x":…,"y":…,"w":…,"h":…},…],"meta":{"fps":…,"frames":n,"columns":C,"image":"…"}}; "fps" in its
// shortest form (null when not finite), "image" an escaped JSON string.
std::string sprite_sheet_json(const SheetLayout& layout, double fps, std::string_view image_name);
// The PNG's path with its extension replaced by ".json"; a PNG path that already ends in ".json" gets
// ".json" appended, so that the JSON never overwrites the sheet.
std::filesystem::path sheet_json_path(const std::filesystem::path& png);
// A JSON string literal of UTF-8 text (invalid sequences replaced).
std::string json_string(std::string_view text);

}  // namespace qz::exporter
