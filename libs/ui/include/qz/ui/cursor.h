#pragma once
// Mouse cursors: the shapes a program shows and the names under which a movie's scripts ask for them.
// Grab (open hand), Grabbing (closed hand) and ZoomIn are drawn by the program; the others are the system's.

#include <cstdint>
#include <string_view>

namespace qz::ui {

enum class Cursor : std::uint8_t {
    Arrow,
    Hand,
    Text,
    Move,
    Wait,
    Grab,
    Crosshair,
    Hidden,
    Grabbing,
    ResizeHorizontal,
    ResizeVertical,
    ZoomIn,
};
inline constexpr int kCursorCount = 12;

// The cursor a movie asks for by name (exact case): "none"/"hidden" hide it, "hand"/"pointer",
// "text", "move", "wait", "grab", "cross"/"crosshair"; any other name gives the arrow.
Cursor cursor_for_request(std::string_view name);

}  // namespace qz::ui
