// The SVG frame writer. The output is a file format: attribute order, number texts and id numbering are
// fixed, so that exports are stable byte for byte.
//
// Two outputs differ on purpose from a literal transcription of the raster rules, so that the SVG draws like
// the raster: a group with two or more filters does not chain them (each later filter would blur the earlier
// one's result); every shadow and glow is computed from the content's alpha and stacked under the content with
// an feMerge. A bitmap fill without repeat shows the image once: its pattern tile is made larger than the
// filled area, so no neighbouring tile can show.
//
// Sections: text helpers · paints · the item walk · the document.

#include "qz/render/svg.h"

#include "dash_p.h"
#include "taper_p.h"

#include "qz/core/limit_warning.h"
#include "qz/core/text.h"
#include "qz/render/scene_renderer.h"
#include "qz/render/target.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace qz::render {

// ---------------------------------------------------------------------------------------------------------
// Text helpers

namespace {

// Appends `svg_number(v)` without a string of its own: a frame's paths may hold millions of numbers.
void append_number(std::string& out, double v) {
    // SVG has no spelling for infinity or NaN, so both become 0 and the attribute stays readable.
    if (!std::isfinite(v)) {
        out += '0';
        return;
    }
    char buf[400];  // the integral digits of the largest double and three decimals
    // Three fixed decimals mean there is a point in the text, so the loop that trims zeros stops
    // at it at the latest: 100 gives "100.000", then "100.", then "100", and 2.5 gives "2.500",
    // then "2.5".
    char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3).ptr;
    while (end[-1] == '0') --end;
    if (end[-1] == '.') --end;
    // A tiny negative such as -0.0004 prints as "-0.000" and trims to "-0"; it is written as "0"
    // so that both signs of zero give the same text.
    if (end - buf == 2 && buf[0] == '-' && buf[1] == '0') {
        out += '0';
        return;
    }
    // The pointer and count form: clang's C++23 build of libstdc++ 12 makes the iterator-pair form cost time
    // in proportion to the whole string, which a path of many numbers turns quadratic.
    out.append(buf, std::size_t(end - buf));
}

}  // namespace

std::string svg_number(double v) {
    std::string s;
    append_number(s, v);
    return s;
}

// Makes text fit for element content and for double-quoted attributes alike. Characters that XML
// 1.0 forbids, such as most control characters, are dropped even in escaped form, because one of
// them would make the whole document unreadable.
std::string svg_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        // `decode_utf8` moves `pos` past the character it reads, which is why the loop header has
        // no step and the `continue` below still makes progress.
        char32_t c = decode_utf8(text, pos);
        bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                       (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed) continue;
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: append_utf8(out, c);
        }
    }
    return out;
}

std::string svg_matrix(const Affine& m) {
    return fmt::format("matrix({} {} {} {} {} {})", svg_number(m.a), svg_number(m.b), svg_number(m.c),
                       svg_number(m.d), svg_number(m.e), svg_number(m.f));
}

std::string svg_path_data(const Path& path) {
    // Indexed by the verb's numeric value, so the order here must stay that of the path verbs.
    static constexpr char letters[] = {'M', 'L', 'Q', 'C', 'Z'};
    std::string out;
    out.reserve(path.size() * 16);
    for (const PathCmd& c : path) {
        out += letters[std::size_t(c.verb)];
        // No separator is needed around the letters, since a letter ends the number before it;
        // only numbers that follow each other need a space. A line to (3, 4.5) becomes "L3 4.5".
        for (int i = 0; i < c.arity(); ++i) {
            if (i) out += ' ';
            append_number(out, c.v[std::size_t(i)]);
        }
    }
    return out;
}

namespace {

std::string base64(const Bytes& data) {
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Three bytes make 24 bits, written as four 6-bit digits. The loop leaves zero, one or two
    // bytes, and the branches below pad those to a full group of four.
    for (; i + 2 < data.size(); i += 3) {
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += table[n & 63];
    }
    // One byte left gives two digits and two pad signs: 0x4D becomes n = 0x4D0000, digits 19 and
    // 16, so "TQ==".
    if (i + 1 == data.size()) {
        std::uint32_t n = data[i] << 16;
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8);
        out += table[n >> 18];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += '=';
    }
    return out;
}

std::uint8_t to_byte(double v) {
    v = std::round(v);
    // Written as a negated test so that NaN also lands on 0; converting NaN or an out-of-range
    // value to an integer type would be undefined.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : static_cast<std::uint8_t>(v);
}

// Alpha is left out of the text; callers that need it write it in a separate opacity attribute.
std::string color_text(Rgba c) { return fmt::format("#{:02x}{:02x}{:02x}", c.r, c.g, c.b); }

// A colour change per channel: multiply, then add, with `add` in byte units. With mul 0.5 and add
// 20, a channel of 200 becomes 120. Results are rounded and clamped by `to_byte`, and alpha passes
// through unchanged.
struct ColorXf {
    std::array<float, 3> mul{1, 1, 1};
    std::array<float, 3> add{0, 0, 0};
    Rgba apply(Rgba c) const {
        return {to_byte(c.r * double(mul[0]) + add[0]), to_byte(c.g * double(mul[1]) + add[1]),
                to_byte(c.b * double(mul[2]) + add[2]), c.a};
    }
};

// A conservative box of a path's points.
struct Box {
    // Starts inside out, so the first point sets all four sides and a box that got no points
    // reports itself empty. `fmin` and `fmax` skip a NaN operand, so a NaN coordinate leaves the
    // box as it was.
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    void add(Point p) {
        x0 = std::fmin(x0, p.x);
        y0 = std::fmin(y0, p.y);
        x1 = std::fmax(x1, p.x);
        y1 = std::fmax(y1, p.y);
    }
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
};

// Curve control points count as well. A Bézier curve lies within the hull of its control points,
// so the box may be too large but not too small for the path itself. An empty box is not grown.
Box box_of(const Path& path, double grow) {
    Box b;
    for (const PathCmd& c : path)
        for (int i = 0; i + 1 < c.arity(); i += 2) b.add({c.v[i], c.v[i + 1]});
    if (!b.empty()) {
        b.x0 -= grow;
        b.y0 -= grow;
        b.x1 += grow;
        b.y1 += grow;
    }
    return b;
}

// ---------------------------------------------------------------------------------------------------------
// The writer

class Writer {
public:
    // Only a reference is kept, so the document must outlive the writer.
    explicit Writer(const Document& document) : document_(document) {}

    // Items are written in list order, which is also the painting order. An item that is none of
    // the five kinds tested ends the innermost open group or clip, and whatever is still open
    // after the last item is closed so that the XML stays balanced.
    void walk(const std::vector<RenderItem>& items) {
        for (const RenderItem& item : items) {
            if (auto* s = item.get<RenderItem::Shape>()) shape(*s);
            else if (auto* t = item.get<RenderItem::Text>()) text(*t);
            else if (auto* b = item.get<RenderItem::Bitmap>()) bitmap(*b);
            else if (auto* g = item.get<RenderItem::GroupBegin>()) group(*g);
            else if (auto* c = item.get<RenderItem::ClipBegin>()) clip(*c);
            else close();
        }
        while (!closing_.empty()) close();
    }

    // Kept apart because definitions turn up in the middle of the walk while elements are being
    // written; `write_svg_frame` puts all of `defs` ahead of `body`.
    std::string defs, body;
    // Set when at least one dashed stroke was written solid because the frame's dashes ran out;
    // the caller turns it into one warning.
    bool dashes_cut = false;

private:
    // All prefixes share one counter, so ids run like g1, p2, f3 in the order of the calls.
    // Adding, dropping or reordering a call renumbers the ids after it and changes the exported
    // bytes.
    std::string next_id(char prefix) { return fmt::format("{}{}", prefix, ++counter_); }

    void close() {
        // An end item without an open group or clip is ignored.
        if (closing_.empty()) return;
        body += closing_.back();
        closing_.pop_back();
    }

    // Encodes each image at most once per frame, however often it is used. Failures are stored
    // too, as an empty optional, so they are not tried again. The returned reference stays valid
    // while other images are added, since a map does not move its entries.
    const std::optional<std::string>& href(std::uint64_t asset) {
        auto it = hrefs_.find(asset);
        if (it == hrefs_.end()) it = hrefs_.emplace(asset, svg_image_href(document_, asset)).first;
        return it->second;
    }

    // The value for a `fill` or `stroke` attribute, and the opacity that goes into the matching
    // opacity attribute.
    struct PaintText {
        std::string paint;
        double opacity = 1;
    };

    // `area` is the region the paint fills, in the shape's coordinates (used for bitmaps without repeat).
    PaintText paint(const Paint& p, const ColorXf& xf, double alpha, const Box& area) {
        // Each stop carries its own alpha in `stop-opacity`. The gradient branches therefore
        // return only the item's alpha as the paint's opacity, and nothing is counted twice.
        auto stops = [&](const std::vector<GradientStop>& list) {
            for (const GradientStop& s : list)
                defs += fmt::format("<stop offset=\"{}\" stop-color=\"{}\" stop-opacity=\"{}\"/>",
                                    svg_number(s.offset), color_text(xf.apply(s.color)), svg_number(s.color.a / 255.0));
        };
        // A solid colour has no definition to hold its alpha, so it is folded into the opacity:
        // item alpha 0.5 with a colour alpha of 128 gives about 0.251.
        if (auto* s = p.get<Paint::Solid>()) return {color_text(xf.apply(s->color)), alpha * s->color.a / 255.0};
        if (auto* l = p.get<Paint::Linear>()) {
            std::string id = next_id('g');
            defs += fmt::format(
                "<linearGradient id=\"{}\" gradientUnits=\"userSpaceOnUse\" x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\">", id,
                svg_number(l->start.x), svg_number(l->start.y), svg_number(l->end.x), svg_number(l->end.y));
            stops(l->stops);
            defs += "</linearGradient>";
            return {fmt::format("url(#{})", id), alpha};
        }
        if (auto* r = p.get<Paint::Radial>()) {
            std::string id = next_id('g');
            defs += fmt::format("<radialGradient id=\"{}\" gradientUnits=\"userSpaceOnUse\" cx=\"{}\" cy=\"{}\" r=\"{}\">",
                                id, svg_number(r->center.x), svg_number(r->center.y), svg_number(r->radius));
            stops(r->stops);
            defs += "</radialGradient>";
            return {fmt::format("url(#{})", id), alpha};
        }
        // A paint that is none of the three kinds above is taken to be a bitmap; a new kind needs
        // its own branch before this line.
        const auto& b = *p.get<Paint::Bitmap>();
        const auto& h = href(b.asset);
        // An image that cannot be had is painted as plain grey, so the shape keeps its place. No
        // id is used up in that case.
        if (!h) return {"#808080", alpha};
        // A present href means that `svg_image_href` found the asset and its image, so both can be
        // followed here without a check.
        const AssetKind::Image& image = *document_.find_asset(b.asset)->image();
        std::string id = next_id('p');
        std::string tile_w = std::to_string(image.width), tile_h = std::to_string(image.height);
        if (!b.repeat) {
            // A tile larger than twice the filled area (in image pixels) around the image: only the tile at the
            // origin reaches the area, so the image shows once.
            Affine xf_m = Affine::from_array(b.xf);
            double extent = std::max(image.width, image.height);
            // The corners of the area are taken back into image pixels, because the tile size is
            // measured before `patternTransform` applies. With a matrix that has no inverse, or
            // with an empty area, the tile is sized from the image alone.
            if (auto inv = xf_m.inverse(); inv && !area.empty()) {
                for (Point c : {Point{area.x0, area.y0}, Point{area.x1, area.y0}, Point{area.x0, area.y1},
                                Point{area.x1, area.y1}}) {
                    Point q = inv->apply(c);
                    extent = std::fmax(extent, std::fmax(std::abs(q.x), std::abs(q.y)));
                }
            }
            // For a 100 by 50 image whose farthest corner coordinate is 300.4, the tile is
            // ceil(301.4) * 2 = 604 wide and high. The copy to the left then covers -604 to -504,
            // clear of an area that ends at -300.4. An extent that is not finite leaves the tile
            // at the image's own size.
            if (std::isfinite(extent)) tile_w = tile_h = svg_number(std::ceil(extent + 1) * 2);
        }
        defs += fmt::format(
            "<pattern id=\"{}\" patternUnits=\"userSpaceOnUse\" width=\"{}\" height=\"{}\" patternTransform=\"{}\">"
            "<image xlink:href=\"{}\" width=\"{}\" height=\"{}\"/></pattern>",
            id, tile_w, tile_h, svg_matrix(Affine::from_array(b.xf)), *h, image.width, image.height);
        return {fmt::format("url(#{})", id), alpha};
    }

    void shape(const RenderItem::Shape& item) {
        // Skips invisible shapes before any definition is written or id taken; the negated test
        // covers a NaN alpha too.
        if (!(item.alpha > 0)) return;
        ColorXf xf{item.color_mul, item.color_add};
        const Shape& s = *item.shape;
        std::string d = svg_path_data(s.path);
        std::string transform = svg_matrix(item.matrix);
        // The fill is written before the stroke, so the stroke lies on top. Each calls `paint` for
        // itself, and a gradient or bitmap used by both gets two definitions.
        if (s.fill) {
            PaintText p = paint(*s.fill, xf, item.alpha, box_of(s.path, 0));
            body += fmt::format("<path transform=\"{}\" d=\"{}\" fill=\"{}\" fill-opacity=\"{}\"{}/>", transform, d,
                                p.paint, svg_number(p.opacity),
                                s.fill_rule == FillRule::EvenOdd ? " fill-rule=\"evenodd\"" : "");
        }
        if (s.stroke && s.stroke->width > 0) {
            const StrokeStyle& st = *s.stroke;
            double w = st.width;
            // A stroke reaches beyond its path, so the area is grown. SVG's default miter limit of
            // 4 lets a corner reach 4 * w / 2 = 2w from the path, farther than square caps do.
            PaintText p = paint(st.paint, xf, item.alpha, box_of(s.path, w * 2));
            // The two taper values are factors on the width at the start and end. An SVG stroke
            // has one width, so a tapered stroke is written as a filled outline: width 10 with
            // taper 1 and 0.2 runs from 10 down to 2. This branch returns before caps, joins and
            // dashes.
            if (std::abs(st.taper[0] - 1) > 0.001 || std::abs(st.taper[1] - 1) > 0.001) {
                Path outline = detail::tapered_outline(s.path, st.taper[0] * w, st.taper[1] * w);
                body += fmt::format("<path transform=\"{}\" d=\"{}\" fill=\"{}\" fill-opacity=\"{}\"/>", transform,
                                    svg_path_data(outline), p.paint, svg_number(p.opacity));
                return;
            }
            // This table and the next are indexed by enum value, so their order must match the
            // enums; the remainder below keeps the index inside the table.
            static constexpr const char* caps[] = {"round", "butt", "square"};
            static constexpr const char* joins[] = {"round", "miter", "bevel"};
            std::string dash;
            // Past the frame's dashes the stroke is written solid, as the renderer draws it.
            const std::vector<double> lengths = detail::dash_lengths(st.dash, w);
            bool dashed = !lengths.empty();
            if (dashed) {
                const double n = detail::dash_segments(s.path, lengths);
                // The budget is shared by all strokes of the frame. With 1000 dashes left, a
                // stroke that needs 1500 is written solid and the rest of the budget is dropped,
                // so a later stroke that needs any dashes is solid as well.
                if (n <= dashes_left_) {
                    dashes_left_ -= n;
                } else {
                    dashes_left_ = 0;
                    dashes_cut = true;
                    dashed = false;
                }
            }
            if (dashed) {
                dash = " stroke-dasharray=\"";
                for (std::size_t i = 0; i < st.dash.size(); ++i) {
                    if (i) dash += ' ';
                    // Dash lengths are multiples of the stroke width, which counts as at least 1
                    // here: 4 and 2 at width 3 give "12 6", and at width 0.5 they stay "4 2".
                    dash += svg_number(st.dash[i] * std::fmax(w, 1));
                }
                dash += '"';
            }
            body += fmt::format(
                "<path transform=\"{}\" d=\"{}\" fill=\"none\" stroke=\"{}\" stroke-opacity=\"{}\" stroke-width=\"{}\" "
                "stroke-linecap=\"{}\" stroke-linejoin=\"{}\"{}/>",
                transform, d, p.paint, svg_number(p.opacity), svg_number(w), caps[std::size_t(st.cap) % 3],
                joins[std::size_t(st.join) % 3], dash);
        }
    }

    void text(const RenderItem::Text& item) {
        const TextBox& t = *item.text;
        if (t.text.empty()) return;
        ColorXf xf{item.color_mul, item.color_add};
        static constexpr const char* anchors[] = {"start", "middle", "end"};
        // The font name goes into an attribute, so it needs the same escaping as the text itself.
        std::string family = t.font.empty() ? "Ubuntu, sans-serif" : svg_escape(t.font) + ", sans-serif";
        body += fmt::format(
            "<text transform=\"{}\" font-family=\"{}\" font-size=\"{}\" fill=\"{}\" fill-opacity=\"{}\" "
            "text-anchor=\"{}\"{}{}>",
            svg_matrix(item.matrix), family, svg_number(t.size), color_text(xf.apply(t.color)),
            svg_number(item.alpha * t.color.a / 255.0), anchors[std::size_t(t.align) % 3],
            t.bold ? " font-weight=\"bold\"" : "", t.italic ? " font-style=\"italic\"" : "");
        std::size_t start = 0, k = 0;
        // Writes one tspan per piece between line feeds. The body runs before the end test, so the
        // last piece is written too, and a trailing line feed gives an empty last tspan.
        while (true) {
            std::size_t end = t.text.find('\n', start);
            std::string_view piece(t.text.data() + start, (end == std::string::npos ? t.text.size() : end) - start);
            // Setting x again on each tspan starts a new anchored chunk, so `text-anchor` aligns
            // every line by itself. Baselines are 0.9 of the size down, then 1.2 sizes apart: 9,
            // 21 and 33 for size 10.
            body += fmt::format("<tspan x=\"0\" y=\"{}\">{}</tspan>", svg_number((k * 1.2 + 0.9) * t.size),
                                svg_escape(piece));
            if (end == std::string::npos) break;
            start = end + 1;
            ++k;
        }
        body += "</text>";
    }

    void bitmap(const RenderItem::Bitmap& item) {
        const auto& h = href(item.asset);
        // Unlike a bitmap paint, a bitmap item without a usable image writes nothing at all.
        if (!h) return;
        const AssetKind::Image& image = *document_.find_asset(item.asset)->image();
        body += fmt::format("<image transform=\"{}\" width=\"{}\" height=\"{}\" opacity=\"{}\" xlink:href=\"{}\"/>",
                            svg_matrix(item.matrix), image.width, image.height, svg_number(item.alpha), *h);
    }

    void group(const RenderItem::GroupBegin& item) {
        // CSS names in the numeric order of `BlendMode`; a new mode needs its entry at the same
        // position.
        static constexpr const char* modes[] = {"normal",     "multiply",   "screen",       "overlay",
                                                "darken",     "lighten",    "plus-lighter", "difference",
                                                "hard-light", "soft-light", "color-dodge",  "color-burn"};
        std::string attrs;
        if (item.blend != BlendMode::Normal)
            attrs += fmt::format(" style=\"mix-blend-mode:{}\"", modes[std::size_t(item.blend) % 12]);
        if (!item.filters.empty()) {
            std::string id = next_id('f');
            // The filter region is the group's bounding box grown by half its size on each side.
            // Blur or shadow that reaches farther is cut off there.
            defs += fmt::format("<filter id=\"{}\" x=\"-50%\" y=\"-50%\" width=\"200%\" height=\"200%\">", id);
            if (item.filters.size() == 1) single_filter(item.filters[0], item.scale);
            else merged_filters(item.filters, item.scale);
            defs += "</filter>";
            attrs += fmt::format(" filter=\"url(#{})\"", id);
        }
        body += "<g" + attrs + ">";
        // Each opening tag pushes its closing tag, and `close` takes them back in reverse order,
        // which keeps groups and clips properly nested.
        closing_.push_back("</g>");
    }

    // Strength can push the product past 1, so it is capped: alpha 128 with strength 3 would be
    // about 1.51 and is written as 1.
    static double flood_opacity(Rgba color, float strength) { return std::fmin(color.a / 255.0 * strength, 1); }

    // Filter lengths are multiplied by the group's scale `s`, and the standard deviation is half
    // the scaled blur: a blur of 8 at scale 2 gives 8. `feDropShadow` draws the content over its
    // shadow by itself, so no merge is needed.
    void single_filter(const Filter& f, double s) {
        if (auto* d = f.get<Filter::DropShadow>()) {
            defs += fmt::format(
                "<feDropShadow dx=\"{}\" dy=\"{}\" stdDeviation=\"{}\" flood-color=\"{}\" flood-opacity=\"{}\" "
                "result=\"r0\"/>",
                svg_number(d->dx * s), svg_number(d->dy * s), svg_number(d->blur * s * 0.5), color_text(d->color),
                svg_number(flood_opacity(d->color, d->strength)));
        } else if (auto* g = f.get<Filter::Glow>()) {
            // A glow is a shadow without an offset.
            defs += fmt::format(
                "<feDropShadow dx=\"0\" dy=\"0\" stdDeviation=\"{}\" flood-color=\"{}\" flood-opacity=\"{}\" "
                "result=\"r0\"/>",
                svg_number(g->blur * s * 0.5), color_text(g->color), svg_number(flood_opacity(g->color, g->strength)));
        } else if (auto* b = f.get<Filter::Blur>()) {
            defs += fmt::format("<feGaussianBlur stdDeviation=\"{}\" result=\"r0\"/>", svg_number(b->radius * s * 0.5));
        }
    }

    // Shadows and glows from the content's alpha, each on its own, merged under the content; the blur radii add
    // up to one blur of the content, as in the raster.
    void merged_filters(const std::vector<Filter>& filters, double s) {
        std::vector<std::string> layers;
        double blur_sum = 0;
        // Index of the first blur in the list; it serves only to name the result of the combined
        // blur.
        std::optional<std::size_t> first_blur;
        for (std::size_t i = 0; i < filters.size(); ++i) {
            const Filter& f = filters[i];
            double dx = 0, dy = 0, blur = 0;
            Rgba color;
            float strength = 0;
            if (auto* d = f.get<Filter::DropShadow>()) {
                dx = d->dx, dy = d->dy, blur = d->blur, color = d->color, strength = d->strength;
            } else if (auto* g = f.get<Filter::Glow>()) {
                blur = g->blur, color = g->color, strength = g->strength;
            } else if (auto* b = f.get<Filter::Blur>()) {
                blur_sum += b->radius;
                if (!first_blur) first_blur = i;
                continue;
            }
            // The blurred alpha is shifted, then the flood colour is kept only where that alpha
            // is. The filter's index goes into each result name, so filter 2 uses a2, o2, c2 and
            // r2 and layers cannot mix.
            defs += fmt::format(
                "<feGaussianBlur in=\"SourceAlpha\" stdDeviation=\"{0}\" result=\"a{1}\"/>"
                "<feOffset in=\"a{1}\" dx=\"{2}\" dy=\"{3}\" result=\"o{1}\"/>"
                "<feFlood flood-color=\"{4}\" flood-opacity=\"{5}\" result=\"c{1}\"/>"
                "<feComposite in=\"c{1}\" in2=\"o{1}\" operator=\"in\" result=\"r{1}\"/>",
                svg_number(blur * s * 0.5), i, svg_number(dx * s), svg_number(dy * s), color_text(color),
                svg_number(flood_opacity(color, strength)));
            layers.push_back(fmt::format("r{}", i));
        }
        std::string content = "SourceGraphic";
        // Radii 4 and 6 at scale 1 become one blur of radius 10, a deviation of 5. The name cannot
        // clash with a layer, because a blur's index never made one.
        if (first_blur) {
            defs += fmt::format("<feGaussianBlur in=\"SourceGraphic\" stdDeviation=\"{}\" result=\"r{}\"/>",
                                svg_number(blur_sum * s * 0.5), *first_blur);
            content = fmt::format("r{}", *first_blur);
        }
        defs += "<feMerge>";
        // A merge paints its nodes from bottom to top, so the first shadow or glow in the list
        // lies lowest and the content comes last.
        for (const std::string& l : layers) defs += fmt::format("<feMergeNode in=\"{}\"/>", l);
        defs += fmt::format("<feMergeNode in=\"{}\"/></feMerge>", content);
    }

    void clip(const RenderItem::ClipBegin& item) {
        std::string id = next_id('c');
        defs += fmt::format("<clipPath id=\"{}\"><path d=\"{}\"/></clipPath>", id, svg_path_data(item.path));
        body += fmt::format("<g clip-path=\"url(#{})\">", id);
        closing_.push_back("</g>");
    }

    const Document& document_;
    // Counts down over the whole walk, so a writer serves one frame; reusing it would carry over
    // the spent budget, the ids and the text.
    double dashes_left_ = kMaxFrameDashes;
    std::uint32_t counter_ = 0;
    std::vector<std::string> closing_;
    std::map<std::uint64_t, std::optional<std::string>> hrefs_;
};

}  // namespace

// Gives the image as a PNG data URI, so the SVG needs no other file. The result is empty when the
// asset is unknown, is not an image, has no pixel data or cannot be encoded.
std::optional<std::string> svg_image_href(const Document& document, std::uint64_t id) {
    const Asset* asset = document.find_asset(id);
    if (!asset || !asset->image() || !asset->image()->data) return std::nullopt;
    const AssetKind::Image& image = *asset->image();
    auto png = encode_png(*image.data, image.width, image.height);
    if (!png) return std::nullopt;
    return "data:image/png;base64," + base64(*png);
}

// ---------------------------------------------------------------------------------------------------------
// The document

std::string write_svg_frame(const Document& document, const std::vector<RenderItem>& items, bool with_background) {
    Writer w(document);
    // The walk must come first: it fills `defs`, `body` and `dashes_cut`, which are read below.
    w.walk(items);
    if (w.dashes_cut) warn_limit_reached("qz_render", document, dashes_cut_warning());
    std::string width = svg_number(document.width), height = svg_number(document.height);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"{0}\" "
        "height=\"{1}\" viewBox=\"0 0 {0} {1}\"><defs>",
        width, height);
    out += w.defs;
    out += "</defs>";
    // Written ahead of the body so that it lies behind everything else.
    if (with_background)
        out += fmt::format("<rect width=\"{}\" height=\"{}\" fill=\"{}\"/>", width, height,
                           color_text(document.background));
    out += w.body;
    out += "</svg>\n";
    return out;
}

}  // namespace qz::render
