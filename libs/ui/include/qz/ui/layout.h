#pragma once
// Layout the toolkit lacks: grids of label and value columns kept by id, equal columns, rows that wrap or
// run from right to left, framed boxes with an inner margin, and filled polygons of any shape.

#include "qz/ui/frame_input.h"

#include <cstdint>
#include <span>
#include <vector>

struct ImDrawList;
typedef unsigned int ImGuiID;

namespace qz::ui {

// A grid with `columns` columns sized to their widest cell, its column widths kept under `id`. Each cell
// starts with `next_cell` (rows wrap after the last column). Call `end_grid` only when it returned true.
bool begin_grid(const char* id, Point spacing = {8, 4}, int columns = 2);
void next_cell();
void end_grid();

// `count` columns of equal width across the available width; each starts with `next_column`.
bool begin_columns(const char* id, int count);
void next_column();
void end_columns();

// A horizontal row of items, each drawn by one call of `item`: wrapping to the next line when an item would
// pass the right edge, or placed from the right edge leftwards (the first item rightmost). Item widths are
// remembered under the row's id, so a row whose items change width settles one frame later.
class Row {
public:
    enum class Direction : std::uint8_t { LeftToRightWrapped, RightToLeft };
    Row(const char* id, Direction direction, float spacing = -1);  // -1: the style's item spacing
    ~Row();
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;

    template <class F> void item(F&& draw) {
        begin_item();
        draw();
        end_item();
    }

private:
    void begin_item();
    void end_item();
    ImGuiID id_;
    Direction direction_;
    float spacing_, left_, right_, top_;
    float x_ = 0, y_ = 0, line_height_ = 0, height_ = 0;
    std::size_t index_ = 0;
    std::vector<float>* widths_;
    std::vector<float> measured_;
};

// A framed box around what is drawn between the calls, with `margin` points inside the frame.
void begin_framed(float margin = 6);
void end_framed();

// Triangles that fill a polygon under the even-odd rule: ear clipping for a simple polygon, a trapezoid
// decomposition for one that crosses itself (a lasso), so the fill never leaves the outline. Three points
// per triangle; fewer than three distinct points give none.
std::vector<Point> fill_triangles(std::span<const Point> polygon);
// Draws the fill of `polygon` (screen points) in `color` (IM_COL32) without antialiased seams.
void fill_polygon(ImDrawList* list, std::span<const Point> polygon, std::uint32_t color);

}  // namespace qz::ui
