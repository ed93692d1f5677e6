// Reading back what the test script wrote.

#include "qz/ui/testing/script_output.h"

#include <qz/core/files.h>

#include <sstream>

namespace qz::ui::testing {

import::DecodedImage read_png(const std::filesystem::path& file) {
    auto bytes = read_regular_file(file);
    if (!bytes) return {};
    auto image = import::decode_image(*bytes);
    // Callers cannot tell a failed read from a failed decode, as both give an empty image.
    return image ? std::move(*image) : import::DecodedImage{};
}

std::vector<ScriptItem> read_items(const std::filesystem::path& file) {
    std::vector<ScriptItem> out;
    auto bytes = read_regular_file(file);
    if (!bytes) return out;
    std::istringstream lines(std::string(bytes->begin(), bytes->end()));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream s(line);
        ScriptItem item;
        s >> item.rect.min.x >> item.rect.min.y >> item.rect.max.x >> item.rect.max.y;
        // Drops only the one separator after the numbers, so a label keeps its own spaces: "0 0 80
        // 20 Save as" gives "Save as".
        s.get();
        std::getline(s, item.label);
        out.push_back(std::move(item));
    }
    return out;
}

std::optional<Rect> item_rect(std::span<const ScriptItem> items, std::string_view label) {
    // The label must match as a whole and in case; with duplicates the earliest line wins.
    for (const ScriptItem& item : items)
        if (item.label == label) return item.rect;
    return std::nullopt;
}

}  // namespace qz::ui::testing
