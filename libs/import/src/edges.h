#pragma once
// Edge-list assembly, shared by the SWF and XFL shape readers. Both formats describe a shape as a walk of
// straight and quadratic edges with a fill on the left of the pen, a fill on the right and a line style; the
// document wants one closed path per fill and one path per line style. The collector files each edge under
// its styles; the two joins turn one style's edges into a path.
//
// Coordinates are integers in the source format's unit (twips for SWF), so points match exactly: edges
// that miss each other by one unit do not join.

#include <qz/core/model.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace qz::import {

struct EdgePoint {
    std::int64_t x = 0, y = 0;
    bool operator==(const EdgePoint&) const = default;
};

struct EdgeSegment {
    bool quadratic = false;
    EdgePoint control; // quadratic edges only
    EdgePoint start, end;
    bool operator==(const EdgeSegment&) const = default;
};

using EdgeRun = std::vector<EdgeSegment>;

struct EdgeCollector {
    // Style indices count from 1 into the caller's lists; 0 (no style) never enters a map.
    std::map<std::uint32_t, std::vector<EdgeSegment>> fills; // in the order added
    std::map<std::uint32_t, std::vector<EdgeRun>> strokes;
    EdgePoint pen;
    std::uint32_t fill_left = 0;  // SWF's fill style 0
    std::uint32_t fill_right = 0; // SWF's fill style 1
    std::uint32_t line = 0;
    // Whether the next stroked edge continues the last run; the caller clears it on a move, a change of
    // line style and when the style lists are replaced.
    bool run_open = false;

    // Files the edge from the pen to `to` (a quadratic one when `control` is given) and moves the pen: into
    // the left fill reversed, into the right fill forwards, and onto the line style's current run.
    void add_edge(std::optional<EdgePoint> control, EdgePoint to);
};

// One fill's edges joined into closed contours (each ends with a close command, also one that never came
// back to its start), coordinates × `scale`. An edge continues with the first edge not yet taken that
// starts at its end, in the order they were added.
Path edges_to_path(const std::vector<EdgeSegment>& edges, double scale);

// One line style's runs as one open path: a move wherever an edge does not start at the pen.
Path stroke_edges_to_path(const std::vector<EdgeRun>& runs, double scale);

} // namespace qz::import
