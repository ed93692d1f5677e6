#pragma once

#include "qz/core/model.h"

namespace qz::runtime::detail {
// The absolute area of the intersection of two paths under the non-zero rule, in square units.
double intersection_area(const Path& a, const Path& b);
}  // namespace qz::runtime::detail
