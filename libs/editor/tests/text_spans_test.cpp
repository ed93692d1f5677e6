// Styled spans after a text change.

#include "qz/editor/text_spans.h"

#include <gtest/gtest.h>

using namespace qz;
using namespace qz::editor;

namespace {

TextSpan span(std::uint64_t start, std::uint64_t end) {
    TextSpan s;
    s.start = start;
    s.end = end;
    return s;
}

}  // namespace

TEST(ClampSpans, SpansAreLoweredToTheTextAndEmptyOnesDropped) {
    struct Case {
        std::uint64_t length;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> before, after;
    } cases[] = {
        {10, {{0, 4}, {2, 9}}, {{0, 4}, {2, 9}}},            // inside: untouched
        {5, {{0, 4}, {2, 9}, {5, 8}}, {{0, 4}, {2, 5}}},     // shortened, and one that became empty
        {0, {{0, 4}, {1, 2}}, {}},                           // an empty text keeps none
        {3, {{2, 2}, {4, 1}, {1, 3}}, {{1, 3}}},             // stored empty or reversed spans go too
        {UINT64_MAX, {{0, UINT64_MAX}}, {{0, UINT64_MAX}}},
    };
    for (const Case& c : cases) {
        std::vector<TextSpan> spans;
        for (auto [s, e] : c.before) spans.push_back(span(s, e));
        clamp_spans(spans, c.length);
        std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
        for (const TextSpan& s : spans) got.emplace_back(s.start, s.end);
        EXPECT_EQ(got, c.after) << "length " << c.length;
    }
}

TEST(ClampSpans, CountsCharactersNotBytesAndKeepsOverrides) {
    TextBox t;
    t.text = "ä😀b";  // three characters in eight bytes
    TextSpan red = span(1, 7);
    red.color = Rgba{255, 0, 0, 255};
    t.spans = {red, span(3, 6)};
    clamp_spans(t);
    ASSERT_EQ(t.spans.size(), 1u);
    EXPECT_EQ(t.spans[0].end, 3u);
    EXPECT_EQ(t.spans[0].color, (Rgba{255, 0, 0, 255}));
}
