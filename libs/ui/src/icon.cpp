// The program icon compiled in, and image decoding through stb_image.

#include "qz/ui/window.h"

#include <stb_image.h>

#include <climits>

namespace qz::ui {

namespace detail {
extern const std::uint8_t app_icon[];
extern const std::size_t app_icon_size;
}  // namespace detail

ByteView app_icon_png() { return {detail::app_icon, detail::app_icon_size}; }

RgbaImage decode_image(ByteView bytes) {
    if (bytes.empty() || bytes.size() > std::size_t(INT_MAX)) return {};
    int w = 0, h = 0, n = 0;
    stbi_uc* px = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &n, 4);
    if (!px) return {};
    RgbaImage out{w, h, std::vector<std::uint8_t>(px, px + std::size_t(w) * std::size_t(h) * 4)};
    stbi_image_free(px);
    return out;
}

}  // namespace qz::ui
