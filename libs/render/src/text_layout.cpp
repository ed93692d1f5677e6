// Text layout: characters to glyphs and advances, line breaking at line feeds and at the wrap width, line
// metrics, alignment, and grouping into runs of one face, size and colour.

#include "qz/render/text.h"

#include "qz/core/text.h"

#include <algorithm>
#include <numeric>
#include <span>
#include <utility>
#include <cmath>
#include <limits>
#include <optional>

namespace qz::render {

namespace {

struct CharStyle {
    double size = 0;
    Rgba color;
    bool bold = false, italic = false;
};

struct LineMetrics {
    double ascent = 0, height = 0;
};

// Size in whole 1/64 steps, for use as a cache key: 12.34 * 64 = 789.76 gives 789. Sizes in the
// same step share a key. Both ends are clamped because converting an out-of-range double to an
// integer is undefined.
std::uint32_t size_key(double size) {
    double v = std::trunc(size * 64);
    if (!(v > 0)) return 0;  // NaN and negatives
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

// Sets one property of every character's style from the spans that set it, the last such span winning at each
// character. The spans are taken last to first and each character is set once: `next` skips the characters
// already set, so the cost is spans plus characters, however much the spans overlap.
template <class T>
void apply_spans(std::span<const TextSpan> spans, std::vector<CharStyle>& styles, std::optional<T> TextSpan::*from,
                 T CharStyle::*to) {
    const std::size_t n = styles.size();
    // `next[i] == i` marks a character not yet set; otherwise following the links leads to the
    // next unset one. The extra entry at `n` is never set, so every search ends.
    std::vector<std::size_t> next;
    // The first loop finds the unset character, the second points every link on the way straight
    // at it, which keeps later searches short.
    auto first_unset = [&](std::size_t i) {
        std::size_t root = i;
        while (next[root] != root) root = next[root];
        while (next[i] != root) i = std::exchange(next[i], root);
        return root;
    };
    for (std::size_t k = spans.size(); k-- > 0;) {
        const TextSpan& span = spans[k];
        const std::size_t end = std::size_t(std::min<std::uint64_t>(span.end, n));
        // Skips spans that do not set this property and those that are empty or start past the
        // text; `end` was already cut to the character count.
        if (!(span.*from) || span.start >= end) continue;
        // The links are built only once a span really sets this property, so plain text pays
        // nothing for them.
        if (next.empty()) {
            next.resize(n + 1);
            std::iota(next.begin(), next.end(), std::size_t(0));
        }
        // With spans [0,4) and then [2,6), the later one sets 2 to 5 first. The earlier one then
        // sets 0 and 1, and the search from 2 jumps to 6, which ends it.
        for (std::size_t i = first_unset(std::size_t(span.start)); i < end; i = first_unset(i)) {
            styles[i].*to = *(span.*from);
            next[i] = i + 1;
        }
    }
}

}  // namespace

// Positions are relative to the box's anchor: y starts at 0 at the top, and x = 0 is the left
// edge, centre or right edge according to the alignment. Styles, glyphs and advances all share the
// character index.
TextLayout draw_text(FontSet& fonts, const TextBox& box) {
    // 1. Characters (invalid bytes decode as U+FFFD, one each).
    std::vector<char32_t> chars;
    chars.reserve(box.text.size());
    for (std::size_t pos = 0; pos < box.text.size();) chars.push_back(decode_utf8(box.text, pos));
    const std::size_t n = chars.size();

    // 2. Styles: the last matching span wins per property.
    std::vector<CharStyle> styles(n, CharStyle{box.size, box.color, box.bold, box.italic});
    // Spans beyond `kMaxTextSpans` are ignored, which bounds the work per box.
    const std::span<const TextSpan> spans(box.spans.data(), std::min(box.spans.size(), kMaxTextSpans));
    apply_spans(spans, styles, &TextSpan::color, &CharStyle::color);
    apply_spans(spans, styles, &TextSpan::size, &CharStyle::size);
    apply_spans(spans, styles, &TextSpan::bold, &CharStyle::bold);
    apply_spans(spans, styles, &TextSpan::italic, &CharStyle::italic);

    // 3. Faces, one per (bold, italic) pair.
    std::optional<Face> face_cache[2][2];
    auto face_of = [&](bool bold, bool italic) -> const Face& {
        auto& f = face_cache[bold][italic];
        if (!f) f = fonts.resolve_face(box.font, bold, italic);
        return *f;
    };

    // 4. Glyphs and advances.
    std::vector<std::uint32_t> glyphs(n);
    std::vector<double> adv(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Face& face = face_of(styles[i].bold, styles[i].italic);
        double size = styles[i].size;
        glyphs[i] = fonts.glyph_for(face.font, chars[i]);
        if (chars[i] == U'\n') {
            adv[i] = 0;
            continue;
        }
        std::optional<int> a = fonts.advance(face.font, glyphs[i]);
        double upem = fonts.metrics(face.font).units_per_em;
        // A font without an advance for the glyph gets half the size. Otherwise font units are
        // scaled: 600 of 1000 units at size 20 gives 12, and synthetic bold adds another 0.8.
        adv[i] = a ? *a * size / upem : size * 0.5;
        if (face.synthetic_bold) adv[i] += size * 0.04;
    }

    // 5. Lines as [start, end) ranges.
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    const double wrap = box.width;
    // A width of zero, a negative one or NaN turns wrapping off, and only line feeds break lines.
    if (wrap > 0) {
        std::size_t s = 0;
        double sum = 0;
        constexpr std::size_t kNone = ~std::size_t(0);
        std::size_t last_space = kNone;
        for (std::size_t k = 0; k < n; ++k) {
            char32_t c = chars[k];
            if (c == U'\n') {
                lines.emplace_back(s, k);
                s = k + 1;
                sum = 0;
                last_space = kNone;
                continue;
            }
            sum += adv[k];
            if (c == U' ') {
                last_space = k;
                // A space that crosses the wrap width ends the line and is itself dropped. Here
                // and below, `k > s` makes sure a line holds at least one character, however
                // narrow the box.
                if (k > s && sum > wrap) {
                    lines.emplace_back(s, k);
                    s = k + 1;
                    sum = 0;
                    last_space = kNone;
                }
            } else if (k > s && sum > wrap) {
                // Breaks at the last space, drops it and measures the carried part again. With
                // wrap 50 and advances of 10, "abc defg" overflows at "e": the line is "abc", and
                // the next starts at "d" with a sum of 20.
                if (last_space != kNone && last_space > s) {
                    std::size_t p = last_space;
                    lines.emplace_back(s, p);
                    s = p + 1;
                    sum = 0;
                    for (std::size_t j = s; j <= k; ++j) sum += adv[j];
                } else {
                    // Without a space to break at, the word is split just before the character
                    // that overflowed.
                    lines.emplace_back(s, k);
                    s = k;
                    sum = adv[k];
                }
                last_space = kNone;
            }
        }
        // The rest is added even when empty, so empty text or a trailing line feed still gives a
        // line with height.
        lines.emplace_back(s, n);
    } else {
        std::size_t s = 0;
        for (std::size_t k = 0; k < n; ++k)
            if (chars[k] == U'\n') {
                lines.emplace_back(s, k);
                s = k + 1;
            }
        lines.emplace_back(s, n);
    }

    // 6. Metrics per (font, size in 1/64 units).
    std::vector<std::pair<std::pair<std::uint64_t, std::uint32_t>, LineMetrics>> metric_cache;
    // Returns a copy, since the cache vector may move its entries when it grows.
    auto metrics_of = [&](const Face& face, double size) {
        std::pair key{face.font.id * 65537 + face.font.index, size_key(size)};
        for (auto& [k, m] : metric_cache)
            if (k == key) return m;
        FaceMetrics fm = fonts.metrics(face.font);
        double scale = size / fm.units_per_em;
        // Line height is at least 1.1 times the size: ascent 800, descent -200 and no gap in 1000
        // units give 20 at size 20, so 22 is used.
        LineMetrics m{fm.ascent * scale,
                      std::fmax((fm.ascent - fm.descent + fm.line_gap) * scale, size * 1.1)};
        metric_cache.emplace_back(key, m);
        return m;
    };
    // The box's own style sets the minimum for each line, which also gives empty lines their
    // height.
    LineMetrics base = metrics_of(face_of(box.bold, box.italic), box.size);

    // 7 and 8. Placement and runs.
    TextLayout layout;
    double y = 0;
    double widest = 0;
    // Points into `layout.runs`, so it must be set again after each push, which may move the runs.
    // It is not reset between lines, so one run can span several.
    GlyphRun* run = nullptr;
    for (auto [s, e] : lines) {
        double w = 0;
        double ascent = base.ascent, height = base.height;
        for (std::size_t i = s; i < e; ++i) {
            w += adv[i];
            LineMetrics m = metrics_of(face_of(styles[i].bold, styles[i].italic), styles[i].size);
            ascent = std::fmax(ascent, m.ascent);
            height = std::fmax(height, m.height);
        }
        widest = std::fmax(widest, w);
        double x = box.align == TextAlign::Left ? 0 : box.align == TextAlign::Center ? -w * 0.5 : -w;
        for (std::size_t i = s; i < e; ++i) {
            if (chars[i] == U'\n') continue;
            const CharStyle& st = styles[i];
            const Face& face = face_of(st.bold, st.italic);
            float size = static_cast<float>(st.size);
            bool same = run && run->size == size && run->color == st.color && run->face.font == face.font &&
                        run->synthetic_bold == face.synthetic_bold && run->synthetic_italic == face.synthetic_italic;
            if (!same) {
                layout.runs.push_back(GlyphRun{{}, face, face.synthetic_bold, face.synthetic_italic, size, st.color});
                run = &layout.runs.back();
            }
            // All glyphs of a line share the baseline set by its largest ascent, so mixed sizes
            // line up.
            run->glyphs.push_back({glyphs[i], static_cast<float>(x), static_cast<float>(y + ascent)});
            x += adv[i];
        }
        y += height;
    }
    layout.width = static_cast<float>(widest);
    layout.height = static_cast<float>(y);
    return layout;
}

// Each thread has its own fonts and layout cache, so no lock is taken; do not hand the reference
// to another thread.
ThreadTexts& thread_texts() {
    thread_local ThreadTexts texts;
    return texts;
}

std::pair<double, double> measure_text(const TextBox& box) {
    ThreadTexts& t = thread_texts();
    // Goes through the thread's cache, so measuring a box again while it is still cached does not
    // lay it out anew.
    const std::shared_ptr<const TextLayout> layout = t.layouts.layout(t.fonts, box);
    return {layout->width, layout->height};
}

}  // namespace qz::render
