#pragma once
// The styled spans of a text box after its text changed: spans are never shifted, only kept inside the text.

#include "qz/core/model.h"

#include <cstdint>
#include <vector>

namespace qz::editor {

// Lowers every span's start and end to at most `length` characters and drops the spans that are no longer
// non-empty (start below end), keeping the order of the rest.
void clamp_spans(std::vector<TextSpan>& spans, std::uint64_t length);
// The same against the text box's own text, counted in characters.
void clamp_spans(TextBox& text);

}  // namespace qz::editor
