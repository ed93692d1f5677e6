#pragma once
// What a program's test script (QZ_UI_TEST_SCRIPT) writes for a test to read back: its screenshots (PNG,
// as the X server's screen is saved too) and its items files ("x0 y0 x1 y1 label" per line, the items the
// last frame logged).

#include <qz/import/image.h>
#include <qz/ui/frame_input.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz::ui::testing {

// The file decoded to RGBA (through the importers' bounded decoder); an empty image when it cannot be read
// or decoded.
import::DecodedImage read_png(const std::filesystem::path& file);

struct ScriptItem {
    Rect rect;
    std::string label;  // the whole rest of the line
};
// The items in the file's order; none when it cannot be read.
std::vector<ScriptItem> read_items(const std::filesystem::path& file);
// The rectangle of the first item labelled `label`.
std::optional<Rect> item_rect(std::span<const ScriptItem> items, std::string_view label);

}  // namespace qz::ui::testing
