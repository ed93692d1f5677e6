// The sprite sheet's grid, pixels and JSON description.

#include "qz/exporter/sprite_sheet.h"

#include "qz/exporter/frames.h"

#include <qz/core/json.h>
#include <qz/core/text.h>

#include <fmt/format.h>

#include <cmath>
#include <cstring>

namespace qz::exporter {

// Arranges equally sized frames in a near-square grid, copies their RGBA pixels into one sheet and
// describes the cells as JSON. The layout is worked out first, checked when the sheet is
// allocated, and then shared by the pixel copy and the JSON. Both number the cells row by row, so
// a change to the order in one must be made in the other.
SheetLayout sheet_layout(std::uint32_t frames, std::uint32_t frame_width, std::uint32_t frame_height) {
    SheetLayout l;
    l.frames = frames;
    l.frame_width = frame_width;
    l.frame_height = frame_height;
    if (frames == 0) return l;
    // The floating-point root is only a starting guess; the 64-bit loops settle on the smallest c
    // with c * c >= frames. For 5 frames, 2 is raised to 3 because 4 < 5.
    std::uint32_t c = std::uint32_t(std::sqrt(double(frames)));
    while (std::uint64_t(c) * c < frames) ++c;
    while (c > 1 && std::uint64_t(c - 1) * (c - 1) >= frames) --c;
    l.columns = c;
    // Rounds up so that a partly filled last row counts: 5 frames in 3 columns give (5 + 2) / 3 =
    // 2 rows.
    l.rows = (frames + c - 1) / c;
    l.width = std::uint64_t(frame_width) * l.columns;
    l.height = std::uint64_t(frame_height) * l.rows;
    return l;
}

Result<SpriteSheet> SpriteSheet::allocate(const SheetLayout& layout) {
    if (!layout.fits()) return fail(kSheetTooLarge);
    SpriteSheet s;
    s.layout_ = layout;
    // Zero bytes are transparent black, so cells after the last frame stay clear.
    s.pixels_.assign(layout.width * layout.height * 4, 0);
    return s;
}

Result<void> SpriteSheet::place(std::uint32_t index, std::span<const std::uint8_t> rgba) {
    const SheetLayout& l = layout_;
    std::size_t row_bytes = std::size_t(l.frame_width) * 4;
    // An exact byte count keeps the row copies below inside both buffers. With no frames every
    // index ends here, before the division by the column count.
    if (index >= l.frames || rgba.size() != row_bytes * l.frame_height)
        return fail(fmt::format("Sprite-Sheet: Bild {} passt nicht in seine Zelle", index + 1));
    // Index 4 in 3 columns is column 1, row 1; with 40 × 30 frames the cell starts at x = 40, y =
    // 30.
    std::size_t x = std::size_t(l.frame_width) * (index % l.columns), y = std::size_t(l.frame_height) * (index / l.columns);
    std::size_t sheet_row = std::size_t(l.width) * 4;
    for (std::size_t r = 0; r < l.frame_height; ++r)
        std::memcpy(&pixels_[(y + r) * sheet_row + x * 4], &rgba[r * row_bytes], row_bytes);
    return {};
}

std::string json_string(std::string_view text) {
    std::string out;
    json::append_quoted(out, utf8_lossy(text));
    return out;
}

std::string sprite_sheet_json(const SheetLayout& l, double fps, std::string_view image_name) {
    std::string out = "{\"frames\":[";
    for (std::uint32_t i = 0; i < l.frames; ++i) {
        if (i) out += ',';
        out += fmt::format("{{\"x\":{},\"y\":{},\"w\":{},\"h\":{}}}", std::uint64_t(l.frame_width) * (i % l.columns),
                           std::uint64_t(l.frame_height) * (i / l.columns), l.frame_width, l.frame_height);
    }
    // JSON has no notation for NaN or infinity, so such a rate becomes null.
    out += fmt::format("],\"meta\":{{\"fps\":{},\"frames\":{},\"columns\":{},\"image\":{}}}}}",
                       std::isfinite(fps) ? shortest_number(fps) : "null", l.frames, l.columns, json_string(image_name));
    return out;
}

std::filesystem::path sheet_json_path(const std::filesystem::path& png) {
    // Replacing the extension would return the image's own path here and the JSON would overwrite
    // it, so "a.json" becomes "a.json.json" while "a.png" becomes "a.json".
    if (png.extension() == ".json") return std::filesystem::path(png.native() + ".json");
    std::filesystem::path p = png;
    return p.replace_extension(".json");
}

}  // namespace qz::exporter
