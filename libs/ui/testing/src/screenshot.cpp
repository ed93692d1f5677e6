// Reading screenshots back.

#include "qz/ui/testing/screenshot.h"

#include <qz/core/files.h>

namespace qz::ui::testing {

import::DecodedImage read_png(const std::filesystem::path& file) {
    auto bytes = read_regular_file(file);
    if (!bytes) return {};
    auto image = import::decode_image(*bytes);
    // A failed decode gives the same empty image as a failed read; a good one is moved, not
    // copied.
    return image ? std::move(*image) : import::DecodedImage{};
}

}  // namespace qz::ui::testing
