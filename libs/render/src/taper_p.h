#pragma once
// Tapered stroke outlines for the renderer and the SVG writer: the one place both take them from.

#include "qz/core/model.h"

namespace qz::render::detail {

// The closed outline of a stroke whose full width runs from `start_width` to `end_width` along each subpath.
Path tapered_outline(const Path& path, double start_width, double end_width);

}  // namespace qz::render::detail
