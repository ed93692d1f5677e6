// Styled spans kept inside their text.

#include "qz/editor/text_spans.h"

#include "qz/core/text.h"

#include <algorithm>

namespace qz::editor {

// Cuts styled spans to a text length and drops those left empty: with length 5, a span 3 to 9
// becomes 3 to 5, and 6 to 9 goes.
void clamp_spans(std::vector<TextSpan>& spans, std::uint64_t length) {
    for (TextSpan& s : spans) {
        s.start = std::min(s.start, length);
        s.end = std::min(s.end, length);
    }
    std::erase_if(spans, [](const TextSpan& s) { return !(s.start < s.end); });
}

void clamp_spans(TextBox& text) { clamp_spans(text.spans, utf8_length(text.text)); }

}  // namespace qz::editor
