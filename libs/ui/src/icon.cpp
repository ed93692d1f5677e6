// The program icon compiled in.

#include "qz/ui/window.h"

namespace qz::ui {

namespace detail {
extern const std::uint8_t app_icon[];
extern const std::size_t app_icon_size;
}  // namespace detail

ByteView app_icon_png() { return {detail::app_icon, detail::app_icon_size}; }

}  // namespace qz::ui
