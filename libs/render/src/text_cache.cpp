// The cache of laid-out text boxes. A box is its own key: every field the layout reads takes part, numbers
// bit for bit, so that a size of -0 or a NaN never borrows the layout of another box.

#include "qz/render/text.h"

#include "lru_cache_p.h"

#include <bit>
#include <string_view>

namespace qz::render {

namespace {

std::uint64_t bits(double v) { return std::bit_cast<std::uint64_t>(v); }
std::uint32_t bits(Rgba c) { return std::uint32_t(c.r) | std::uint32_t(c.g) << 8 | std::uint32_t(c.b) << 16 | std::uint32_t(c.a) << 24; }

bool same(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || bits(*a) == bits(*b));
}
template <class T> bool same(const std::optional<T>& a, const std::optional<T>& b) { return a == b; }

struct BoxEqual {
    bool operator()(const TextBox& a, const TextBox& b) const {
        if (a.text != b.text || bits(a.size) != bits(b.size) || !(a.color == b.color) || a.align != b.align ||
            bits(a.width) != bits(b.width) || a.font != b.font || a.bold != b.bold || a.italic != b.italic ||
            a.spans.size() != b.spans.size())
            return false;
        for (std::size_t i = 0; i < a.spans.size(); ++i) {
            const TextSpan &x = a.spans[i], &y = b.spans[i];
            if (x.start != y.start || x.end != y.end || !same(x.color, y.color) || !same(x.size, y.size) ||
                !same(x.bold, y.bold) || !same(x.italic, y.italic))
                return false;
        }
        return true;
    }
};

struct BoxHash {
    std::size_t operator()(const TextBox& b) const {
        std::size_t h = std::hash<std::string_view>()(b.text);
        auto mix = [&h](std::uint64_t v) { h = (h ^ std::hash<std::uint64_t>()(v)) * 1099511628211u; };
        mix(std::hash<std::string_view>()(b.font));
        mix(bits(b.size));
        mix(bits(b.width));
        mix(bits(b.color));
        mix(std::uint64_t(b.align) | std::uint64_t(b.bold) << 8 | std::uint64_t(b.italic) << 9);
        for (const TextSpan& s : b.spans) {
            mix(s.start);
            mix(s.end);
            // Absent and present fields hash apart, so 0 and "unset" do not collide.
            mix(s.color ? bits(*s.color) | std::uint64_t(1) << 32 : 0);
            mix(s.size ? bits(*s.size) ^ 0x9e3779b97f4a7c15u : 1);
            mix((s.bold ? 2 + *s.bold : 0) | (s.italic ? 2 + *s.italic : 0) << 2);
        }
        return h;
    }
};

// What an entry holds, roughly, in bytes: the key's texts and spans and the layout's glyphs.
std::size_t cost_of(const TextBox& box, const TextLayout& layout) {
    std::size_t n = sizeof(TextBox) + sizeof(TextLayout) + box.text.size() + box.font.size() +
                    box.spans.size() * sizeof(TextSpan);
    for (const GlyphRun& run : layout.runs) n += sizeof(GlyphRun) + run.glyphs.size() * sizeof(Glyph);
    return n;
}

}  // namespace

struct TextLayoutCache::Impl {
    detail::LruCache<TextBox, std::shared_ptr<const TextLayout>, BoxHash, BoxEqual> layouts;
};

TextLayoutCache::TextLayoutCache(std::size_t max_boxes, std::size_t max_bytes)
    : impl_(std::make_unique<Impl>(Impl{{max_boxes, max_bytes}})) {}
TextLayoutCache::TextLayoutCache(TextLayoutCache&&) noexcept = default;
TextLayoutCache& TextLayoutCache::operator=(TextLayoutCache&&) noexcept = default;
TextLayoutCache::~TextLayoutCache() = default;

std::shared_ptr<const TextLayout> TextLayoutCache::layout(FontSet& fonts, const TextBox& box) {
    if (auto* hit = impl_->layouts.find(box)) return *hit;
    auto layout = std::make_shared<const TextLayout>(draw_text(fonts, box));
    std::size_t cost = cost_of(box, *layout);
    return impl_->layouts.insert(box, std::move(layout), cost);
}

std::size_t TextLayoutCache::size() const { return impl_->layouts.size(); }

}  // namespace qz::render
