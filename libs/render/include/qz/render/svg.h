#pragma once
// The SVG frame writer: one frame's render items as a standalone SVG document (shapes as paths, texts as
// text elements, bitmaps as embedded PNG images, gradients, bitmap fills, filters and clips as definitions).
// Whatever the document holds, the output is well-formed XML: text and names are escaped, characters that
// XML 1.0 forbids are dropped and invalid UTF-8 becomes U+FFFD.

#include "qz/core/affine.h"
#include "qz/core/model.h"
#include "qz/core/render_item.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::render {

std::string write_svg_frame(const Document& document, const std::vector<RenderItem>& items, bool with_background);

// Three decimals, trailing zeros and point removed, "-0" as "0"; values that are not finite as "0".
std::string svg_number(double value);
// Escapes & < > and the double quotation mark, drops characters XML 1.0 forbids, repairs invalid UTF-8.
std::string svg_escape(std::string_view text);
// "matrix(a b c d e f)".
std::string svg_matrix(const Affine& m);
// "M0 0L10 0L10 10L0 10Z" style path data.
std::string svg_path_data(const Path& path);
// "data:image/png;base64,…" of an image asset, or none for a missing, sound or unusable asset.
std::optional<std::string> svg_image_href(const Document& document, std::uint64_t asset);

}  // namespace qz::render
