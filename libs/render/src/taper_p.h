#pragma once
// Tapered stroke outlines for the renderer and the SVG writer.
//
// INTERIM: this is the one call site of the core's `tapered_stroke_outline`, which is not merged yet.
// Until it is, `tapered_outline` computes the same outline here (flattened polyline, width running
// linearly with arc length, round end discs). Replace its body with a call to the core function.

#include "qz/core/model.h"

namespace qz::render::detail {

// The closed outline of a stroke whose full width runs from `start_width` to `end_width` along each subpath.
Path tapered_outline(const Path& path, double start_width, double end_width);

}  // namespace qz::render::detail
